// robot.h - the UI robot: a small library for Win32 test programs that drive the windows of
// another process the way a user would, and check what that user would see.
//
// Every wait takes a timeout in milliseconds (default kDefaultTimeout) and polls every kPoll
// ms; nothing here can hang a test. Messages to foreign windows are sent with
// SendMessageTimeout, and anything that could open a modal loop in the target (a button that
// shows a message box, a key) is posted. While a wait polls, the calling thread pumps its own
// messages, so a target that sends to us (clipboard ownership, broadcasts) never stalls.
//
// Index
//   Waiting        Pause, WaitUntil, WaitText
//   Windows        FindTopWindow, TopWindows, WaitWindowGone, FindChild, FindChildById,
//   (windows.cpp)  FindChildByText, Children, ClassOf, TextOf, IdOf, ProcessOf, WindowRectOf,
//                  ClientRectOf, RectInParent, StyleOf, ExStyleOf, Visible, Enabled, FontOf,
//                  WaitPainted, BringToFront, SameCaption
//   Input          Click, ClickAt, CheckState, SetChecked, SetText, TypeChars, PressKey,
//   (input.cpp)    MouseMove, CursorTo, ParkCursor
//   Message boxes  FindMessageBox, ReadMessageBox, PressMessageBoxButton,
//   (msgbox.cpp)   PressMessageBoxButtonByCaption
//   Clipboard      ClipboardText, SetClipboardText, ClearClipboard
//   Processes      Process (Start, Wait, ExitCode, Kill, WaitIdle), QuoteArg, SelfPath, BinFile
//   Pictures       Bitmap, CaptureScreenRect, CaptureWindow, CaptureScreen, InkBox, EncodePng,
//   (capture.cpp)  WritePng, ShotPath, SaveScreenshot
//
// Typical use in a GoogleTest program:
//   robot::Process app = robot::Process::Start(robot::QuoteArg(robot::BinFile("prog.exe")));
//   HWND main = robot::FindTopWindow({.cls = "MainClass", .pid = app.id()});
//   ASSERT_NE(main, nullptr);
//   robot::SetText(robot::FindChildById(main, 101), "text");
//   robot::Click(robot::FindChildByText(main, "OK", "Button"));
//   HWND box = robot::FindMessageBox(app.id());
//   EXPECT_EQ(robot::ReadMessageBox(box).text, "...");
//   robot::PressMessageBoxButton(box, IDYES);
//   ASSERT_TRUE(app.Wait());
//   EXPECT_EQ(app.ExitCode(), 0u);
//
// Wine facts behind the choices: WM_GETTEXT works across processes (rich edits included),
// GetWindowText does not read a foreign control's text; a sent BM_CLICK blocks when the button
// opens a modal box; WM_GETFONT fails across processes; PrintWindow gives black pictures, so
// captures copy the screen, and the window must be uncovered and painted (BringToFront); the
// real cursor sends mouse moves to whatever lies under it (ParkCursor).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace robot {

constexpr DWORD kDefaultTimeout = 10000;  // a loaded machine starts a Wine program in seconds
constexpr DWORD kPoll = 25;

// ---------------------------------------------------------------- waiting (wait.cpp)

// Waits ms milliseconds while dispatching the calling thread's messages.
void Pause(DWORD ms);

// A timeout stretched by RAV_TIME_SCALE (a whole number from 1 to 20; 1 when unset):
// scripts/wine-env.sh sets it on a road whose CPU is emulated, where every program runs
// several times slower. Every wait below takes its timeout through it; pauses are not
// stretched.
DWORD Scaled(DWORD timeout);

// Polls cond() until it is true (returns true) or timeout ms have passed (returns false).
template <class Cond> bool WaitUntil(Cond cond, DWORD timeout = kDefaultTimeout)
{
    const DWORD start = GetTickCount();
    timeout = Scaled(timeout);
    for (;;) {
        if (cond())
            return true;
        if (GetTickCount() - start >= timeout)
            return false;
        Pause(kPoll);
    }
}

// Waits until TextOf(window) equals expected.
bool WaitText(HWND window, const std::string& expected, DWORD timeout = kDefaultTimeout);

// ---------------------------------------------------------------- windows (windows.cpp)

// What a top-level window must match; a null or zero field matches anything.
struct WindowQuery {
    const char* cls = nullptr;    // class name, exact, case-insensitive
    const char* title = nullptr;  // caption, exact
    DWORD pid = 0;                // owning process id
    bool hiddenToo = false;       // also match windows that are not visible
};

