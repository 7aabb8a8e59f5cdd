// The installer's lifecycle: StartUp, ShutDown, the restart of the system and the entry's
// steps. The entry chooses the run mode once: post-restart (/B with a language), hand-over
// (started from removable media without /DEL: a copy in the temporary folder takes over),
// or the normal run with its window and wizard (preview is a normal run that the archive
// marks, and the parts that act consult PreviewMode). A quiet run (/Q) is a normal run
// without windows: the wizard's pages are passed without being shown and the end actions
// that are the user's choice are left out.
#include "entry/lifecycle.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstring>

#include "core/failures.h"
#include "core/archive.h"
#include "entry/backdrop.h"
#include "entry/command_line.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/text_format.h"
#include "core/upgrade.h"
#include "core/user_interface.h"
#include "entry/entry_state.h"
#include "wizard/wizard_state.h"
#include "base/shared.h"
#include "core/user_interface.h"
#include "archive/filelist.h"
#include "engine/install.h"
#include "engine/locked.h"
#include "engine/runafter.h"
#include "engine/target.h"
#include "resource.h"
#include "wizard/markup.h"
#include "wizard/quiet.h"
#include "wizard/wizard.h"

namespace {

typedef void(WINAPI* ThemePropertiesSetter)(DWORD flags);

HMODULE RichEditLibrary;
HMODULE ThemeLibrary;
ThemePropertiesSetter SetThemeAppPropertiesFn;

constexpr UINT InstanceQuery = WM_APP + 1;
// How long the instance that runs may take to answer the query; one that does not answer
// in time is taken for a running instance of this setup (hung or busy).
constexpr UINT InstanceQueryTimeout = 5000;  // milliseconds

// Exit codes of the administrators' runs, beside the failure states, 0, -1 and -2: the
// codes deployment engines already know for these situations.
constexpr int ExitAnotherInstance = 1618;  // another instance of this setup runs: retry later
constexpr int ExitNotUnderstood = 1639;    // a quiet run's command line was not understood

void ClearWorkBuffers()
{
    std::memset(DataFilePath, 0, sizeof DataFilePath);
    std::memset(InstallDir, 0, sizeof InstallDir);
    std::memset(TargetPath, 0, sizeof TargetPath);
    std::memset(TempPath, 0, sizeof TempPath);
    std::memset(ErrorDetail, 0, sizeof ErrorDetail);
    std::memset(UninstallerPath, 0, sizeof UninstallerPath);
}

// Whether some record of the current file list waits for the restart: run kind 3 or 4,
// or run kind 1 or 2 marked AfterRestart, whatever systems it is meant for.
bool ActionsWaitForRestart()
{
    const unsigned char* record = FileRecords;
    for (uint32_t i = 0; record && i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        uint32_t kind = (view.flags & RunKindMask) >> RunKindShift;
        if (kind >= 3 || ((kind == 1 || kind == 2) && (view.flags & AfterRestart)))
            return true;
    }
    return false;
}

// The screen saver that the installation put in place goes to the display settings.
void HandOverScreenSaver()
{
    if (PreviewMode || InstallState != 0 || ScreenSaverRecord < 0 ||
        uint32_t(ScreenSaverRecord) >= FileCount)
        return;
    unsigned char* record = FileRecords;
    for (int32_t i = 0; i < ScreenSaverRecord; ++i)
        record = NextFileRecord(record);
    ResolveTarget(record);
    if (TargetPath[0])
        InstallScreenSaver(TargetPath);
}

// The drive root of the program file ("X:\"), or the whole path when it has none.
void ProgramDriveRoot()
{
    GetModuleFileNameA(nullptr, TargetPath, TargetPathSize);
    bool unc = TargetPath[0] == '\\' && TargetPath[1] == '\\';
    if (!unc && TargetPath[0] && TargetPath[1] == ':')
        TargetPath[3] = 0;
}

// Finds where the archive starts in the program file (ArchiveStart), reading nothing
// else: the copy for the hand-over is measured by walking the block headers from there, and
// nothing has read the archive yet at that point.
bool LocateArchive()
{
    FileHandle file = OpenExisting(ProgramPath, OpenRead);
    if (file == NO_FILE)
        return false;
    bool found = FindArchiveStart(file);
    CloseFile(file);
    return found;
}

// The log's account of the run's end, while the archive's texts are still there.
void LogRunEnd()
{
    LogPlacedFiles();
    if (InstallState) {
        char text[MessageBufferSize];
        FormatText(text, sizeof text, GetText(TextGroupMessages, InstallState), ErrorDetail);
        LogLine("Failed (state %d): %s", text, InstallState);
    } else if (InstallIncomplete) {
        LogLine("Cancelled: nothing more was installed");
    } else {
        LogLine("Installation complete");
    }
    if (RestartNeeded)
        LogLine("Files wait for the restart of the system");
}

// The /L= and /D= values, checked before anything is installed: a log that could not be
// created ends the run with -1, a destination that is empty or not absolute with the
// destination page's state (each with its message, unless quiet). True to go on.
bool AcceptAdministratorSwitches(bool logFailed, int* result)
{
    if (logFailed) {
        char text[MessageBufferSize];
        FormatText(text, sizeof text, GetText(TextGroupMessages, MessageCannotCreate), LogPath);
        UiShowMessage(text, StyleNotice);  // the quiet answers show nothing
        *result = -1;
        return false;
    }
    if (!DestinationGiven)
        return true;
    if (!IsAbsoluteFolder(DestinationSwitch)) {
        LogLine("Destination refused (not a complete folder path): \"%s\"", DestinationSwitch);
        UiShowMessage(GetText(TextGroupMessages, StateInvalidFolder), StyleNotice);
        InstallState = StateInvalidFolder;
        return false;
    }
    CopyText(InstallDir, PathBufferSize, DestinationSwitch);
    return true;
}

constexpr int ExitDowngradeRefused = 1638;

// A newer version of the product is installed and the archive does not allow downgrades: a
// quiet run ends with ExitDowngradeRefused, an interactive one asks with the question of a
// newer file (the product, its installed version and folder in its "%s"). True to stop.
bool RefuseDowngrade(int* result)
{
    if (!DowngradeRefused())
        return false;
    LogLine("Version %s of the product is installed, newer than this setup's", Earlier.version);
    if (!Quiet) {
        char what[PathBufferSize + 200];
        char text[MessageBufferSize];
        CopyText(what, sizeof what, CurrentTexts->productName);
        AppendText(what, sizeof what, " ");
        AppendText(what, sizeof what, Earlier.version);
        AppendText(what, sizeof what, "\n");
        AppendText(what, sizeof what, Earlier.location);
        FormatText(text, sizeof text, GetText(TextGroupMessages, MessageNewerVersion), what);
        if (UiShowMessage(text, StyleFileQuestion) == AnswerYes) {
            LogLine("Downgrade accepted");
            return false;
        }
    }
    LogLine("Downgrade refused: nothing is installed");
    InstallIncomplete = true;
    *result = ExitDowngradeRefused;
    return true;
}

// The installation of a quiet run and its end actions: the post-restart copy registered
// when actions wait for the restart (no question, no restart), the actions of run kind 3;
// those of run kind 4 are the user's choice (/N is implied), the screen saver's hand-over
// opens the display settings for a user: both are left out.
void RunQuietInstallation(int showCommand)
{
    RunAtExit = false;
    if (PreviewMode) {
        LogLine("Preview: nothing is installed");
        return;
    }
    RunQuietly();
    if (RestartNeeded != 0 && InstallState == 0 && !InstallIncomplete && ActionsWaitForRestart())
        RelaunchFromCopy(showCommand, true);
    if (RestartNeeded == 0 && !InstallIncomplete && InstallState == 0) {
        ConnectEngineRecords();
        RunAfterActions(3, RunProgramsAndDocuments, true);
    }
}

}  // namespace

