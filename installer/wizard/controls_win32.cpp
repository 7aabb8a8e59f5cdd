// Panels and controls made from layout records: CreateControls with the rich-text subclass
// that makes read-only rich text behave like a label, the header band, side panel and base
// page procedures with their brushes and colour answers, PaintPicture for the panels'
// pictures and etched lines, and the two helpers that walk child windows.
#include "wizard/wizard.h"

#include <richedit.h>

#include "core/archive.h"
#include "core/paint.h"
#include "core/globals.h"
#include "wizard/layout.h"
#include "wizard/markup.h"
#include "wizard/wizard_state.h"

// Remade for each page by the frame's header and side panel preparation, returned to the panels'
// colour requests, and freed in their WM_DESTROY.
HBRUSH HeaderBrush;
HBRUSH SideBrush;

namespace {

// Remade in OnPageCreate for each page and freed in BasePageProc's WM_DESTROY; EditBrush answers
// only WM_CTLCOLOREDIT.
HBRUSH BodyBrush;
HBRUSH EditBrush;

// A null result makes CreateControls skip the record. Rich text uses the RichEdit 2.0 class when
// that library was loaded and the older "RICHEDIT" class otherwise.
const char* ClassOfKind(uint16_t kind)
{
    switch (kind) {
    case ControlStatic:
        return "STATIC";
    case ControlEdit:
        return "EDIT";
    case ControlPushButton:
    case ControlCheckBox:
    case ControlRadioButton:
    case ControlGroupBox:
        return "BUTTON";
    case ControlProgressBar:
        return "msctls_progress32";
    case ControlRichText:
        return RichEdit20Loaded ? "RichEdit20A" : "RICHEDIT";
    }
    return nullptr;
}

// The subclass of every rich-text control; the previous procedure is its user data.
LRESULT CALLBACK RichTextProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Put there by SetUpRichText before this procedure ever runs for the control.
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_USERDATA));
    switch (message) {
    case WM_SETFOCUS:
        // A label (it reports selection changes) never takes the focus, so shows no caret.
        if (CallWindowProcA(previous, control, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE)
            return 0;
        break;
    case WM_PAINT:
    case WM_ERASEBKGND:
        // A disabled label is drawn as if enabled. Enabling and disabling invalidate the
        // control again; what was painted is marked as painted, or it would repaint forever.
        if (!IsWindowEnabled(control)) {
            EnableWindow(control, TRUE);
            LRESULT result = CallWindowProcA(previous, control, message, wParam, lParam);
            EnableWindow(control, FALSE);
            if (message == WM_PAINT)
                ValidateRect(control, nullptr);
            return result;
        }
        break;
    }
    return CallWindowProcA(previous, control, message, wParam, lParam);
}

// The inner call installs RichTextProc and returns the old procedure, which the outer call stores
// as user data for RichTextProc to forward to.
void SetUpRichText(HWND control, uint32_t controlFlags, int32_t background, int32_t editColour)
{
    SetWindowLongPtrA(
        control, GWLP_USERDATA,
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RichTextProc)));
    // A read-only control takes the page background, or the button face colour when that is -1. An
    // editable one changes only when editColour is set, and otherwise keeps the control's own
    // default.
    bool editable = (controlFlags & EditableLook) != 0;
    if (!editable)
        SendMessageA(control, EM_SETBKGNDCOLOR, 0,
                     background == -1 ? GetSysColor(COLOR_BTNFACE) : COLORREF(background));
    else if (editColour != -1)
        SendMessageA(control, EM_SETBKGNDCOLOR, 0, COLORREF(editColour));
    // Link notifications come only with RichEdit 2.0's URL detection. ENM_SELCHANGE is what marks
    // a label for RichTextProc's focus test. Both are ORed into the existing mask, not put in its
    // place.
    LPARAM events = 0;
    if (RichEdit20Loaded) {
        SendMessageA(control, EM_AUTOURLDETECT, TRUE, 0);
        events |= ENM_LINK;
    }
    if (!editable)
        events |= ENM_SELCHANGE;
    if (events)
        SendMessageA(control, EM_SETEVENTMASK, 0,
                     SendMessageA(control, EM_GETEVENTMASK, 0, 0) | events);
}

