// The edits of a PATH value (folders separated by ";") that the installation and the
// uninstaller make: pure logic over counted text, so that any length is handled and the
// cases are tested natively. Folders compare without letter case and without a final "\";
// everything else in the value (empty entries, other folders, their order, spacing, a
// final ";") is kept byte for byte.
#pragma once

#include <cstdint>

// True when `list` (`length` bytes) holds `folder` as one of its entries.
bool PathHasEntry(const char* list, uint32_t length, const char* folder, uint32_t folderLength);

// Writes `list` with `folder` added at its end into `out`, which holds
// `length + folderLength + 1` bytes; returns the new length. A list that ends with ";" gets
// "folder;", any other "...;folder" (an empty one "folder"), so that PathRemoveEntry gives
// back the list as it was. The caller asks PathHasEntry first: the entry is added once.
uint32_t PathAddEntry(const char* list, uint32_t length, const char* folder, uint32_t folderLength,
                      char* out);

// Removes the first entry equal to `folder` from `list` in place, with the one ";" that
// joined it to its neighbours; returns the new length (`length` when it has no such entry).
uint32_t PathRemoveEntry(char* list, uint32_t length, const char* folder, uint32_t folderLength);
