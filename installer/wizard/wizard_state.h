// The wizard's state: the page result, the position in the page sequence, the panels that
// the message pump offers messages to, the progress display, and the pump itself.
// No windows.h: window handles are the incomplete struct that HWND points to.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"  // the engine's running flag and destination check

struct HWND__;

// Page results; also the command IDs of the three bar buttons.
constexpr int32_t ResultNext = 1;
constexpr int32_t ResultCancel = 2;
constexpr int32_t ResultBack = 1045;

// One struct whose default member initialisers are the start values; the globals keep
// their names as references to its members. ResetGlobals (core/globals.h) resets it,
// and tests reset the wizard alone with `Wizard = WizardState();`.
struct WizardState {
    int32_t PageResult = 0;       // 0 while the page is undecided
    int32_t SequenceIndex = 0;    // position in the language's page sequence
    int32_t CurrentPageType = 0;  // -1 once the wizard has ended
    // The panels of the frame (WizardFrame is a program-wide global); null when absent.
    HWND__* WizardPage = nullptr;
    HWND__* ButtonBar = nullptr;
    HWND__* HeaderBand = nullptr;
    HWND__* SidePanel = nullptr;
    // The progress display: the open progress page and its bar (control 1009), or null,
    // and the last percentage given to SetProgress (0..100).
    HWND__* ProgressPage = nullptr;
    HWND__* ProgressBar = nullptr;
    uint32_t LastProgress = 0;
    // The screen's centre, which the frame is centred on (the entry measures the screen).
    int32_t ScreenCentreX = 0;
    int32_t ScreenCentreY = 0;
    bool RichEdit20Loaded = false;  // the rich-edit library of the text controls
};
extern WizardState Wizard;

inline int32_t& PageResult = Wizard.PageResult;
inline int32_t& SequenceIndex = Wizard.SequenceIndex;
inline int32_t& CurrentPageType = Wizard.CurrentPageType;
inline HWND__*& WizardPage = Wizard.WizardPage;
inline HWND__*& ButtonBar = Wizard.ButtonBar;
inline HWND__*& HeaderBand = Wizard.HeaderBand;
inline HWND__*& SidePanel = Wizard.SidePanel;
inline HWND__*& ProgressPage = Wizard.ProgressPage;
inline HWND__*& ProgressBar = Wizard.ProgressBar;
inline uint32_t& LastProgress = Wizard.LastProgress;
inline int32_t& ScreenCentreX = Wizard.ScreenCentreX;
inline int32_t& ScreenCentreY = Wizard.ScreenCentreY;
inline bool& RichEdit20Loaded = Wizard.RichEdit20Loaded;

// One pass of the wizard's message loop: with `wait` it blocks for a first message, then
// drains the queue; without, it only drains. WM_QUIT sets ResultCancel. (Win32 build)
void PumpMessages(bool wait);

// Moves the wizard on to its end page: the sequence index becomes one less than the
// position of the first EndPage of the current sequence, the page result ResultNext.
// Without an end page in the sequence only the result is set.
void MoveToEndPage();

// Points the engine's user interface table (core/user_interface.h) at the wizard: its
// message boxes, progress display, message pump, page result and end page. (Win32 build)
void ConnectWizard();
