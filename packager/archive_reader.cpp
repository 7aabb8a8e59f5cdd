// Reading a setup program back (see archive_reader.h).
#include "archive_reader.h"

#include <algorithm>
#include <filesystem>

#include "archive/decode.h"
#include "codec.h"
#include "base/shared.h"
#include "names.h"
#include "volumes.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

std::string fileName(const std::string& path)
{
    return fs::path(path).filename().string();
}

std::string blockName(std::uint16_t kind)
{
    // Kinds missing from kBlockKindNames, which nameOf reports as an empty view, are shown by
    // their number in four hex digits.
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block of kind " + hex(kind, 4) : std::string(n);
}

// Read callback handed to the archive library. It fills `buffer` from the current position and
// returns 0. It returns 1 when fewer than `count` bytes exist or the file read throws Failure, so
// no exception reaches the library's code. The position moves only after a full read.
int readFile(void* context, void* buffer, std::uint32_t count)
{
    auto* s = static_cast<FileSource*>(context);
    try {
        if (s->file->readAt(s->position, buffer, count) != count)
            return 1;
    } catch (const Failure&) {
        return 1;
    }
    s->position += count;
    return 0;
}

int seekFile(void* context, std::uint32_t position)
{
    static_cast<FileSource*>(context)->position = position;
    return 0;
}

// Why the archive library's ReadBlock refused a block's payload, in words.
std::string blockFault(int code, const BlockView& b, const BlockRecord& read)
{
    // Code 5 is reported, as the message says, as a record larger than MaxRecordSize. Only coded
    // blocks say the size was announced.
    if (code == 5)
        return (b.flags & BlockCoded ? "announces a record of " : "") + std::to_string(read.size) +
               " bytes, more than the installer can hold (" + std::to_string(MaxRecordSize) + ")";
    // A coded payload too short for its header never had its method byte read, so b.method is
    // still 0. This case must therefore be caught before the next one names the method.
    if (code == RecordDamaged && (b.flags & BlockCoded) && b.length < CodedPayloadHeaderSize)
        return "coded payload shorter than its 5-byte header";
    if (code == RecordDamaged)
        return std::string(methodName(b.method)) + " stream does not decode to the " +
               std::to_string(read.size) + " bytes it announces (status " +
               hex(read.codecStatus, 4) + ")";
    return "cannot be read (code " + std::to_string(code) + ")";
}

// The bytes the coded stream of a payload at `payload` (`length` bytes, decoded size
// first) gives, counted by the library's decoder into a sink: a record that ReadBlock
// accepted holds zeros after them.
std::uint32_t decodedLength(const InputFile& file, std::uint64_t payload, std::uint32_t length)
{
    FileSource source(file);
    // Reading starts at the method byte, past the decoded-size field, and the decoder gets the
    // payload's remaining bytes. Its output goes to `drop`, which keeps nothing, while the target
    // counts it into `count`.
    source.position = payload + CodedPayloadOffset::method;
    auto drop = [](void*, const void*, std::uint32_t) { return 0; };
    std::uint32_t count = 0;
    DecodeSource in{source.source.read, &source, 0};
    DecodeTarget out{nullptr, 0, drop, nullptr, &count, nullptr, 0};
    DecodeUnit(&in, length - CodedPayloadOffset::method, &out);
    return count;
}

}  // namespace

// The library calls back with `context`, which points at this object, so a FileSource may be
// neither copied nor assigned. readCoded is left null.
FileSource::FileSource(const InputFile& f) : file(&f)
{
    source.read = readFile;
    source.readCoded = nullptr;
    source.seek = seekFile;
    source.context = this;
    source.size = f.size();
}

void VolumeSet::add(const std::string& path, const std::string& source)
{
    // The file is opened before its name is stored, so when opening throws neither vector grows
    // and paths[i] still belongs to files[i].
    files.emplace_back(source);
    paths.push_back(path);
}

VolumeSet loadVolumeSet(const std::string& setupPath)
{
    VolumeSet set;
    // Number 0 is the setup program itself and 1 to kMaxVolumes are its volumes by name; the first
    // volume that cannot be opened ends the set. Example: with the first and second volumes
    // present and the third missing, three files are loaded and the fourth is never tried.
    for (unsigned n = 0; n <= kMaxVolumes; ++n) {
        std::string path = n == 0 ? setupPath : volumePath(setupPath, n);
        try {
            set.add(path, path);
        } catch (const Failure&) {
            if (n == 0)
                throw Failure("cannot open '" + setupPath + "'");
            break;
        }
    }
    return set;
}

std::optional<std::uint64_t> findArchiveMagic(const InputFile& program)
{
    FileSource s(program);
    // The library's search works in this buffer of ArchiveSearchSkip + ArchiveSearchLength bytes
    // and reports where the archive starts, just after the magic. MagicSize is taken off to give
    // the magic's own offset.
    Bytes search(ArchiveSearchSkip + ArchiveSearchLength);
    std::uint32_t archiveStart = 0;
    if (!FindArchiveMagic(&s.source, search.data(), &archiveStart))
        return std::nullopt;
    return std::uint64_t(archiveStart) - MagicSize;
}

