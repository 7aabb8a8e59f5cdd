// Clipboard: reading, setting and clearing its text (CF_TEXT). The clipboard is shared by
// every process and may be open elsewhere for a moment, so opening it is retried until a
// timeout.
#include "robot.h"

#include <cstring>

namespace robot {
namespace {

// SetClipboardData needs an owner window: EmptyClipboard with no window makes the clipboard
// ownerless and the data is then refused. A message-only window of this thread serves.
HWND OwnerWindow()
{
    static HWND owner = CreateWindowExA(0, "Static", "robot clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, GetModuleHandleA(nullptr), nullptr);
    return owner;
}

bool Open(DWORD timeout)
{
    HWND owner = OwnerWindow();
    return WaitUntil([&] { return OpenClipboard(owner) != 0; }, timeout);
}

}  // namespace

std::optional<std::string> ClipboardText(DWORD timeout)
{
    if (!Open(timeout))
        return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            // The block may be larger than the text; it ends at the first NUL within the block.
            const size_t size = GlobalSize(data);
            text = std::string(p, strnlen(p, size));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool SetClipboardText(const std::string& text, DWORD timeout)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block)
        return false;
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!Open(timeout)) {
        GlobalFree(block);
        return false;
    }
    const bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, block);
    if (!ok)
        GlobalFree(block);  // on success the system owns the block
    CloseClipboard();
    return ok;
}

bool ClearClipboard(DWORD timeout)
{
    if (!Open(timeout))
        return false;
    const bool ok = EmptyClipboard() != 0;
    CloseClipboard();
    return ok;
}

}  // namespace robot
