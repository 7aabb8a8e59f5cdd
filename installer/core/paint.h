// The painting helpers that the backdrop and the wizard's panels share (Win32).
#pragma once

#include <windows.h>

// A 256-entry palette from an 8-bit picture's colour table, or null.
HPALETTE MakePicturePalette(HDC dc, const BITMAPINFOHEADER* picture);
// Fills a rectangle with one colour (SetBkColor and an opaque ExtTextOutA).
void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);
