// The main window of class "DoroZeClass": the full-screen backdrop (gradient or solid
// colour, picture, title with its shadow) or, in windowed mode, the plain captioned window
// that the wizard frame fills; and two painting helpers the wizard panels share.
#pragma once

#include <windows.h>

// Registers "DoroZeClass" (icon group 800, arrow cursor, no background brush).
bool RegisterMainClass();
// Creates MainWindow and WizardFrame and shows the main window; false on failure.
bool CreateMainWindow();
// A 256-entry palette from an 8-bit picture's colour table, or null.
HPALETTE MakePicturePalette(HDC dc, const BITMAPINFOHEADER* picture);
// Fills a rectangle with one colour (SetBkColor and an opaque ExtTextOutA).
void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);
