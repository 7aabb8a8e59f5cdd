// Reading a setup program back for `inspect` and `verify`: its volumes, the magic, the block
// framing, each block's payload decoded, and the file data across the volumes, all through
// the archive library (installer/archive/): its magic search, its rules of which blocks are
// read and for which language, its ReadBlock and decoder. The files are read in pieces
// where they are needed, never whole. What is wrong is reported with the file and the byte
// position where it was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_walk.h"
#include "bytes.h"
#include "file_io.h"

namespace pkg {

// A file as the archive library's source, read where the library asks.
struct FileSource {
    explicit FileSource(const InputFile& file);
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ArchiveSource source;
    const InputFile* file;
    std::uint64_t position = 0;
};

// The setup program and its volumes, open for reading.
struct VolumeSet {
    std::vector<std::string> paths;  // [0] the setup program, [i] volume i: the names shown
    std::vector<InputFile> files;
    // Opens `source` as the next file, shown as `path` (a build reads its temporaries back
    // under their final names). Throws Failure when it cannot be opened.
    void add(const std::string& path, const std::string& source);
};

// Reads the setup program and every volume that follows it by name (setup.D01, setup.D02...
// up to the first missing one). Throws Failure when the setup program cannot be read.
VolumeSet loadVolumeSet(const std::string& setupPath);

struct BlockView {
    std::uint64_t offset = 0;  // of its header, in the setup program
    std::uint16_t kind = 0, flags = 0;
    std::uint32_t length = 0;
    unsigned method = 0;  // 0: stored
    std::uint32_t decodedSize = 0;
    Bytes record;          // the decoded record (empty when `fault` is set)
    std::string fault;     // why it could not be decoded
    std::string note;      // an oddity that the installer accepts
    bool skipped = false;  // not decoded: empty, or a kind the installer does not read
    int language = -1;     // the language it belongs to, where that applies
};

struct ArchiveView {
    std::uint64_t magicOffset = 0, archiveStart = 0;
    std::vector<BlockView> blocks;  // every block before the file data, in order
    bool hasFileData = false;
    std::uint64_t fileDataSizePos = 0, fileDataStart = 0;
    // Data bytes each file announces: [0] the FileDataBlock's size, [i] volume i's length word.
    std::vector<std::uint32_t> volumeData;
    std::vector<std::string> faults;  // framing faults (the walk stops at the first)
    int languageCount = 0;
};

// Where the archive magic lies in the setup program (the first one between the offsets
// where the installer looks for it), if anywhere.
std::optional<std::uint64_t> findArchiveMagic(const InputFile& program);

// Finds the archive and walks its blocks. Throws Failure when there is no archive at all.
ArchiveView readArchiveView(const VolumeSet& volumes);

// The `length` bytes at `offset` of the file data, read in order across the volumes as the
// installer reads them (by the sizes each file announces).
class FileDataReader {
public:
    // Throws Failure naming the file and byte where the data runs out before the range ends.
    FileDataReader(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset,
                   std::uint64_t length);
    // The next `count` bytes of the range into `buffer`. Throws Failure past the range's end
    // or when a file cannot be read.
    void read(void* buffer, std::size_t count);

private:
    const ArchiveView& view_;
    const VolumeSet& volumes_;
    std::uint64_t offset_, end_;
};

// "setup.exe byte 1234" or "setup.D01 byte 56": where file-data offset `offset` lies.
std::string dataPlace(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset);

}  // namespace pkg
