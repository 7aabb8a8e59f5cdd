// The installer's verdict on a setup program (see installer_check.h). The walk keeps its
// records in the installer's program-wide state; every walk starts and ends with that
// state freed.
#include "installer_check.h"

#include <algorithm>
#include <utility>

#include "archive/archive_walk.h"
#include "core/globals.h"
#include "names.h"

namespace pkg {
namespace {

constexpr std::int32_t kDefaultWidth = 1024, kDefaultHeight = 768;

struct SeenBlock {
    std::uint32_t offset;
    std::uint16_t kind, flags;
    std::uint32_t length;
    BlockAction action;
};

// What one walk saw: every block header and the screen sizes record.
struct Observed {
    std::vector<SeenBlock> blocks;
    std::vector<std::pair<std::int32_t, std::int32_t>> screens;
};

void seeBlock(void* context, std::uint32_t offset, std::uint16_t kind, std::uint16_t flags,
              std::uint32_t length, BlockAction action)
{
    static_cast<Observed*>(context)->blocks.push_back({offset, kind, flags, length, action});
}

void seeRecord(void* context, std::uint16_t kind, const unsigned char* record, std::uint32_t size)
{
    if (kind != KindScreenSizesBlock || CheckScreenSizes(record, size) != RecordOk)
        return;
    auto* o = static_cast<Observed*>(context);
    for (std::int32_t i = 0; i < GetI32(record); ++i)
        o->screens.emplace_back(GetI32(record + 4 + 8 * i), GetI32(record + 8 + 8 * i));
}

// The program file as the walk's source: read where the walk asks, as the installer's own
// file source does.
struct FileCursor {
    const InputFile* file;
    std::uint64_t position;
};

int readFile(void* context, void* buffer, std::uint32_t count)
{
    auto* c = static_cast<FileCursor*>(context);
    try {
        if (c->file->readAt(c->position, buffer, count) != count)
            return 1;
    } catch (const Failure&) {
        return 1;
    }
    c->position += count;
    return 0;
}

int seekFile(void* context, std::uint32_t position)
{
    static_cast<FileCursor*>(context)->position = position;
    return 0;
}

void openFileSource(ArchiveSource* source, FileCursor* cursor, const InputFile& file)
{
    cursor->file = &file;
    cursor->position = 0;
    source->read = readFile;
    source->readCoded = nullptr;
    source->seek = seekFile;
    source->context = cursor;
    source->size = file.size();
}

// The u32 at `at` of the file (0 where the file ends before it).
std::uint32_t u32At(const InputFile& file, std::uint64_t at)
{
    unsigned char b[4] = {};
    file.readAt(at, b, sizeof b);
    return GetU32(b);
}

std::string blockName(std::uint16_t kind)
{
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block of kind " + hex(kind, 4) : std::string(n);
}

// Why the walk refused the archive, in words, from its code and the last block it saw.
std::string refusal(int code, const Observed& o, const InputFile& program,
                    std::uint32_t archiveStart)
{
    const std::string codeText = " (code " + std::to_string(code) + ")";
    if (o.blocks.empty())
        return "the file ends before the first block header at byte " +
               std::to_string(archiveStart);
    const SeenBlock& b = o.blocks.back();
    const std::string at = "the " + blockName(b.kind) + " at byte " + std::to_string(b.offset);
    const std::uint64_t payload = std::uint64_t(b.offset) + BlockHeaderSize;
    if (b.action == ReadFileData) {
        if (code == 1)
            return at + ": the file ends inside its data size";
        if (code == ArchiveIncomplete) {
            std::uint32_t announced = u32At(program, payload);
            if (program.size() < payload + FileDataSizeFieldSize + announced)
                return "the file data is incomplete: the file ends " +
                       std::to_string(payload + FileDataSizeFieldSize + announced -
                                      program.size()) +
                       " bytes before the end of the " + std::to_string(announced) +
                       " data bytes it announces";
            return "the PreviewBlock names a language that the archive does not hold";
        }
        return "the archive lacks a SettingsBlock or a LanguageTextsBlock" + codeText;
    }
    if (code == 1) {
        if (b.length == 0 || payload + b.length <= program.size())
            return "the file ends before the FileDataBlock (no block header at byte " +
                   std::to_string(payload + b.length) + ")";
        return at + " announces " + std::to_string(b.length) + " bytes, but the file ends after " +
               std::to_string(program.size() - payload);
    }
    if (code == 5) {
        std::uint32_t size = (b.flags & BlockCoded) ? u32At(program, payload) : b.length;
        return at + ": its record of " + std::to_string(size) +
               " bytes is larger than the installer can hold" + codeText;
    }
    if (b.action == RefuseBlock)
        return at + " is too short for its record" + codeText;
    if (code == RecordDamaged) {
        if ((b.flags & BlockCoded) && b.length < CodedPayloadHeaderSize)
            return at + ": its coded payload of " + std::to_string(b.length) +
                   " bytes is shorter than the decoded size and method byte" + codeText;
        return at + ": its record is damaged or does not decode" + codeText;
    }
    return at + ": refused" + codeText;
}

// One walk with the installer's rules for a screen of `width` x `height`; 0 when accepted.
// The records stay in the installer's state until the caller frees them.
int walk(const InputFile& program, std::uint32_t archiveStart, std::int32_t width,
         std::int32_t height, Observed& o)
{
    FreeArchive();
    ResetGlobals();
    ArchiveSource source;
    FileCursor cursor;
    openFileSource(&source, &cursor, program);
    ReaderState state;
    StartReading(&state, false, width, height);
    state.initialDestination = nullptr;
    WalkObserver observer{seeBlock, seeRecord, &o};
    return WalkArchive(&source, archiveStart, &state, &observer);
}

}  // namespace

InstallerVerdict installerCheck(const InputFile& program, const std::string& name)
{
    InstallerVerdict v;
    ArchiveSource source;
    FileCursor cursor;
    openFileSource(&source, &cursor, program);
    Bytes search(ArchiveSearchSkip + ArchiveSearchLength);
    std::uint32_t archiveStart = 0;
    if (!FindArchiveMagic(&source, search.data(), &archiveStart)) {
        v.faults.push_back(name + ": the installer finds no archive (no magic between offsets " +
                           std::to_string(MagicEarliestOffset) + " and " +
                           std::to_string(MagicLimitOffset) + ")");
        return v;
    }

    Observed o;
    int code = walk(program, archiveStart, kDefaultWidth, kDefaultHeight, o);
    if (code != 0) {
        v.faults.push_back(name + ": the installer refuses the archive: " +
                           refusal(code, o, program, archiveStart));
    } else {
        v.languages = static_cast<int>(LanguageCount);
        for (std::uint32_t i = 0; i < LanguageCount; ++i) {
            const LanguageSlot& slot = Archive.languages[i];
            v.fileLists.emplace_back(slot.fileList,
                                     slot.fileList + (slot.fileList ? slot.fileListSize : 0));
            std::size_t chunkListSize =
                slot.chunkList
                    ? ChunkListHeaderSize +
                          ChunkEntrySize * GetU32(slot.chunkList + ChunkListOffset::count)
                    : 0;
            v.chunkLists.emplace_back(slot.chunkList, slot.chunkList + chunkListSize);
        }
    }
    FreeArchive();

    for (const SeenBlock& b : o.blocks) {
        if (b.action != SkipBlock || b.kind == KindBackdropPictureBlock)
            continue;
        std::string where = name + " byte " + std::to_string(b.offset) + ": ";
        if (!IsArchiveBlockKind(b.kind))
            v.notes.push_back(where + "a " + blockName(b.kind) + " (" + std::to_string(b.length) +
                              " bytes) is not a kind the installer reads; it skips it");
        else if (b.length == 0)
            v.notes.push_back(where + "the " + blockName(b.kind) +
                              " is empty; the installer skips it");
        else
            v.notes.push_back(where + "the " + blockName(b.kind) +
                              " belongs to no language (none before it, or beyond the 16th); the "
                              "installer skips it");
    }

    // The backdrop picture chosen for each other screen size is decoded and checked there.
    if (code == 0) {
        auto screens = o.screens;
        std::sort(screens.begin(), screens.end());
        screens.erase(std::unique(screens.begin(), screens.end()), screens.end());
        for (auto [w, h] : screens) {
            if (w == kDefaultWidth && h == kDefaultHeight)
                continue;
            Observed other;
            int c = walk(program, archiveStart, w, h, other);
            FreeArchive();
            if (c != 0)
                v.faults.push_back(name + ": on a " + std::to_string(w) + " x " +
                                   std::to_string(h) +
                                   " screen the installer refuses the archive: " +
                                   refusal(c, other, program, archiveStart));
        }
    }
    ResetGlobals();
    return v;
}

}  // namespace pkg
