// Coding of block payloads and file streams (their decoding is the archive library's,
// installer/archive/decode.h): zlib-format streams (written with
// libdeflate at level 9, or also with zopfli for --best) and bzip2 streams. A
// "stream" here is what the archive holds for a file: one method byte, then the coded bytes.
// Every coder here gives the same bytes for the same input whatever thread runs it, so
// files may be coded in parallel.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"
#include "model.h"

namespace pkg {

struct CodecOptions {
    int zopfliIterations = 15;
    bool fast = false;  // deflate at a middle level and no bzip2 (quick trial builds)
    bool best = false;  // zopfli as well as libdeflate, the smaller kept (slow, ~1 % smaller)
    // The files of Coding::Best in solid LZMA chunks (ChunkListBlock) where the file lists
    // allow it; off, every file has a stream of its own as older installers read them.
    bool solid = false;
    std::uint32_t chunkLimit = 32u << 20;       // decoded bytes of one chunk, at most
    std::uint32_t dictionaryLimit = 16u << 20;  // the installer allocates this to decode
};

// Where the coding time went, summed over the streams (processor seconds).
enum CodecClock { ClockDeflate, ClockBzip2, ClockZopfli, ClockTrial, ClockLzma, ClockCount };
struct CodecStats {
    double seconds[ClockCount] = {};
    std::uint64_t stored = 0, zlib = 0, bzip2 = 0;  // streams by what was kept
    void add(const CodecStats& o)
    {
        for (int i = 0; i < ClockCount; ++i)
            seconds[i] += o.seconds[i];
        stored += o.stored;
        zlib += o.zlib;
        bzip2 += o.bzip2;
    }
};

// Method byte + coded stream for `data`. Coding::Best: data that a quick deflate trial
// cannot shrink goes out at once as a zlib stream of stored blocks; otherwise it is coded
// with deflate, and also with bzip2 where bzip2 may win (16 KiB or more, and above 64 KiB
// only when it beat deflate on a 64 KiB sample drawn from the whole file; never with
// `fast`); the smaller is kept (zlib on a tie: it decodes faster). The sample only saves
// time: the result is never larger than the zlib stream. Coding::Stored is not a stream
// method and is refused.
// Empty data gives the method byte alone, which the installer decodes to an empty file.
Bytes encodeStream(const Bytes& data, Coding coding, const CodecOptions& options,
                   CodecStats* stats = nullptr);

// A block's payload and header flags: the record as it stands, or decoded size, method
// byte and stream when that is smaller (Best), or as `coding` fixes it.
struct BlockPayload {
    std::uint16_t flags = 0;
    Bytes payload;
};
BlockPayload encodeBlock(const Bytes& record, Coding coding, const CodecOptions& options);

const char* methodName(unsigned method);

// One solid chunk: LZMA properties (5 bytes) and the raw LZMA stream of `data`, with a
// dictionary of at most `dictionaryLimit` bytes (and no larger than the data needs).
Bytes encodeLzmaChunk(const Bytes& data, std::uint32_t dictionaryLimit);
// Decodes a chunk of `decodedSize` bytes with the installer's own chunk decoder. Throws
// Failure ("<what>: ...") when it does not decode.
Bytes decodeLzmaChunk(const std::uint8_t* in, std::size_t n, std::uint32_t decodedSize,
                      const std::string& what);

}  // namespace pkg
