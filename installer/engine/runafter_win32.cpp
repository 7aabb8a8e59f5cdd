// Run-after actions: starting the installed programs, opening the installed documents,
// and the screen saver's hand-over to the display settings.
#include <windows.h>

#include "core/archive.h"
#include "core/globals.h"
#include "engine/document.h"
#include "archive/filelist.h"
#include "core/macros.h"
#include "engine/runafter.h"
#include "engine/uninstall.h"

namespace {

constexpr uint32_t CommandLineSize = 520;

void OpenRecordDocument()
{
    FileHandle file = OpenExisting(TargetPath, OpenRead);
    if (file == NO_FILE)
        return;
    CloseFile(file);
    const char* dot = FindExtension(TargetPath);
    char shortName[PathBufferSize];
    DWORD n = GetShortPathNameA(TargetPath, shortName, sizeof shortName);
    if (n == 0 || n >= sizeof shortName)
        CopyText(shortName, sizeof shortName, TargetPath);
    OpenDocument(shortName, dot ? dot : ".");
}

void RunRecordProgram(uint32_t flags, const char* runArgs)
{
    StripBackslash(InstallDir);
    SetCurrentDirectoryA(InstallDir);
    AppendBackslash(InstallDir);
    char* arguments = nullptr;
    if (runArgs[0]) {
        uint32_t length = ExpandMacros(nullptr, runArgs, MacroWorkSize);
        if (AllocateRetry(length + 1, &arguments))
            ExpandMacros(arguments, runArgs, length + 1);
    }
    RunProgram(TargetPath, arguments, (flags & WaitForExit) != 0);
    FreeAndClear(&arguments);
}

}  // namespace

bool RunProgram(const char* path, const char* arguments, bool wait)
{
    // A command line cut to fit would start something else: it is not run.
    char line[CommandLineSize];
    bool fits = CopyText(line, sizeof line, "\"") && AppendText(line, sizeof line, path) &&
                AppendText(line, sizeof line, "\"");
    if (fits && arguments && arguments[0])
        fits = AppendText(line, sizeof line, " ") && AppendText(line, sizeof line, arguments);
    if (!fits)
        return false;

    char previous[PathBufferSize];
    DWORD kept = GetCurrentDirectoryA(sizeof previous, previous);
    const char* last = LastBackslash(path);
    if (last) {
        char folder[PathBufferSize];
        CopyTextPart(folder, sizeof folder, path, static_cast<uint32_t>(last - path));
        AppendBackslash(folder);  // "C:" alone would name the drive's current folder
        SetCurrentDirectoryA(folder);
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // The program gets none of the installer's handles (archive, volumes, uninstall data):
    // it has no use for them, and it would keep those files open after the installer ends.
    BOOL started = CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                  nullptr, nullptr, &startup, &process);
    if (kept > 0 && kept < sizeof previous)
        SetCurrentDirectoryA(previous);
    if (!started)
        return false;

    if (wait) {
        // Messages stay queued while the program runs: looking keeps the queue alive
        // (the system does not count the installer as hung) without dispatching.
        DWORD code;
        MSG message;
        while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) {
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
            WaitForSingleObject(process.hProcess, 50);
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void RunAfterActions(uint32_t kind, int which, bool afterInstall)
{
    if (PreviewMode)
        return;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        uint32_t flags = FileRecordFlags(record);
        if (!ShouldRunAction(flags, kind, which, afterInstall, RestartNeeded != 0))
            continue;
        TargetPath[0] = 0;
        if (EngineRecords.resolveTarget)
            EngineRecords.resolveTarget(record);
        if (!TargetPath[0])
            continue;
        if (flags & OpenAsDocument)
            OpenRecordDocument();
        else
            RunRecordProgram(flags, FileRecordStringOf(record, StringRunArgs));
    }
}

void InstallScreenSaver(const char* path)
{
    char line[CommandLineSize];
    if (ScreenSaverCommand(line, sizeof line, path))
        WinExec(line, SW_SHOWNORMAL);
}
