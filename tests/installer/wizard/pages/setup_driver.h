// Drives a setup program's wizard from outside, as a user would: finds the wizard (the
// window holding the button bar), the page on show, the bar's buttons and the message
// boxes the installer opens, and saves screenshots of what is shown.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot.h"

// Control IDs of the bar and of the pages.
constexpr int IdNext = 1, IdCancel = 2, IdBack = 1045;
constexpr int IdTitle = 1046;
constexpr int IdFolder = 1004, IdBrowse = 1005, IdRequired = 1016, IdAvailable = 1019;
constexpr int IdAgree = 1002, IdDisagree = 1003;
constexpr int IdCurrentFile = 1008, IdBar = 1009, IdPercent = 1010;
constexpr int IdRunButton = 1014, IdRunCheckBox = 1015;

#ifdef PAGES_SOURCE_DIR
// Windows path of a file of the source tree (the tests run from Z:, the Unix root).
inline std::string SourceFile(const std::string& relative)
{
    std::string path = std::string("Z:") + PAGES_SOURCE_DIR + "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}
#endif

inline std::string ReadAll(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing " + path + ">";
    char buffer[65536];
    DWORD got;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// `name` in the temporary folder.
inline std::string InTemp(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name;
}

inline bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A running setup program and its wizard.
struct SetupRun {
    robot::Process app;
    HWND top = nullptr;    // top-level window holding the wizard
    HWND bar = nullptr;    // the button bar
    HWND frame = nullptr;  // the bar's parent
    HWND page = nullptr;   // the page on show
    std::string shotPrefix;

    // Starts bin/`program` (copied first to `copyAs` in the temporary folder when given)
    // and waits for its first page.
    bool Start(const std::string& program, const std::string& arguments = "")
    {
        app = robot::Process::Start(robot::QuoteArg(program) +
                                    (arguments.empty() ? "" : " " + arguments));
        if (!app.ok())
            return false;
        bool found = robot::WaitUntil(
            [&] {
                for (HWND w : robot::TopWindows({.pid = app.id()}))
                    if (HWND back = robot::FindChildById(w, IdBack, 0)) {
                        top = w;
                        bar = GetParent(back);
                        frame = GetParent(bar);
                        return true;
                    }
                return false;
            },
            30000);
        return found && WaitPage(nullptr);
    }

    HWND Button(int id) const { return GetDlgItem(bar, id); }

    // The visible child dialog of the frame that holds the page texts (control 1000).
    HWND PageNow() const
    {
        for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (child != bar && IsWindowVisible(child) && GetDlgItem(child, 1000))
                return child;
        return nullptr;
    }

    // Waits until a page other than `previous` shows and is painted.
    bool WaitPage(HWND previous, DWORD timeout = 30000)
    {
        bool shown = robot::WaitUntil(
            [&] {
                HWND now = PageNow();
                if (!now || now == previous)
                    return false;
                page = now;
                return true;
            },
            timeout);
        if (shown)
            robot::WaitPainted(top, 3000);
        return shown;
    }

    // Waits for the end page (the page with the run-at-exit check box), past a progress
    // page that may come and go between two looks.
    bool WaitEndPage(DWORD timeout = 60000)
    {
        bool shown = robot::WaitUntil(
            [&] {
                HWND now = PageNow();
                if (!now || !GetDlgItem(now, IdRunCheckBox))
                    return false;
                page = now;
                return true;
            },
            timeout);
        if (shown)
            robot::WaitPainted(top, 3000);
        return shown;
    }

    HWND Control(int id) const { return GetDlgItem(page, id); }
    std::string Text(int id) const { return robot::TextOf(Control(id)); }
    std::string Title() const
    {
        return robot::TextOf(GetDlgItem(frame, IdTitle) ? GetDlgItem(frame, IdTitle)
                                                        : robot::FindChildById(frame, IdTitle, 0));
    }

    // Presses a bar button and waits for the next page.
    bool Press(int id)
    {
        HWND before = page;
        robot::Click(Button(id));
        return WaitPage(before);
    }

    void Shot(const std::string& name)
    {
        robot::ParkCursor();
        robot::BringToFront(top);
        robot::SaveScreenshot(top, shotPrefix + name + ".png");
    }

    // The next message box of the program, read, checked for its caption, answered.
    robot::MessageBoxContent Answer(int button, const std::string& caption, DWORD timeout = 15000)
    {
        HWND box = robot::FindMessageBox(app.id(), timeout);
        if (!box) {
            ADD_FAILURE() << "no message box";
            return {};
        }
        robot::MessageBoxContent content = robot::ReadMessageBox(box);
        EXPECT_EQ(content.caption, caption);
        HWND owner = GetWindow(box, GW_OWNER);
        EXPECT_TRUE(owner == top || owner == frame) << "box owned by another window";
        robot::PressMessageBoxButton(box, button);
        robot::WaitWindowGone(box, 5000);
        return content;
    }

    // Ends the program (waits for it) and returns its exit code; ~0 when it did not end.
    DWORD Finish(DWORD timeout = 30000)
    {
        if (!app.Wait(timeout))
            return ~0u;
        return app.ExitCode().value_or(~0u);
    }
};

// The file's last write time as a UTC "YYYY-MM-DD hh:mm".
inline std::string WriteTimeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "<missing>";
    SYSTEMTIME t;
    FileTimeToSystemTime(&data.ftLastWriteTime, &t);
    char text[32];
    wsprintfA(text, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

inline std::string RegistryText(HKEY root, const char* key, const char* value)
{
    char data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "<absent>";
    return data;
}

inline std::string SpecialFolder(int csidl)
{
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
    return path;
}

// The target of a shell link, "" when it cannot be read.
inline std::string LinkTarget(const std::string& link)
{
    IShellLinkA* shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&shell))))
        return "";
    std::string target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        char path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
        file->Release();
    }
    shell->Release();
    return target;
}

// The link `relative` in a Programs folder (the user's or everyone's), "" when absent.
inline std::string FindMenuLink(const std::string& relative)
{
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
        std::string path = SpecialFolder(csidl) + "\\" + relative;
        if (Exists(path))
            return path;
    }
    return "";
}
