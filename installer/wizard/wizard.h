// The wizard: frame and navigation (RunWizard, RunPage, the frame and button-bar
// procedures, the initialisation every page shares), the panels and controls made from
// layout records, the page handlers of the seven page types and the restart question.
// The entry creates the frame with FrameProc (through CreateMainWindow), calls RunWizard
// once, then asks the restart question with RestartQuestionProc.
#pragma once

#include <windows.h>
#include <cstdint>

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
// Called by every page handler while the page initialises, after the base page procedure.
void InitPageCommon(HWND page, uint32_t mask);
void SetButtonState(uint32_t mask);
// `button` 1 Back, 2 Next, 4 Cancel; the caption becomes text 8.index.
void SetButtonCaption(uint32_t button, int32_t index);
// A page handler refuses a command the bar forwarded: returns the value the handler
// returns from its procedure (non-zero, with the message result set as well).
INT_PTR RefuseCommand(HWND page);

// ---- panels and controls ------------------------------------------------------------------
// The base page procedure: every page handler passes its creation message here first and
// every message it does not handle itself. Returns what a dialog procedure returns.
INT_PTR BasePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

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
