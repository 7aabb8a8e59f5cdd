// ReadData: the one routine through which the decoders read coded bytes. For the archive
// at start-up it is a plain read; for the install engine's data reader (DATA_READER_SOURCE)
// it hands over to the engine's read across the data volumes (engine/data_reader.h). Both
// keep the user interface alive by pumping messages as the bytes come (CountDelivered).
#pragma once

#include <cstdint>

#include "core/globals.h"

typedef void* FileHandle;

// Reads exactly `count` bytes from `source`; 0 on success.
int ReadData(FileHandle source, void* destination, uint32_t count);

// The engine's read across the data volumes; null until the engine opens its data, and
// reads of DATA_READER_SOURCE fail while it is.
extern int (*DataReaderRead)(void* destination, uint32_t count);

// The source handle that the engine gives the decoders: ReadData reads it through
// DataReaderRead from the open data volume, whichever that is by then. (A handle value
// would go stale at the first change of volume, or be reused after a cancel.)
#define DATA_READER_SOURCE (reinterpret_cast<FileHandle>(&DataReaderRead))

// Counts `count` bytes delivered and pumps messages once DispatchInterval bytes have gone
// since the last count that reached it, when PumpSpacing milliseconds have passed since
// the last pump (LastPumpTick; both with the program-wide state).
void CountDelivered(uint32_t count);
