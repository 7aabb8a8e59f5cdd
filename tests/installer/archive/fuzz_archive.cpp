// Fuzz target: an archive (blocks from its first byte on) walked with the installer's
// reading rules, then every retained record read the way the rest of the installer reads
// it. Also feeds the input to each record check directly, to the bzip2 decoder as a stream
// (into memory and into a sink) and to the macro expansion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "core/shared.h"
#include "archive/decode.h"
#include "archive/filelist.h"
#include "core/macros.h"
#include "walk_in_memory.h"

namespace {

bool FakeFolder(char* out, uint32_t size)
{
    return CopyText(out, size, "C:\\WINDOWS");
}
ValueLookup FakeValue(const char*, char* out, uint32_t size)
{
    CopyText(out, size, "C:\\Program Files\\");
    return ValueRead;
}
bool FakeShell(int, char* out, uint32_t size)
{
    return CopyText(out, size, "C:\\Users\\x");
}
uint32_t FakeToday()
{
    return 20040101;
}
const MacroSources Fakes = {FakeFolder, FakeFolder, FakeValue, FakeShell, FakeToday};

volatile unsigned Sink;

void Touch(const char* text)
{
    Sink += TextLength(text);
}

void ReadEverything()
{
    for (int g = -1; g <= 10; ++g)
        for (int i : {0, 1, 2, 5, 31, 65535})
            Touch(GetText(g, i));
    const Settings& s = Archive.settings;
    ControlRecord control;
    for (int32_t i = 0; i < s.barControlCount; ++i)
        ReadControlRecord(s.barControls, uint32_t(i), &control);
    for (const unsigned char* at : s.pageLayouts) {
        if (!at)
            continue;
        PageLayout layout;
        ReadPageLayout(at, &layout);
        for (uint32_t i = 0; i < layout.bodyCount; ++i)
            ReadControlRecord(layout.bodyControls, i, &control);
        for (uint32_t i = 0; i < layout.headerCount; ++i)
            ReadControlRecord(layout.headerControls, i, &control);
        for (int number : {layout.sidePicture, layout.headerPicture})
            if (const unsigned char* p = GetWizardPicture(number))
                Sink += DibPixels(p, WizardDib)[0];
    }
    if (const unsigned char* p = GetBackdropPicture())
        Sink += DibPixels(p, BackdropDib)[0];
    for (uint32_t k = 0; k < LanguageCount; ++k) {
        if (!SelectLanguage(int(k)))
            continue;
        const unsigned char* record = FileRecords;
        for (uint32_t i = 0; i < FileCount; ++i) {
            FileRecordView v;
            ReadFileRecord(record, &v);
            for (const char* t : v.strings)
                Touch(t);
            Touch(FileRecordStringOf(record, StringCustomFolder));
            record = NextFileRecord(record);
        }
        for (const char* t : {CurrentTexts->productName, CurrentTexts->defaultFolder})
            if (t)
                Touch(t);
    }
}

struct Stream {
    const uint8_t* data;
    size_t size, at;
};

int ReadStream(void* context, void* buffer, uint32_t count)
{
    auto* s = static_cast<Stream*>(context);
    if (count > s->size - s->at)
        return 1;
    std::memcpy(buffer, s->data + s->at, count);
    s->at += count;
    return 0;
}

int WriteNowhere(void*, const void*, uint32_t count)
{
    Sink += count;
    return 0;
}

// The input as the coded bytes of a bzip2 unit (after its method byte).
void DecodeAsBzip2(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> unit(data, data + size);
    unit.insert(unit.begin(), MethodBzip2);
    static unsigned char memory[65536];
    for (bool toSink : {false, true}) {
        Stream stream = {unit.data(), unit.size(), 0};
        DecodeSource source = {ReadStream, &stream, 0};
        uint32_t count = 0;
        DecodeTarget target = {memory, sizeof memory, nullptr, nullptr, nullptr, nullptr};
        if (toSink)
            target = {nullptr, 0, WriteNowhere, nullptr, &count, nullptr};
        Sink += unsigned(DecodeUnit(&source, uint32_t(unit.size()), &target));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetGlobals();
    if (WalkArchiveInMemory(data, size, 0, size % 2 == 1, 1024, 768) == 0) {
        ReadEverything();
        FreeArchive();
    }

    // Each check over the raw input, as though it were a decoded record.
    std::vector<unsigned char> copy(data, data + size);
    uint32_t n = uint32_t(size);
    Settings settings;
    LanguageTexts texts;
    (void)LoadSettings(copy.data(), n, &settings);
    if (LoadLanguageTexts(copy.data(), n, &texts) == RecordOk) {
        CurrentTexts = &texts;
        for (int g = 0; g < 10; ++g)
            Touch(GetText(g, 3));
        CurrentTexts = nullptr;
    }
    (void)CheckFileList(copy.data(), n);
    (void)CheckWizardPictures(copy.data(), n);
    (void)CheckBackdropPicture(copy.data(), n);
    if (CheckScreenSizes(copy.data(), n) == RecordOk)
        Sink += unsigned(ChooseBackdropPicture(copy.data(), 800, 600));

    DecodeAsBzip2(data, size);

    // The input as a macro text.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    char out[260];
    (void)ExpandMacrosWith(out, text.data(), sizeof out, &Fakes);
    return 0;
}
