// The wizard frame and its navigation: RunWizard walks the page sequence, RunPage shows one
// page with its own message loop (and, while an installation runs, the engine's slices
// between message passes), the frame and button-bar procedures route every command through
// the page to the bar, and InitPageCommon does what every page needs when it starts.
// Also the restart question asked after the wizard.
#include "wizard/wizard.h"

#include "core/archive.h"
#include "core/globals.h"
#include "engine/install.h"
#include "resource.h"
#include "wizard/layout.h"
#include "wizard/markup.h"
#include "wizard/messages.h"
#include "wizard/wizard_state.h"

HFONT WizardFont;
HWND NextButton;
HWND CancelButton;
uint32_t ButtonState;

namespace {
// The layout of a page that has none (and before the first page): no panels, no controls,
// every colour the system's.
const PageLayout NoLayout = {0, -1, -1, -1, 0, -1, 0, 0, -1, -1, 0, 0, 0, nullptr, nullptr};
}  // namespace

PageLayout CurrentLayout = NoLayout;
bool CurrentLayoutPresent;
DLGPROC PageHandlers[7] = {WelcomePageProc,     InformationPageProc,  LicencePageProc,
                           DestinationPageProc, ConfirmationPageProc, ProgressPageProc,
                           EndPageProc};

namespace {

HBRUSH BarBrush;

// Control IDs of the bar buttons (the page results) and of the header texts.
constexpr int BackId = ResultBack;
constexpr int HeaderTitleId = 1046;
constexpr int HeaderSubtitleId = 1047;
constexpr int FirstPageTextId = 1000;

const Settings& WizardSettings()
{
    return Archive.settings;
}

// Settings of the current language's texts record.
uint32_t MoreOptions()
{
    return CurrentTexts ? CurrentTexts->moreOptions : 0;
}

void PlaceWindow(HWND window, int x, int y, int width, int height)
{
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowPanel(HWND panel, int x, int y, int width, int height)
{
    PlaceWindow(panel, x, y, width, height);
    ShowWindow(panel, SW_SHOWNA);
    UpdateWindow(panel);
}

// The current page's layout, or one without panels whose colours are all the system's.
void LoadCurrentLayout(int32_t type)
{
    const unsigned char* layout = WizardSettings().pageLayouts[type];
    CurrentLayoutPresent = layout != nullptr;
    if (layout) {
        ReadPageLayout(layout, &CurrentLayout);
        return;
    }
    CurrentLayout = NoLayout;
}

// The header band of the page: its controls, title and subtitle, or hidden.
void PrepareHeaderBand(int32_t type)
{
    const PageLayout& layout = CurrentLayout;
    FreeBrush(&HeaderBrush);
    DestroyChildren(HeaderBand);
    if (layout.headerHeight <= 0) {
        ShowWindow(HeaderBand, SW_HIDE);
        return;
    }
    HeaderBrush = MakeBrush(layout.headerColour, COLOR_BTNFACE);
    CreateControls(HeaderBand, layout.headerCount, layout.headerControls, layout.headerColour, -1);
    char title[CaptionBufferSize];
    WrapTitle(title, sizeof title, GetText(type, 0));
    SetMarkupText(GetDlgItem(HeaderBand, HeaderTitleId), title);
    SetMarkupText(GetDlgItem(HeaderBand, HeaderSubtitleId), GetText(type, 1));
    ShowPanel(HeaderBand, layout.sideWidth, 0, WizardSettings().wizardWidth - layout.sideWidth,
              layout.headerHeight);
}

void PrepareSidePanel()
{
    const PageLayout& layout = CurrentLayout;
    FreeBrush(&SideBrush);
    if (layout.sideWidth <= 0) {
        ShowWindow(SidePanel, SW_HIDE);
        return;
    }
    SideBrush = MakeBrush(layout.sideColour, COLOR_BTNFACE);
    ShowPanel(SidePanel, 0, 0, layout.sideWidth,
              WizardSettings().wizardHeight - WizardSettings().barHeight);
}

// Enter and Escape reach the frame's dialog manager only from a window inside the frame.
// A page without a control that can take the focus (labels only, or after Back was
// disabled under the focus) would leave the keyboard with the main window: the focus goes
// to Next (or Cancel) then, as long as the wizard is the active window.
void KeepFocusInFrame()
{
    HWND active = GetActiveWindow();
    if (!active || (active != MainWindow && active != WizardFrame))
        return;
    HWND focus = GetFocus();
    if (focus && IsChild(WizardFrame, focus))
        return;
    HWND buttons[] = {NextButton, CancelButton};
    for (HWND button : buttons)
        if (button && IsWindowEnabled(button)) {
            SetFocus(button);
            return;
        }
}

// Called when the user cancels outside a page's own handling: at once, or after the
// question and notice.
void CancelWizard()
{
    if (ButtonState & CancelUnconfirmed) {
        PageResult = ResultCancel;
        return;
    }
    if (AskThenNotify(14, 15)) {
        PageResult = ResultCancel;
        InstallIncomplete = true;
    }
}

// ---- button bar --------------------------------------------------------------------------

void OnBarCreate(HWND bar)
{
    const Settings& settings = WizardSettings();
    ButtonBar = bar;
    BarBrush = MakeBrush(settings.barColour, COLOR_BTNFACE);
    CreateControls(bar, static_cast<uint32_t>(settings.barControlCount), settings.barControls,
                   settings.barColour, -1);
    NextButton = GetDlgItem(bar, ResultNext);
    CancelButton = GetDlgItem(bar, ResultCancel);
    SetButtonCaption(1, 0);
    SetButtonCaption(2, 1);
    SetButtonCaption(4, 2);
    PlaceWindow(bar, 0, settings.wizardHeight - settings.barHeight, settings.wizardWidth,
                settings.barHeight);
}

void OnBarPaint(HWND bar)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(bar, &paint);
    if (WizardSettings().wizardFlags & BarTopEdge) {
        RECT client;
        GetClientRect(bar, &client);
        RECT edge = {0, 0, client.right, 2};
        PaintPicture(dc, nullptr, nullptr, &edge, WizardSettings().barColour, false);
    }
    EndPaint(bar, &paint);
}

// A command of the bar's buttons, or posted by the frame (Enter, Escape, close box). The
// page sees it first and may refuse it.
void OnBarCommand(WPARAM wParam, LPARAM lParam)
{
    if (WizardPage && SendMessageA(WizardPage, WM_COMMAND, wParam, lParam))
        return;
    switch (LOWORD(wParam)) {
    case ResultNext:
        PageResult = ResultNext;
        break;
    case BackId:
        PageResult = ResultBack;
        break;
    case ResultCancel:
        CancelWizard();
        break;
    }
}

// ---- frame --------------------------------------------------------------------------------

void OnFrameCreate(HWND frame)
{
    const Settings& settings = WizardSettings();
    WizardFrame = frame;
    if (settings.windowFlags & FullScreenBackdrop) {
        // The outer size of this very window around a client area of W x H.
        RECT outer = {0, 0, settings.wizardWidth, settings.wizardHeight};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongA(frame, GWL_EXSTYLE)));
        int32_t width = outer.right - outer.left, height = outer.bottom - outer.top;
        RECT main = {0, 0, 0, 0};
        if (MainWindow)
            GetWindowRect(MainWindow, &main);
        int32_t x, y;
        FramePosition(ScreenCentreX, ScreenCentreY, main.right - main.left, main.bottom - main.top,
                      width, height, &x, &y);
        PlaceWindow(frame, x, y, width, height);
    } else {
        PlaceWindow(frame, 0, 0, settings.wizardWidth, settings.wizardHeight);
    }
    WizardFont = CreateFontIndirectA(reinterpret_cast<const LOGFONTA*>(settings.wizardFont));
    HINSTANCE instance = ProgramInstance;
    HeaderBand =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PANEL), frame, HeaderBandProc, 0);
    SidePanel = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PANEL), frame, SidePanelProc, 0);
    CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PAGE), frame, ButtonBarProc, 0);
    // The frame is created before it is activated: draw its caption active from the start.
    PostMessageA(frame, WM_NCACTIVATE, TRUE, 0);
}

