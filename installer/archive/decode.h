// Decoding one coded unit (a method byte and a zlib or bzip2 stream) into memory or into
// an output sink, reading the coded bytes through a caller's read routine. This is the
// system-independent core of DecodeToMemory and DecodeToFile (decode_win32.cpp); tests and
// the fuzz target drive it natively over bytes in memory.
#pragma once

#include <cstdint>
#include <cstring>

// Result codes of the decoders.
constexpr int DecodeOk = 0;
constexpr int DecodeCodecError = 1;  // unknown method, damaged stream (see status)
constexpr int DecodeNoMemory = 2;
constexpr int DecodeReadFailed = 3;
constexpr int DecodeWriteFailed = 4;

// Places of a decoding status (the high byte); +1 the decoding call, +2 the end call.
constexpr uint32_t PlaceZlibToFile = 0x10;
constexpr uint32_t PlaceBzip2ToFile = 0x20;
constexpr uint32_t PlaceZlibToMemory = 0x30;
constexpr uint32_t PlaceBzip2ToMemory = 0x40;

// Fixed buffers.
constexpr uint32_t DecodeInputSize = 8192;
constexpr uint32_t DecodeOutputSize = 12288;

// Reads exactly `count` bytes; 0 on success.
typedef int (*DecodeReadFn)(void* context, void* buffer, uint32_t count);
// Writes `count` bytes; 0 on success.
typedef int (*DecodeWriteFn)(void* context, const void* data, uint32_t count);

struct DecodeSource {
    DecodeReadFn read;
    void* context;
    uint32_t sizeIfUnknown;  // the count of coded bytes when the coded length is 0
};

// Coded bytes already in memory as a source (the packager and the tests read so).
struct MemoryBytes {
    const unsigned char* at;
    uint32_t left;
};
inline int ReadMemoryBytes(void* context, void* buffer, uint32_t count)
{
    MemoryBytes* bytes = static_cast<MemoryBytes*>(context);
    if (count > bytes->left)
        return 1;
    std::memcpy(buffer, bytes->at, count);
    bytes->at += count;
    bytes->left -= count;
    return 0;
}
inline DecodeSource MemorySource(MemoryBytes* bytes)
{
    return {ReadMemoryBytes, bytes, 0};
}

// Memory mode when `write` is null: the output goes into `memory`, at most `memorySize`
// bytes. Otherwise each piece goes to `write`; `count` and `checksum` (either may be
// null) receive the bytes written and their RollingSum, both starting at 0.
struct DecodeTarget {
    unsigned char* memory;
    uint32_t memorySize;
    DecodeWriteFn write;
    void* writeContext;
    uint32_t* count;
    uint32_t* checksum;
    // Set by DecodeUnit: (place << 8) | (library code & 0xFF) after a codec failure, else 0.
    uint32_t status;
};

// Decodes one unit whose coded length (method byte included) is `codedLength`; 0 stands
// for source->sizeIfUnknown coded bytes. Returns one of the Decode... codes and sets
// target->status (0 unless the codec failed).
int DecodeUnit(const DecodeSource* source, uint32_t codedLength, DecodeTarget* target);