bool StartUp(HINSTANCE instance)
{
    std::memset(ProgramPath, 0, sizeof ProgramPath);
    GetModuleFileNameA(nullptr, ProgramPath, PathBufferSize);
    ProgramPath[PathBufferSize - 1] = 0;
    ProgramPathHash = RollingSum(0, ProgramPath, TextLength(ProgramPath));

    // One instance per program file: only the first window of the class is asked, so a
    // copy of the program under another path runs beside it.
    // The query has a time limit, so that a hung instance does not hang this one too.
    HWND other = FindWindowA(MainClassName, nullptr);
    DWORD_PTR answer = 0;
    if (other && !SendMessageTimeoutA(other, InstanceQuery, 1, 2, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                      InstanceQueryTimeout, &answer)) {
        ProgramPath[0] = 0;
        return false;
    }
    if (other && uint32_t(answer) == ProgramPathHash) {
        ProgramPath[0] = 0;
        HWND popup = GetLastActivePopup(other);
        BringWindowToTop(other);
        if (IsIconic(other))
            ShowWindow(other, SW_RESTORE);
        if (popup != other)
            BringWindowToTop(popup);
        return false;
    }

    ProgramInstance = instance;
    CurrentLanguage = -1;
    DetectSystem();
    OleInitialize(nullptr);
    ThemeLibrary = LoadLibraryA("uxtheme.dll");
    if (ThemeLibrary)
        SetThemeAppPropertiesFn = reinterpret_cast<ThemePropertiesSetter>(
            reinterpret_cast<void*>(GetProcAddress(ThemeLibrary, "SetThemeAppProperties")));
    InitCommonControls();
    RichEditLibrary = LoadLibraryA("RICHED20.DLL");
    if (RichEditLibrary)
        RichEdit20Loaded = true;
    else
        RichEditLibrary = LoadLibraryA("RICHED32.DLL");
    // The work buffers are fixed arrays of the program: clearing them cannot fail.
    ClearWorkBuffers();
    return true;
}