// The answer of a panel or page to a colour request: the brush after setting the colours
// that are not -1, or nothing (the system's colours) when both are -1.
INT_PTR AnswerColours(WPARAM dc, int32_t textColour, int32_t backColour, HBRUSH brush)
{
    if (textColour == -1 && backColour == -1)
        return FALSE;
    HDC context = reinterpret_cast<HDC>(dc);
    // For example, text -1 and back 0xFFFFFF: only the background colour is set, and the brush is
    // still returned as the dialog answer.
    if (textColour != -1)
        SetTextColor(context, COLORREF(textColour));
    if (backColour != -1)
        SetBkColor(context, COLORREF(backColour));
    return reinterpret_cast<INT_PTR>(brush);
}

// WM_CTLCOLOREDIT is left out: BasePageProc answers it with the edit colours, and the panels pass
// it on to HandleLinkNotification.
bool IsColourRequest(UINT message)
{
    return message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG ||
           message == WM_CTLCOLORMSGBOX;
}

// Width and height become right and bottom: {10, 20, 30, 40} gives {10, 20, 40, 60}. BoxOfRect
// below is the inverse.
RECT RectOfBox(const Box& box)
{
    return {box.x, box.y, box.x + box.width, box.y + box.height};
}

Box BoxOfRect(const RECT& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

int32_t PictureWidth(const BITMAPINFOHEADER* picture)
{
    return picture->biWidth;
}

// A negative height marks a top-down bitmap; only its magnitude is a size, so -57 gives 57.
int32_t PictureHeight(const BITMAPINFOHEADER* picture)
{
    return picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
}

// The painters treat a null result as no picture.
const BITMAPINFOHEADER* PictureNumber(int32_t number)
{
    return reinterpret_cast<const BITMAPINFOHEADER*>(GetWizardPicture(number));
}

// Without a layout, the band is only validated by BeginPaint and EndPaint. Without a picture,
// destination stays empty and PaintPicture draws at most the separator.
void PaintHeaderBand(HWND band)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(band, &paint);
    if (CurrentLayoutPresent) {
        const PageLayout& layout = CurrentLayout;
        RECT client;
        GetClientRect(band, &client);
        // The bottom two pixel rows across the band: a 500 x 58 client gives {0, 56, 500, 58}.
        RECT separator = {0, client.bottom - 2, client.right, client.bottom};
        const RECT* edge = (layout.layoutFlags & HeaderEdge) ? &separator : nullptr;
        const BITMAPINFOHEADER* picture = PictureNumber(layout.headerPicture);
        RECT destination = {0, 0, 0, 0};
        if (picture)
            destination =
                RectOfBox(HeaderPictureBox(layout.layoutFlags, client.right, client.bottom,
                                           PictureWidth(picture), PictureHeight(picture)));
        PaintPicture(dc, picture, &destination, edge, layout.headerColour,
                     (layout.layoutFlags & HeaderPictureFramed) != 0);
    }
    EndPaint(band, &paint);
}

void PaintSidePanel(HWND panel)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(panel, &paint);
    if (CurrentLayoutPresent) {
        const PageLayout& layout = CurrentLayout;
        RECT client;
        GetClientRect(panel, &client);
        // The rightmost two pixel columns over the panel's full height.
        RECT separator = {client.right - 2, 0, client.right, client.bottom};
        const RECT* edge = (layout.layoutFlags & SideEdge) ? &separator : nullptr;
        const BITMAPINFOHEADER* picture = PictureNumber(layout.sidePicture);
        RECT destination = {0, 0, 0, 0};
        if (picture)
            destination = RectOfBox(SidePictureBox(layout.layoutFlags, client.right, client.bottom,
                                                   PictureWidth(picture), PictureHeight(picture)));
        PaintPicture(dc, picture, &destination, edge, layout.sideColour,
                     (layout.layoutFlags & SidePictureFramed) != 0);
    }
    EndPaint(panel, &paint);
}