bool OnFrameSysCommand(WPARAM command)
{
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        ShowWindow(MainWindow, SW_MINIMIZE);
        return true;
    case SC_CLOSE:
        CancelByCloseBox();
        return true;
    }
    return false;
}

}  // namespace

void EndWizardNow()
{
    PageResult = ResultCancel;
    InstallIncomplete = true;
    if (installing)
        AbortInstall();
}

void CancelByCloseBox()
{
    // The close box asks the same question as the Cancel button.
    if (ButtonBar)
        PostMessageA(ButtonBar, WM_COMMAND, ResultCancel, 0);
    else
        PageResult = ResultCancel;
}

// ---- navigation ------------------------------------------------------------------------------

void RunWizard()
{
    ConnectWizard();
    // A language is always selected when the wizard runs; without one the sequence is empty.
    static const unsigned char noSequence[PageSequenceSize] = {PageSequenceEnd};
    const unsigned char* sequence = CurrentTexts ? CurrentTexts->pageSequence : noSequence;
    for (;;) {
        int32_t type = PreviewMode ? PreviewPage : PageSequenceEnd;
        if (!PreviewMode && SequenceIndex >= 0 && SequenceIndex < int32_t(PageSequenceSize))
            type = sequence[SequenceIndex];
        CurrentPageType = type;
        int32_t result = RunPage(type);
        if (PreviewMode)
            return;
        int32_t index = SequenceIndex;
        SequenceStep step = StepSequence(sequence, &index, result, type,
                                         (MoreOptions() & InstallBeforeEndPage) != 0, InstallState);
        SequenceIndex = index;
        if (step == EndWizard) {
            CurrentPageType = -1;
            return;
        }
        if (step == InstallThenShow) {
            // The finish step moves the index to the end page itself; it is the same page.
            RunInstall();
            // A cancel confirmed during the run ends the wizard: a cancelled installation
            // shows no end page.
            if (PageResult == ResultCancel && !InstallState) {
                CurrentPageType = -1;
                return;
            }
            SequenceIndex = index;
        }
    }
}

