// The page handlers of the standard pages: welcome, information, licence agreement,
// confirmation, progress and end (the destination page has a file of its own). Each passes
// its creation message to the base page procedure, then InitPageCommon with the buttons it
// wants, then does its own steps; everything it does not handle goes to the base page.
#include <windows.h>
#include <commctrl.h>

#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "engine/components.h"
#include "engine/install.h"
#include "engine/runafter.h"
#include "wizard/markup.h"
#include "wizard/messages.h"
#include "wizard/progress.h"
#include "wizard/quiet.h"
#include "core/text_format.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

// The mask for pages that keep Back, Next and Cancel enabled.
constexpr uint32_t AllButtons = BackEnabled | NextEnabled | CancelEnabled;
// These are SetButtonCaption's button numbers (2 Next, 4 Cancel), not the state bits above.
constexpr uint32_t ButtonNext = 2;
constexpr uint32_t ButtonCancel = 4;

constexpr int ControlAgree = 1002;
constexpr int ControlDisagree = 1003;
constexpr int ControlProgressBarId = 1009;
constexpr int ControlRunButton = 1014;
constexpr int ControlRunCheckBox = 1015;

// Returns null while no button bar exists, so Focus and the caption change on the information page
// do nothing then.
HWND BarButton(int id)
{
    return ButtonBar ? GetDlgItem(ButtonBar, id) : nullptr;
}

void Focus(int id)
{
    if (HWND button = BarButton(id))
        SetFocus(button);
}

// The creation steps every handler shares.
void Open(HWND page, UINT message, WPARAM wParam, LPARAM lParam, uint32_t mask)
{
    // The base procedure's result is dropped. Each handler returns FALSE itself after placing the
    // focus.
    BasePageProc(page, message, wParam, lParam);
    InitPageCommon(page, mask);
}

void SetControlText(HWND page, int id, const char* text)
{
    SetMarkupText(GetDlgItem(page, id), text);
}

// The successful end: the run button and the run-at-exit check box where the archive
// offers them, then the actions that run when the end page shows.
void ShowSuccess(HWND page)
{
    // Without CurrentTexts the options are 0, so neither the run button nor the check box is
    // shown.
    uint16_t options = CurrentTexts ? CurrentTexts->options : 0;
    HWND runButton = GetDlgItem(page, ControlRunButton);
    HWND checkBox = GetDlgItem(page, ControlRunCheckBox);
    bool buttonShown = false;
    const char* runText = GetText(PageType::EndPage, 6);
    if ((options & EndRunButton) && *runText && runButton) {
        SetWindowTextA(runButton, runText);
        ShowWindow(runButton, SW_SHOW);
        buttonShown = true;
    }
    const char* checkText = GetText(PageType::EndPage, 7);
    // The check box is never offered while a restart is needed.
    if (!RestartNeeded && (options & EndRunCheckBox) && *checkText && checkBox) {
        SetWindowTextA(checkBox, checkText);
        ShowWindow(checkBox, SW_SHOW);
        // When only the check box shows and text 6.3 is empty, the box moves up to the run
        // button's row, keeping its left edge. Text 6.4 then replaces control 1001, and 1002 is
        // emptied.
        if (!buttonShown && !*GetText(PageType::EndPage, 3)) {
            RECT box;
            GetWindowRect(checkBox, &box);
            // Two points convert the screen rectangle into page client coordinates, which
            // SetWindowPos expects for a child control.
            MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
            if (runButton) {
                RECT button;
                GetWindowRect(runButton, &button);
                MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&button), 2);
                SetWindowPos(checkBox, nullptr, box.left, button.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            SetControlText(page, 1001, GetText(PageType::EndPage, 4));
            SetControlText(page, 1002, "");
        }
    }
    // Control 1003 is emptied on every successful end, whether or not the run controls appear.
    SetControlText(page, 1003, "");
    RunAfterActions(2, RunProgramsAndDocuments, true);
}

// The failure: the main text stretched over the three text controls, with the notice of a
// cancel or the failure report.
void ShowFailure(HWND page)
{
    // Control 1000 grows down to the bottom of control 1002, keeping its position and width. For
    // example, with its top at 20 and 1002's bottom at 140, the height becomes 120.
    HWND main = GetDlgItem(page, 1000);
    HWND last = GetDlgItem(page, 1002);
    if (main && last) {
        RECT top, bottom;
        GetWindowRect(main, &top);
        GetWindowRect(last, &bottom);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&top), 2);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&bottom), 2);
        SetWindowPos(main, nullptr, 0, 0, top.right - top.left, bottom.bottom - top.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Controls 1001 and 1002 are hidden, since the stretched main text covers them.
    ShowWindow(GetDlgItem(page, 1001), SW_HIDE);
    ShowWindow(last, SW_HIDE);
    // A cancel shows message 7.cancelled as it stands. Any other state shows the full failure
    // report.
    if (InstallState == MessageCancelled) {
        SetMarkupText(main, GetText(TextGroupMessages, MessageCancelled));
    } else {
        char report[FailureReportSize];
        FormatFailureReport(report, sizeof report);
        SetMarkupText(main, report);
    }
    // Every failure shown on the end page marks the installation incomplete.
    InstallIncomplete = true;
}

}  // namespace

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return BasePageProc(page, message, wParam, lParam);
    Open(page, message, wParam, lParam, AllButtons);
    Focus(ResultNext);
    // Returning FALSE from WM_INITDIALOG keeps the focus set by Focus, instead of the dialog's
    // default.
    return FALSE;
}

