// Fonts installed into the fonts folder: loaded for the session, listed under the system's
// Fonts key by their full name, and announced to every top-level window (WM_FONTCHANGE).
// Win32 (fonts_win32.cpp); the naming-table walk is pure logic (fonts.cpp).
#pragma once

#include <cstdint>

constexpr uint32_t FontNameSize = 520;

// Registers the installed font file at `path`: AddFontResourceA, then the value
// "<full name> (TrueType)" = file name under the Fonts key (NT or 95 family by IsNt) when
// the file has a Macintosh full-name record and no value of that name names another file
// (a product font named like a system font never takes the system's value); broadcasts
// WM_FONTCHANGE.
void InstallFont(const char* path);
// The reverse: RemoveFontResourceA, the registry value deleted when it names this file,
// WM_FONTCHANGE broadcast.
void RemoveFont(const char* path);
// True when `value`, the data of a Fonts key value (a file name in the fonts folder, or a
// full path), names the font file at `path`. Letters of either case.
bool FontValueNames(const char* value, const char* path);
// Fills `name` (FontNameSize bytes) with the font's full name (name ID 4, Macintosh
// platform; the last such record wins) from its TrueType naming table, or "".
void ReadFontName(const char* path, char* name);

// Reading functions for the naming-table walk: `read` fills `count` bytes at file offset
// `offset` and returns false when it cannot.
struct FontReader {
    void* context;
    bool (*read)(void* context, uint32_t offset, void* buffer, uint32_t count);
};
// The walk over any source of bytes (the file, or memory in tests).
void ReadFontNameFrom(const FontReader* source, char* name);
