// Panels and controls made from layout records: CreateControls, the header band, side
// panel and base page procedures, pictures and separators.
// (Placeholder until the controls are written.)
#include "wizard/wizard.h"
#include "wizard/markup.h"

INT_PTR BasePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleLinkNotification(page, message, wParam, lParam);
}
