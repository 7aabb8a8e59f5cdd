// Fuzz target: any text as a manifest, read from the example product's folder (so that its
// files and texts are found), then, when it is accepted, the records the build writes from
// it. A manifest is either accepted or refused with the packager's one error type: any other
// exception, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "failure.h"
#include "manifest.h"
#include "records.h"

namespace {

// The manifest lies in the example product's folder: examples/carnet of this source tree.
const std::string& ManifestPath()
{
    static const std::string path = [] {
        std::string here = __FILE__;  // .../tests/packager/fuzz_manifest.cpp
        for (int up = 0; up < 3 && here.rfind('/') != std::string::npos; ++up)
            here.resize(here.rfind('/'));
        return here + "/examples/carnet/fuzz.toml";
    }();
    return path;
}

volatile std::size_t Sink;

void BuildRecords(const pkg::Product& product)
{
    Sink += pkg::settingsRecord(product.window, product.wizard).size();
    Sink += pkg::wizardPictureRecord(product.wizardPictures).size();
    if (product.window.title)
        Sink += pkg::titleRecord(*product.window.title).size();
    if (product.preview)
        Sink += pkg::previewRecord(*product.preview).size();
    for (const pkg::Language& language : product.languages)
        Sink += pkg::languageTextsRecord(language).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        pkg::Product product = pkg::parseManifest(text, ManifestPath());
        try {
            BuildRecords(product);
        } catch (const pkg::Failure&) {
            // A value the model accepts but a record cannot hold is refused at the build.
        }
    } catch (const pkg::Failure&) {
    }
    return 0;
}
