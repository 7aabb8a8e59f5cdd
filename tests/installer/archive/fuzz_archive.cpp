// Fuzz target: an archive (blocks from its first byte on) walked with the installer's
// reading rules, then every retained record read the way the rest of the installer reads
// it. Also feeds the input to each record check directly, to the bzip2 decoder as a stream
// (into memory and into a sink) and to the macro expansion, and decodes it as a solid LZMA
// chunk, judged by the LZMA SDK's decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "base/shared.h"
#include "archive/chunks.h"
#include "archive/decode.h"
#include "archive/filelist.h"
#include "core/macros.h"
#include "lzma_judge.h"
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

    // The input as a chunk list, and as a solid LZMA chunk (properties, then the stream)
    // read as members of sizes taken from the input's last bytes. Dictionaries beyond 16 MiB
    // are left out: the stub's allocation would fail them, ASan's refuses to try.
    (void)CheckChunkList(copy.data(), n, 100);
    if (n >= LzmaPropertiesSize && GetU32(copy.data() + 1) <= (16u << 20)) {
        MemoryBytes cursor{copy.data(), uint32_t(n)};
        DecodeSource source = MemorySource(&cursor);
        ChunkView view = {0, 0, 1, 0, n, 4u * n + 4096, ChunkLzma};
        ChunkDecoder decoder;
        unsigned char memory[4096];
        if (ChunkOpen(&decoder, &source, view) == DecodeOk) {
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t piece = (copy[n - 1 - k % n] + 1u) * (k + 1) * 37u;
                uint32_t checksum = 0;
                DecodeTarget target = {
                    k % 2 ? memory : nullptr, sizeof memory, nullptr, nullptr, nullptr, &checksum};
                if (ChunkRead(&decoder, piece, &target) != DecodeOk)
                    break;
                Sink += checksum;
            }
        }
        ChunkClose(&decoder);
    }

    // The same chunk judged by the LZMA SDK's decoder: where the judge meets an end mark,
    // the stub's decoder gives the same bytes, in members of sizes the input chooses; what
    // it delivers of a longer chunk agrees with the judge as far as both went, and it
    // never takes whole what the judge refuses.
    // (lc + lp at most 4, as liblzma writes them: larger ones only cost time to set up.)
    if (n >= LzmaPropertiesSize && GetU32(copy.data() + 1) <= (16u << 20) && copy[0] < 225 &&
        copy[0] % 9 + copy[0] / 9 % 5 <= 4) {
        judge::Bytes chunk(copy.begin(), copy.end()), judged, got;
        const uint32_t longer = 4u * n + 4096;
        std::vector<uint32_t> pieces;
        for (uint32_t k = 0; k < 3; ++k)
            pieces.push_back((copy[n - 1 - k % n] + 1u) * (k + 1) * 29u);
        bool endMark = false;
        bool judgeWhole = judge::JudgeDecode(chunk, longer, &judged, 4096, &endMark);
        if (endMark && !judged.empty()) {
            if (!judge::StubDecode(chunk, uint32_t(judged.size()), pieces, &got) || got != judged)
                __builtin_trap();
        }
        bool stubWhole = judge::StubDecode(chunk, longer, pieces, &got);
        size_t same = got.size() < judged.size() ? got.size() : judged.size();
        if ((stubWhole && !judgeWhole) ||
            !std::equal(got.begin(), got.begin() + same, judged.begin()))
            __builtin_trap();
    }

    DecodeAsBzip2(data, size);

    // The input as a macro text.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    char out[260];
    (void)ExpandMacrosWith(out, text.data(), sizeof out, &Fakes);
    return 0;
}