// The first top-level window matching q, waiting up to timeout; nullptr when none appeared.
HWND FindTopWindow(const WindowQuery& q, DWORD timeout = kDefaultTimeout);
// All top-level windows matching q now, in Z order.
std::vector<HWND> TopWindows(const WindowQuery& q);
// Waits until window is destroyed; true when it is.
bool WaitWindowGone(HWND window, DWORD timeout = kDefaultTimeout);

// What a descendant window must match; an empty field matches anything.
struct ChildQuery {
    std::optional<int> id;       // control ID (low 16 bits compared: 0xFFFF equals -1)
    const char* cls = nullptr;   // class name, case-insensitive
    const char* text = nullptr;  // text as SameCaption compares it
    bool hiddenToo = true;       // also match hidden controls
    int index = 0;               // take the index-th match in EnumChildWindows order
};

// A descendant of parent (at any depth) matching q, waiting up to timeout; nullptr if none.
HWND FindChild(HWND parent, const ChildQuery& q, DWORD timeout = kDefaultTimeout);
HWND FindChildById(HWND parent, int id, DWORD timeout = kDefaultTimeout);
HWND FindChildByText(HWND parent, const char* text, const char* cls = nullptr,
                     DWORD timeout = kDefaultTimeout);
// Every descendant of parent, in EnumChildWindows order (depth first).
std::vector<HWND> Children(HWND parent);

std::string ClassOf(HWND window);
// The window's text through WM_GETTEXT (works across processes); empty when unreadable.
std::string TextOf(HWND window);
int IdOf(HWND window);
DWORD ProcessOf(HWND window);
// True when a and b are the same caption once accelerator marks are removed ("&Oui" = "Oui",
// "&&" stands for "&").
bool SameCaption(const std::string& a, const std::string& b);

RECT WindowRectOf(HWND window);  // screen coordinates, frame included
RECT ClientRectOf(HWND window);  // {0, 0, width, height} of the client area
RECT RectInParent(HWND window);  // window rectangle in its parent's client coordinates
LONG StyleOf(HWND window);
LONG ExStyleOf(HWND window);
bool Visible(HWND window);  // the window and all its ancestors are shown
bool Enabled(HWND window);

// The font a control draws with, as far as it can be had. WM_GETFONT answers only inside the
// control's own process (Wine fails it across processes), and a font handle only describes a
// font inside its own process: `known` is true (and `face` filled) for windows of this
// process and, should WM_GETFONT answer, for the system font and the stock fonts. Across
// processes, InkBox measures what the font drew.
struct FontInfo {
    bool answered = false;   // WM_GETFONT returned
    HFONT handle = nullptr;  // its answer (nullptr: the system font)
    bool known = false;
    LOGFONTA face{};
};
FontInfo FontOf(HWND window);

// Waits until window and its visible descendants have nothing left to paint, and their
// pixels have had a moment to reach the screen (before a capture or InkBox).
bool WaitPainted(HWND window, DWORD timeout = kDefaultTimeout);
// Raises window to the top of the Z order, tries to activate it, and waits until painted.
void BringToFront(HWND window);

// ---------------------------------------------------------------- input (input.cpp)

// Presses a button with a posted BM_CLICK (a sent one blocks when it opens a modal box).
bool Click(HWND button);
// Posts a left click (move, down, up) at client point (x, y): for custom controls.
bool ClickAt(HWND window, int x, int y);
// BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE; -1 when unreadable.
int CheckState(HWND box);
// Brings a check box or radio button to the wanted state as a user would: it is clicked (the
// owner of a plain style gets the BN_CLICKED it expects and sets the state itself); when
// clicking cannot do it (clearing a radio button, an owner that ignores the click) the state
// is set with BM_SETCHECK. Waits until the state reads back; false when it did not. An auto
// style's click that the program has not handled within timeout is never overtaken (it may
// still land later); a plain style's click is sent, and times out the same way.
bool SetChecked(HWND box, bool checked, DWORD timeout = kDefaultTimeout);
// Replaces the text (WM_SETTEXT, sent with a timeout).
bool SetText(HWND window, const std::string& text);
// Posts one WM_CHAR per byte, as typing does; the text lands when the target gets there.
bool TypeChars(HWND window, const std::string& text);
// Posts WM_KEYDOWN then WM_KEYUP of virtual key vk (VK_RETURN, VK_ESCAPE, VK_TAB...).
bool PressKey(HWND window, UINT vk);
// Posts WM_MOUSEMOVE at client point (x, y).
bool MouseMove(HWND window, int x, int y);
// Moves the real cursor to client point (x, y) of window (hover, tool tips).
bool CursorTo(HWND window, int x, int y);
// Moves the real cursor to the screen's bottom-right corner, where it hovers over nothing
// that a test looks at: the real cursor sends its own mouse moves to whatever lies under it.
bool ParkCursor();

