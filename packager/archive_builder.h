// Assembling a setup program: the stub, the magic, the blocks of the product and the file
// data split over the volumes, handed to a sink file by file and piece by piece (the sink
// decides where they go, see build_command.cpp). The coded streams wait in a scratch file
// until the file lists, which give their offsets, are written: memory holds the files being
// coded (one per thread) and the blocks, never the file data as a whole.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "bytes.h"
#include "codec.h"
#include "model.h"

namespace pkg {

struct BlockSummary {
    std::uint16_t kind = 0;
    std::uint16_t flags = 0;
    std::uint32_t recordSize = 0, payloadSize = 0;
    int language = -1;
};

// Where the built files go, one after the other: file 0 the setup program, then volume 1,
// 2... Each is written from its start to its end; a sink that fails throws Failure.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual void begin(std::size_t file) = 0;
    virtual void write(const std::uint8_t* data, std::size_t count) = 0;
};

struct BuiltArchive {
    std::vector<std::uint64_t> fileSizes;  // [0] the setup program, [i] volume i
    std::vector<BlockSummary> blocks;
    std::uint64_t dataSize = 0;      // file data over all volumes
    std::uint64_t contentSize = 0;   // the files' contents before coding
    std::uint64_t fileDataSize = 0;  // their streams in the file data (identical ones once)
    std::size_t fileStreams = 0;     // ...and how many there are
    std::size_t streams = 0;         // distinct streams in the file data
    std::size_t chunks = 0;          // solid chunks among them
    CodecStats stats;
};

// What the coding threads have done so far, for a progress line drawn by another thread.
struct BuildProgress {
    std::atomic<std::uint64_t> filesDone{0}, bytesDone{0};
    std::atomic<std::uint64_t> filesTotal{0}, bytesTotal{0};
};

// Builds the archive of `product` behind `stub` into `sink`. Reads the product's source files
// and codes them on `threads` threads (the bytes do not depend on it); the coded streams
// wait in a nameless scratch file in `scratchFolder` (empty: the system's temporary folder).
// Throws Failure naming the file or the value at fault.
BuiltArchive buildArchive(const Product& product, const Bytes& stub, const CodecOptions& options,
                          ArchiveSink& sink, unsigned threads = 1,
                          BuildProgress* progress = nullptr, const std::string& scratchFolder = "");

// The target name of the file that installs the product's icon into the installation folder
// (the first language's), or "" when no file does.
std::string installedIconName(const Product& product);

// Checks that `stub` can carry an archive: long enough for the magic to lie at or after
// offset 1020, short enough for it to lie before offset 200000, and free of the magic.
void checkStub(const Bytes& stub, const std::string& path);

}  // namespace pkg
