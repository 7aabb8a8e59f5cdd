// ShowMessage and AskThenNotify over the system's message box.
#include <windows.h>

#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "wizard/messages.h"

namespace {

int SystemMessageBox(const char* text, unsigned style)
{
    // The box is owned by the frame while it exists, otherwise by the main window.
    HWND owner = WizardFrame ? WizardFrame : MainWindow;
    return MessageBoxA(owner, text, GetText(TextGroupMessages, MessageTitle), style);
}

}  // namespace

int (*ShowMessageBox)(const char* text, unsigned style) = SystemMessageBox;

int ShowMessage(const char* text, unsigned style)
{
    return ShowMessageBox(text, style);
}

bool AskThenNotify(int question, int notice)
{
    const char* text = GetText(TextGroupMessages, question);
    // An empty question skips the box and counts as Yes. Any answer other than Yes, including 0
    // when no box could be shown, returns false before the notice.
    if (*text && ShowMessage(text, StyleQuestion) != AnswerYes)
        return false;
    if (notice) {
        const char* noticeText = GetText(TextGroupMessages, notice);
        if (*noticeText)
            ShowMessage(noticeText, StyleNotice);
    }
    return true;
}
