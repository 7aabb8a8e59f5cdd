// The entry's state: the program path's hash that tells instances apart, the screen size
// that the backdrop fills. Its file also defines ResetGlobals (core/globals.h), which puts
// the state of every layer back to its start values.
// No windows.h.
#pragma once

#include <cstdint>

struct EntryState {
    uint32_t ProgramPathHash = 0;  // RollingSum of ProgramPath at start
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    // The first part of the command line that is not one of the switches' forms (the whole
    // token, as written): a quiet run refuses to start on it. Empty when all was understood.
    char NotUnderstood[260] = {};
};
extern EntryState Entry;

inline uint32_t& ProgramPathHash = Entry.ProgramPathHash;
inline int32_t& ScreenWidth = Entry.ScreenWidth;
inline int32_t& ScreenHeight = Entry.ScreenHeight;
inline char (&NotUnderstood)[260] = Entry.NotUnderstood;
