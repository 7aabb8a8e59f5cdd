// Coding and decoding of block payloads and file streams: zlib-format streams (written with
// zopfli, the densest deflate encoder) and bzip2 streams. A "stream" here is what the archive
// holds for a file: one method byte, then the coded bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bytes.h"
#include "model.h"

namespace pkg {

struct CodecOptions {
    int zopfliIterations = 15;
    bool fast = false;  // plain zlib level 9 instead of zopfli (quick test builds)
};

// Method byte + coded stream for `data`. Coding::Best keeps the smaller of zlib and bzip2
// (zlib on a tie: it decodes faster); Coding::Stored is not a stream method and is refused.
// Empty data gives the method byte alone, which the installer decodes to an empty file.
Bytes encodeStream(const Bytes& data, Coding coding, const CodecOptions& options);

// A block's payload and header flags: the record as it stands, or decoded size, method
// byte and stream when that is smaller (Best), or as `coding` fixes it.
struct BlockPayload {
    std::uint16_t flags = 0;
    Bytes payload;
};
BlockPayload encodeBlock(const Bytes& record, Coding coding, const CodecOptions& options);

// Decodes one stream (method byte first) and hands the output to `sink` piece by piece.
// Returns the number of input bytes the coded stream used, the method byte included.
// Throws Failure ("<what>: ...") on an unknown method, a codec error, or coded bytes that end
// before the stream does.
using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
std::size_t decodeStream(const std::uint8_t* in, std::size_t n, const Sink& sink, const std::string& what);

// Decodes a whole stream into memory.
Bytes decodeToBytes(const std::uint8_t* in, std::size_t n, const std::string& what);

const char* methodName(unsigned method);

}  // namespace pkg
