// Reading a setup program back (see archive_reader.h).
#include "archive_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec.h"
#include "archive/archive_walk.h"
#include "names.h"
#include "volumes.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string blockName(std::uint16_t kind) {
    std::string_view n = nameOf(kBlockKindNames, kind);
    return n.empty() ? "block of kind " + hex(kind, 4) : std::string(n);
}

}  // namespace

VolumeSet loadVolumeSet(const std::string& setupPath) {
    VolumeSet set;
    for (unsigned n = 0; n <= kMaxVolumes; ++n) {
        std::string path = n == 0 ? setupPath : volumePath(setupPath, n);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (n == 0) throw Failure("cannot open '" + setupPath + "'");
            break;
        }
        set.paths.push_back(path);
        set.files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return set;
}

ArchiveView readArchiveView(const VolumeSet& volumes) {
    ArchiveView v;
    const Bytes& file = volumes.files.at(0);
    const std::string name = fileName(volumes.paths[0]);
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    std::size_t searchEnd = std::min<std::size_t>(file.size(), MagicLimitOffset);
    auto begin = file.begin() + std::min<std::size_t>(MagicEarliestOffset, file.size());
    auto it = std::search(begin, file.begin() + searchEnd, magic, magic + MagicSize);
    if (it == file.begin() + searchEnd)
        throw Failure(name + ": no setup archive (no magic between offsets " + std::to_string(MagicEarliestOffset) +
                      " and " + std::to_string(MagicLimitOffset) + ")");
    v.magicOffset = it - file.begin();
    v.archiveStart = v.magicOffset + MagicSize;

    ByteReader r(file, name);
    std::uint64_t at = v.archiveStart;
    int language = -1;
    for (;;) {
        if (at + BlockHeaderSize > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) + ": the file ends before the file data block" +
                               " (no block header here)");
            break;
        }
        BlockView b;
        b.offset = at;
        b.kind = r.u16(at + BlockHeaderOffset::kind);
        b.flags = r.u16(at + BlockHeaderOffset::flags);
        b.length = r.u32(at + BlockHeaderOffset::length);
        std::uint64_t payload = at + BlockHeaderSize;
        if (b.kind == KindFileDataBlock) {
            v.hasFileData = true;
            v.fileDataSizePos = payload;
            v.fileDataStart = payload + FileDataSizeFieldSize;
            if (payload + FileDataSizeFieldSize > file.size()) {
                v.faults.push_back(name + " byte " + std::to_string(payload) + ": the file ends inside the file data size");
                v.volumeData.push_back(0);
            } else {
                v.volumeData.push_back(r.u32(payload));
            }
            break;
        }
        // As the installer: an empty header is skipped without counting as a language.
        if (b.kind == KindLanguageTextsBlock && b.length > 0) ++language;
        if (b.kind == KindLanguageTextsBlock || b.kind == KindFileListBlock || b.kind == KindRegistryListBlock)
            b.language = language;
        if (payload + b.length > file.size()) {
            v.faults.push_back(name + " byte " + std::to_string(at) + ": " + blockName(b.kind) + " announces " +
                               std::to_string(b.length) + " bytes, but the file ends after " +
                               std::to_string(file.size() - payload));
            break;
        }
        const std::uint8_t* p = file.data() + payload;
        std::string what = name + " byte " + std::to_string(at) + ": " + blockName(b.kind);
        const bool noLanguage = b.language < 0 || b.language >= static_cast<int>(MaxLanguages);
        if (b.length == 0 || !IsArchiveBlockKind(b.kind) || (b.language != -1 && noLanguage) ||
            ((b.kind == KindFileListBlock || b.kind == KindRegistryListBlock) && noLanguage)) {
            // The installer skips these by their length, whatever their flags say: empty
            // headers, kinds it does not read, lists and texts of no language it holds.
            b.skipped = true;
        } else if (b.flags & BlockCoded) {
            try {
                if (b.length < CodedPayloadHeaderSize) throw Failure(what + ": coded payload shorter than its 5-byte header");
                b.decodedSize = r.u32(payload + CodedPayloadOffset::decodedSize);
                b.method = p[CodedPayloadOffset::method];
                if (b.decodedSize > MaxRecordSize)
                    throw Failure(what + ": announces a record of " + std::to_string(b.decodedSize) +
                                  " bytes, more than the installer can hold (" + std::to_string(MaxRecordSize) + ")");
                b.record = decodeToBytes(p + CodedPayloadOffset::method, b.length - CodedPayloadOffset::method, what);
                if (b.record.size() > b.decodedSize)
                    throw Failure(what + ": decodes to " + std::to_string(b.record.size()) + " bytes, announces " +
                                  std::to_string(b.decodedSize));
                if (b.record.size() < b.decodedSize) {
                    // The installer's record starts zeroed: the rest stays zero.
                    b.note = what + ": decodes to " + std::to_string(b.record.size()) + " bytes, announces " +
                             std::to_string(b.decodedSize) + " (the rest reads as zeros)";
                    b.record.resize(b.decodedSize, 0);
                }
            } catch (const Failure& e) {
                b.fault = e.what();
                b.record.clear();
            }
        } else {
            b.decodedSize = b.length;
            b.record.assign(p, p + b.length);
        }
        v.blocks.push_back(std::move(b));
        at = payload + v.blocks.back().length;
    }
    v.languageCount = language + 1;

    for (std::size_t i = 1; i < volumes.files.size(); ++i) {
        const Bytes& vol = volumes.files[i];
        if (vol.size() < VolumeSizeFieldSize) {
            v.faults.push_back(fileName(volumes.paths[i]) + ": too short for its length word");
            v.volumeData.push_back(0);
        } else {
            v.volumeData.push_back(ByteReader(vol, volumes.paths[i]).u32(0));
        }
    }
    return v;
}

