// Support for the wizard's tests under Wine: the test product (wizard_setup.exe, built by
// the packager from wizard.toml) read as the program file, a stand-in main window with the
// frame made from the stub's own templates, scripted pages, and a driver thread that acts
// through the UI robot while the test's thread runs the wizard as the installer would.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/globals.h"
#include "entry/entry_state.h"
#include "base/shared.h"
#include "engine/install.h"
#include "resource.h"
#include "robot.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace wiz {

// A lock (the win32 thread model of the toolchain has no std::mutex or std::thread).
class Lock {
public:
    Lock() { InitializeCriticalSection(&section_); }
    ~Lock() { DeleteCriticalSection(&section_); }
    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};
class Hold {
public:
    explicit Hold(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~Hold() { lock_.Leave(); }

private:
    Lock& lock_;
};

// Texts of wizard.toml.
constexpr const char* kName = "Installation de D\xe9mo";
constexpr const char* kQuestion = "Voulez-vous vraiment quitter ?";
constexpr const char* kNotice = "L'installation n'est pas termin\xe9"
                                "e.";
constexpr uint32_t kAll = BackEnabled | NextEnabled | CancelEnabled;
constexpr int kBack = ResultBack, kNext = ResultNext, kCancel = ResultCancel;

// ---- scripted pages -----------------------------------------------------------------------
struct Visit {
    int type;
    int index;
    HWND page;
    bool noteInstalled;  // the product's file existed when the page started
};

struct PageScript {
    uint32_t mask[7] = {kAll, kAll, kAll, kAll, kAll, kAll, kAll};
    bool refuseNext[7] = {};
    bool installOnProgress = true;  // the progress page starts the installation
};

inline PageScript Pages;
inline Lock VisitLock;
inline std::vector<Visit> Visits;
inline std::string InstallFolder;

inline bool NoteInstalled()
{
    return GetFileAttributesA((InstallFolder + "\\note.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every page type's handler in these tests: the base page, the common initialisation with
// the scripted mask, the installation started from the progress page, Next refused on
// request. Each page start is logged for the driver.
inline INT_PTR CALLBACK TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    int type = CurrentPageType;
    if (message == WM_INITDIALOG) {
        BasePageProc(page, message, wParam, lParam);
        InitPageCommon(page, Pages.mask[type]);
        if (type == PageType::ProgressPage && Pages.installOnProgress && !PreviewMode)
            PrepareInstall();
        Hold hold(VisitLock);
        Visits.push_back({type, SequenceIndex, page, NoteInstalled()});
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kNext && Pages.refuseNext[type])
        return RefuseCommand(page);
    return BasePageProc(page, message, wParam, lParam);
}

inline std::vector<Visit> VisitsSoFar()
{
    Hold hold(VisitLock);
    return Visits;
}

inline std::vector<int> VisitedTypes()
{
    std::vector<int> types;
    for (const Visit& v : VisitsSoFar())
        types.push_back(v.type);
    return types;
}

// ---- the product and the windows ------------------------------------------------------------
inline LRESULT CALLBACK StandInMainProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

// Reads wizard_setup.exe as the program file and readies a run into a fresh folder.
inline bool LoadProduct(const std::string& folderName)
{
    FreeInstallRecords();
    FreeArchive();
    ResetGlobals();
    Engine = EngineState();
    Wizard = WizardState();
    ProgramInstance = GetModuleHandleA(nullptr);
    RichEdit20Loaded = GetModuleHandleA("riched20.dll") != nullptr;
    DetectSystem();
    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    ScreenCentreX = ScreenWidth / 2;
    ScreenCentreY = ScreenHeight / 2;
    CopyText(ProgramPath, PathBufferSize, robot::BinFile("wizard_setup.exe").c_str());
    if (!ReadArchive())
        return false;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    InstallFolder = std::string(temp) + "wizard_" + folderName;
    CreateDirectoryA(InstallFolder.c_str(), nullptr);
    DeleteFileA((InstallFolder + "\\note.txt").c_str());
    CopyText(InstallDir, PathBufferSize, (InstallFolder + "\\").c_str());
    // The destination page is not part of these tests: the folder counts as checked.
    destinationChecked = true;
    Pages = PageScript();
    Visits.clear();
    for (DLGPROC& handler : PageHandlers)
        handler = TestPageProc;
    return true;
}

// The main window as the entry makes it (a captioned window the frame fills, or a
// full-screen backdrop under a pop-up frame), and the frame from the stub's template.
inline bool OpenWizard(bool fullScreen)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA c{};
        c.lpfnWndProc = StandInMainProc;
        c.hInstance = ProgramInstance;
        c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        c.hbrBackground = CreateSolidBrush(RGB(0x20, 0x30, 0x60));
        c.lpszClassName = "WizardTestMain";
        registered = RegisterClassA(&c) != 0;
    }
    Settings& settings = Archive.settings;
    if (fullScreen)
        settings.windowFlags |= FullScreenBackdrop;
    else
        settings.windowFlags &= ~FullScreenBackdrop;
    if (fullScreen) {
        MainWindow = CreateWindowExA(0, "WizardTestMain", "", WS_POPUP, 0, 0, ScreenWidth,
                                     ScreenHeight, nullptr, nullptr, ProgramInstance, nullptr);
    } else {
        RECT r = {0, 0, settings.wizardWidth, settings.wizardHeight};
        AdjustWindowRectEx(&r, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
        MainWindow = CreateWindowExA(
            0, "WizardTestMain", "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 40,
            40, r.right - r.left, r.bottom - r.top, nullptr, nullptr, ProgramInstance, nullptr);
    }
    if (!MainWindow)
        return false;
    ShowWindow(MainWindow, SW_SHOW);
    HWND frame = CreateDialogParamA(ProgramInstance,
                                    MAKEINTRESOURCEA(fullScreen ? IDD_FRAME_BACKDROP : IDD_PAGE),
                                    MainWindow, FrameProc, 0);
    return frame != nullptr && frame == WizardFrame;
}

// Ends the windows of a run and drops whatever the queue still holds (a rescue WM_QUIT).
inline void CloseWizard()
{
    if (MainWindow)
        DestroyWindow(MainWindow);
    MainWindow = nullptr;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    if (installing)
        AbortInstall();
    FreeInstallRecords();
}

// ---- the driver ---------------------------------------------------------------------------------
// Acts on the wizard from a second thread while the test's thread runs it. What the script
// finds wrong is collected and reported on the test's thread. When the script is over and
// the wizard still runs, WM_QUIT ends the page (a Cancel), so no test can hang.
class Driver {
public:
    void Check(bool ok, const std::string& what)
    {
        if (!ok) {
            Hold hold(lock_);
            failures_.push_back(what);
        }
    }
    // Waits until `count` pages have started; false after the timeout.
    bool WaitPages(size_t count, DWORD timeout = robot::kDefaultTimeout)
    {
        bool ok = robot::WaitUntil([&] { return VisitsSoFar().size() >= count; }, timeout);
        Check(ok, "page " + std::to_string(count) + " did not start");
        return ok;
    }
    // True when no further page starts within `ms` (the wizard stays where it is).
    bool StaysAt(size_t count, DWORD ms = 600)
    {
        robot::Pause(ms);
        return VisitsSoFar().size() == count;
    }
    HWND Button(int id) { return ButtonBar ? GetDlgItem(ButtonBar, id) : nullptr; }
    // Where Enter and Escape are posted: the page, which leaves them to the frame's
    // dialog manager. (Posted to the focus instead, they would first go to the control
    // that has it: a multi-line rich text keeps Enter for itself.)
    HWND KeyTarget() { return WizardPage; }
    // The focus of the wizard's thread.
    HWND FocusWindow()
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(uiThread_, &info) ? info.hwndFocus : nullptr;
    }
    HWND CaretWindow()
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(uiThread_, &info) ? info.hwndCaret : nullptr;
    }
    // Presses the button `answer` of the message box that should be up, after checking
    // its text.
    bool Answer(const std::string& text, int answer)
    {
        HWND box = robot::FindMessageBox(GetCurrentProcessId());
        Check(box != nullptr, "no message box for: " + text);
        if (!box)
            return false;
        robot::MessageBoxContent content = robot::ReadMessageBox(box);
        Check(content.text == text,
              "message box says \"" + content.text + "\", not \"" + text + "\"");
        Check(content.caption == kName, "message box captioned \"" + content.caption + "\"");
        bool pressed = robot::PressMessageBoxButton(box, answer);
        Check(pressed && robot::WaitWindowGone(box), "the message box did not go");
        return pressed;
    }

