// The entry's state (the program path's hash that tells instances apart, the screen size
// that the backdrop fills) and ResetGlobals, which puts the state of every layer back to
// its start values: the program-wide state (core/globals.h), the engine's, the wizard's
// and the entry's. Tests call it; a program starts with the same values.
// No windows.h.
#pragma once

#include <cstdint>

struct EntryState {
    uint32_t ProgramPathHash = 0;    // RollingSum of ProgramPath at start
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
};
extern EntryState Entry;

inline uint32_t& ProgramPathHash = Entry.ProgramPathHash;
inline int32_t& ScreenWidth = Entry.ScreenWidth;
inline int32_t& ScreenHeight = Entry.ScreenHeight;

// Sets every layer's state back to its start values (the archive is FreeArchive's).
void ResetGlobals();
