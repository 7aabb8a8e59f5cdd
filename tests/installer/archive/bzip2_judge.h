// The judge of the installer's bzip2 decoder, shared by its tests and its fuzz target: a
// unit (method byte and stream) decoded through DecodeUnit and through libbz2 the way the
// installer drove the library before (8192-byte input pieces; into memory, or 12288-byte
// output pieces to a sink), each giving its result, its status (DecodeTarget::status), output and reads.
#pragma once

#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/archive_format.h"
#include "archive/decode.h"
#include "core/globals.h"
#include "base/shared.h"

using Bytes = std::vector<unsigned char>;

struct Source {
    const Bytes* data;
    size_t position = 0;
    std::vector<uint32_t> reads;  // the size of each read
};

inline int ReadSource(void* context, void* buffer, uint32_t count)
{
    auto* s = static_cast<Source*>(context);
    s->reads.push_back(count);
    if (s->position + count > s->data->size())
        return 1;
    std::memcpy(buffer, s->data->data() + s->position, count);
    s->position += count;
    return 0;
}

inline int WriteSink(void* context, const void* data, uint32_t count)
{
    auto* out = static_cast<Bytes*>(context);
    if (count == 0 || count > DecodeOutputSize)
        return 2;  // the pieces are never empty nor larger than the output buffer
    auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + count);
    return 0;
}

struct Outcome {
    int result = -1;
    uint32_t status = 0;
    Bytes output;
    uint32_t count = 0, checksum = 0;
    std::vector<uint32_t> reads;
    bool overrun = false;  // memory mode: bytes written past the destination
};

// How a unit is decoded: into memory of `memorySize` bytes, or to a sink.
struct Mode {
    bool sink;
    uint32_t memorySize;
};

// The installer's decoding of a bzip2 unit as it was with libbz2, kept here as the judge.
inline Outcome Libbz2Decode(const Bytes& unit, uint32_t codedLength, Mode mode)
{
    Outcome o;
    Source source{&unit};
    unsigned char method = 0;
    o.result = DecodeCodecError;
    if (ReadSource(&source, &method, 1) != 0)
        return o;
    uint32_t remaining = codedLength - 1;
    o.reads = source.reads;
    o.result = DecodeOk;
    if (remaining == 0)
        return o;
    uint32_t place = mode.sink ? PlaceBzip2ToFile : PlaceBzip2ToMemory;
    bz_stream bz = bz_stream();
    BZ2_bzDecompressInit(&bz, 0, 0);
    Bytes input(DecodeInputSize), piece(DecodeOutputSize);
    Bytes memory(mode.memorySize);
    unsigned char* memoryOut = memory.data();
    uint32_t memoryLeft = mode.memorySize;
    int result = DecodeOk;
    bool ended = false;
    while (remaining && !ended && result == DecodeOk) {
        uint32_t n = std::min(remaining, DecodeInputSize);
        if (ReadSource(&source, input.data(), n) != 0) {
            result = DecodeReadFailed;
            break;
        }
        remaining -= n;
        unsigned char* in = input.data();
        uint32_t inLeft = n;
        bool outputFull = false;
        while ((inLeft || outputFull) && result == DecodeOk) {
            unsigned char* out = mode.sink ? piece.data() : memoryOut;
            uint32_t outLeft = mode.sink ? DecodeOutputSize : memoryLeft;
            uint32_t inBefore = inLeft, outBefore = outLeft;
            bz.next_in = reinterpret_cast<char*>(in);
            bz.avail_in = inLeft;
            bz.next_out = reinterpret_cast<char*>(out);
            bz.avail_out = outLeft;
            int code = BZ2_bzDecompress(&bz);
            in = reinterpret_cast<unsigned char*>(bz.next_in);
            inLeft = bz.avail_in;
            outLeft = bz.avail_out;
            uint32_t produced = outBefore - outLeft;
            if (mode.sink) {
                o.output.insert(o.output.end(), piece.begin(), piece.begin() + produced);
                outputFull = produced == DecodeOutputSize;
            } else {
                memoryOut += produced;
                memoryLeft = outLeft;
            }
            bool stuck = code == BZ_OK && inLeft == inBefore && outLeft == outBefore;
            if (code == BZ_STREAM_END) {
                ended = true;
                break;
            }
            if (stuck && !inLeft)
                break;
            if (stuck || code != BZ_OK) {
                o.status = ((place + 1) << 8) | (uint32_t(stuck ? BZ_OUTBUFF_FULL : code) & 0xFF);
                result = DecodeCodecError;
            }
        }
    }
    BZ2_bzDecompressEnd(&bz);
    if (!mode.sink)
        o.output.assign(memory.begin(), memory.begin() + (mode.memorySize - memoryLeft));
    o.result = result;
    if (result == DecodeOk)
        o.status = 0;
    o.count = uint32_t(o.output.size());
    o.checksum = RollingSum(0, o.output.data(), o.count);
    o.reads = source.reads;
    return o;
}

inline Outcome OurDecode(const Bytes& unit, uint32_t codedLength, Mode mode)
{
    Outcome o;
    Source source{&unit};
    // Coded length 0: the unit is the whole source.
    DecodeSource s = {ReadSource, &source, uint32_t(unit.size() - 1)};
    // Memory mode writes into a buffer with a guard after it.
    Bytes memory(size_t(mode.memorySize) + 64, 0xA5);
    DecodeTarget t = {memory.data(), mode.memorySize, nullptr, nullptr, nullptr, nullptr};
    if (mode.sink)
        t = {nullptr, 0, WriteSink, &o.output, &o.count, &o.checksum};
    t.status = 0x12345678;  // the decoder must set it, whatever it held
    o.result = DecodeUnit(&s, codedLength, &t);
    o.status = t.status;
    if (!mode.sink) {
        for (size_t i = mode.memorySize; i < memory.size(); ++i)
            o.overrun |= memory[i] != 0xA5;
        o.output.assign(memory.begin(), memory.begin() + mode.memorySize);
    }
    o.reads = source.reads;
    return o;
}