ArchiveView readArchiveView(const VolumeSet& volumes)
{
    ArchiveView v;
    const InputFile& file = volumes.files.at(0);
    const std::string name = fileName(volumes.paths[0]);
    std::optional<std::uint64_t> magic = findArchiveMagic(file);
    if (!magic)
        throw Failure(name + ": no setup archive (no magic between offsets " +
                      std::to_string(MagicEarliestOffset) + " and " +
                      std::to_string(MagicLimitOffset) + ")");
    v.magicOffset = *magic;
    v.archiveStart = v.magicOffset + MagicSize;

    // The installer's own rules decide which blocks it reads and for which language; here
    // every backdrop picture is read, whichever screen would choose it, and a fault in one
    // block does not end the walk.
    FileSource source(file);
    // The library's reader state starts fresh here. ActionForBlock then decides per block from the
    // kinds and lengths it has seen, and keeps the language index read into b.language.
    ArchiveRecords unused{};
    ReaderState rules;
    StartReading(&rules, &unused, false, 0, 0);
    std::uint64_t at = v.archiveStart;
    for (;;) {
        // The walk ends normally only at the file data block; running out of file before a header
        // is a framing fault and stops it.
        if (at + BlockHeaderSize > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) +
                               ": the file ends before the file data block" +
                               " (no block header here)");
            break;
        }
        const Bytes header = file.read(at, BlockHeaderSize);
        BlockView b;
        b.offset = at;
        b.kind = GetU16(header.data() + BlockHeaderOffset::kind);
        b.flags = GetU16(header.data() + BlockHeaderOffset::flags);
        b.length = GetU32(header.data() + BlockHeaderOffset::length);
        std::uint64_t payload = at + BlockHeaderSize;
        BlockAction action = ActionForBlock(&rules, b.kind, b.length);
        // The file data block's payload begins with a size field that becomes volumeData[0]; if
        // the file ends inside that field, 0 is recorded with a fault. Nothing after this block is
        // walked as blocks.
        if (action == ReadFileData) {
            v.hasFileData = true;
            v.fileDataSizePos = payload;
            v.fileDataStart = payload + FileDataSizeFieldSize;
            if (payload + FileDataSizeFieldSize > file.size()) {
                v.faults.push_back(name + " byte " + std::to_string(payload) +
                                   ": the file ends inside the file data size");
                v.volumeData.push_back(0);
            } else {
                v.volumeData.push_back(GetU32(file.read(payload, FileDataSizeFieldSize).data()));
            }
            break;
        }
        if (b.kind == KindLanguageTextsBlock || b.kind == KindFileListBlock ||
            b.kind == KindRegistryListBlock || b.kind == KindChunkListBlock)
            b.language = rules.languageIndex;
        // A payload running past the file's end stops the walk, since the next header would lie
        // beyond the file.
        if (payload + b.length > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) + ": " + blockName(b.kind) +
                               " announces " + std::to_string(b.length) +
                               " bytes, but the file ends after " +
                               std::to_string(file.size() - payload));
            break;
        }
        std::string what = name + " byte " + std::to_string(at) + ": " + blockName(b.kind);
        if (action == SkipBlock && b.kind != KindBackdropPictureBlock) {
            // Empty headers, kinds the installer does not read, lists and texts of no
            // language it holds: skipped by their length, whatever their flags say.
            b.skipped = true;
        } else if (action == RefuseBlock) {
            b.fault = what + ": too short for its record";
        } else {
            // The method byte is read only when the coded payload is long enough to hold it;
            // otherwise `method` stays 0.
            if ((b.flags & BlockCoded) && b.length >= CodedPayloadHeaderSize)
                b.method = file.read(payload + CodedPayloadOffset::method, 1).at(0);
            source.position = payload;
            BlockRecord read{};
            int code = ReadBlock(&source.source, header.data(), &read);
            // Kept even when ReadBlock fails, so the fault text can quote the size the block
            // announced.
            b.decodedSize = read.size;
            if (code) {
                b.fault = what + ": " + blockFault(code, b, read);
            } else {
                b.record.assign(read.record, read.record + read.size);
                // A coded block is decoded a second time only to count its output. When that count
                // is short of the announced record, the block still counts as read but gets a
                // note: 900 bytes decoded of 1000 announced gives "decodes to 900 bytes, announces
                // 1000".
                std::uint32_t decoded =
                    (b.flags & BlockCoded) ? decodedLength(file, payload, b.length) : read.size;
                if (decoded < read.size)
                    b.note = what + ": decodes to " + std::to_string(decoded) +
                             " bytes, announces " + std::to_string(read.size) +
                             " (the rest reads as zeros)";
            }
            // The record the library allocated is released on every path that reached ReadBlock,
            // after the copy above.
            FreeAndClear(&read.record);
        }
        v.blocks.push_back(std::move(b));
        // The next header follows the payload; `b` was moved, so its length is taken from the
        // stored copy.
        at = payload + v.blocks.back().length;
    }
    // The index counts from 0, so an index of 2 means three languages.
    v.languageCount = rules.languageIndex + 1;

    // Each volume announces its data bytes in a length word at its start. A volume too short for
    // that word records 0 and a fault, and the walk over the volumes goes on.
    for (std::size_t i = 1; i < volumes.files.size(); ++i) {
        const InputFile& vol = volumes.files[i];
        if (vol.size() < VolumeSizeFieldSize) {
            v.faults.push_back(fileName(volumes.paths[i]) + ": too short for its length word");
            v.volumeData.push_back(0);
        } else {
            v.volumeData.push_back(GetU32(vol.read(0, VolumeSizeFieldSize).data()));
        }
    }
    return v;
}

