// Waiting: pauses that keep the calling thread's messages flowing, and the common waits
// built on WaitUntil.
#include "robot.h"

#include <cstdlib>

namespace robot {

// A thread that only Sleeps would stall any process that sends it a message (clipboard
// ownership changes, broadcasts), so pauses dispatch what arrives.
void Pause(DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD spent = GetTickCount() - start;
        if (spent >= ms)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    }
}

DWORD Scaled(DWORD timeout)
{
    static const DWORD scale = [] {
        char text[8] = "";
        DWORD n = GetEnvironmentVariableA("RAV_TIME_SCALE", text, sizeof text);
        int value = n > 0 && n < sizeof text ? std::atoi(text) : 1;
        return DWORD(value < 1 ? 1 : value > 20 ? 20 : value);
    }();
    if (timeout == INFINITE || scale == 1)
        return timeout;
    return timeout > (INFINITE - 1) / scale ? INFINITE - 1 : timeout * scale;
}

bool WaitText(HWND window, const std::string& expected, DWORD timeout)
{
    return WaitUntil([&] { return TextOf(window) == expected; }, timeout);
}

}  // namespace robot
