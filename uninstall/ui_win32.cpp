// The uninstaller's windows: one question box that sizes itself to its text and shows
// the answers it is given, and a progress window with a label and a bar. Texts are data:
// the text control shows "&" as it stands; only the buttons read it as an access key.
#include <windows.h>
#include <commctrl.h>

#include "base/shared.h"
#include "res/resource.h"
#include "uninstaller.h"

namespace {

// The number of answer buttons the dialog has, from IDC_ANSWER_FIRST onwards; AskBox shows no more
// than this.
constexpr int MaxAnswers = 4;
constexpr int MinTextWidth = 280;  // pixels
constexpr int MaxTextWidth = 560;
constexpr int Margin = 12;
constexpr int Gap = 8;

struct AskRequest {
    const char* title;
    const char* text;
    const char* const* answers;
    int count;
    int defaultIndex;
    int cancelIndex;
};

// Set only while the progress window is open. AskBox uses it as the owner, and LayOut places the
// question box below it.
HWND ProgressWindow;

// The pixel size of `text` in the control's font: natural width (clamped), wrapped height.
SIZE MeasureText(HWND control, const char* text)
{
    // The first pass, unwrapped, gives the widest line; it is clamped to 280..560. The second pass
    // wraps at that width to get the height. For example, a 700-pixel line becomes 560 wide, two
    // lines high.
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, MaxTextWidth, 0};
    DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    int width = r.right < MinTextWidth   ? MinTextWidth
                : r.right > MaxTextWidth ? MaxTextWidth
                                         : r.right;
    RECT w = {0, 0, width, 0};
    DrawTextA(dc, text, -1, &w,
              DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    SIZE size = {width, w.bottom};
    return size;
}

// Width of a button for `caption`: the dialog's own button width at least.
int ButtonWidth(HWND button, const char* caption, int minimum)
{
    // DT_SINGLELINE without DT_NOPREFIX measures the caption as a button draws it, with "&" taken
    // as the access-key mark. Adds 24 pixels of padding.
    HDC dc = GetDC(button);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(button, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, 0, 0};
    DrawTextA(dc, caption, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    int width = r.right + 24;
    return width < minimum ? minimum : width;
}

void LayOut(HWND box, const AskRequest* request)
{
    // Shows a question icon when there is a choice and an information icon for a single answer.
    HWND icon = GetDlgItem(box, IDC_ASK_ICON);
    HWND text = GetDlgItem(box, IDC_ASK_TEXT);
    SendMessageA(icon, STM_SETICON,
                 reinterpret_cast<WPARAM>(
                     LoadIconA(nullptr, request->count > 1 ? IDI_QUESTION : IDI_INFORMATION)),
                 0);
    SIZE textSize = MeasureText(text, request->text);
    RECT unit = {50, 14, 0, 0};  // a dialog button's size in dialog units
    MapDialogRect(box, &unit);
    int iconSize = GetSystemMetrics(SM_CXICON);
    int textLeft = Margin + iconSize + Gap;
    // The text area is at least as tall as the icon.
    int textHeight = textSize.cy < iconSize ? iconSize : textSize.cy;
    MoveWindow(icon, Margin, Margin, iconSize, iconSize, FALSE);
    MoveWindow(text, textLeft, Margin, textSize.cx, textHeight, FALSE);
    SetWindowTextA(text, request->text);

    int widths[MaxAnswers];
    int total = 0;
    for (int i = 0; i < MaxAnswers; ++i) {
        HWND button = GetDlgItem(box, IDC_ANSWER_FIRST + i);
        if (i >= request->count) {
            ShowWindow(button, SW_HIDE);
            widths[i] = 0;
            continue;
        }
        SetWindowTextA(button, request->answers[i]);
        widths[i] = ButtonWidth(button, request->answers[i], unit.left);
        // `total` counts the gaps between buttons. For example, three buttons 75 wide give
        // 3*75+2*8 = 241.
        total += widths[i] + (i ? Gap : 0);
    }
    int clientWidth = textLeft + textSize.cx + Margin;
    if (total + 2 * Margin > clientWidth)
        clientWidth = total + 2 * Margin;
    int buttonsTop = Margin + textHeight + Margin + Gap;
    // With a 32-pixel icon the text starts at 12+32+8 = 52; 280 of text gives a client width of
    // 344, so 241 of buttons start at (344-241)/2 = 51.
    int x = (clientWidth - total) / 2;  // the answers centred under the text
    for (int i = 0; i < request->count; ++i) {
        MoveWindow(GetDlgItem(box, IDC_ANSWER_FIRST + i), x, buttonsTop, widths[i], unit.top,
                   FALSE);
        x += widths[i] + Gap;
    }
    RECT frame = {0, 0, clientWidth, buttonsTop + unit.top + Margin};
    // Turns the client size into the window size for this dialog's own frame and caption.
    AdjustWindowRectEx(&frame, GetWindowLongA(box, GWL_STYLE), FALSE,
                       GetWindowLongA(box, GWL_EXSTYLE));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    int top = area.top + (area.bottom - area.top - height) / 2;
    RECT progress;
    // During the removal the box stands below the progress window, which stays in sight.
    if (ProgressWindow && GetWindowRect(ProgressWindow, &progress) &&
        progress.bottom + Gap + height <= area.bottom)
        top = progress.bottom + Gap;
    SetWindowPos(box, HWND_TOP, area.left + (area.right - area.left - width) / 2, top, width,
                 height, 0);
    SetWindowTextA(box, request->title);
    HWND preferred = GetDlgItem(box, IDC_ANSWER_FIRST + request->defaultIndex);
    SendMessageA(box, DM_SETDEFID, IDC_ANSWER_FIRST + request->defaultIndex, 0);
    SetFocus(preferred);
}

INT_PTR CALLBACK AskProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        LayOut(box, reinterpret_cast<const AskRequest*>(lParam));
        // FALSE keeps the dialog manager from moving the focus LayOut gave the default answer.
        return FALSE;  // the focus is set
    case WM_COMMAND: {
        // The pointer refers to AskBox's local request, which lives as long as the modal box does.
        const AskRequest* request =
            reinterpret_cast<const AskRequest*>(GetWindowLongPtrA(box, DWLP_USER));
        int id = LOWORD(wParam);
        // Esc and the close button arrive as IDCANCEL. The hidden buttons beyond `count` are never
        // accepted.
        if (id == IDCANCEL)
            EndDialog(box, request->cancelIndex);
        else if (id >= IDC_ANSWER_FIRST && id < IDC_ANSWER_FIRST + request->count)
            EndDialog(box, id - IDC_ANSWER_FIRST);
        return TRUE;
    }
    }
    return FALSE;
}

INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE only for WM_INITDIALOG, to take the default focus; every other message gets the default
    // dialog handling.
    return message == WM_INITDIALOG;
}

}  // namespace

int AskBox(const char* title, const char* text, const char* const* answers, int count,
           int defaultIndex, int cancelIndex)
{
    if (count > MaxAnswers)
        count = MaxAnswers;
    AskRequest request = {title, text, answers, count, defaultIndex, cancelIndex};
    // DialogBoxParamA returns -1 when the box cannot be made, and that, like any index outside
    // 0..count-1, gives `cancelIndex`.
    INT_PTR chosen = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ASK),
                                     ProgressWindow, AskProc, reinterpret_cast<LPARAM>(&request));
    return chosen < 0 || chosen >= count ? cancelIndex : static_cast<int>(chosen);
}

void OpenProgress(const char* title)
{
    // The progress bar class is registered before the dialog that holds one is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ProgressWindow = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                        nullptr, ProgressProc, 0);
    if (ProgressWindow) {
        SetWindowTextA(ProgressWindow, title);
        ShowWindow(ProgressWindow, SW_SHOW);
        UpdateWindow(ProgressWindow);
    }
}

void ProgressStep(const char* label, uint32_t done, uint32_t total)
{
    if (!ProgressWindow)
        return;
    HWND text = GetDlgItem(ProgressWindow, IDC_PROGRESS_TEXT);
    char shown[260];
    GetWindowTextA(text, shown, sizeof shown);
    // The label is set only when it changes, case aside, so repeated steps do not rewrite it.
    if (!EqualNoCase(shown, label))
        SetWindowTextA(text, label);
    HWND bar = GetDlgItem(ProgressWindow, IDC_PROGRESS_BAR);
    // A total of zero becomes a range of 1, so the bar always has a range.
    SendMessageA(bar, PBM_SETRANGE32, 0, total ? total : 1);
    SendMessageA(bar, PBM_SETPOS, done, 0);
    MSG message;
    // Drains the queue so the window repaints and answers during a long removal; IsDialogMessageA
    // gives it dialog keyboard handling.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(ProgressWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void CloseProgress()
{
    if (ProgressWindow)
        DestroyWindow(ProgressWindow);
    // Cleared even when no window was made, so a later AskBox has no owner and is centred.
    ProgressWindow = nullptr;
}