// The members take the whole range before the body runs, so the loop is free to use up `offset`
// and `length` as it checks each file's share. Example: volumeData {100, 50}, offset 80, length 40
// gives 20 bytes at fileDataStart + 80 in the setup program, then 20 at VolumeSizeFieldSize in
// volume 1.
FileDataReader::FileDataReader(const ArchiveView& view, const VolumeSet& volumes,
                               std::uint64_t offset, std::uint64_t length)
    : view_(view), volumes_(volumes), offset_(offset), end_(offset + length)
{
    // Every file the range touches must hold its part of it.
    std::uint64_t volumeStart = 0;  // data offset of the current volume's first byte
    for (std::size_t i = 0; i < view.volumeData.size() && length > 0; ++i) {
        std::uint64_t size = view.volumeData[i];
        if (offset < volumeStart + size) {
            std::uint64_t inVolume = offset - volumeStart;
            std::uint64_t take = std::min(length, size - inVolume);
            std::uint64_t fileAt = (i == 0 ? view.fileDataStart : VolumeSizeFieldSize) + inVolume;
            std::uint64_t have = i < volumes.files.size() ? volumes.files[i].size() : 0;
            // Reports where the file really ends and by how much it falls short: a 50-byte share
            // at byte 100 of a 120-byte file gives "byte 120" and 30 bytes.
            if (fileAt + take > have)
                throw Failure(
                    fileName(volumes.paths[i]) + " byte " +
                    std::to_string(std::max<std::uint64_t>(fileAt, have)) + ": the file ends " +
                    std::to_string(fileAt + take - std::max<std::uint64_t>(fileAt, have)) +
                    " bytes before the data it announces");
            offset += take;
            length -= take;
        }
        volumeStart += size;
    }
    // Bytes left after every announced share mean the data needs a volume whose number is the
    // count of announced entries.
    if (length > 0) {
        std::string next =
            volumePath(volumes.paths[0], static_cast<unsigned>(view.volumeData.size()));
        throw Failure("file data offset " + std::to_string(offset) + ": the data ends after " +
                      std::to_string(volumeStart) + " bytes; volume " + fileName(next) +
                      " is missing");
    }
}

void FileDataReader::read(void* buffer, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    // end_ - offset_ is what is left of the range, so a read never crosses it. The mapping from
    // offset to volume is then redone from the first volume on each call.
    if (count > end_ - offset_)
        throw Failure("file data offset " + std::to_string(end_) + ": read past the stream's end");
    std::uint64_t volumeStart = 0;
    for (std::size_t i = 0; i < view_.volumeData.size() && count > 0; ++i) {
        std::uint64_t size = view_.volumeData[i];
        if (offset_ < volumeStart + size) {
            std::uint64_t inVolume = offset_ - volumeStart;
            std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, size - inVolume));
            std::uint64_t fileAt = (i == 0 ? view_.fileDataStart : VolumeSizeFieldSize) + inVolume;
            if (volumes_.files[i].readAt(fileAt, out, take) != take)
                throw Failure(fileName(volumes_.paths[i]) + " byte " + std::to_string(fileAt) +
                              ": the file ends early");
            out += take;
            offset_ += take;
            count -= take;
        }
        volumeStart += size;
    }
    if (count > 0)
        throw Failure("file data offset " + std::to_string(offset_) +
                      ": beyond the data of the files");
}

std::string dataPlace(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset)
{
    // Same mapping as the reader: with volumeData {100, 50}, offset 120 lies in volume 1 at byte
    // VolumeSizeFieldSize + 20.
    std::uint64_t volumeStart = 0;
    for (std::size_t i = 0; i < view.volumeData.size(); ++i) {
        if (offset < volumeStart + view.volumeData[i]) {
            std::uint64_t fileAt =
                (i == 0 ? view.fileDataStart : VolumeSizeFieldSize) + (offset - volumeStart);
            return fileName(volumes.paths[i]) + " byte " + std::to_string(fileAt);
        }
        volumeStart += view.volumeData[i];
    }
    return "beyond the file data (offset " + std::to_string(offset) + ")";
}

}  // namespace pkg