int32_t RunPage(int32_t type)
{
    if (type < 0 || type >= int32_t(sizeof PageHandlers / sizeof PageHandlers[0]))
        return ResultCancel;
    LoadCurrentLayout(type);
    PrepareHeaderBand(type);
    PrepareSidePanel();
    HWND panels[] = {HeaderBand, SidePanel};
    for (HWND panel : panels)
        if (panel && IsWindowVisible(panel))
            InvalidateRect(panel, nullptr, TRUE);

    PageResult = 0;
    HWND page = CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_PAGE), WizardFrame,
                                   PageHandlers[type], 0);
    if (!page)
        return ResultCancel;
    KeepFocusInFrame();
    // The page's own initialisation may already have decided (a preview, a failed start).
    while (!PageResult) {
        PumpMessages(!installing);
        if (PageResult)
            break;
        // A cancel confirmed while the engine read (it pumps messages there) has already
        // aborted the run: finishing it would record the folder and the uninstall data of an
        // installation the user stopped, and show the end page instead of ending.
        if (installing && !InstallNextFile() && (PageResult != ResultCancel || InstallState))
            FinishInstall();
    }
    DestroyWindow(page);
    return PageResult ? PageResult : ResultCancel;
}

void InitPageCommon(HWND page, uint32_t mask)
{
    WizardPage = page;
    DiscardLinkTargets();
    const char* name = GetText(7, 0);
    SetWindowTextA(MainWindow, name);
    const char* title = GetText(CurrentPageType, 0);
    bool titleInCaption = (MoreOptions() & PageTitleInCaption) != 0;
    if (title[0]) {
        if (WizardSettings().windowFlags & FullScreenBackdrop) {
            SetWindowTextA(WizardFrame, titleInCaption ? title : name);
        } else if (titleInCaption) {
            char caption[CaptionBufferSize];
            ComposeCaption(caption, sizeof caption, name, title);
            SetWindowTextA(MainWindow, caption);
        }
    }
    for (int i = 0; i < 4; ++i) {
        HWND text = GetDlgItem(page, FirstPageTextId + i);
        if (text)
            SetMarkupText(text, GetText(CurrentPageType, 2 + i));
    }
    SetButtonCaption(1, 0);
    SetButtonCaption(2, 1);
    SetButtonCaption(4, 2);
    if (PreviewMode)
        mask |= CancelUnconfirmed;
    if (SequenceIndex == 0)
        mask &= ~BackEnabled;
    SetButtonState(mask);
}

