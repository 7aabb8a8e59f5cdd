// Reading a setup program back for `inspect` and `verify`: its volumes, the magic, the block
// framing, each block's payload decoded, and the file data across the volumes. Nothing here
// trusts the bytes: every offset and length is checked, and what is wrong is reported with
// the file and the byte position where it was found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace pkg {

// The setup program and its volumes, each read whole.
struct VolumeSet {
    std::vector<std::string> paths;  // [0] the setup program, [i] volume i
    std::vector<Bytes> files;
};

// Reads the setup program and every volume that follows it by name (setup.D01, setup.D02...
// up to the first missing one). Throws Failure when the setup program cannot be read.
VolumeSet loadVolumeSet(const std::string& setupPath);

struct BlockView {
    std::uint64_t offset = 0;  // of its header, in the setup program
    std::uint16_t kind = 0, flags = 0;
    std::uint32_t length = 0;
    unsigned method = 0;          // 0: stored
    std::uint32_t decodedSize = 0;
    Bytes record;                 // the decoded record (empty when `fault` is set)
    std::string fault;            // why it could not be decoded
    std::string note;             // an oddity that the installer accepts
    bool skipped = false;         // not decoded: empty, or a kind the installer does not read
    int language = -1;            // the language it belongs to, where that applies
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

// Finds the archive and walks its blocks. Throws Failure when there is no archive at all.
ArchiveView readArchiveView(const VolumeSet& volumes);

// `length` bytes at `offset` of the file data, taken across the volumes as the installer
// reads them (by the sizes each file announces). Throws Failure naming the file and byte
// where the data runs out.
Bytes readFileData(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset, std::uint64_t length);

// "setup.exe byte 1234" or "setup.D01 byte 56": where file-data offset `offset` lies.
std::string dataPlace(const ArchiveView& view, const VolumeSet& volumes, std::uint64_t offset);

}  // namespace pkg
