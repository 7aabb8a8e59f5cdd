// Small routines that every part of the installer uses: the rolling checksum, memory,
// bounded text copies, path backslashes, little-endian field access, and the file
// routines (thin wrappers over the Win32 file API, declared here without windows.h:
// FileHandle is the same type as HANDLE).
#pragma once

#include <cstdint>

// ---- checksum ---------------------------------------------------------------------------
// For each byte: value = rotate-left-by-1(value) + byte, wrapping in 32 bits.
uint32_t RollingSum(uint32_t start, const void* bytes, uint32_t count);

// ---- memory -----------------------------------------------------------------------------
// Allocate `size` bytes (at least one); on failure compact the heap once and retry.
// Stores the block (or null) in *pointer and returns true on success.
bool AllocateRetry(uint32_t size, void** pointer);
// The same, zero-filled.
bool AllocateZeroed(uint32_t size, void** pointer);
// Frees a non-null block and sets the pointer to null.
void FreeAndClear(void** pointer);

template <typename T> inline bool AllocateRetry(uint32_t size, T** pointer)
{
    return AllocateRetry(size, reinterpret_cast<void**>(pointer));
}
template <typename T> inline bool AllocateZeroed(uint32_t size, T** pointer)
{
    return AllocateZeroed(size, reinterpret_cast<void**>(pointer));
}
template <typename T> inline void FreeAndClear(T** pointer)
{
    FreeAndClear(reinterpret_cast<void**>(pointer));
}

// ---- texts ------------------------------------------------------------------------------
uint32_t TextLength(const char* text);
// Copies `source` into `destination` of `size` bytes; always NUL-terminates (when size > 0),
// cutting the text if needed. Returns false when the text was cut.
bool CopyText(char* destination, uint32_t size, const char* source);
// Copies at most `count` characters of `source`, then terminates; false when cut.
bool CopyTextPart(char* destination, uint32_t size, const char* source, uint32_t count);
// Appends `source` to the text in `destination` of `size` bytes; false when cut.
bool AppendText(char* destination, uint32_t size, const char* source);
// ASCII case-insensitive comparison of two whole texts (the second byte of a double-byte
// character compared as it is).
bool EqualNoCase(const char* a, const char* b);

// ---- double-byte code pages -------------------------------------------------------------
// In the ANSI code pages 932, 936, 949 and 950 a lead byte starts a character of two bytes
// whose second byte may be "\" (0x5C), "|", "~" or a letter: 0x94 0x5C is one character in
// code page 932. Every routine that looks for "\" (or another ASCII character) in a path
// walks it character by character from its start. LeadBytes holds one bit per byte value:
// empty (every character one byte) until the Win32 side fills it from the system's ANSI
// code page at start-up (DetectSystem); the native tests fill it with a code page's ranges.
extern uint8_t LeadBytes[32];
bool IsLeadByte(char c);
// Marks first..last as lead bytes; SetLeadBytes(0, 0) forgets them all.
void SetLeadBytes(unsigned char first, unsigned char last);
// The character after the one at `p` of a zero-terminated text (a lead byte before the
// terminating zero stands alone).
const char* NextChar(const char* p);
inline char* NextChar(char* p)
{
    return const_cast<char*>(NextChar(static_cast<const char*>(p)));
}
// The same in a counted text: the position after the character at `i`.
uint32_t NextCharAt(const char* text, uint32_t i, uint32_t length);
// True when the last character of the counted text is "\".
bool EndsInBackslash(const char* text, uint32_t length);

// The first "\" of a text, or null.
char* FirstBackslash(char* text);
const char* FirstBackslash(const char* text);
// The last "\" of a text, or null.
char* LastBackslash(char* text);
const char* LastBackslash(const char* text);
// The extension of a path's last part: its last "." (a dot in a folder name does not
// count), or null when the last part has none.
char* FindExtension(char* path);
const char* FindExtension(const char* path);
// Writes `value` in decimal; returns the number of characters (buffer of 11 is enough).
uint32_t FormatDecimal(char* destination, uint32_t size, uint32_t value);
// `dividend` / `divisor` (not 0), with the remainder in *remainder when it is not null. The
// installer's one 64-bit division: on i686 the compiler would call its runtime's helpers
// for these, four of them with their unwind tables, about 2 KB of the stub.
uint64_t DivideWide(uint64_t dividend, uint32_t divisor, uint32_t* remainder = nullptr);

// ---- paths ------------------------------------------------------------------------------
// Adds "\" unless the path is empty or already ends with one (path buffer of 260 bytes).
void AppendBackslash(char* path);
// Removes a final "\" when the path is longer than 3 characters (C:\ keeps it).
void StripBackslash(char* path);

// ---- little-endian fields ---------------------------------------------------------------
static inline uint16_t GetU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
static inline uint32_t GetU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
static inline int32_t GetI32(const unsigned char* p)
{
    return static_cast<int32_t>(GetU32(p));
}
static inline void PutU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
static inline void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// ---- files (Win32 build only) -----------------------------------------------------------
typedef void* FileHandle;                                                  // a Win32 HANDLE
#define NO_FILE (reinterpret_cast<FileHandle>(static_cast<intptr_t>(-1)))  // INVALID_HANDLE_VALUE

enum OpenMode {
    OpenRead = 0,       // shared for reading
    OpenWrite = 1,      // not shared
    OpenReadWrite = 2,  // shared for reading
};
// The file must exist; NO_FILE on failure.
FileHandle OpenExisting(const char* path, int mode);
// Opens for writing, not shared, creating or truncating; NO_FILE on failure.
FileHandle CreateAlways(const char* path);
// Opens for writing, not shared, a file that must not exist yet; NO_FILE on failure.
FileHandle CreateNew(const char* path);
// 0, or 1 when the read fails or returns fewer than `count` bytes.
int ReadExact(FileHandle file, void* buffer, uint32_t count);
// 0, 2 when the write fails, 3 when fewer than `count` bytes were written.
int WriteExact(FileHandle file, const void* buffer, uint32_t count);
// Move the file position; return the new position (0xFFFFFFFF on failure).
uint32_t SeekStart(FileHandle file, uint32_t distance);
uint32_t SeekCurrent(FileHandle file, int32_t distance);
uint32_t SeekEnd(FileHandle file, int32_t distance);
uint32_t CurrentPosition(FileHandle file);
// The size, leaving the position where it was (0xFFFFFFFF on failure).
uint32_t FileSize(FileHandle file);
void CloseFile(FileHandle file);
// Something (a file or a folder) exists at `path`.
bool PathExists(const char* path);
// `path` is a folder.
bool FolderExists(const char* path);
// `path` is a folder, which then becomes the current directory (the destination's test).
bool EnterFolderIfExists(const char* path);
// The existing file at `path` opens with `mode` (it is closed again at once).
bool FileOpens(const char* path, int mode);