void SetButtonState(uint32_t mask)
{
    ButtonState = mask;
    if (!ButtonBar)
        return;
    EnableWindow(GetDlgItem(ButtonBar, BackId), (mask & BackEnabled) != 0);
    EnableWindow(GetDlgItem(ButtonBar, ResultNext), (mask & NextEnabled) != 0);
    EnableWindow(GetDlgItem(ButtonBar, ResultCancel), (mask & CancelEnabled) != 0);
}

void SetButtonCaption(uint32_t button, int32_t index)
{
    int id = button == 1 ? BackId : button == 2 ? ResultNext : button == 4 ? ResultCancel : 0;
    if (id && ButtonBar)
        SetDlgItemTextA(ButtonBar, id, GetText(8, index));
}

INT_PTR RefuseCommand(HWND page)
{
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
    return 1;
}

// ---- window procedures ---------------------------------------------------------------------------

INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnBarCreate(bar);
        return TRUE;
    case WM_PAINT:
        OnBarPaint(bar);
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
        if (WizardSettings().barColour == -1)
            return FALSE;
        SetBkColor(reinterpret_cast<HDC>(wParam),
                   static_cast<COLORREF>(WizardSettings().barColour));
        return reinterpret_cast<INT_PTR>(BarBrush);
    case WM_COMMAND:
        OnBarCommand(wParam, lParam);
        return TRUE;
    case WM_DESTROY:
        FreeBrush(&BarBrush);
        ButtonBar = NextButton = CancelButton = nullptr;
        return FALSE;
    }
    return HandleLinkNotification(bar, message, wParam, lParam);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnFrameCreate(frame);
        return TRUE;
    case WM_COMMAND:
        // Enter, Escape and the default button reach the frame's dialog manager first.
        if (ButtonBar)
            PostMessageA(ButtonBar, WM_COMMAND, wParam, lParam);
        return TRUE;
    case WM_SYSCOMMAND:
        return OnFrameSysCommand(wParam);
    case WM_CLOSE:
        // Sent by another program (a close request, not the close box): no question.
        EndWizardNow();
        return TRUE;
    case WM_DESTROY:
        if (WizardFont)
            DeleteObject(WizardFont);
        WizardFont = nullptr;
        // Message boxes must not be given a destroyed owner.
        if (WizardFrame == frame)
            WizardFrame = nullptr;
        return FALSE;
    }
    return HandleLinkNotification(frame, message, wParam, lParam);
}

// ---- restart question -----------------------------------------------------------------------------

INT_PTR CALLBACK RestartQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (WizardFont)
            SetFontOnChildren(dialog, WizardFont);
        SetWindowTextA(dialog, GetText(7, 0));
        SetDlgItemTextA(dialog, IDOK, GetText(8, 6));
        SetDlgItemTextA(dialog, IDCANCEL, GetText(8, 2));
        SetMarkupText(GetDlgItem(dialog, IDC_RESTART_TEXT), GetText(6, 8));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return HandleLinkNotification(dialog, message, wParam, lParam);
}
