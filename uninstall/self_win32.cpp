// The removal of the uninstaller itself. A running program cannot delete its own file, so
// the uninstaller copies itself (image and data) into the temporary folder and starts the
// copy with a handle on its own process; the copy waits for that process to end, deletes
// the uninstaller, removes the folders that only the uninstaller still filled, and leaves
// its own deletion to the next restart, as for any file still in use.
//
// The copy's command line alone proves nothing: anyone can type it. So the copy acts only
// when everything it relies on holds by itself: it runs from the temporary folder; the
// handle it was given is one it inherited on a process (a command line cannot hand over
// a handle: in a process started from one, the number names nothing or another kind of
// object); that process has ended; and the original named is, byte for byte, this very
// program with its data, read with the folders on its way held against links. Only the
// uninstaller, once its removal has run, starts a copy that way.
#include <windows.h>

#include "core/globals.h"
#include "base/shared.h"
#include "archive/entry_rules.h"
#include "engine/locked.h"
#include "uninstaller.h"

namespace {

constexpr DWORD DeleteRetries = 50;
constexpr DWORD DeleteRetryPause = 100;  // ms: the ended process's file may stay busy briefly

}  // namespace

bool StartRemovalCopy(const unsigned char* file, uint32_t size, const char* self)
{
    FileHandle copy = MakeTempProgramFile();
    if (copy == NO_FILE)
        return false;
    bool written = WriteExact(copy, file, size) == 0;
    CloseFile(copy);
    if (!written) {
        DeleteFileA(TempPath);
        return false;
    }
    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process,
                         SYNCHRONIZE | PROCESS_QUERY_INFORMATION, TRUE, 0)) {
        DeleteFileA(TempPath);
        return false;
    }
    char folder[PathBufferSize];
    CopyText(folder, sizeof folder, TempPath);
    CutLastComponent(folder);
    char handle[12];
    FormatDecimal(handle, sizeof handle,
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(process)));
    char line[PathBufferSize + 600];
    CopyText(line, sizeof line, "\"");
    AppendText(line, sizeof line, TempPath);
    AppendText(line, sizeof line, "\" /D");
    AppendText(line, sizeof line, handle);
    AppendText(line, sizeof line, " \"");
    AppendText(line, sizeof line, self);
    bool fits = AppendText(line, sizeof line, "\"");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // Started in the temporary folder: its current folder must not hold the product's.
    bool ok = fits && CreateProcessA(TempPath, line, nullptr, nullptr, TRUE, 0, nullptr, folder,
                                     &startup, &started);
    CloseHandle(process);
    if (!ok) {
        DeleteFileA(TempPath);
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

namespace {

// True when this program runs from the temporary folder, as the copy does.
bool RunsFromTempFolder(const char* self)
{
    char folder[PathBufferSize], temp[PathBufferSize];
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp || !CopyText(folder, sizeof folder, self) ||
        !CutLastComponent(folder))
        return false;
    StripBackslash(temp);
    StripBackslash(folder);
    return EqualNoCase(folder, temp);
}

// Waits for the process behind the inherited `handle` to end. False when the handle is
// no process handle (GetExitCodeProcess fails on any other object, before any wait that
// could last forever) or a pseudo handle.
bool WaitForOriginal(uint32_t handle)
{
    if (handle == 0 || handle >= 0xFFFFFFF0u)
        return false;
    HANDLE process = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code) ||
        WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0)
        return false;
    CloseHandle(process);
    return true;
}

typedef LONG(WINAPI* SetInformationFn)(HANDLE, void*, void*, ULONG, int);

// Marks the file open on `file` (with DELETE access) for deletion when its last handle
// closes: the very file that was compared, whatever its name meanwhile leads to. False
// when the system has no such call (the 95 family, which has no links either) or the file
// cannot go yet (the ended process's image still mapped).
bool MarkForDeletion(HANDLE file)
{
    static SetInformationFn setInformation =
        reinterpret_cast<SetInformationFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
    ULONG_PTR status[2];
    unsigned char deleteFile = 1;  // FILE_DISPOSITION_INFORMATION
    return setInformation && setInformation(file, status, &deleteFile, sizeof deleteFile,
                                            13 /* FileDispositionInformation */) >= 0;
}

// True when the file open on `file` holds exactly `size` bytes equal to `bytes`.
bool SameBytes(HANDLE file, const unsigned char* bytes, uint32_t size)
{
    BY_HANDLE_FILE_INFORMATION info;
    bool same = GetFileInformationByHandle(file, &info) && info.nFileSizeHigh == 0 &&
                info.nFileSizeLow == size &&
                !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    unsigned char piece[4096];
    for (uint32_t at = 0; same && at < size;) {
        DWORD want = size - at < sizeof piece ? size - at : sizeof piece, got = 0;
        same = ReadFile(file, piece, want, &got, nullptr) && got == want;
        for (DWORD i = 0; same && i < got; ++i)
            same = piece[i] == bytes[at + i];
        at += got;
    }
    return same;
}

}  // namespace

bool FinishSelfRemoval(const UninstallData* data, const unsigned char* file, uint32_t size,
                       const char* original, uint32_t handle)
{
    char self[PathBufferSize];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self || EqualNoCase(self, original) || !RunsFromTempFolder(self))
        return false;
    const char* name = LastBackslash(original);
    if (!name || !IsAbsoluteFolder(original, static_cast<uint32_t>(name - original)) ||
        !IsPlainName(name + 1, TextLength(name + 1)) || !WaitForOriginal(handle))
        return false;
    DetectSystem();
    HeldFolders held;
    if (HoldFoldersOnTheWay(original, &held) != HoldOk)
        return false;
    // Compared and deleted through one handle that nobody can share for writing or
    // deleting: a new uninstaller that a reinstallation puts in its place meanwhile is
    // another file, which stays.
    HANDLE opened = CreateFileA(original, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE || !SameBytes(opened, file, size)) {
        if (opened != INVALID_HANDLE_VALUE)
            CloseHandle(opened);
        ReleaseFolders(&held);
        return false;
    }
    bool gone = false;
    for (DWORD attempt = 0; IsNt && attempt < DeleteRetries && !gone; ++attempt) {
        if (MarkForDeletion(opened))
            gone = true;
        else
            Sleep(DeleteRetryPause);
    }
    CloseHandle(opened);
    // Without the call (the 95 family), by its name as before.
    if (!gone && !IsNt)
        gone = DeleteFileA(original) != 0;
    ReleaseFolders(&held);
    // The listed folders once more: those that only the uninstaller filled are empty now.
    Removal removal;
    BeginRemoval(&removal, data, original, true);
    if (!gone)
        DeleteOrScheduleFile(&removal, original);
    PathList folders = {};
    CollectFolders(&removal, &folders);
    for (uint32_t i = 0; i < folders.count; ++i)
        RemoveEmptyFolder(PathListAt(&folders, i));
    PathListFree(&folders);
    EndRemoval(&removal);
    ScheduleRename(nullptr, self);
    return true;
}
