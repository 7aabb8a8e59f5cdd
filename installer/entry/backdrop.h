// The main window of class "DoroZeClass": the full-screen backdrop (gradient or solid
// colour, picture, title with its shadow) or, in windowed mode, the plain captioned window
// that the wizard frame fills.
#pragma once

#include <windows.h>

struct Settings;

// The main window's class name; the single-instance query looks for it.
constexpr char MainClassName[] = "DoroZeClass";

// The wizard as the main window reaches it. The backdrop lies below the wizard and does not
// include it: the entry fills this before CreateMainWindow.
struct MainWindowWizard {
    DLGPROC frameProcedure;         // the frame's dialog procedure
    void (*close)();                // closing the main window: the wizard's Cancel
    void (*end)(bool sessionEnds);  // WM_CLOSE from another program, the end of the session
};
extern MainWindowWizard WizardOfMainWindow;

// Registers "DoroZeClass" (icon group 800, arrow cursor, no background brush).
bool RegisterMainClass();
// Creates MainWindow and WizardFrame and shows the main window; false on failure.
bool CreateMainWindow();

// The window procedure of "DoroZeClass".
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Paints the backdrop of `window` inside its WM_PAINT: background, picture (a whole BMP
// file record, or null), title text (or null) with its BackdropStyleBlock (or null).
void PaintBackdrop(HWND window, const Settings* settings, const unsigned char* picture,
                   const char* title, const unsigned char* style);
