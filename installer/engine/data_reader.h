// The engine's data reader: reads the file data across the data volumes, opening the next
// one (DataFilePath with ".Dnn") when the open one is used up, and asking for the disk in a
// run from a temporary copy (/DEL). The decoders reach it through ReadData with
// DATA_READER_SOURCE (core/read_data.h); PrepareInstall plugs it in.
#pragma once

#include <cstdint>

// Reads exactly `count` bytes of the file data from the open volume onwards; 0 on
// success, 1 when the reader is closed or no further volume could be opened.
int ReadFromVolumes(void* destination, uint32_t count);

// Closes the open volume and opens the next one. False when no volume could be opened;
// after a refused disk request the run is aborted with state 15.
bool OpenNextVolume();
