// ReadData: the one routine through which the decoders read coded bytes. For the archive
// at start-up it is a plain read; for the install engine's data reader it crosses from one
// data volume into the next (OpenNextVolume) and keeps the user interface alive.
#pragma once

#include <cstdint>

#include "core/globals.h"

typedef void* FileHandle;

// Reads exactly `count` bytes from `source`; 0 on success.
int ReadData(FileHandle source, void* destination, uint32_t count);

// The source handle that the engine gives the decoders: ReadData reads it from the open
// data volume, whichever that is by then, and fails once the reader was closed. (A handle
// value would go stale at the first change of volume, or be reused after a cancel.)
#define DATA_READER_SOURCE (reinterpret_cast<FileHandle>(&DataVolume))

// Closes the open volume and opens the next one (DataFilePath with ".Dnn"), asking for
// the disk in a run from a temporary copy (/DEL). False when no volume could be opened;
// after a refused disk request the run is aborted with state 15.
bool OpenNextVolume();
