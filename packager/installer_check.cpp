// The installer's verdict on a setup program (see installer_check.h): the archive
// library's walk, its records in a struct of this file's own, freed after each walk.
#include "installer_check.h"

#include <algorithm>
#include <utility>

#include "archive_reader.h"
#include "names.h"

namespace pkg {
namespace {

// The screen size of the first walk. Other sizes are walked only when the archive lists them.
constexpr std::int32_t kDefaultWidth = 1024, kDefaultHeight = 768;

// One block header as the walk reported it, with what the walk did with the block.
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

// Called by the walk for each block header. The context is the Observed given to WalkArchive.
void seeBlock(void* context, std::uint32_t offset, std::uint16_t kind, std::uint16_t flags,
              std::uint32_t length, BlockAction action)
{
    static_cast<Observed*>(context)->blocks.push_back({offset, kind, flags, length, action});
}

// Called for each record. Only a screen sizes record that CheckScreenSizes passes is read: an i32
// count at byte 0, then that many pairs of i32 width and height, 8 bytes apart from byte 4.
void seeRecord(void* context, std::uint16_t kind, const unsigned char* record, std::uint32_t size)
{
    if (kind != KindScreenSizesBlock || CheckScreenSizes(record, size) != RecordOk)
        return;
    auto* o = static_cast<Observed*>(context);
    for (std::int32_t i = 0; i < GetI32(record); ++i)
        o->screens.emplace_back(GetI32(record + 4 + 8 * i), GetI32(record + 8 + 8 * i));
}

// The u32 at `at` of the file (0 where the file ends before it).
std::uint32_t u32At(const InputFile& file, std::uint64_t at)
{
    // The zeroed buffer leaves 0 in any byte that the read does not reach.
    unsigned char b[4] = {};
    file.readAt(at, b, sizeof b);
    return GetU32(b);
}

std::string blockName(std::uint16_t kind)
{
    // A kind with no name is shown by its number in 4 hex digits.
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block of kind " + hex(kind, 4) : std::string(n);
}

// Why the walk refused the archive, in words, from its code and the last block it saw.
std::string refusal(int code, const Observed& o, const InputFile& program,
                    std::uint32_t archiveStart)
{
    // The message is chosen from the code and from the last block seen, which is where the walk
    // stopped.
    const std::string codeText = " (code " + std::to_string(code) + ")";
    // No block seen means that the walk did not get a first header.
    if (o.blocks.empty())
        return "the file ends before the first block header at byte " +
               std::to_string(archiveStart);
    const SeenBlock& b = o.blocks.back();
    const std::string at = "the " + blockName(b.kind) + " at byte " + std::to_string(b.offset);
    // The payload starts right after the block header.
    const std::uint64_t payload = std::uint64_t(b.offset) + BlockHeaderSize;
    if (b.action == ReadFileData) {
        if (code == 1)
            return at + ": the file ends inside its data size";
        // The announced size is the u32 at the start of the payload, and the shortfall is counted
        // from it. With payload 100, a size field of 4, 1000 announced bytes and a file of 904
        // bytes, the message says the file ends 200 bytes early.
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
        // When the block fits in the file, or is empty, what is missing is the next header, at
        // payload plus length.
        if (b.length == 0 || payload + b.length <= program.size())
            return "the file ends before the FileDataBlock (no block header at byte " +
                   std::to_string(payload + b.length) + ")";
        return at + " announces " + std::to_string(b.length) + " bytes, but the file ends after " +
               std::to_string(program.size() - payload);
    }
    if (code == 5) {
        // For a coded block, the size told is the u32 at the start of its payload. For a stored
        // block, it is the block's length.
        std::uint32_t size = (b.flags & BlockCoded) ? u32At(program, payload) : b.length;
        return at + ": its record of " + std::to_string(size) +
               " bytes is larger than the installer can hold" + codeText;
    }
    if (b.action == RefuseBlock)
        return at + " is too short for its record" + codeText;
    if (code == RecordDamaged) {
        // A coded payload shorter than CodedPayloadHeaderSize cannot hold that header, so it gets
        // a message of its own.
        if ((b.flags & BlockCoded) && b.length < CodedPayloadHeaderSize)
            return at + ": its coded payload of " + std::to_string(b.length) +
                   " bytes is shorter than the decoded size and method byte" + codeText;
        return at + ": its record is damaged or does not decode" + codeText;
    }
    return at + ": refused" + codeText;
}

// The records of one walk, freed with it.
struct Records : ArchiveRecords {
    // The base is value-initialized, so its members start zeroed before the walk fills them.
    Records() : ArchiveRecords() {}
    ~Records() { FreeArchiveRecords(this); }
    // Not copyable, so the records are freed once, by the one object that holds them.
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
};

// One walk with the installer's rules for a screen of `width` x `height`; 0 when accepted.
// The records stay in `records`, the language count in `languages`.
int walk(const InputFile& program, std::uint32_t archiveStart, std::int32_t width,
         std::int32_t height, Observed& o, Records& records, std::uint32_t& languages)
{
    // The FileSource reads the program in pieces at offsets, as the installer does.
    FileSource source(program);
    ReaderState state;
    StartReading(&state, &records, false, width, height);
    WalkObserver observer{seeBlock, seeRecord, &o};
    int code = WalkArchive(&source.source, archiveStart, &state, &observer);
    // The language count is copied out of the reader state, which ends with this call. The records
    // stay in `records` for the caller.
    languages = state.languageCount;
    return code;
}

}  // namespace

InstallerVerdict installerCheck(const InputFile& program, const std::string& name)
{
    InstallerVerdict v;
    FileSource source(program);
    // The buffer is sized ArchiveSearchSkip plus ArchiveSearchLength bytes, for FindArchiveMagic
    // to read into.
    Bytes search(ArchiveSearchSkip + ArchiveSearchLength);
    std::uint32_t archiveStart = 0;
    if (!FindArchiveMagic(&source.source, search.data(), &archiveStart)) {
        v.faults.push_back(name + ": the installer finds no archive (no magic between offsets " +
                           std::to_string(MagicEarliestOffset) + " and " +
                           std::to_string(MagicLimitOffset) + ")");
        return v;
    }

    Observed o;
    {
        // The first walk's records live only in this block, so the file and chunk lists are copied
        // out before they are freed.
        Records records;
        std::uint32_t languages = 0;
        int code =
            walk(program, archiveStart, kDefaultWidth, kDefaultHeight, o, records, languages);
        if (code != 0) {
            v.faults.push_back(name + ": the installer refuses the archive: " +
                               refusal(code, o, program, archiveStart));
        } else {
            v.languages = static_cast<int>(languages);
            for (std::uint32_t i = 0; i < languages; ++i) {
                const LanguageSlot& slot = records.languages[i];
                // A null file list gives an empty copy. The size is added only to a non-null
                // pointer.
                v.fileLists.emplace_back(slot.fileList,
                                         slot.fileList + (slot.fileList ? slot.fileListSize : 0));
                // The slot does not store the chunk list's length. It is derived from the count
                // field of its header: the header size plus one entry size per chunk.
                std::size_t chunkListSize =
                    slot.chunkList
                        ? ChunkListHeaderSize +
                              ChunkEntrySize * GetU32(slot.chunkList + ChunkListOffset::count)
                        : 0;
                v.chunkLists.emplace_back(slot.chunkList, slot.chunkList + chunkListSize);
            }
        }
    }

    // Blocks that the walk skipped become notes, not faults. A skipped backdrop picture gets no
    // note, since which picture is decoded depends on the screen size.
    for (const SeenBlock& b : o.blocks) {
        if (b.action != SkipBlock || b.kind == KindBackdropPictureBlock)
            continue;
        std::string where = name + " byte " + std::to_string(b.offset) + ": ";
        // An unknown kind is named first, then an empty block, and otherwise a block with no
        // language to belong to.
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
    if (v.faults.empty()) {
        // The sizes come from the first walk only. Sorting and removing duplicates walks each size
        // once, and the default size, already walked, is passed over.
        auto screens = o.screens;
        std::sort(screens.begin(), screens.end());
        screens.erase(std::unique(screens.begin(), screens.end()), screens.end());
        for (auto [w, h] : screens) {
            if (w == kDefaultWidth && h == kDefaultHeight)
                continue;
            // Each walk has its own Observed and Records, freed at the end of the iteration. Only
            // a refusal is reported, not the notes of these walks.
            Observed other;
            Records records;
            std::uint32_t languages = 0;
            int c = walk(program, archiveStart, w, h, other, records, languages);
            if (c != 0)
                v.faults.push_back(name + ": on a " + std::to_string(w) + " x " +
                                   std::to_string(h) +
                                   " screen the installer refuses the archive: " +
                                   refusal(c, other, program, archiveStart));
        }
    }
    return v;
}

}  // namespace pkg