void ShutDown()
{
    std::memset(ProgramPath, 0, sizeof ProgramPath);
    ClearWorkBuffers();
    if (RichEditLibrary) {
        FreeLibrary(RichEditLibrary);
        RichEditLibrary = nullptr;
    }
    DiscardLinkTargets();
    if (ThemeLibrary) {
        FreeLibrary(ThemeLibrary);
        ThemeLibrary = nullptr;
        SetThemeAppPropertiesFn = nullptr;
    }
    OleUninitialize();
}

void RestartSystem()
{
    if (IsNt) {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return;
        TOKEN_PRIVILEGES privileges;
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

// WM_CLOSE from another program, or the end of the Windows session: the wizard ends as
// cancelled; when the session ends, the file being extracted goes now, as this process
// may be ended as soon as the message has been handled.
void EndRun(bool sessionEnds)
{
    EndWizardNow();
    if (sessionEnds)
        DropExtraction();
}

int RunInstaller(HINSTANCE instance, const char* commandLine, int showCommand)
{
    const bool running = StartUp(instance);
    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    ParseCommandLine(commandLine);
    // The log first, so that it tells everything that follows; it is refused (below, when
    // the archive's texts can say so) before anything is installed. (Another instance's
    // own log stays whole: it is open without write sharing.)
    const bool logFailed = LogGiven && !OpenLog(LogPath);
    LogLine("Setup program: %s", ProgramPath);
    LogLine("Command line: %s", commandLine);
    int refusal = 0;
    if (!running) {
        LogLine("Another instance of this setup runs: nothing is done");
        refusal = ExitAnotherInstance;
    } else if (NotUnderstood[0]) {
        // A quiet run does not guess: what an administrator meant is not done half-way.
        LogLine(Quiet ? "Command line not understood at \"%s\": nothing is installed"
                      : "Command line not understood at \"%s\"",
                NotUnderstood);
        if (Quiet) {
            ShutDown();
            refusal = ExitNotUnderstood;
        }
    }
    if (refusal) {
        LogLine("Exit code %d", nullptr, refusal);
        CloseLog();
        return refusal;
    }
    // The engine and the data reader reach the user through the wizard from here on, or
    // meet the quiet answers.
    if (Quiet)
        ConnectQuiet();
    else
        ConnectWizard();
    if (DeleteSelfAtRestart) {
        GetModuleFileNameA(nullptr, TargetPath, TargetPathSize);
        ScheduleRename(nullptr, TargetPath);
    }

    int result = 0;
    bool archiveRead = false;
    if (PostRestartLanguage != 0) {
        // After the restart: the actions that waited for it, without a window.
        archiveRead = ReadArchive();
        if (!archiveRead) {
            result = -1;
        } else if (!SelectLanguage(PostRestartLanguage - 1)) {
            // A language the archive lacks: damaged, never the actions of another language.
            const char* text = GetText(TextGroupMessages, MessageInvalidData);
            if (*text)
                UiShowMessage(text, StyleNotice);
            result = -1;
        } else {
            ConnectEngineRecords();  // no install step ran to do it
            for (uint32_t kind = 1; kind <= 3; ++kind)
                RunAfterActions(kind, RunProgramsAndDocuments, false);
            if (RunAtExit)
                RunAfterActions(4, RunProgramsOnly, false);
        }
    } else if (!RegisterMainClass()) {
        result = -1;
    } else {
        bool handedOver = false;
        // A quiet run stays where it was started: its exit code is the script's answer.
        if (!DeleteSelfAtRestart && !Quiet) {
            // From removable media a copy in the temporary folder does the work, so the
            // disk can be changed while it runs.
            ProgramDriveRoot();
            UINT type = GetDriveTypeA(TargetPath);
            handedOver = (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) && LocateArchive() &&
                         RelaunchFromCopy(showCommand, false);
        }
        if (handedOver) {
            FreeAndClear(&Archive.searchBuffer);
            result = 0;
        } else if (!(archiveRead = ReadArchive())) {
            LogLine("The setup's archive is missing, incomplete or damaged");
            result = -1;
        } else if (!AcceptAdministratorSwitches(logFailed, &result)) {
        } else if (RefuseDowngrade(&result)) {
        } else if (Quiet) {
            LogLine("Quiet run of %s", CurrentTexts->productName, 0);
            LogLine("Language: %d", nullptr, CurrentLanguage);
            LogLine("Destination: %s", InstallDir);
            RunQuietInstallation(showCommand);
        } else {
            LogLine("Interactive run of %s", CurrentTexts->productName, 0);
            LogLine("Language: %d", nullptr, CurrentLanguage);
            LogLine("Proposed destination: %s", InstallDir);
            if (!(Archive.settings.wizardFlags & VisualStyles) && SetThemeAppPropertiesFn)
                SetThemeAppPropertiesFn(1);  // non-client area only: plain controls
            WizardOfMainWindow = {FrameProc, CancelByCloseBox, EndRun};
            if (!CreateMainWindow()) {
                result = -1;
            } else {
                RunWizard();
                HandOverScreenSaver();
                if (MainWindow)
                    ShowWindow(MainWindow, SW_HIDE);
                if (RestartNeeded != 0 && InstallState == 0) {
                    if (!PreviewMode && !InstallIncomplete && ActionsWaitForRestart())
                        RelaunchFromCopy(showCommand, true);
                    INT_PTR answer = DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_RESTART),
                                                     WizardFrame, RestartQuestionProc, 0);
                    if (answer == 1 && !PreviewMode)
                        RestartNeeded = RestartNow;
                }
                // A window already destroyed has posted its quit message, and the pump has
                // taken it: waiting for it again would never end.
                if (MainWindow && IsWindow(MainWindow)) {
                    DestroyWindow(MainWindow);
                    if (RestartNeeded != RestartNow) {
                        // Every message still pending is handled; the window's end posts
                        // the quit message that ends this loop.
                        MSG message;
                        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                            TranslateMessage(&message);
                            DispatchMessageA(&message);
                        }
                    }
                    MainWindow = WizardFrame = nullptr;
                }
                if (!PreviewMode && RestartNeeded == 0 && !InstallIncomplete && InstallState == 0) {
                    ConnectEngineRecords();
                    RunAfterActions(3, RunProgramsAndDocuments, true);
                    if (RunAtExit)
                        RunAfterActions(4, RunProgramsOnly, true);
                }
            }
        }
    }

    if (archiveRead) {
        LogRunEnd();
        FreeArchive();
    }
    ShutDown();
    if (result == 0)
        result = InstallState;
    // A quiet run's exit code is a script's only answer: a run stopped before its end is
    // never 0, and a failure's state wins over the restart's -2 (the log tells both).
    if (Quiet && result == 0 && InstallIncomplete && !PreviewMode)
        result = -1;
    if (RestartNeeded != 0 && !(Quiet && result != 0))
        result = -2;
    LogLine(RestartNeeded == RestartNow ? "Exit code %d; the system restarts" : "Exit code %d",
            nullptr, result);
    CloseLog();
    if (RestartNeeded == RestartNow)
        RestartSystem();
    return result;
}
