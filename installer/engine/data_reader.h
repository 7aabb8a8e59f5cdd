// The engine's data reader: reads the file data across the data volumes, opening the next
// one (DataFilePath with ".Dnn") when the open one is used up, and asking for the disk in a
// run from a temporary copy (/DEL). The decoders reach it through ReadData with
// DATA_READER_SOURCE (core/read_data.h); PrepareInstall plugs it in.
#pragma once

#include <cstdint>

#include "core/decode.h"

// Reads exactly `count` bytes of the file data from the open volume onwards; 0 on
// success, 1 when the reader is closed or no further volume could be opened.
int ReadFromVolumes(void* destination, uint32_t count);

// Closes the open volume and opens the next one. False when no volume could be opened;
// after a refused disk request the run is aborted with state 15.
bool OpenNextVolume();

// Decodes record `index` of the current file list (its record at `record`, in the chunk
// `chunk`) into the open `output` file, from the chunk decoder left open by the record
// before it in the same chunk, or from the chunk's start: the members in between are
// decoded and dropped. A Decode... code, or -state for a cancel at a disk request (the
// chunk is closed). `count` and `checksum` as for DecodeToFile.
int DecodeChunkMember(const ChunkView& chunk, uint32_t index, const unsigned char* record,
                      FileHandle output, uint32_t* count, uint32_t* checksum);
// Closes the chunk decoder, freeing its dictionary (the start and end of a run).
void CloseChunkReader();
