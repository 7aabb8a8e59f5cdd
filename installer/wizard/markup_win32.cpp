// The markup renderer over rich-edit controls and the link table.
// (Placeholder until the renderer is written: texts are shown as they stand.)
#include "wizard/markup.h"

void SetMarkupText(HWND control, const char* text)
{
    if (control)
        SetWindowTextA(control, text);
}

void DiscardLinkTargets() {}

INT_PTR HandleLinkNotification(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