INT_PTR CALLBACK InformationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return BasePageProc(page, message, wParam, lParam);
    Open(page, message, wParam, lParam, AllButtons);
    const char* caption = GetText(PageType::InformationPage, 3);
    // The Next caption becomes information text 3 only when that text is not empty.
    if (*caption && BarButton(ResultNext))
        SetWindowTextA(BarButton(ResultNext), caption);
    Focus(ResultNext);
    return FALSE;
}

INT_PTR CALLBACK LicencePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Next stays disabled, Disagree is selected and Cancel gets the focus. Only a click on
        // Agree enables Next.
        Open(page, message, wParam, lParam, BackEnabled | CancelEnabled);
        CheckRadioButton(page, ControlAgree, ControlDisagree, ControlDisagree);
        Focus(ResultCancel);
        return FALSE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == ControlAgree || LOWORD(wParam) == ControlDisagree)) {
        bool agreed = LOWORD(wParam) == ControlAgree;
        // Only the Next bit changes; the other button bits are kept.
        SetButtonState(agreed ? ButtonState | NextEnabled : ButtonState & ~NextEnabled);
        return TRUE;
    }
    return BasePageProc(page, message, wParam, lParam);
}

INT_PTR CALLBACK ConfirmationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        Open(page, message, wParam, lParam, AllButtons);
        char folder[PathBufferSize];
        // InstallDir is copied so the trailing backslash can be stripped without changing it.
        CopyText(folder, sizeof folder, InstallDir);
        StripBackslash(folder);
        char text[MessageBufferSize];
        FormatText(text, sizeof text, GetText(PageType::ConfirmationPage, 3), folder);
        SetControlText(page, 1001, text);
        SetButtonCaption(ButtonNext, 3);
        Focus(ResultNext);
        return FALSE;
    }
    // When an existing read-only target is known, Next asks first. Only an explicit No refuses the
    // command; Yes, an empty question or no box (answer 0) return FALSE.
    if (message == WM_COMMAND && LOWORD(wParam) == ResultNext && ReadOnlyExisting) {
        const char* question = GetText(TextGroupMessages, MessageReadOnlyQuestion);
        if (*question && ShowMessage(question, StyleQuestion) == AnswerNo)
            return RefuseCommand(page);
        return FALSE;
    }
    return BasePageProc(page, message, wParam, lParam);
}

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Only Cancel is enabled while the progress page runs.
        Open(page, message, wParam, lParam, CancelEnabled);
        // SetProgress and SetProgressFile draw on these until WM_DESTROY clears them.
        ProgressPage = page;
        ProgressBar = GetDlgItem(page, ControlProgressBarId);
        if (ProgressBar)
            SendMessageA(ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SetButtonCaption(ButtonCancel, 5);
        Focus(ResultCancel);
        // When PrepareInstall fails outside preview mode, setting PageResult ends the page at
        // once, because PumpMessages stops waiting once PageResult is set.
        if (!PreviewMode && !PrepareInstall())
            PageResult = ResultNext;
        return FALSE;
    }
    // Cancel asks the cancel question and shows the cancelled notice. On Yes, the page ends as
    // cancelled and the installation is aborted. The command is refused either way.
    if (message == WM_COMMAND && LOWORD(wParam) == ResultCancel && !PreviewMode) {
        if (AskThenNotify(MessageCancelQuestion, MessageCancelled)) {
            PageResult = ResultCancel;
            AbortInstall();
            InstallIncomplete = true;
        }
        return RefuseCommand(page);
    }
    // The page is compared so that destroying some other page leaves the globals alone.
    if (message == WM_DESTROY && ProgressPage == page) {
        // The engine's progress calls show nothing once the page has gone.
        ProgressPage = nullptr;
        ProgressBar = nullptr;
    }
    return BasePageProc(page, message, wParam, lParam);
}

INT_PTR CALLBACK EndPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        Open(page, message, wParam, lParam, NextEnabled | CancelUnconfirmed);
        // An archive with a restart text asks for the restart whatever the files did,
        // unless the installation failed.
        if (*GetText(PageType::EndPage, 9)) {
            RestartNeeded = 1;
            if (InstallState)
                RestartNeeded = 0;
        }
        SetControlText(page, 1003, "");
        // The run controls start hidden, with the check box reflecting RunAtExit. Only ShowSuccess
        // shows them, so a failure never offers them.
        if (HWND runButton = GetDlgItem(page, ControlRunButton))
            ShowWindow(runButton, SW_HIDE);
        if (HWND checkBox = GetDlgItem(page, ControlRunCheckBox)) {
            CheckDlgButton(page, ControlRunCheckBox, RunAtExit ? BST_CHECKED : BST_UNCHECKED);
            ShowWindow(checkBox, SW_HIDE);
        }
        // A success turns into access denied when any record could not be replaced; the quiet run
        // applies the same rule.
        if (InstallState == 0 && AnyRecordCannotBeReplaced())
            InstallState = MessageAccessDenied;
        if (InstallState == 0)
            ShowSuccess(page);
        else
            ShowFailure(page);
        Focus(ResultNext);
        return FALSE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        // Both Next and Cancel end the end page with ResultCancel, and the command is refused.
        case ResultNext:
        case ResultCancel:
            PageResult = ResultCancel;
            return RefuseCommand(page);
        case ControlRunButton:
            // The run button runs its actions and leaves the page open.
            RunAfterActions(4, RunDocumentsOnly, true);
            return RefuseCommand(page);
        case ControlRunCheckBox:
            // RunAtExit follows the check box after every click.
            RunAtExit = IsDlgButtonChecked(page, ControlRunCheckBox) == BST_CHECKED;
            return RefuseCommand(page);
        }
    }
    return BasePageProc(page, message, wParam, lParam);
}