    // Runs `body` on the test's thread while `script` drives from a second thread.
    void Run(const std::function<void(Driver&)>& script, const std::function<void()>& body)
    {
        uiThread_ = GetCurrentThreadId();
        std::atomic<bool> done{false};
        struct Work {
            Driver* driver;
            const std::function<void(Driver&)>* script;
            std::atomic<bool>* done;
        } work = {this, &script, &done};
        // WINAPI: a thread routine is stdcall, which on i686 is not the default.
        auto driverThread = [](void* parameter) WINAPI -> DWORD {
            Work& w = *static_cast<Work*>(parameter);
            (*w.script)(*w.driver);
            if (!robot::WaitUntil([&] { return w.done->load(); }, 5000)) {
                w.driver->Check(false, "the wizard was still running after the script");
                while (!w.done->load()) {
                    PostThreadMessageA(w.driver->uiThread_, WM_QUIT, 0, 0);
                    Sleep(200);
                }
            }
            return 0;
        };
        HANDLE driver = CreateThread(nullptr, 0, driverThread, &work, 0, nullptr);
        body();
        done = true;
        WaitForSingleObject(driver, INFINITE);
        CloseHandle(driver);
        for (const std::string& failure : failures_)
            ADD_FAILURE() << failure;
    }
    // The usual body: the wizard.
    void RunWizardWith(const std::function<void(Driver&)>& script)
    {
        Run(script, [] { RunWizard(); });
    }

private:
    DWORD uiThread_ = 0;
    Lock lock_;
    std::vector<std::string> failures_;
};

}  // namespace wiz
