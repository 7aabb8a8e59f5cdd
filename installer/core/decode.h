// DecodeToMemory and DecodeToFile: the archive library's decoding core over files read
// through ReadData (decode_win32.cpp). Both leave the decoder's status in LastCodecStatus.
#pragma once

#include "archive/chunks.h"
#include "archive/decode.h"

typedef void* FileHandle;
// Decodes one unit read from `source` (through ReadData) into `destination`.
int DecodeToMemory(void* destination, FileHandle source, uint32_t destinationSize,
                   uint32_t codedLength);
// Decodes one unit read from `source` (through ReadData) into the open `output` file;
// `count` and `checksum` (either may be null) receive the bytes written and their
// RollingSum.
int DecodeToFile(FileHandle output, FileHandle source, uint32_t codedLength, uint32_t* count,
                 uint32_t* checksum);

// Opens the chunk `view` of the file data for reading through ReadData from `source`,
// positioned at its first coded byte (ChunkOpen).
int OpenChunkFrom(ChunkDecoder* decoder, FileHandle source, const ChunkView& view);
// Decodes the next `size` bytes of the open chunk into the open `output` file (written and
// flushed as DecodeToFile writes), or drops them when `output` is null; `count` and
// `checksum` as for DecodeToFile.
int ChunkToFile(ChunkDecoder* decoder, uint32_t size, FileHandle output, uint32_t* count,
                uint32_t* checksum);
