// PumpMessages: the wizard's message loop pass, shared by the page loop and by the
// engine's data reader. Every message is offered to the dialog managers of the frame and
// its panels first, so Tab, Enter, Escape and mnemonics work across the panels.
#include <windows.h>

#include "core/globals.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

bool OfferToDialogs(MSG* message)
{
    HWND dialogs[] = {WizardFrame, WizardPage, ButtonBar, HeaderBand, SidePanel};
    for (HWND dialog : dialogs)
        if (dialog && IsDialogMessageA(dialog, message))
            return true;
    return false;
}

}  // namespace

void PumpMessages(bool wait)
{
    MSG message;
    for (;;) {
        if (!wait && !PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
            return;
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            // WM_QUIT (or a failed wait): the page ends as cancelled, and a running
            // installation with it.
            EndWizardNow();
            wait = false;
        } else {
            if (!OfferToDialogs(&message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (PageResult)
                wait = false;
        }
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
            return;
    }
}
