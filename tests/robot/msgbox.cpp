// Message boxes: finding one, reading its caption, text and buttons, and answering it.
// A message box is a dialog of class "#32770" whose text is the static control 0xFFFF; other
// dialogs may use the same ID for a label, so a box must also hold nothing but statics and
// buttons.
#include "robot.h"

#include <algorithm>

namespace robot {
namespace {

constexpr int kTextId = 0xFFFF;

bool IsMessageBox(HWND window)
{
    bool hasText = false;
    for (HWND child : Children(window)) {
        const std::string cls = ClassOf(child);
        const bool isStatic = lstrcmpiA(cls.c_str(), "Static") == 0;
        if (!isStatic && lstrcmpiA(cls.c_str(), "Button") != 0)
            return false;
        if (isStatic && (IdOf(child) & 0xFFFF) == kTextId)
            hasText = true;
    }
    return hasText;
}

}  // namespace

HWND FindMessageBox(DWORD pid, DWORD timeout)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : TopWindows({.cls = "#32770", .pid = pid})) {
                if (IsMessageBox(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

MessageBoxContent ReadMessageBox(HWND box)
{
    MessageBoxContent content;
    content.caption = TextOf(box);
    if (HWND text = FindChild(box, {.id = kTextId, .cls = "Static"}, 0))
        content.text = TextOf(text);
    for (HWND child : Children(box)) {
        if (lstrcmpiA(ClassOf(child).c_str(), "Button") != 0 || !IsWindowVisible(child))
            continue;
        content.buttons.push_back({IdOf(child), TextOf(child), child});
    }
    std::sort(content.buttons.begin(), content.buttons.end(),
              [](const BoxButton& a, const BoxButton& b) {
                  return WindowRectOf(a.hwnd).left < WindowRectOf(b.hwnd).left;
              });
    return content;
}

bool PressMessageBoxButton(HWND box, int id)
{
    for (const BoxButton& b : ReadMessageBox(box).buttons)
        if (b.id == id)
            return Click(b.hwnd);
    return PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0) != 0;
}

bool PressMessageBoxButtonByCaption(HWND box, const std::string& caption)
{
    for (const BoxButton& b : ReadMessageBox(box).buttons)
        if (SameCaption(b.caption, caption))
            return Click(b.hwnd);
    return false;
}

}  // namespace robot
