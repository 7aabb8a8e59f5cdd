// ReadData: the one routine through which the decoders read coded bytes. For the archive
// at start-up it is a plain read; the install engine's data reader makes it cross from
// one data volume into the next and keep the user interface alive.
#pragma once

#include <cstdint>

typedef void* FileHandle;

// Reads exactly `count` bytes from `source`; 0 on success.
int ReadData(FileHandle source, void* destination, uint32_t count);
