// Path macros: "#Name#" in an archive text stands for a folder of the running system
// ("#Program Files#\App" becomes "C:\Program Files\App").
//
// ExpandMacros and ResolveMacro are the installer's entry points (macros_win32.cpp). They
// run the system-independent rules below over a table of system look-ups, so that the
// splitting, the fallbacks and the bounds are tested natively with a table of fakes.
#pragma once

#include <cstdint>

constexpr uint32_t MacroWorkSize = 65500;  // the work buffer; also the measuring size
constexpr uint32_t MacroResultSize = 260;  // a ResolveMacro buffer holds at least this

// Shell folder numbers (the CSIDL values of the system).
constexpr int FolderPersonal = 0x05;
constexpr int FolderAppData = 0x1a;
constexpr int FolderLocalAppData = 0x1c;
constexpr int FolderProfile = 0x28;

// Results of a value look-up under HKLM\Software\Microsoft\Windows\CurrentVersion.
enum ValueLookup { KeyMissing, ValueMissing, ValueRead };

// The system look-ups the macros need. Each writes a terminated text of at most `size`
// bytes into `out`.
struct MacroSources {
    bool (*windowsFolder)(char* out, uint32_t size);
    bool (*systemFolder)(char* out, uint32_t size);
    ValueLookup (*currentVersionValue)(const char* name, char* out, uint32_t size);
    bool (*shellFolder)(int folder, char* out, uint32_t size);
    uint32_t (*today)();  // year * 10000 + month * 100 + day, local time
};

// Replaces every macro of `source` and writes the result into `destination` (none: only
// measure) of `size` bytes, cut to fit and always terminated. Returns the length of the
// whole expansion. "#" without a closing "#" is kept as it is; an unknown macro gives "".
uint32_t ExpandMacrosWith(char* destination, const char* source, uint32_t size,
                          const MacroSources* system);
// Replaces the one macro text in `buffer` (at least MacroResultSize bytes) by its result.
void ResolveMacroWith(char* buffer, const MacroSources* system);

// The same over the running system (Win32 build).
uint32_t ExpandMacros(char* destination, const char* source, uint32_t size);
void ResolveMacro(char* buffer);
extern const MacroSources SystemMacroSources;
