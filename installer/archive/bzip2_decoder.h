// The bzip2 decoder of DecodeUnit: one stream, its coded bytes pulled through the unit's
// read routine, its output written into memory or handed to the unit's sink.
#pragma once

#include <cstdint>

#include "archive/decode.h"

// bzip2's published return codes, which a decoding status carries in its low byte. A decoding
// fails with the same code, at the same point of the stream, as libbz2 1.0.8 would.
constexpr int Bzip2Ok = 0;
constexpr int Bzip2StreamEnd = 4;
constexpr int Bzip2MemError = -3;    // the decoder's state (init) or its block array
constexpr int Bzip2DataError = -4;   // a damaged block, block signature or check value
constexpr int Bzip2MagicError = -5;  // not "BZh1".."BZh9"
constexpr int Bzip2OutputFull = -8;  // memory mode: the destination is full

// Decodes the bzip2 stream of one unit: at most `count` coded bytes after the method byte,
// read through `source` in pieces of DecodeInputSize, into `target` (see DecodeTarget).
// Decoding ends at the stream's end or when the coded bytes run out (the output of the
// complete blocks then stands, with success). `place` is the unit's status place
// (PlaceBzip2ToFile or PlaceBzip2ToMemory). Returns a Decode... code; sets target->status
// on a codec failure: (place << 8) | 0xFD when the state cannot be allocated (then
// DecodeNoMemory), ((place + 1) << 8) | (code & 0xFF) when the stream fails.
int DecodeBzip2(const DecodeSource* source, uint32_t count, DecodeTarget* target, uint32_t place);
