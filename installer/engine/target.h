// Where a file record goes, and the data reader's positioning: ResolveTarget for every
// destination kind, FileChecksum of an existing file, SeekStream to a stream of the file
// data across the volumes.
#pragma once

#include <cstdint>

#include "base/shared.h"

// Puts the record's target path into TargetPath ("" when its folder cannot be had).
// True when the target counts as in use: a shared file (destination 2) that the version
// API reports in use, or a shared or fonts-folder file that IsFileLocked finds locked.
bool ResolveTarget(unsigned char* record);

// RollingSum of `file` from its position to its end, read in 16,384-byte pieces; 0 when
// the piece buffer cannot be allocated.
uint32_t FileChecksum(FileHandle file);

// Positions the data reader at `offset` of the file data (all volumes laid end to end,
// length words not counted), opening further volumes as needed. 0, or 15 when the user
// cancelled at a disk prompt. A volume that cannot be had leaves the reader where it is
// and the next read fails.
int SeekStream(uint32_t offset);