// Each line is a filled rectangle, in the highlight colour or the shadow colour.
void PaintLines(HDC dc, const Line* lines, int count, COLORREF shadow, COLORREF highlight)
{
    for (int i = 0; i < count; ++i)
        FillSolidRect(dc, lines[i].box.x, lines[i].box.y, lines[i].box.width, lines[i].box.height,
                      lines[i].highlight ? highlight : shadow);
}

// The previous page's brushes are freed before new ones are made from this page's layout, so each
// page's colours follow its own layout. WizardPage is set before the controls are made.
void OnPageCreate(HWND page)
{
    const PageLayout& layout = CurrentLayout;
    const Settings& settings = Archive.settings;
    FreeBrush(&BodyBrush);
    FreeBrush(&EditBrush);
    BodyBrush = MakeBrush(layout.bodyColour, COLOR_BTNFACE);
    EditBrush = MakeBrush(layout.editColour, COLOR_WINDOW);
    WizardPage = page;
    CreateControls(page, layout.bodyCount, layout.bodyControls, layout.bodyColour,
                   layout.editColour);
    // The page sits right of the side panel and under the header band. With a 500 x 360 wizard, a
    // 47 bar, no side panel and a 58 header, it lands at (0, 58) with a size of 500 x 255.
    SetWindowPos(page, nullptr, layout.sideWidth, layout.headerHeight,
                 settings.wizardWidth - layout.sideWidth,
                 settings.wizardHeight - settings.barHeight - layout.headerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// -1 stands for the system colour at systemIndex.
HBRUSH MakeBrush(int32_t colour, int systemIndex)
{
    return CreateSolidBrush(colour == -1 ? GetSysColor(systemIndex) : COLORREF(colour));
}

// Accepts a null brush and resets the handle to null, so calling it again on the same brush
// deletes nothing twice.
void FreeBrush(HBRUSH* brush)
{
    if (*brush)
        DeleteObject(*brush);
    *brush = nullptr;
}

// Record i is read from `first`; a null `first` creates nothing. Kinds without a class and windows
// that fail to be created are skipped. The record's edges are turned into a box against the wizard
// size and the bar height, and the record's id becomes the control ID.
void CreateControls(HWND parent, uint32_t count, const unsigned char* first, int32_t background,
                    int32_t editColour)
{
    const Settings& settings = Archive.settings;
    for (uint32_t i = 0; i < count && first; ++i) {
        ControlRecord record;
        ReadControlRecord(first, i, &record);
        const char* windowClass = ClassOfKind(record.kind);
        if (!windowClass)
            continue;
        Box box = ControlBox(record.left, record.top, record.right, record.bottom,
                             settings.wizardWidth, settings.wizardHeight, settings.barHeight);
        HWND control = CreateWindowExA(record.exStyle, windowClass, "", record.style, box.x, box.y,
                                       box.width, box.height, parent,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(record.id)),
                                       ProgramInstance, nullptr);
        if (!control)
            continue;
        if (WizardFont)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(WizardFont), FALSE);
        if (record.kind == ControlRichText)
            SetUpRichText(control, record.controlFlags, background, editColour);
    }
}

