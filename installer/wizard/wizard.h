// The wizard: frame and navigation (RunWizard, RunPage, the frame and button-bar
// procedures, the initialisation every page shares), the panels and controls made from
// layout records, the page handlers of the seven page types and the restart question.
// The entry creates the frame with FrameProc (through CreateMainWindow), calls RunWizard
// once, then asks the restart question with RestartQuestionProc.
#pragma once

#include <windows.h>
#include <cstdint>

#include "archive/archive_records.h"

// Button state bits (SetButtonState, InitPageCommon) and SetButtonCaption's buttons.
constexpr uint32_t BackEnabled = 0x1;
constexpr uint32_t NextEnabled = 0x2;
constexpr uint32_t CancelEnabled = 0x4;
constexpr uint32_t CancelUnconfirmed = 0x100;

// ---- frame and navigation ---------------------------------------------------------------
// Runs the page sequence of the current language until it ends, is cancelled, or the one
// preview page was closed. The outcome lives in InstallState and InstallIncomplete.
void RunWizard();
// Shows one page of `pageType` and returns ResultNext, ResultCancel or ResultBack.
int32_t RunPage(int32_t pageType);
// Dialog procedure of the frame (template 112 in windowed mode, 113 over the backdrop).
INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
// The close box of the frame or of the main window: the button bar's Cancel (with its
// question), or Cancel at once while no bar exists.
void CancelByCloseBox();
// A road out that asks nothing (WM_CLOSE sent by another program, the end of the Windows
// session, WM_QUIT): the page ends as cancelled and a running installation is aborted as
// a confirmed Cancel aborts it.
void EndWizardNow();
// Called by every page handler while the page initialises, after the base page procedure.
void InitPageCommon(HWND page, uint32_t mask);
void SetButtonState(uint32_t mask);
// `button` 1 Back, 2 Next, 4 Cancel; the caption becomes text 8.index.
void SetButtonCaption(uint32_t button, int32_t index);
// A page handler refuses a command the bar forwarded: returns the value the handler
// returns from its procedure (non-zero, with the message result set as well).
INT_PTR RefuseCommand(HWND page);
// Dialog procedure of the button bar (template 112, created by the frame).
INT_PTR CALLBACK ButtonBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam);

// The wizard's window state beside wizard_state.h: the font of every control made from a
// record (made with the frame), the bar's Next and Cancel buttons, the button state, the
// handler of each page type (tests put their own pages here) and the current page's layout.
extern HFONT WizardFont;
extern HWND NextButton;
extern HWND CancelButton;
extern uint32_t ButtonState;
extern DLGPROC PageHandlers[7];
extern PageLayout CurrentLayout;  // all colours -1 and no panels when the page has none
extern bool CurrentLayoutPresent;

// ---- panels and controls ------------------------------------------------------------------
// The base page procedure: every page handler passes its creation message here first and
// every message it does not handle itself. Returns what a dialog procedure returns.
INT_PTR BasePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog procedures of the header band and the side panel (template 132).
INT_PTR CALLBACK HeaderBandProc(HWND band, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SidePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
// Creates `count` controls from the records at `first` as children of `parent`, on
// `background` (COLORREF, -1 = button face) with `editColour` for editable rich text.
void CreateControls(HWND parent, uint32_t count, const unsigned char* first, int32_t background,
                    int32_t editColour);
// Paints `picture` (a packed DIB, or null) unscaled at the top left of `destination`,
// framed when asked, and the etched `separator` (or null); lines take their colours from
// `colour` (-1 = the system's 3D colours).
void PaintPicture(HDC dc, const BITMAPINFOHEADER* picture, const RECT* destination,
                  const RECT* separator, int32_t colour, bool framed);
void DestroyChildren(HWND window);
void SetFontOnChildren(HWND window, HFONT font);
// A solid brush of `colour`, or of the system colour `systemIndex` when it is -1.
HBRUSH MakeBrush(int32_t colour, int systemIndex);
// Deletes a brush and clears the handle.
void FreeBrush(HBRUSH* brush);
// The header and side brushes, remade by RunPage for every page.
extern HBRUSH HeaderBrush;
extern HBRUSH SideBrush;

// ---- page handlers (dialog procedures of template 112), by page type --------------------
INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InformationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LicencePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ConfirmationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EndPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- restart question ----------------------------------------------------------------------
// Dialog procedure of template 131, run modally by the entry with WizardFrame as owner;
// the dialog ends with the ID of the button pressed (1 restart now, 2 later).
INT_PTR CALLBACK RestartQuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
