// Solid chunks of the file data (ChunkListBlock, archive_format.h): the check of the block,
// the chunk that holds a record, and the decoder that reads a chunk front to back, a
// member at a time, into an output sink, into memory, or into nothing (the members that
// are not written). Pure logic: no windows.h; the engine, `verify`, the tests and the
// fuzz target drive the same code.
#pragma once

#include <cstdint>

#include "archive/decode.h"
#include "archive/lzma_decoder.h"

// Checks a decoded ChunkListBlock against its file list of `recordCount` records: the
// signature, a known version, every entry inside the block, of a known method, its records
// inside the list and after those of the entry before. 0 or RecordDamaged.
int CheckChunkList(const unsigned char* block, uint32_t size, uint32_t recordCount);

struct ChunkView {
    uint32_t index;  // of the entry in the block
    uint32_t firstRecord;
    uint32_t recordCount;
    uint32_t streamOffset;
    uint32_t streamLength;
    uint32_t decodedSize;
    unsigned char method;
};

// The chunk that holds record `record` of the list; false when none does (or `block` is
// null). The block was checked by CheckChunkList.
bool FindChunk(const unsigned char* block, uint32_t record, ChunkView* out);

// Place of a chunk decoder's status (the high byte); +1 the decoding call.
constexpr uint32_t PlaceLzmaChunk = 0x50;

// Reads one chunk: ChunkOpen, then ChunkRead for each member in order, then ChunkClose.
// After a failure every later ChunkRead fails the same way without reading.
struct ChunkDecoder {
    LzmaDecoder* lzma;  // with its input and probabilities in one block; null when closed
    unsigned char* dictionary;
    DecodeSource source;
    uint32_t codedLeft;    // coded bytes not yet read from the source
    uint32_t decodedLeft;  // decoded bytes not yet delivered
    unsigned char* input;  // DecodeInputSize bytes, inside the lzma block
    int failure;           // the Decode... code of the first failure, DecodeOk while none
    uint32_t status;       // (place << 8) | the decoder's code after a codec failure, else 0
};

// Opens the chunk `view` read from `source` (positioned at its first coded byte): reads
// the properties and allocates the dictionary. A Decode... code; on failure the decoder
// is closed and every ChunkRead fails.
int ChunkOpen(ChunkDecoder* decoder, const DecodeSource* source, const ChunkView& view);
// Delivers the next `count` decoded bytes to `target` (DecodeTarget of decode.h; neither
// memory nor write: the bytes are dropped). A Decode... code: DecodeCodecError when the
// chunk ends early or does not decode.
int ChunkRead(ChunkDecoder* decoder, uint32_t count, DecodeTarget* target);
void ChunkClose(ChunkDecoder* decoder);
