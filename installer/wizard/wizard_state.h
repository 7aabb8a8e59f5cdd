// The wizard's state that the pages and the install engine share: the page result, the
// position in the page sequence, the engine's running flag, the destination checks, the
// panels that the message pump offers messages to, and the pump itself.
// No windows.h: window handles are the incomplete struct that HWND points to.
#pragma once

#include <cstdint>

#include "engine/install.h"   // the engine's running flag and destination check

struct HWND__;

// Page results; also the command IDs of the three bar buttons.
constexpr int32_t ResultNext = 1;
constexpr int32_t ResultCancel = 2;
constexpr int32_t ResultBack = 1045;

extern int32_t PageResult;          // 0 while the page is undecided
extern int32_t SequenceIndex;       // position in the language's page sequence
extern int32_t CurrentPageType;     // -1 once the wizard has ended

// The space check met a read-only file that would be replaced (fonts excepted).
extern bool ReadOnlyExisting;

// The panels of the frame (WizardFrame is a program-wide global); null when absent.
extern HWND__* WizardPage;
extern HWND__* ButtonBar;
extern HWND__* HeaderBand;
extern HWND__* SidePanel;

// One pass of the wizard's message loop: with `wait` it blocks for a first message, then
// drains the queue; without, it only drains. WM_QUIT sets ResultCancel. (Win32 build)
void PumpMessages(bool wait);

// Moves the wizard on to its end page: the sequence index becomes one less than the
// position of the first EndPage of the current sequence, the page result ResultNext.
// Without an end page in the sequence only the result is set.
void MoveToEndPage();

// Sets the state above back to its start values (tests use it).
void ResetWizardState();
