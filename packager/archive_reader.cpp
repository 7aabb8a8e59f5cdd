// Reading a setup program back (see archive_reader.h).
#include "archive_reader.h"

#include <algorithm>
#include <filesystem>

#include "codec.h"
#include "archive/archive_walk.h"
#include "names.h"
#include "volumes.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

std::string fileName(const std::string& path)
{
    return fs::path(path).filename().string();
}

// A block payload larger than this is never read whole: its record would be larger than
// the installer can hold (a coded payload a little larger than its record is read).
constexpr std::uint64_t kLargestPayload = 2ull * MaxRecordSize;

std::string blockName(std::uint16_t kind)
{
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block of kind " + hex(kind, 4) : std::string(n);
}

}  // namespace

void VolumeSet::add(const std::string& path, const std::string& source)
{
    files.emplace_back(source);
    paths.push_back(path);
}

VolumeSet loadVolumeSet(const std::string& setupPath)
{
    VolumeSet set;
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
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    const Bytes head = program.read(0, MagicLimitOffset);
    auto begin = head.begin() + std::min<std::size_t>(MagicEarliestOffset, head.size());
    auto it = std::search(begin, head.end(), magic, magic + MagicSize);
    if (it == head.end())
        return std::nullopt;
    return static_cast<std::uint64_t>(it - head.begin());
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

    std::uint64_t at = v.archiveStart;
    int language = -1;
    for (;;) {
        if (at + BlockHeaderSize > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) +
                               ": the file ends before the file data block" +
                               " (no block header here)");
            break;
        }
        const Bytes header = file.read(at, BlockHeaderSize);
        ByteReader r(header, name);
        BlockView b;
        b.offset = at;
        b.kind = r.u16(BlockHeaderOffset::kind);
        b.flags = r.u16(BlockHeaderOffset::flags);
        b.length = r.u32(BlockHeaderOffset::length);
        std::uint64_t payload = at + BlockHeaderSize;
        if (b.kind == KindFileDataBlock) {
            v.hasFileData = true;
            v.fileDataSizePos = payload;
            v.fileDataStart = payload + FileDataSizeFieldSize;
            if (payload + FileDataSizeFieldSize > file.size()) {
                v.faults.push_back(name + " byte " + std::to_string(payload) +
                                   ": the file ends inside the file data size");
                v.volumeData.push_back(0);
            } else {
                v.volumeData.push_back(
                    ByteReader(file.read(payload, FileDataSizeFieldSize), name).u32(0));
            }
            break;
        }
        // As the installer: an empty header is skipped without counting as a language.
        if (b.kind == KindLanguageTextsBlock && b.length > 0)
            ++language;
        if (b.kind == KindLanguageTextsBlock || b.kind == KindFileListBlock ||
            b.kind == KindRegistryListBlock || b.kind == KindChunkListBlock)
            b.language = language;
        if (payload + b.length > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) + ": " + blockName(b.kind) +
                               " announces " + std::to_string(b.length) +
                               " bytes, but the file ends after " +
                               std::to_string(file.size() - payload));
            break;
        }
        std::string what = name + " byte " + std::to_string(at) + ": " + blockName(b.kind);
        const bool noLanguage = b.language < 0 || b.language >= static_cast<int>(MaxLanguages);
        if (b.length == 0 || !IsArchiveBlockKind(b.kind) || (b.language != -1 && noLanguage) ||
            ((b.kind == KindFileListBlock || b.kind == KindRegistryListBlock ||
              b.kind == KindChunkListBlock) &&
             noLanguage)) {
            // The installer skips these by their length, whatever their flags say: empty
            // headers, kinds it does not read, lists and texts of no language it holds.
            b.skipped = true;
        } else if (b.length > kLargestPayload) {
            // Never a record the installer can hold: not read into memory.
            b.decodedSize = b.length;
            b.fault = what + ": " + std::to_string(b.length) +
                      " bytes, more than the installer can hold (" + std::to_string(MaxRecordSize) +
                      ")";
        } else if (b.flags & BlockCoded) {
            try {
                if (b.length < CodedPayloadHeaderSize)
                    throw Failure(what + ": coded payload shorter than its 5-byte header");
                const Bytes coded = file.read(payload, b.length);
                ByteReader c(coded, name);
                b.decodedSize = c.u32(CodedPayloadOffset::decodedSize);
                b.method = coded[CodedPayloadOffset::method];
                if (b.decodedSize > MaxRecordSize)
                    throw Failure(what + ": announces a record of " +
                                  std::to_string(b.decodedSize) +
                                  " bytes, more than the installer can hold (" +
                                  std::to_string(MaxRecordSize) + ")");
                b.record = decodeToBytes(coded.data() + CodedPayloadOffset::method,
                                         b.length - CodedPayloadOffset::method, what);
                if (b.record.size() > b.decodedSize)
                    throw Failure(what + ": decodes to " + std::to_string(b.record.size()) +
                                  " bytes, announces " + std::to_string(b.decodedSize));
                if (b.record.size() < b.decodedSize) {
                    // The installer's record starts zeroed: the rest stays zero.
                    b.note = what + ": decodes to " + std::to_string(b.record.size()) +
                             " bytes, announces " + std::to_string(b.decodedSize) +
                             " (the rest reads as zeros)";
                    b.record.resize(b.decodedSize, 0);
                }
            } catch (const Failure& e) {
                b.fault = e.what();
                b.record.clear();
            }
        } else {
            b.decodedSize = b.length;
            b.record = file.read(payload, b.length);
        }
        v.blocks.push_back(std::move(b));
        at = payload + v.blocks.back().length;
    }
    v.languageCount = language + 1;

    for (std::size_t i = 1; i < volumes.files.size(); ++i) {
        const InputFile& vol = volumes.files[i];
        if (vol.size() < VolumeSizeFieldSize) {
            v.faults.push_back(fileName(volumes.paths[i]) + ": too short for its length word");
            v.volumeData.push_back(0);
        } else {
            v.volumeData.push_back(
                ByteReader(vol.read(0, VolumeSizeFieldSize), volumes.paths[i]).u32(0));
        }
    }
    return v;
}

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
