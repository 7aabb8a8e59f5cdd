// The product's registry values (the archive's RegistryValuesBlock): recorded in the
// uninstall data with what they were before, then written once that data is in place.
#pragma once

#include <cstdint>

#include "core/shared.h"

// Appends a RestoreValuesBlock to `file` at its position (through WriteData): for every
// value, its data before this installation and the levels of its key that do not exist
// yet (with ValueRemoveKey). A value that the uninstall data `earlier` (`earlierSize`
// bytes, the uninstaller before this installation) already lists keeps that earlier state:
// an upgrade never takes the product's own value for one that was there before it.
// Nothing without values.
void RecordRegistryValues(FileHandle file, const unsigned char* earlier, uint32_t earlierSize);

// Writes the values, their texts' #macros# expanded; each one written is logged.
void WriteRegistryValues();