// With colour -1 both line colours are the system's. Otherwise the shadow is derived from the
// colour and the highlight is HighlightWhite. The separator is drawn even without a picture, as
// the button bar's top edge is.
void PaintPicture(HDC dc, const BITMAPINFOHEADER* picture, const RECT* destination,
                  const RECT* separator, int32_t colour, bool framed)
{
    COLORREF shadow = colour == -1 ? GetSysColor(COLOR_BTNSHADOW) : ShadowOf(uint32_t(colour));
    COLORREF highlight = colour == -1 ? GetSysColor(COLOR_BTNHIGHLIGHT) : HighlightWhite;
    HPALETTE palette = nullptr, previous = nullptr;
    if (picture && destination) {
        // For example, 1 plane at 8 bits per pixel gives 8, which takes the palette path when the
        // picture also has 8 bits or fewer.
        int screenBits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
        if (picture->biBitCount <= 8 && screenBits <= 8) {
            // An 8-bit picture gets a palette of its own; when that gives none, the halftone
            // palette is used instead.
            if (picture->biBitCount == 8)
                palette = MakePicturePalette(dc, picture);
            if (!palette)
                palette = CreateHalftonePalette(dc);
            if (palette) {
                previous = SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
            }
        }
        const unsigned char* header = reinterpret_cast<const unsigned char*>(picture);
        int32_t width = PictureWidth(picture), height = PictureHeight(picture);
        // Source and destination use the picture's own size, so only the destination's top-left
        // corner places it; the frame below uses the whole destination box.
        StretchDIBits(dc, destination->left, destination->top, width, height, 0, 0, width, height,
                      DibPixels(header, WizardDib), reinterpret_cast<const BITMAPINFO*>(picture),
                      DIB_RGB_COLORS, SRCCOPY);
        if (framed) {
            Line lines[4];
            FrameLines(BoxOfRect(*destination), lines);
            PaintLines(dc, lines, 4, shadow, highlight);
        }
    }
    if (separator) {
        Line lines[2];
        SeparatorLines(BoxOfRect(*separator), lines);
        PaintLines(dc, lines, 2, shadow, highlight);
    }
    // The previous palette is selected back before this one is deleted, because a palette still
    // selected into the context must not be deleted.
    if (palette) {
        SelectPalette(dc, previous, FALSE);
        DeleteObject(palette);
    }
}

void DestroyChildren(HWND window)
{
    if (!window)
        return;
    // Destroying a child makes the next one first. The loop stops on a failure, because the same
    // child would otherwise be returned forever.
    for (HWND child; (child = GetWindow(window, GW_CHILD)) != nullptr;)
        if (!DestroyWindow(child))
            break;
}

// Only direct children are changed, and none are redrawn.
void SetFontOnChildren(HWND window, HFONT font)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// The band starts hidden and is placed and shown by the frame's header preparation. WM_DESTROY
// frees its brush and clears HeaderBand. Colour requests use the header's text and background
// colours, and everything else goes to HandleLinkNotification.
INT_PTR CALLBACK HeaderBandProc(HWND band, UINT message, WPARAM wParam, LPARAM lParam)
{
    const PageLayout& layout = CurrentLayout;
    switch (message) {
    case WM_INITDIALOG:
        ShowWindow(band, SW_HIDE);
        return TRUE;
    case WM_PAINT:
        PaintHeaderBand(band);
        return TRUE;
    case WM_DESTROY:
        FreeBrush(&HeaderBrush);
        HeaderBand = nullptr;
        return FALSE;
    }
    if (IsColourRequest(message))
        return AnswerColours(wParam, layout.headerTextColour, layout.headerColour, HeaderBrush);
    return HandleLinkNotification(band, message, wParam, lParam);
}

INT_PTR CALLBACK SidePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ShowWindow(panel, SW_HIDE);
        return TRUE;
    case WM_PAINT:
        PaintSidePanel(panel);
        return TRUE;
    case WM_DESTROY:
        FreeBrush(&SideBrush);
        SidePanel = nullptr;
        return FALSE;
    }
    if (IsColourRequest(message))
        return AnswerColours(wParam, -1, CurrentLayout.sideColour, SideBrush);
    return HandleLinkNotification(panel, message, wParam, lParam);
}

// Page procedures such as DestinationPageProc call this for WM_INITDIALOG and for any message they
// do not handle themselves.
INT_PTR BasePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    const PageLayout& layout = CurrentLayout;
    switch (message) {
    case WM_INITDIALOG:
        OnPageCreate(page);
        return TRUE;
    case WM_CTLCOLOREDIT:
        return AnswerColours(wParam, layout.bodyTextColour, layout.editColour, EditBrush);
    case WM_DESTROY:
        FreeBrush(&BodyBrush);
        FreeBrush(&EditBrush);
        // Cleared only while it still names this page, so a global that another page has set is
        // left alone.
        if (WizardPage == page)
            WizardPage = nullptr;
        return FALSE;
    }
    if (IsColourRequest(message))
        return AnswerColours(wParam, layout.bodyTextColour, layout.bodyColour, BodyBrush);
    return HandleLinkNotification(page, message, wParam, lParam);
}
