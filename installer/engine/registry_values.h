// The product's registry values (the archive's RegistryValuesBlock): recorded in the
// uninstall data with what they were before, then written once that data is in place.
// Associations and PATH folders travel as such values (archive_format.h). The helpers
// below the first two serve the uninstaller too.
#pragma once

#include <windows.h>

#include <cstdint>

#include "archive/value_records.h"
#include "base/shared.h"

// Appends a RestoreValuesBlock to `file` at its position (through WriteData): for every
// value, its data before this installation and the levels of its key that do not exist yet
// (with ValueRemoveKey). A value that the uninstall data `earlier` (blocks from `start` to
// `size`) lists already is not recorded again: an upgrade never takes the product's own
// value for one that was there before it. With `carry` (a fresh uninstaller in place of
// the earlier one) the earlier entries are copied first. Nothing when nothing is listed.
void RecordRegistryValues(FileHandle file, const unsigned char* earlier, uint32_t start,
                          uint32_t size, bool carry);

// Writes the values, their texts' #macros# expanded, adds the PATH folders (once); each one
// written is logged; then tells the shell and the programs what changed.
void WriteRegistryValues();

// The value an entry names (its texts end with a zero; a PATH entry: the environment's
// "Path").
void ValueNames(const ValueEntry& e, const char** key, const char** name);

// The value's data now, into *data (allocated with two zero bytes more; the caller frees
// it). ValueAbsent when the key or the value does not exist; ValueUnreadable when it
// exists but cannot be read whole.
enum ValueState { ValueAbsent, ValuePresent, ValueUnreadable };
ValueState QueryValue(HKEY root, const char* key, const char* name, DWORD* type,
                      unsigned char** data, DWORD* size);

// Takes the entry `folder` out of the PATH value under `key`: the value keeps its type and
// all its other bytes, whatever its length; one that this empties goes when `created`.
// False when it could not be changed.
bool RemovePathEntry(HKEY root, const char* key, const char* folder, bool created);

// The shell's associations (SHChangeNotify) and the programs' environment (WM_SETTINGCHANGE
// "Environment", each window given a few seconds) told that they changed.
void AnnounceValues(bool classes, bool environment);
