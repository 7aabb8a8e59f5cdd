// Input: pressing buttons, setting check boxes, typing, keys and mouse, as a user would.
// Whatever may open a modal loop in the target is posted; the caller then waits for its
// effect (WaitText, FindMessageBox...). The one click sent is that of a plain check box, whose
// owner sets the state itself (SetChecked).
#include "robot.h"

namespace robot {
namespace {

LPARAM ClientPoint(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

bool IsRadio(HWND box)
{
    const LONG type = StyleOf(box) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

bool Click(HWND button)
{
    return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

bool ClickAt(HWND window, int x, int y)
{
    const LPARAM at = ClientPoint(x, y);
    return PostMessageA(window, WM_MOUSEMOVE, 0, at) &&
           PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageA(window, WM_LBUTTONUP, 0, at);
}

int CheckState(HWND box)
{
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state))
        return -1;
    return static_cast<int>(state);
}

bool SetChecked(HWND box, bool checked, DWORD timeout)
{
    const int wanted = checked ? BST_CHECKED : BST_UNCHECKED;
    auto reached = [&] { return CheckState(box) == wanted; };
    if (reached())
        return true;
    const LONG type = StyleOf(box) & BS_TYPEMASK;
    const bool automatic =
        type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    // A click never clears a radio button: the user does it by choosing another one.
    if (!(IsRadio(box) && !checked)) {
        // A three-state box may take two clicks; each is confirmed before the next, so that
        // none is lost or doubled. A state that cannot be read (a program that does not answer
        // within the read's own timeout) is no state: taken for a change, it would bring a
        // second click.
        auto read = [&](int& state) { return (state = CheckState(box)) >= 0; };
        for (int click = 0; click < 3; ++click) {
            int before = -1, now = -1;
            if (!WaitUntil([&] { return read(before); }, timeout))
                return false;
            if (automatic) {
                // An auto style changes on every click. A click that a busy program has not
                // handled yet is still on its way, and nothing may overtake it: a BM_SETCHECK
                // sent now would be handled first, and the click would then undo it.
                if (!Click(box) || !WaitUntil([&] { return read(now) && now != before; }, timeout))
                    return false;
            } else {
                // A plain style is changed by its owner on BN_CLICKED, or not at all: the click
                // is sent, so that whatever the owner did is done when the call returns.
                DWORD_PTR ignored = 0;
                if (!SendMessageTimeoutA(box, BM_CLICK, 0, 0, SMTO_NORMAL, timeout, &ignored) ||
                    !WaitUntil([&] { return read(now); }, timeout))
                    return false;
                if (now == before)
                    break;
            }
            if (reached())
                return true;
        }
    }
    // The owner left the state alone: set it as the owner would have.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(box, BM_SETCHECK, wanted, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    return WaitUntil(reached, timeout);
}

bool SetText(HWND window, const std::string& text)
{
    DWORD_PTR done = 0;
    return SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_ABORTIFHUNG, 2000, &done) &&
           done;
}

bool TypeChars(HWND window, const std::string& text)
{
    for (unsigned char c : text)
        if (!PostMessageA(window, WM_CHAR, c, 1))
            return false;
    return true;
}

// The key data a keyboard would send: repeat count 1, the scan code, and for the release the
// previous-state and transition bits.
bool PressKey(HWND window, UINT vk)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16;
    return PostMessageA(window, WM_KEYDOWN, vk, scan | 1) &&
           PostMessageA(window, WM_KEYUP, vk, scan | 1 | (1L << 30) | (1UL << 31));
}

bool MouseMove(HWND window, int x, int y)
{
    return PostMessageA(window, WM_MOUSEMOVE, 0, ClientPoint(x, y)) != 0;
}

bool CursorTo(HWND window, int x, int y)
{
    POINT p{x, y};
    return ClientToScreen(window, &p) && SetCursorPos(p.x, p.y);
}

bool ParkCursor()
{
    return SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

}  // namespace robot
