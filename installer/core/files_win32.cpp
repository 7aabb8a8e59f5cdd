// The installer's file routines over the ANSI Win32 file API. Each is a thin wrapper that
// turns the API's awkward success tests into the small results the callers expect.
#include <windows.h>

#include "base/shared.h"

// The mode picks access and sharing. OpenWrite asks for write access alone and shares nothing.
// OpenReadWrite asks for both and still lets others read. Any other mode reads and lets others
// read. The file must already exist, and the handle CreateFileA returns comes back unchanged.
FileHandle OpenExisting(const char* path, int mode)
{
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    if (mode == OpenWrite) {
        access = GENERIC_WRITE;
        share = 0;
    } else if (mode == OpenReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Empties an existing file or makes a new one, for writing only and with no sharing.
FileHandle CreateAlways(const char* path)
{
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// CREATE_NEW fails when anything already exists at the path, so an existing file is never
// overwritten here.
FileHandle CreateNew(const char* path)
{
    // DELETE: the install loop renames its open temporary files (RenameOpenFile).
    return CreateFileA(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Returns 0 only when the call succeeds and every requested byte arrives. A short read, such as 10
// of 16 bytes at the end of the file, gives 1, the same as a failed call.
int ReadExact(FileHandle file, void* buffer, uint32_t count)
{
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, nullptr) || done != count)
        return 1;
    return 0;
}

// Returns 0 when all bytes are written, 2 when the call fails, and 3 when it succeeds but writes
// fewer bytes.
int WriteExact(FileHandle file, const void* buffer, uint32_t count)
{
    DWORD done = 0;
    if (!WriteFile(file, buffer, count, &done, nullptr))
        return 2;
    return done == count ? 0 : 3;
}

// With no high part the offset is 32 bits. The new low position is returned as is, and that
// includes the API's failure value.
static uint32_t Seek(FileHandle file, LONG distance, DWORD method)
{
    return SetFilePointer(file, distance, nullptr, method);
}

uint32_t SeekStart(FileHandle file, uint32_t distance)
{
    return Seek(file, static_cast<LONG>(distance), FILE_BEGIN);
}

uint32_t SeekCurrent(FileHandle file, int32_t distance)
{
    return Seek(file, distance, FILE_CURRENT);
}

uint32_t SeekEnd(FileHandle file, int32_t distance)
{
    return Seek(file, distance, FILE_END);
}

// A move of zero from the current position reports where the pointer is without moving it.
uint32_t CurrentPosition(FileHandle file)
{
    return Seek(file, 0, FILE_CURRENT);
}

// Only the low 32 bits of the size: the high part is not requested.
uint32_t FileSize(FileHandle file)
{
    return GetFileSize(file, nullptr);
}

// Both the no-file value and null are skipped, so a handle that never opened can be passed.
void CloseFile(FileHandle file)
{
    if (file != NO_FILE && file != nullptr)
        CloseHandle(file);
}

bool PathExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// On success this changes the process's current directory. On failure the current directory is
// left as it was.
bool EnterFolderIfExists(const char* path)
{
    return SetCurrentDirectoryA(path) != 0;
}

// Probes by opening in the given mode and closing at once, so it tells whether that open works
// right now.
bool FileOpens(const char* path, int mode)
{
    FileHandle file = OpenExisting(path, mode);
    if (file == NO_FILE)
        return false;
    CloseFile(file);
    return true;
}