// ---------------------------------------------------------------- message boxes (msgbox.cpp)

struct BoxButton {
    int id = 0;
    std::string caption;
    HWND hwnd = nullptr;
};

struct MessageBoxContent {
    std::string caption;
    std::string text;                // the static control 0xFFFF
    std::vector<BoxButton> buttons;  // visible buttons, left to right
};

// A visible message box (class "#32770" holding the text control 0xFFFF and only statics
// and buttons), optionally of process pid; nullptr when none appeared within timeout.
HWND FindMessageBox(DWORD pid = 0, DWORD timeout = kDefaultTimeout);
MessageBoxContent ReadMessageBox(HWND box);
// Presses the button with control ID id (IDOK, IDYES...). When the box has no such button
// (IDCANCEL of a box without one) the command is posted to the box, as Escape would.
bool PressMessageBoxButton(HWND box, int id);
// Presses the button whose caption matches (SameCaption); false when there is none.
bool PressMessageBoxButtonByCaption(HWND box, const std::string& caption);

// ---------------------------------------------------------------- clipboard (clipboard.cpp)

// The clipboard's CF_TEXT content; nullopt when it holds no text or stayed locked.
std::optional<std::string> ClipboardText(DWORD timeout = kDefaultTimeout);
bool SetClipboardText(const std::string& text, DWORD timeout = kDefaultTimeout);
bool ClearClipboard(DWORD timeout = kDefaultTimeout);

// ---------------------------------------------------------------- processes (process.cpp)

// A started program. Move-only; the destructor kills the program if it is still running
// (call Detach to let it live on) and closes the handles.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts commandLine (program first, quoted as needed) with CreateProcessA.
    // Check ok(); error() then holds GetLastError's code.
    static Process Start(const std::string& commandLine, const char* workDir = nullptr);

    bool ok() const { return process_ != nullptr; }
    DWORD error() const { return error_; }
    DWORD id() const { return pid_; }
    HANDLE handle() const { return process_; }

    bool Running() const;
    // Waits until the program has ended; true when it has.
    bool Wait(DWORD timeout = kDefaultTimeout);
    // Waits until the program waits for input (its first window is up).
    bool WaitIdle(DWORD timeout = kDefaultTimeout);
    // The exit code once ended; nullopt while running or without a program.
    std::optional<DWORD> ExitCode() const;
    // Ends the program with exit code code and waits for it to be gone.
    bool Kill(UINT code = 1);
    // Forgets the program without ending it.
    void Detach();

private:
    void Close();
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    DWORD error_ = 0;
};

// Wine's restart of the prefix: runs wineboot -r, which carries out the renames and
// deletions that wait for a restart (WININIT.INI, the delayed renames), then the RunOnce
// values one at a time. True when it ended within timeout.
bool SimulateRestart(DWORD timeout = 60000);

// arg quoted for a command line when it holds blanks or quotes.
std::string QuoteArg(const std::string& arg);
// Full path of the running program.
std::string SelfPath();
// Full path of name in the bin folder of the built programs: %RAV_BIN% when set, else the
// folder of the running program.
std::string BinFile(const std::string& name);

// ---------------------------------------------------------------- pictures (capture.cpp)

// A picture, top-down rows of 0x00RRGGBB pixels.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // How many pixels differ from color.
    size_t CountNot(uint32_t color) const;
};

// Copies a rectangle of the screen (screen coordinates) from the screen DC.
Bitmap CaptureScreenRect(const RECT& r);
// The window's rectangle as the screen shows it (raise it first when it may be covered).
Bitmap CaptureWindow(HWND window);
Bitmap CaptureScreen();
// A PNG file image (8-bit RGB, zlib-compressed); empty on failure.
std::vector<uint8_t> EncodePng(const Bitmap& picture);
bool WritePng(const Bitmap& picture, const std::string& path);
// The smallest rectangle of window's client area (client coordinates) holding every pixel
// whose colour differs from the client area's top-left pixel: the extent of a label's text,
// to compare font sizes and placement across processes. Empty when there is none.
RECT InkBox(HWND window);
// Where screenshots go: %RAV_SHOTS% when set, else %RAV_RUN% (the test's run folder), else
// the current folder; name is appended.
std::string ShotPath(const std::string& name);
// Captures window (the whole screen for nullptr) into ShotPath(name); true when written.
bool SaveScreenshot(HWND window, const std::string& name);

}  // namespace robot
