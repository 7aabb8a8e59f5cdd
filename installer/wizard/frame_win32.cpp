// The wizard frame, the button bar, the page sequence and the page loop.
// (Placeholder until the frame is written: the wizard ends at once.)
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

void RunWizard()
{
    CurrentPageType = -1;
}

int32_t RunPage(int32_t)
{
    return ResultCancel;
}

INT_PTR CALLBACK FrameProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

void InitPageCommon(HWND, uint32_t) {}
void SetButtonState(uint32_t) {}
void SetButtonCaption(uint32_t, int32_t) {}

INT_PTR RefuseCommand(HWND page)
{
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
    return 1;
}

INT_PTR CALLBACK RestartQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)) {
        EndDialog(dialog, LOWORD(wParam));
        return 1;
    }
    return message == WM_INITDIALOG;
}
