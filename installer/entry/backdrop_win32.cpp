// The main window: its class, its creation in windowed or full-screen mode with the wizard
// frame, its window procedure, and the painting of the full-screen backdrop (gradient or
// solid colour, picture, title with its shadow) through one off-screen bitmap. The
// arithmetic lives in backdrop_layout.cpp; here are the GDI calls around it.
#include "entry/backdrop.h"

#include <cstring>

#include "core/failures.h"
#include "core/archive.h"
#include "entry/backdrop_layout.h"
#include "core/paint.h"
#include "core/globals.h"
#include "entry/entry_state.h"
#include "wizard/wizard_state.h"
#include "base/shared.h"
#include "resource.h"

namespace {

// The window styles of the three shapes of main window: windowed with a caption, full-screen with
// a caption, and a full-screen popup; CreateMainWindow picks one of them.
constexpr DWORD WindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;      // 0x00CA0000
constexpr DWORD CaptionBackdropStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;  // 0x02CF0000
constexpr DWORD PopupBackdropStyle = WS_POPUP | WS_CLIPCHILDREN;               // 0x82000000
// A private message answered only for the argument pair (1, 2), with ProgramPathHash as the reply;
// other values fall through to DefWindowProcA.
constexpr UINT InstanceQuery = WM_APP + 1;

// Fills rows top..bottom (both included) of `paint`, one solid brush per run of equal
// colours: 8-bit screens dither a pattern badly, and NT 4 draws pattern brushes slowly.
void FillGradientRows(HDC dc, const RECT& paint, const Settings* s, int32_t height)
{
    // A brush lives only as long as its colour repeats. Because the gradient moves with y squared,
    // rows near the top change slowly and share one brush across many rows.
    HBRUSH brush = nullptr;
    COLORREF current = 0;
    // The loop runs from paint.top through paint.bottom inclusive. GradientColour is called with
    // the whole client height, so each row keeps its colour whichever part of the window is
    // repainted.
    for (int32_t y = paint.top; y <= paint.bottom; ++y) {
        COLORREF colour = GradientColour(s->backdropColour1, s->backdropColour2, y, height);
        if (!brush || colour != current) {
            if (brush)
                DeleteObject(brush);
            brush = CreateSolidBrush(colour);
            current = colour;
        }
        RECT row = {paint.left, y, paint.right, y + 1};
        // If CreateSolidBrush fails, the row is skipped, and the next row tries to create a brush
        // again because brush is still null.
        if (brush)
            FillRect(dc, &row, brush);
    }
    if (brush)
        DeleteObject(brush);
}

// Whole client width in bands of 8 rows, each with an 8 x 8 dither pattern of eight
// gradient colours, so that a true-colour screen shows no steps.
void FillGradientBands(HDC dc, const RECT& client, const Settings* s, int32_t height)
{
    const uint32_t blockSize = sizeof(BITMAPINFOHEADER) + PatternPixelBytes;  // 232
    // One movable block is reused for every band. It is locked, rewritten and unlocked each time,
    // because CreateDIBPatternBrush takes the packed DIB as an HGLOBAL.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockSize);
    if (!block)
        return;
    // Bands start at row 0 and cover the whole client area, whatever the paint rectangle is.
    // BandColours clamps rows past the bottom, so for a height of 100 the band at 96 takes rows 96
    // and then 100 seven times.
    for (int32_t y = 0; y < height; y += 8) {
        unsigned char* bytes = static_cast<unsigned char*>(GlobalLock(block));
        if (!bytes)
            break;
        BITMAPINFOHEADER* info = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
        // The header is zeroed and filled in again on every pass, because the block holds only
        // what this loop writes into it.
        ZeroMemory(info, sizeof *info);
        info->biSize = sizeof *info;
        info->biWidth = 8;
        info->biHeight = 8;
        info->biPlanes = 1;
        info->biBitCount = 24;
        info->biSizeImage = PatternPixelBytes;
        uint32_t colours[8];
        BandColours(s->backdropColour1, s->backdropColour2, y, height, colours);
        FillDitherPattern(colours, bytes + sizeof *info);
        // The block must be unlocked before the brush is made from it.
        GlobalUnlock(block);
        HBRUSH brush = CreateDIBPatternBrush(block, DIB_RGB_COLORS);
        if (brush) {
            RECT band = {client.left, y, client.right, y + 8};
            FillRect(dc, &band, brush);
            DeleteObject(brush);
        }
    }
    GlobalFree(block);
}

// A solid backdrop fills only the paint rectangle with colour 1. A gradient is drawn row by row
// when rowMode is set, and otherwise in dithered bands.
void FillBackground(HDC dc, const RECT& client, const RECT& paint, const Settings* s, bool rowMode)
{
    if (!(s->windowFlags & BackdropGradient)) {
        HBRUSH brush = CreateSolidBrush(s->backdropColour1);
        if (brush) {
            FillRect(dc, &paint, brush);
            DeleteObject(brush);
        }
        return;
    }
    int32_t height = client.bottom - client.top;
    if (rowMode)
        FillGradientRows(dc, paint, s, height);
    else
        FillGradientBands(dc, client, s, height);
}

void CopyPicture(HDC dc, const BITMAPINFOHEADER* header, int x, int y, int width, int height)
{
    // DibPixels finds the pixel bits behind the info header. StretchDIBits always reads the whole
    // picture as its source and scales it to width x height at (x, y).
    const unsigned char* pixels =
        DibPixels(reinterpret_cast<const unsigned char*>(header), BackdropDib);
    StretchDIBits(dc, x, y, width, height, 0, 0, header->biWidth, header->biHeight, pixels,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
}

// The picture goes on top of the background, in one of three ways: tiled across the client area,
// stretched over it, or drawn once at the position PlacePicture computes from the flags.
void DrawPicture(HDC dc, const RECT& client, const BITMAPINFOHEADER* header, uint32_t flags)
{
    const int32_t w = header->biWidth, h = header->biHeight;
    Edges box = {client.left, client.top, client.right, client.bottom};
    Placement place = PlacePicture(flags, box, w, h);
    if (place.kind == PlaceTiled) {
        for (int32_t y = client.top; y < client.bottom; y += h)
            for (int32_t x = client.left; x < client.right; x += w)
                CopyPicture(dc, header, client.left + x, client.top + y, w, h);
    } else if (place.kind == PlaceStretched) {
        int32_t width = client.right - client.left, height = client.bottom - client.top;
        // When the picture already matches the client size, it is copied without stretching and
        // without changing the stretch mode.
        if (width == w && height == h) {
            CopyPicture(dc, header, client.left, client.top, w, h);
            return;
        }
        // HALFTONE stretching needs the brush origin reset after the mode is set. The previous
        // mode is put back afterwards, so the device context leaves as it came.
        int previous = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        CopyPicture(dc, header, client.left, client.top, width, height);
        SetStretchBltMode(dc, previous);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        CopyPicture(dc, header, place.x, place.y, w, h);
    }
}

// The title twice: the shadow 4 pixels lower (and, left-aligned, 4 further right), then
// the title itself, both inside the screen less a margin.
void DrawTitle(HDC dc, const char* title, const unsigned char* style)
{
    // Nothing is drawn without a non-empty title and a style block.
    if (!title || !*title || !style)
        return;
    LOGFONTA face;
    // The LOGFONTA is copied out of the style block rather than read in place. If
    // CreateFontIndirectA fails, the title is drawn in whatever font the device context already
    // holds.
    std::memcpy(&face, style + BackdropStyleOffset::titleFont, sizeof face);
    HFONT font = CreateFontIndirectA(&face);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_NOPREFIX | DT_NOCLIP;
    if (GetU32(style + BackdropStyleOffset::titleRightAligned))
        format |= DT_RIGHT;
    // The area is the whole screen less a 14-pixel margin for the shadow. The title then moves its
    // left and top edges to 10, so left-aligned text sits 4 pixels up and to the left of its
    // shadow, while right-aligned text keeps the same right edge and is only raised.
    RECT area = {14, 14, GetSystemMetrics(SM_CXSCREEN) - 14, GetSystemMetrics(SM_CYSCREEN) - 14};
    SetTextColor(dc, GetU32(style + BackdropStyleOffset::shadowColour));
    DrawTextA(dc, title, -1, &area, format);
    area.left = area.top = 10;
    SetTextColor(dc, GetU32(style + BackdropStyleOffset::titleColour));
    DrawTextA(dc, title, -1, &area, format);
    if (font) {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
}

void DrawBackdrop(HDC dc, const RECT& client, const RECT& paint, const Settings* s,
                  const BITMAPINFOHEADER* header, const char* title, const unsigned char* style,
                  bool rowMode)
{
    // The order of drawing is fixed: background first, then the picture over it, then the title
    // over both.
    FillBackground(dc, client, paint, s, rowMode);
    if (header)
        DrawPicture(dc, client, header, s->windowFlags);
    DrawTitle(dc, title, style);
}

}  // namespace

void PaintBackdrop(HWND window, const Settings* settings, const unsigned char* picture,
                   const char* title, const unsigned char* style)
{
    // The picture record begins with the BMP file header, and the info header follows it.
    const BITMAPINFOHEADER* header =
        picture ? reinterpret_cast<const BITMAPINFOHEADER*>(picture + BmpFileHeaderSize) : nullptr;
    RECT client;
    GetClientRect(window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc)
        return;
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    // A client area of no height has nothing to paint (and the gradient divides by it).
    if (height <= 0 || width <= 0) {
        EndPaint(window, &ps);
        return;
    }
    // Screens with 8 bits per pixel or fewer use a palette. An 8-bit picture brings its own
    // palette, and anything else, or a failed attempt, falls back to the halftone palette.
    const bool paletteScreen = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) <= 8;
    HPALETTE palette = nullptr, previousPalette = nullptr;
    if (paletteScreen) {
        if (header && header->biBitCount == 8)
            palette = MakePicturePalette(dc, header);
        if (!palette)
            palette = CreateHalftonePalette(dc);
        if (palette) {
            previousPalette = SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
    }
    // Row mode is used on palette screens and on NT 4, matching the reasons given at
    // FillGradientRows.
    const bool rowMode = paletteScreen || IsNt4;

    HDC memory = CreateCompatibleDC(dc);
    // The off-screen bitmap has the size of the whole client area, so drawing uses client
    // coordinates. Since GetClientRect gives left and top as 0, the BitBlt copies the paint
    // rectangle to the same place on screen.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (memory && bitmap) {
        HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
        // The palette is selected and realized in the memory context as well, so the colours drawn
        // there map through the same palette as the screen.
        HPALETTE memoryPalette = palette ? SelectPalette(memory, palette, FALSE) : nullptr;
        if (palette)
            RealizePalette(memory);
        DrawBackdrop(memory, client, ps.rcPaint, settings, header, title, style, rowMode);
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
               SRCCOPY);
        if (palette)
            SelectPalette(memory, memoryPalette, FALSE);
        SelectObject(memory, previousBitmap);
    } else {
        // If the memory context or bitmap cannot be made, the same drawing goes straight to the
        // window's context.
        DrawBackdrop(dc, client, ps.rcPaint, settings, header, title, style, rowMode);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    if (palette) {
        // The previous palette is restored before the created one is deleted, because a palette
        // cannot be deleted while it is selected.
        SelectPalette(dc, previousPalette, TRUE);
        DeleteObject(palette);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // Only a full-screen backdrop with loaded settings is painted here, and not while the
        // window is minimized. Windowed mode falls through to DefWindowProcA, and the class has a
        // null background brush.
        if (Archive.settingsRecord && (Archive.settings.windowFlags & FullScreenBackdrop) &&
            !IsIconic(window)) {
            PaintBackdrop(window, &Archive.settings, Archive.backdropPicture,
                          reinterpret_cast<const char*>(Archive.title), Archive.backdropStyle);
            // After the backdrop is painted, the wizard frame is asked to redraw its non-client
            // frame.
            if (WizardFrame)
                RedrawWindow(WizardFrame, nullptr, nullptr, RDW_FRAME);
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
        // The frame's caption follows the application's activation.
        if (WizardFrame)
            PostMessageA(WizardFrame, WM_NCACTIVATE, wParam, 0);
        break;
    case WM_NCDESTROY:
        // Destroying the main window posts the quit message that ends the message loop.
        PostQuitMessage(0);
        break;
    case WM_CLOSE:
        // Another program asks the window to close: the wizard ends as cancelled, and the
        // window goes with the rest at the end of the run (destroyed now, the run would
        // wait for a second quit message that never comes).
        if (WizardOfMainWindow.end)
            WizardOfMainWindow.end(false);
        return 0;
    case WM_ENDSESSION:
        // The session ends once this returns: a running installation is aborted now, its
        // temporary files deleted.
        if (wParam && WizardOfMainWindow.end)
            WizardOfMainWindow.end(true);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of an SC_ value are reserved by the system, so they are masked off
        // before comparing. On maximize or restore the frame is shown again, and the command still
        // reaches DefWindowProcA.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_RESTORE:
            if (WizardFrame)
                ShowWindow(WizardFrame, SW_SHOWNORMAL);
            break;
        case SC_CLOSE:
            // Closing the window is the wizard's Cancel, never a close of its own.
            if (WizardOfMainWindow.close)
                WizardOfMainWindow.close();
            return 0;
        }
        break;
    case InstanceQuery:
        if (wParam == 1 && lParam == 2)
            return ProgramPathHash;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass()
{
    WNDCLASSA type;
    ZeroMemory(&type, sizeof type);
    // The whole window is repainted on every resize, because the gradient and the picture's place
    // depend on the full client size.
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = MainWindowProc;
    type.hInstance = ProgramInstance;
    type.hIcon = LoadIconA(ProgramInstance, MAKEINTRESOURCEA(IDI_SETUP));
    type.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    // The null brush leaves the background unerased, so WM_PAINT covers the whole area itself.
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    type.lpszClassName = MainClassName;
    return RegisterClassA(&type) != 0;
}

MainWindowWizard WizardOfMainWindow = {nullptr, nullptr, nullptr};

bool CreateMainWindow()
{
    // A frame procedure must be set before the call, since the wizard frame cannot be created
    // without it.
    if (!WizardOfMainWindow.frameProcedure)
        return false;
    const Settings& s = Archive.settings;
    DWORD style;
    int x, y, width, height, frameTemplate;
    if (!(s.windowFlags & FullScreenBackdrop)) {
        style = WindowedStyle;
        RECT grown = {0, 0, s.wizardWidth, s.wizardHeight};
        // AdjustWindowRectEx grows the wizard's client size to the outer window size. For example,
        // a grown rectangle of (-3, -22, 503, 363) on an 800 x 600 screen is 506 x 385 and gets dx
        // 147 and dy 107, giving an outer rectangle of (144, 85, 650, 470).
        AdjustWindowRectEx(&grown, style, FALSE, 0);
        Edges outer = WindowedMainRect({grown.left, grown.top, grown.right, grown.bottom},
                                       ScreenWidth, ScreenHeight);
        x = outer.left;
        y = outer.top;
        width = outer.right - outer.left;
        height = outer.bottom - outer.top;
        frameTemplate = IDD_PAGE;
    } else {
        style = (s.windowFlags & BackdropCaption) ? CaptionBackdropStyle : PopupBackdropStyle;
        if (s.windowFlags & BackdropMaximized)
            style |= WS_MAXIMIZE;
        // The full-screen window covers the screen from its corner, with or without a caption, and
        // starts maximized when the flag asks for it.
        x = y = 0;
        width = ScreenWidth;
        height = ScreenHeight;
        frameTemplate = IDD_FRAME_BACKDROP;
    }
    MainWindow = CreateWindowExA(0, MainClassName, GetText(TextGroupMessages, MessageTitle), style,
                                 x, y, width, height, nullptr, nullptr, ProgramInstance, nullptr);
    if (!MainWindow)
        return false;
    // The screen centre is recorded only once the main window exists.
    ScreenCentreX = ScreenWidth / 2;
    ScreenCentreY = ScreenHeight / 2;
    WizardFrame = CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(frameTemplate), MainWindow,
                                     WizardOfMainWindow.frameProcedure, 0);
    if (!WizardFrame) {
        // If the frame cannot be created, the main window is destroyed as well. That goes through
        // WM_NCDESTROY, which posts the quit message.
        DestroyWindow(MainWindow);
        MainWindow = nullptr;
        return false;
    }
    ShowWindow(MainWindow, SW_SHOWNORMAL);
    UpdateWindow(MainWindow);
    return true;
}
