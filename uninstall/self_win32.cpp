// The removal of the uninstaller itself. A running program cannot delete its own file, so
// the uninstaller copies itself (image and data) into the temporary folder and starts the
// copy with a handle on its own process; the copy waits for that process to end, deletes
// the uninstaller, removes the folders that only the uninstaller still filled, and leaves
// its own deletion to the next restart, as for any file still in use.
#include <windows.h>

#include "core/globals.h"
#include "core/shared.h"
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
                         SYNCHRONIZE, TRUE, 0)) {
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

void FinishSelfRemoval(const UninstallData* data, const char* original, uint32_t handle)
{
    HANDLE process = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
    if (process) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    DetectSystem();
    bool gone = false;
    for (DWORD attempt = 0; attempt < DeleteRetries && !gone; ++attempt) {
        if (GetFileAttributesA(original) == INVALID_FILE_ATTRIBUTES || DeleteFileA(original))
            gone = true;
        else
            Sleep(DeleteRetryPause);
    }
    if (!gone)
        ScheduleRename(nullptr, original);
    // The listed folders once more: those that only the uninstaller filled are empty now.
    Removal removal;
    BeginRemoval(&removal, data, original, true);
    PathList folders = {};
    CollectFolders(&removal, &folders);
    for (uint32_t i = 0; i < folders.count; ++i)
        RemoveDirectoryA(PathListAt(&folders, i));
    PathListFree(&folders);
    EndRemoval(&removal);
    char self[PathBufferSize];
    if (GetModuleFileNameA(nullptr, self, sizeof self))
        ScheduleRename(nullptr, self);
}
