// The installer's own block walk (the archive library) over bytes in memory, into the
// installer's state, as the tests and the fuzz target run it: a thin wrapper that frees a
// refused archive.
#pragma once

#include <cstdint>

#include "core/archive.h"

// Walks the blocks from `start`: 0 when the archive is usable, the walk's code otherwise
// (the archive is then freed again).
inline int WalkArchiveInMemory(const unsigned char* data, uint64_t size, uint32_t start,
                               bool postRestart, int32_t screenWidth, int32_t screenHeight,
                               void (*initialDestination)(const LanguageTexts*) = nullptr)
{
    ArchiveSource source;
    MemoryCursor cursor;
    OpenMemorySource(&source, &cursor, data, size);
    int code =
        LoadArchive(&source, start, postRestart, screenWidth, screenHeight, initialDestination);
    if (code)
        FreeArchive();
    return code;
}
