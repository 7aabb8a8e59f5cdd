// Windows: finding top-level windows and controls of any process, and reading what they
// show (texts, geometry, styles, state, font).
#include "robot.h"

#include <algorithm>
#include <cstring>

namespace robot {
namespace {

// Time allowed to one sent message; a target that does not answer by then is treated as
// unreadable rather than waited for.
constexpr UINT kSendTimeout = 2000;

bool Send(HWND window, UINT msg, WPARAM w, LPARAM l, DWORD_PTR* result)
{
    return SendMessageTimeoutA(window, msg, w, l, SMTO_ABORTIFHUNG, kSendTimeout, result) != 0;
}

bool TopMatches(HWND window, const WindowQuery& q)
{
    if (!q.hiddenToo && !IsWindowVisible(window))
        return false;
    if (q.pid && ProcessOf(window) != q.pid)
        return false;
    if (q.cls && lstrcmpiA(ClassOf(window).c_str(), q.cls) != 0)
        return false;
    // A top-level caption is stored by the system: GetWindowText reads it without a message.
    if (q.title) {
        char title[512] = "";
        GetWindowTextA(window, title, sizeof title);
        if (std::strcmp(title, q.title) != 0)
            return false;
    }
    return true;
}

struct TopSearch {
    const WindowQuery* q;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<TopSearch*>(param);
    if (TopMatches(window, *s->q))
        s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

bool ChildMatches(HWND window, const ChildQuery& q)
{
    if (!q.hiddenToo && !IsWindowVisible(window))
        return false;
    if (q.id && (IdOf(window) & 0xFFFF) != (*q.id & 0xFFFF))
        return false;
    if (q.cls && lstrcmpiA(ClassOf(window).c_str(), q.cls) != 0)
        return false;
    if (q.text && !SameCaption(TextOf(window), q.text))
        return false;
    return true;
}

// Drops accelerator marks: "&&" becomes "&", a lone "&" vanishes.
std::string StripAccelerators(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size())
            ++i;
        else if (s[i] == '&')
            continue;
        out += s[i];
    }
    return out;
}

}  // namespace

HWND FindTopWindow(const WindowQuery& q, DWORD timeout)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            std::vector<HWND> all = TopWindows(q);
            found = all.empty() ? nullptr : all.front();
            return found != nullptr;
        },
        timeout);
    return found;
}

std::vector<HWND> TopWindows(const WindowQuery& q)
{
    TopSearch s{&q, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool WaitWindowGone(HWND window, DWORD timeout)
{
    return WaitUntil([&] { return !IsWindow(window); }, timeout);
}

HWND FindChild(HWND parent, const ChildQuery& q, DWORD timeout)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            int seen = 0;
            for (HWND child : Children(parent)) {
                if (ChildMatches(child, q) && seen++ == q.index) {
                    found = child;
                    return true;
                }
            }
            return !IsWindow(parent);  // nothing more will appear
        },
        timeout);
    return found;
}

HWND FindChildById(HWND parent, int id, DWORD timeout)
{
    return FindChild(parent, {.id = id}, timeout);
}

HWND FindChildByText(HWND parent, const char* text, const char* cls, DWORD timeout)
{
    return FindChild(parent, {.cls = cls, .text = text}, timeout);
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> all;
    if (parent)
        EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
}

std::string ClassOf(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The length and the text come from two messages between which the text may change, so the
// length only sizes a first buffer; a copy that fills its buffer is retried with a larger one.
std::string TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!Send(window, WM_GETTEXTLENGTH, 0, 0, &length))
        return {};
    for (size_t size = std::max<size_t>(length + 1, 256); size <= (64u << 20); size *= 4) {
        std::string text(size, '\0');
        DWORD_PTR copied = 0;
        if (!Send(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text.data()), &copied))
            return {};
        if (copied + 1 < size) {
            text.resize(std::min<size_t>(copied, std::strlen(text.c_str())));
            return text;
        }
    }
    return {};
}

int IdOf(HWND window)
{
    return GetDlgCtrlID(window);
}

DWORD ProcessOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

bool SameCaption(const std::string& a, const std::string& b)
{
    return StripAccelerators(a) == StripAccelerators(b);
}

RECT WindowRectOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT ClientRectOf(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

RECT RectInParent(HWND window)
{
    RECT r = WindowRectOf(window);
    HWND parent = GetAncestor(window, GA_PARENT);
    if (parent && parent != GetDesktopWindow())
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LONG StyleOf(HWND window)
{
    return GetWindowLongA(window, GWL_STYLE);
}

LONG ExStyleOf(HWND window)
{
    return GetWindowLongA(window, GWL_EXSTYLE);
}

bool Visible(HWND window)
{
    return IsWindowVisible(window) != FALSE;
}

bool Enabled(HWND window)
{
    return IsWindowEnabled(window) != FALSE;
}

FontInfo FontOf(HWND window)
{
    FontInfo info;
    DWORD_PTR answer = 0;
    info.answered = Send(window, WM_GETFONT, 0, 0, &answer);
    if (!info.answered)
        return info;
    info.handle = reinterpret_cast<HFONT>(answer);
    HGDIOBJ font = info.handle ? static_cast<HGDIOBJ>(info.handle) : GetStockObject(SYSTEM_FONT);
    // A foreign handle would make GetObject fail or, worse, describe an unrelated font of this
    // process; only stock fonts are the same objects everywhere.
    bool trusted = ProcessOf(window) == GetCurrentProcessId();
    for (int stock : {SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT,
                      SYSTEM_FIXED_FONT, OEM_FIXED_FONT, DEVICE_DEFAULT_FONT})
        if (font == GetStockObject(stock))
            trusted = true;
    if (trusted)
        info.known = GetObjectA(font, sizeof info.face, &info.face) == sizeof info.face;
    return info;
}

bool WaitPainted(HWND window, DWORD timeout)
{
    auto pending = [](HWND w) { return GetUpdateRect(w, nullptr, FALSE) != FALSE; };
    const bool painted = WaitUntil(
        [&] {
            if (pending(window))
                return false;
            for (HWND child : Children(window))
                if (IsWindowVisible(child) && pending(child))
                    return false;
            return true;
        },
        timeout);
    // What a window paints reaches the screen a moment later (Wine flushes window surfaces
    // to the display on its own schedule).
    Pause(100);
    return painted;
}

void BringToFront(HWND window)
{
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    WaitPainted(window);
}

}  // namespace robot