Bytes readFileData(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset, std::uint64_t length) {
    Bytes out;
    out.reserve(length);
    std::uint64_t volumeStart = 0;  // data offset of the current volume's first byte
    for (std::size_t i = 0; i < view.volumeData.size() && length > 0; ++i) {
        std::uint64_t size = view.volumeData[i];
        if (offset < volumeStart + size) {
            std::uint64_t inVolume = offset - volumeStart;
            std::uint64_t take = std::min(length, size - inVolume);
            std::uint64_t fileAt = (i == 0 ? view.fileDataStart : VolumeSizeFieldSize) + inVolume;
            const Bytes& file = volumes.files[i];
            if (fileAt + take > file.size())
                throw Failure(fileName(volumes.paths[i]) + " byte " + std::to_string(std::max<std::uint64_t>(fileAt, file.size())) +
                              ": the file ends " + std::to_string(fileAt + take - std::max<std::uint64_t>(fileAt, file.size())) +
                              " bytes before the data it announces");
            out.insert(out.end(), file.begin() + fileAt, file.begin() + fileAt + take);
            offset += take;
            length -= take;
        }
        volumeStart += size;
    }
    if (length > 0) {
        std::string next = volumePath(volumes.paths[0], static_cast<unsigned>(view.volumeData.size()));
        throw Failure("file data offset " + std::to_string(offset) + ": the data ends after " + std::to_string(volumeStart) +
                      " bytes; volume " + fileName(next) + " is missing");
    }
    return out;
}

std::string dataPlace(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset) {
    std::uint64_t volumeStart = 0;
    for (std::size_t i = 0; i < view.volumeData.size(); ++i) {
        if (offset < volumeStart + view.volumeData[i]) {
            std::uint64_t fileAt = (i == 0 ? view.fileDataStart : VolumeSizeFieldSize) + (offset - volumeStart);
            return fileName(volumes.paths[i]) + " byte " + std::to_string(fileAt);
        }
        volumeStart += view.volumeData[i];
    }
    return "beyond the file data (offset " + std::to_string(offset) + ")";
}

}  // namespace pkg
