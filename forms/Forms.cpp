// Forms.cpp - application object, forms and controls over user32 and gdi32 (see Forms.h).
#include "Forms.h"

#include <algorithm>

namespace forms {
namespace {

// The property name under which Subclass stores the TControl pointer of a system control, and from
// which SubclassProc reads it back.
const char kControlProp[] = "forms.control";  // the object of a subclassed system control

// The executable's module handle, used both to register window classes and to create windows, so
// that creation finds the classes registered here.
HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// The top-level window that holds window (GetAncestor is missing from Windows 95).
HWND TopLevelOf(HWND window)
{
    // Climbs parents while the window has the WS_CHILD style; a null window stays null, which
    // Dispatch treats as belonging to no form.
    while (window && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
        window = GetParent(window);
    return window;
}

// Draws a one-pixel frame: topLeft on the top and left edges, bottomRight on the others;
// rect shrinks by one pixel.
void Frame3D(HDC dc, RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    // Each edge gets its own pen, which is selected out again before it is deleted, so the device
    // context never holds a deleted pen.
    auto line = [dc](int x0, int y0, int x1, int y1, COLORREF color) {
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // Right and bottom are moved in by one because RECT excludes them; for a 10x10 rect at the
    // origin the edges run along x=0, y=0, x=9 and y=9.
    const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
    line(l, b, l, t, topLeft);
    line(l, t, r, t, topLeft);
    line(r, t, r, b, bottomRight);
    // LineTo leaves out its end point, so the bottom edge runs to l - 1 in order to cover the
    // bottom-left pixel at x = l.
    line(r, b, l - 1, b, bottomRight);
    InflateRect(&rect, -1, -1);
}

// EnumThreadWindows callback: list is the address of the caller's vector; returning TRUE keeps the
// enumeration going over every top-level window of the thread.
BOOL CALLBACK CollectEnabled(HWND window, LPARAM list)
{
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Runs an event handler and reports any exception through the application object instead of
// letting it leave the caller.
template <class Fn> void Guard(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        Application->HandleException();
    }
}

}  // namespace

COLORREF ColorToRGB(TColor color)
{
    // A colour with the clSystem bit names a system colour whose index is its low byte, looked up
    // afresh with GetSysColor; any other value is already a COLORREF and passes through unchanged.
    return (color & clSystem) ? GetSysColor(static_cast<int>(color & 0xFF)) : color;
}

// ============================================================ TControl

TControl::TControl(TForm& form, const Settings& settings)
    : Tag(settings.tag), Hint(settings.hint), parent_(settings.parent), form_(&form),
      name_(settings.name), bounds_(settings.place), color_(settings.color), font_(nullptr),
      fontColor_(clWindowText)
{
}

TControl::~TControl()
{
    // Both window procedures null handle_ at WM_NCDESTROY, so a control whose window already went
    // with its parent's is not destroyed a second time.
    if (handle_)
        DestroyWindow(handle_);
}

void TControl::Init(const Settings& settings)
{
    // Without an explicit parent the form is the parent; a font or colour left unset is inherited
    // from it, so the parent must be initialised before its children.
    const TControl& parent = settings.parent ? *settings.parent : *form_;
    if (settings.font) {
        // The font is made through the form, which records it in fonts_ and deletes it in its
        // destructor.
        font_ = form_->MakeFont(*settings.font);
        fontColor_ = settings.font->color;
    } else {
        font_ = parent.font_;
        fontColor_ = parent.fontColor_;
    }
    // clDefault stands for the parent's colour; any explicit colour set by the constructor is
    // kept.
    if (color_ == clDefault)
        color_ = parent.color_;
    handCursor_ = settings.handCursor;
}

HWND TControl::ParentHandle(const Settings& settings) const
{
    // Reads the parent's window handle, so a control can only be created once its parent control,
    // or the form, has a window.
    return settings.parent ? settings.parent->Handle() : form_->Handle();
}

void TControl::RegisterClass(const char* className)
{
    WNDCLASSA existing;
    // A class already registered, by an earlier control of the same kind or by another form, is
    // left as it is, so only the first call registers it.
    if (GetClassInfoA(Instance(), className, &existing))
        return;
    WNDCLASSA wc{};
    // CS_DBLCLKS makes the window receive WM_LBUTTONDBLCLK, which TSpeedButton treats as one more
    // press.
    wc.style = CS_DBLCLKS;
    // Every class registered here routes its messages through StaticProc, which binds each window
    // to its TControl.
    wc.lpfnWndProc = StaticProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    ::RegisterClassA(&wc);
}

void TControl::CreateHandle(HWND parent, const char* className, DWORD style, DWORD exStyle)
{
    // Each control takes a distinct child id from the form's counter, passed as the menu
    // parameter. Caption() is still empty here, since no handle exists yet; constructors set the
    // text afterwards with SetCaption.
    const int id = form_->nextId_++;
    // Our own classes bind the handle at WM_NCCREATE; system controls get it from here.
    const HWND created = CreateWindowExA(
        exStyle, className, Caption().c_str(), style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
        bounds_.left, bounds_.top, bounds_.width, bounds_.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), this);
    // For our own classes StaticProc has already set handle_ at WM_NCCREATE, inside
    // CreateWindowExA; for system classes it is still null and is taken from the return value.
    if (!handle_)
        handle_ = created;
    // WM_SETFONT goes only to a created window with a font; FALSE asks for no immediate redraw.
    if (handle_ && font_)
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void TControl::Subclass()
{
    // The property is set before the procedure is swapped, so SubclassProc finds its object from
    // the first message it receives.
    SetPropA(handle_, kControlProp, this);
    // The previous procedure is kept in original_, so DefaultProc can forward to it and
    // WM_NCDESTROY can put it back.
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
}

LRESULT CALLBACK TControl::StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TControl* self;
    // lpCreateParams carries the this pointer passed to CreateWindowExA; it is stored in
    // GWLP_USERDATA so that every later message finds the object.
    if (message == WM_NCCREATE) {
        self = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->handle_ = window;
    } else {
        self = reinterpret_cast<TControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    // Messages that come before WM_NCCREATE, or after WM_NCDESTROY cleared the pointer, find no
    // object and get default handling.
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);
    // The last message a window receives: unbinding here keeps later messages away from an object
    // that may be gone, and the null handle_ stops destructors from destroying the window again.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->handle_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Nothing may unwind through the system's frames: an escaping exception is reported here.
    try {
        return self->WindowProc(message, wParam, lParam);
    } catch (...) {
        Application->HandleException();
        return 0;
    }
}

LRESULT CALLBACK TControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only windows set up by Subclass reach this procedure, so the property is present on each
    // message until WM_NCDESTROY removes it.
    auto* self = static_cast<TControl*>(GetPropA(window, kControlProp));
    if (message == WM_NCDESTROY) {
        // original_ is read before anything is undone, and the original procedure is put back
        // before forwarding, so the system control finishes its own teardown.
        const WNDPROC original = self->original_;
        RemovePropA(window, kControlProp);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        self->handle_ = nullptr;
        return CallWindowProcA(original, window, message, wParam, lParam);
    }
    try {
        return self->WindowProc(message, wParam, lParam);
    } catch (...) {
        Application->HandleException();
        return 0;
    }
}

LRESULT TControl::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Subclassed system controls forward to their class's own procedure; windows of our classes
    // have no original_ and fall back to DefWindowProcA.
    return original_ ? CallWindowProcA(original_, handle_, message, wParam, lParam)
                     : DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT TControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        // The handler's result is not used; the message still goes on to default handling.
        OnMouseMoveMessage(wParam, lParam);
        break;
    case WM_SETCURSOR:
        // Only over the client area, and only if OnSetCursor set a cursor, is TRUE returned to
        // stop the system from resetting it; borders keep the system's cursors.
        if (LOWORD(lParam) == HTCLIENT && OnSetCursor())
            return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Check boxes and buttons ask their parent for their background.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, BackColor());
        SetTextColor(dc, TextColor());
        return reinterpret_cast<LRESULT>(form_->BrushFor(BackColor()));
    }
    }
    return DefaultProc(message, wParam, lParam);
}

bool TControl::OnMouseMoveMessage(WPARAM wParam, LPARAM lParam)
{
    if (!OnMouseMove)
        return false;
    // The coordinates go through short so that positions left of or above the client area, which
    // arrive while the mouse is captured, stay negative.
    OnMouseMove(*this, wParam, static_cast<short>(LOWORD(lParam)),
                static_cast<short>(HIWORD(lParam)));
    return true;
}

bool TControl::OnSetCursor()
{
    if (!handCursor_)
        return false;
    // The hand pointer exists from Windows 98 and 2000 on; older systems keep the arrow.
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    SetCursor(hand ? hand : LoadCursor(nullptr, IDC_ARROW));
    return true;
}

void TControl::PaintBackground(HDC dc)
{
    RECT client;
    GetClientRect(handle_, &client);
    // The brush belongs to the form's cache, so it is not deleted here.
    FillRect(dc, &client, form_->BrushFor(BackColor()));
}

COLORREF TControl::BackColor() const
{
    return ColorToRGB(color_);
}
COLORREF TControl::TextColor() const
{
    return ColorToRGB(fontColor_);
}

std::string TControl::Caption() const
{
    if (!handle_)
        return {};
    const int length = GetWindowTextLengthA(handle_);
    // One extra byte for the terminator that GetWindowTextA writes, then trimmed to the length:
    // "Ok" uses a 3-byte buffer and comes back as 2 characters.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(handle_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void TControl::SetCaption(const std::string& caption)
{
    // Setting the text sends WM_SETTEXT to the window, which TLabel and TSpeedButton handle to
    // resize or repaint themselves.
    SetWindowTextA(handle_, caption.c_str());
}

void TControl::Click()
{
    // OnClick is optional; without a handler a click does nothing.
    if (OnClick)
        OnClick(*this);
}

// ============================================================ TCheckBox, TButton

TCheckBox::TCheckBox(TForm& form, const Settings& settings) : TControl(form, settings)
{
    // Init must run first so font_ is set when CreateHandle sends WM_SETFONT; the caption follows
    // creation, and Subclass comes last.
    Init(settings);
    // A BS_AUTOCHECKBOX button toggles its own check state when clicked and notifies its parent
    // window with BN_CLICKED.
    CreateHandle(ParentHandle(settings), "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0);
    SetCaption(settings.caption);
    Subclass();
}

bool TCheckBox::Checked() const
{
    // Only BST_CHECKED counts; an indeterminate state reads as unchecked.
    return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED, so setting the state from code does not run OnClick.
    SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TButton::TButton(TForm& form, const Settings& settings) : TControl(form, settings)
{
    Init(settings);
    CreateHandle(ParentHandle(settings), "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0);
    SetCaption(settings.caption);
    Subclass();
}

// ============================================================ TPaintedControl

LRESULT TPaintedControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Both hooks draw into the same paint DC: PaintBackground fills the whole client area and
        // the subclass's Paint draws over it.
        HDC dc = BeginPaint(handle_, &ps);
        PaintBackground(dc);
        Paint(dc);
        EndPaint(handle_, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased; WM_PAINT fills it instead, so each paint fills
        // it only once.
        return 1;
    }
    return TControl::WindowProc(message, wParam, lParam);
}

// ============================================================ TLabel

TLabel::TLabel(TForm& form, const Settings& settings)
    : TPaintedControl(form, settings), alignment_(settings.alignment), wordWrap_(settings.wordWrap),
      autoSize_(settings.autoSize)
{
    Init(settings);
    // Painted controls use window classes of their own, registered on first use, and so need no
    // subclassing.
    RegisterClass("TLabel");
    CreateHandle(ParentHandle(settings), "TLabel", 0, 0);
    // SetCaption sends WM_SETTEXT, which runs AdjustBounds, so an auto-sized label takes its size
    // from its text here.
    SetCaption(settings.caption);
}

LRESULT TLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        // The default procedure stores the text first, so AdjustBounds and the repaint read the
        // new caption.
        const LRESULT result = DefaultProc(message, wParam, lParam);
        AdjustBounds();
        InvalidateRect(handle_, nullptr, TRUE);
        return result;
    }
    case WM_LBUTTONDOWN:
        // A click needs both a press and a release on the label; a release with no press recorded
        // here does nothing.
        pressed_ = true;
        return 0;
    case WM_LBUTTONUP: {
        const bool click = pressed_;
        pressed_ = false;
        if (click)
            Click();
        return 0;
    }
    }
    return TPaintedControl::WindowProc(message, wParam, lParam);
}

void TLabel::AdjustBounds()
{
    if (!autoSize_ || !handle_)
        return;
    const std::string caption = Caption();
    // An empty text still measures one line high.
    const std::string text = caption.empty() ? " " : caption;
    HDC dc = GetDC(handle_);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    // A right edge of 0 lets DT_CALCRECT widen to the single-line extent of the text; with word
    // wrap the width is kept and only the height grows with the lines.
    RECT measure{0, 0, wordWrap_ ? bounds_.width : 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure,
              DT_CALCRECT | DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0));
    SelectObject(dc, oldFont);
    ReleaseDC(handle_, dc);
    int left = bounds_.left;
    // A right-justified label keeps its right edge: width 100 at left 10, measured to 60, moves
    // left to 50.
    if (alignment_ == taRightJustify)
        left += bounds_.width - measure.right;
    // The measured rectangle starts at 0,0, so its right and bottom are the new width and height.
    bounds_ = {left, bounds_.top, measure.right, measure.bottom};
    SetWindowPos(handle_, nullptr, left, bounds_.top, bounds_.width, bounds_.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::Paint(HDC dc)
{
    RECT client;
    GetClientRect(handle_, &client);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColor());
    // Indexed by alignment_ in the order left, right, centre.
    static const UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    const std::string text = Caption();
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | kAlign[alignment_]);
    SelectObject(dc, oldFont);
}

// ============================================================ TBevel

TBevel::TBevel(TForm& form, const Settings& settings)
    : TPaintedControl(form, settings), shape_(settings.shape)
{
    Init(settings);
    RegisterClass("TBevel");
    CreateHandle(ParentHandle(settings), "TBevel", 0, 0);
}

void TBevel::Paint(HDC dc)
{
    RECT client;
    GetClientRect(handle_, &client);
    const COLORREF shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
    // bsBox draws a lowered frame around the whole client area; any other shape draws a two-pixel
    // line along the top.
    if (shape_ == bsBox) {
        Frame3D(dc, client, shadow, light);  // lowered: dark above and left
    } else {
        // A lowered line: a shadow row with a highlight row under it.
        RECT row{client.left, 0, client.right, 1};
        // Temporary brushes, not taken from the form's cache, and deleted right after use.
        HBRUSH brush = CreateSolidBrush(shadow);
        FillRect(dc, &row, brush);
        DeleteObject(brush);
        row = {client.left, 1, client.right, 2};
        brush = CreateSolidBrush(light);
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
}

// ============================================================ TPanel

TPanel::TPanel(TForm& form, const Settings& settings)
    : TPaintedControl(form, settings), inner_(settings.bevelInner)
{
    Init(settings);
    RegisterClass("TPanel");
    CreateHandle(ParentHandle(settings), "TPanel", WS_CLIPCHILDREN, 0);
}

void TPanel::Paint(HDC dc)
{
    RECT rect;
    GetClientRect(handle_, &rect);
    const COLORREF shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
    // Each frame shrinks rect by one pixel, so an inner bevel sits just inside the outer one;
    // bvNone leaves only the outer.
    Frame3D(dc, rect, light, shadow);  // the outer bevel, raised
    if (inner_ == bvLowered)
        Frame3D(dc, rect, shadow, light);
    if (inner_ == bvRaised)
        Frame3D(dc, rect, light, shadow);
}

// ============================================================ TSpeedButton

namespace {
constexpr UINT_PTR kHoverTimer = 1;  // polls whether the pointer has left a hot button
}

TSpeedButton::TSpeedButton(TForm& form, const Settings& settings)
    : TPaintedControl(form, settings), layout_(settings.layout), spacing_(settings.spacing),
      flat_(settings.flat)
{
    Init(settings);
    // A speed button that is not transparent paints the face colour of buttons.
    color_ = clBtnFace;
    RegisterClass("TSpeedButton");
    CreateHandle(ParentHandle(settings), "TSpeedButton", 0, 0);
    SetCaption(settings.caption);
    if (settings.glyph)
        LoadGlyph(settings.glyph);
}

void TSpeedButton::LoadGlyph(const char* resource)
{
    // The bitmap is loaded by resource name from the executable; a missing resource returns early
    // and leaves glyph_ empty.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(Instance(), resource, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return;
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    glyphWidth_ = info.bmWidth;
    glyphHeight_ = info.bmHeight;
    // The pixels are read back as 32-bit top-down rows, so index y * width + x is row y counted
    // from the top, whatever format the resource had.
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = glyphWidth_;
    request.bmiHeader.biHeight = -glyphHeight_;  // top-down
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<std::size_t>(glyphWidth_) * glyphHeight_);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, glyphHeight_, pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    glyph_.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)  // 0x00RRGGBB to COLORREF
        glyph_[i] = RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF);
    // The colour of the bottom-left pixel is the transparent one.
    transparent_ = glyph_[static_cast<std::size_t>(glyphHeight_ - 1) * glyphWidth_];
}

bool TSpeedButton::IsAccel(char ch) const
{
    const std::string text = Caption();
    // Stops one before the end, since a marker needs a character after it; a trailing '&' marks
    // nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        // "&&" is a literal ampersand and is skipped whole so its second '&' is not taken for a
        // marker; only the first single '&' counts, so "R&&D &Go" is reached with G.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        char a[2] = {text[i + 1], 0}, b[2] = {ch, 0};
        // Both characters are upper-cased for the ANSI code page, so the test ignores case and 'g'
        // matches "&Go".
        CharUpperA(a);
        CharUpperA(b);
        return a[0] == b[0];
    }
    return false;
}

LRESULT TSpeedButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefaultProc(message, wParam, lParam);
        // A caption change only repaints; the button keeps its size. The background is not erased
        // first, since Paint fills it.
        InvalidateRect(handle_, nullptr, FALSE);
        return result;
    }
    case WM_MOUSEMOVE:
        // Any move over the button makes it hot; the timer then notices when the pointer leaves.
        OnMouseHover(true);
        break;
    case WM_TIMER:
        if (wParam == kHoverTimer) {
            POINT cursor;
            GetCursorPos(&cursor);
            // WindowFromPoint gives the topmost window under the pointer, so a window covering the
            // button also counts as the pointer having left.
            OnMouseHover(WindowFromPoint(cursor) == handle_);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Capturing the mouse keeps the release coming to this button even outside it; a double
        // click counts as another press.
        down_ = true;
        SetCapture(handle_);
        InvalidateRect(handle_, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
        if (down_) {
            down_ = false;
            ReleaseCapture();
            InvalidateRect(handle_, nullptr, FALSE);
            RECT client;
            GetClientRect(handle_, &client);
            // A release outside the client rectangle cancels the click, so pressing, dragging off
            // and releasing does nothing.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&client, at))
                Click();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // If another window takes the capture, the press ends without a click.
        if (down_) {
            down_ = false;
            InvalidateRect(handle_, nullptr, FALSE);
        }
        return 0;
    case BM_CLICK:
        // BM_CLICK clicks at once, with no press, capture or hover.
        Click();
        return 0;
    }
    return TPaintedControl::WindowProc(message, wParam, lParam);
}

void TSpeedButton::OnMouseHover(bool inside)
{
    // Only a change of state acts, so repeated WM_MOUSEMOVE messages do not restart the timer.
    if (inside == hot_)
        return;
    hot_ = inside;
    // The pointer leaving is noticed by polling: mouse-leave tracking is missing from
    // Windows 95.
    if (hot_)
        SetTimer(handle_, kHoverTimer, 100, nullptr);
    else
        KillTimer(handle_, kHoverTimer);
    // Only flat buttons look different when hot; the others always show their raised edge.
    if (flat_)
        InvalidateRect(handle_, nullptr, FALSE);
}

void TSpeedButton::Paint(HDC dc)
{
    RECT client;
    GetClientRect(handle_, &client);
    const int width = client.right, height = client.bottom;
    // A pressed button shows a sunken edge; when up, a flat button shows an edge only while hot.
    if (down_)
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    else if (hot_ || !flat_)
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);

    HGDIOBJ oldFont = SelectObject(dc, font_);
    const std::string text = Caption();
    RECT measure{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure,
              DT_CALCRECT | DT_SINGLELINE);
    const int textWidth = measure.right, textHeight = measure.bottom;
    // The gap applies only when there is both a glyph and a text, so a lone part is centred with
    // no gap.
    const int spacing = (text.empty() || glyph_.empty()) ? 0 : spacing_;
    // The glyph and the caption form one block, centred in the button.
    int glyphX, glyphY, textX, textY;
    if (layout_ == blGlyphTop) {
        // The block is glyph, gap and text stacked and centred, rounding up: height 40, glyph 16,
        // gap 4 and text 13 give margin (40 - 33 + 1) / 2 = 4, the glyph at y 4 and the text at y
        // 24.
        const int margin = (height - (glyphHeight_ + spacing + textHeight) + 1) / 2;
        glyphX = (width - glyphWidth_ + 1) / 2;
        glyphY = margin;
        textX = (width - textWidth + 1) / 2;
        textY = margin + glyphHeight_ + spacing;
    } else {
        // Glyph to the left of the text: the same centring across the width, each part centred on
        // its own vertically.
        const int margin = (width - (glyphWidth_ + spacing + textWidth) + 1) / 2;
        glyphX = margin;
        glyphY = (height - glyphHeight_ + 1) / 2;
        textX = margin + glyphWidth_ + spacing;
        textY = (height - textHeight + 1) / 2;
    }
    if (down_) {
        // While pressed, glyph and text move one pixel down and right.
        ++glyphX, ++glyphY, ++textX, ++textY;
    }
    // Drawn pixel by pixel with SetPixelV, leaving out every pixel of the transparent colour.
    for (int y = 0; y < glyphHeight_; ++y)
        for (int x = 0; x < glyphWidth_; ++x) {
            const COLORREF pixel = glyph_[static_cast<std::size_t>(y) * glyphWidth_ + x];
            if (pixel != transparent_)
                SetPixelV(dc, glyphX + x, glyphY + y, pixel);
        }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(clBtnText));
    RECT textRect{textX, textY, textX + textWidth, textY + textHeight};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

// ============================================================ TImage

TImage::TImage(TForm& form, const Settings& settings)
    : TPaintedControl(form, settings), center_(settings.center)
{
    Init(settings);
    // The picture is loaded before the window exists, so the first WM_PAINT already has it.
    if (settings.picture)
        picture_.LoadFromResource(settings.picture);
    RegisterClass("TImage");
    CreateHandle(ParentHandle(settings), "TImage", 0, 0);
}

void TImage::Paint(HDC dc)
{
    if (!picture_.Empty()) {
        RECT client;
        GetClientRect(handle_, &client);
        // Drawn at its own size; centred, it may stick out on both sides and is clipped.
        const int x = center_ ? (client.right - picture_.Width()) / 2 : 0;
        const int y = center_ ? (client.bottom - picture_.Height()) / 2 : 0;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture_.Width();
        // A positive height with 24 bits per pixel makes StretchDIBits read Bits() as bottom-up
        // rows of 24-bit pixels.
        info.bmiHeader.biHeight = picture_.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, x, y, picture_.Width(), picture_.Height(), 0, 0, picture_.Width(),
                      picture_.Height(), picture_.Bits().data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
}

// ============================================================ TForm

TForm::TForm(const TFormDef& definition)
    : TControl(*this, TControl::Settings{definition.className,
                                         TControlKind::Panel,
                                         nullptr,
                                         TBounds{definition.left, definition.top,
                                                 definition.clientWidth, definition.clientHeight},
                                         definition.caption,
                                         0,
                                         "",
                                         -1,
                                         alNone,
                                         0,
                                         nullptr,
                                         definition.color,
                                         taLeftJustify,
                                         false,
                                         false,
                                         false,
                                         false,
                                         nullptr,
                                         blGlyphTop,
                                         0,
                                         bsBox,
                                         bvNone,
                                         nullptr,
                                         false}),
      KeyPreview(definition.keyPreview), definition_(definition)
{
    // The font is made in the body because MakeFont uses fonts_, which is only built after the
    // base; controls without a font of their own inherit this one through Init.
    font_ = MakeFont(definition.font);
    fontColor_ = definition.font.color;
}

TForm::~TForm()
{
    // The window goes first, taking every child window with it while the control objects still
    // exist to get their WM_NCDESTROY; then the controls go, and only then the fonts they used.
    if (handle_)
        DestroyWindow(handle_);
    controls_.clear();
    for (HFONT font : fonts_)
        DeleteObject(font);
}

HFONT TForm::MakeFont(const TFontSpec& desc)
{
    // Every font made is recorded in fonts_ so that the destructor deletes it; desc.height goes to
    // CreateFontA unchanged.
    HFONT font = CreateFontA(desc.height, 0, 0, 0, desc.bold ? FW_BOLD : FW_NORMAL, FALSE,
                             desc.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, desc.name);
    fonts_.push_back(font);
    return font;
}

HBRUSH TForm::BrushFor(COLORREF color)
{
    // A form paints with a handful of colours: keep one brush of each, made on first use.
    static std::vector<std::pair<COLORREF, HBRUSH>> brushes;
    for (const auto& [known, brush] : brushes)
        if (known == color)
            return brush;
    HBRUSH brush = CreateSolidBrush(color);
    brushes.emplace_back(color, brush);
    return brush;
}

void TForm::Create()
{
    // Registered under the definition's class name, so StaticProc binds this form at WM_NCCREATE.
    RegisterClass(definition_.className);
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = 0;
    // bsSingle adds a minimize box; any other border gets a dialog frame with no minimize box.
    if (definition_.border == bsSingle) {
        style |= WS_MINIMIZEBOX;
    } else {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    RECT frame{0, 0, definition_.clientWidth, definition_.clientHeight};
    // Grows the rectangle by caption and borders, so the client area comes out at exactly
    // clientWidth by clientHeight.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = definition_.left, y = definition_.top;
    if (definition_.position == poScreenCenter) {
        // Centring uses the whole frame: a 300-wide frame on an 800-wide screen gets x 250.
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    // Forms after the main one are owned by it: they stay above it and leave with it.
    const HWND owner = Application->MainForm() && Application->MainForm() != this
                           ? Application->MainForm()->Handle()
                           : nullptr;
    // The returned handle is not needed here: StaticProc stored it in handle_ during creation.
    CreateWindowExA(exStyle, definition_.className, definition_.caption, style, x, y, width, height,
                    owner, nullptr, Instance(), this);
    // Loaded runs once the window exists and before OnCreate.
    Loaded();
    if (OnCreate)
        Guard([this] { OnCreate(*this); });
}

TControl& TForm::AddControl(const Settings& settings)
{
    std::unique_ptr<TControl> control;
    switch (settings.kind) {
    case TControlKind::CheckBox:
        control = std::make_unique<TCheckBox>(*this, settings);
        break;
    case TControlKind::Button:
        control = std::make_unique<TButton>(*this, settings);
        break;
    case TControlKind::Label:
        control = std::make_unique<TLabel>(*this, settings);
        break;
    case TControlKind::Bevel:
        control = std::make_unique<TBevel>(*this, settings);
        break;
    case TControlKind::Panel:
        control = std::make_unique<TPanel>(*this, settings);
        break;
    case TControlKind::SpeedButton:
        control = std::make_unique<TSpeedButton>(*this, settings);
        break;
    case TControlKind::Image:
        control = std::make_unique<TImage>(*this, settings);
        break;
    }
    // The three vectors grow together, so index i names the same control in tabOrders_, kinds_ and
    // controls_, which ArrangeChildren relies on.
    tabOrders_.push_back(settings.tabOrder);
    kinds_.push_back(settings.kind);
    controls_.push_back(std::move(control));
    // The reference stays valid as controls_ grows, because the vector holds unique_ptrs and only
    // those move.
    return *controls_.back();
}

void TForm::ArrangeChildren()
{
    // The form and each panel hold children; z-order is per parent, so each container's children
    // are ordered separately.
    std::vector<TControl*> parents{this};
    for (const auto& control : controls_)
        if (dynamic_cast<TPanel*>(control.get()))
            parents.push_back(control.get());
    for (TControl* parent : parents) {
        std::vector<std::size_t> windowed, drawn;
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            if ((controls_[i]->parent_ ? controls_[i]->parent_ : this) != parent)
                continue;
            const TControlKind kind = kinds_[i];
            // Kinds backed by windows that can take focus or hold children come first, in tab
            // order; painted controls follow, those added later above those added earlier.
            if (kind == TControlKind::CheckBox || kind == TControlKind::Button ||
                kind == TControlKind::Panel)
                windowed.push_back(i);
            else
                drawn.insert(drawn.begin(), i);  // later rows above earlier ones
        }
        // A negative tab order counts as 1 << 20, after every numbered one; the stable sort keeps
        // order of addition among equals, so orders {2, -1, 0} give 0, 2, -1.
        std::stable_sort(windowed.begin(), windowed.end(), [this](std::size_t a, std::size_t b) {
            const int ta = tabOrders_[a] < 0 ? 1 << 20 : tabOrders_[a];
            const int tb = tabOrders_[b] < 0 ? 1 << 20 : tabOrders_[b];
            return ta < tb;
        });
        // Each window goes just behind the previous one; z-order is also the order the dialog keys
        // and GetNextDlgTabItem walk, and painted controls end up behind windowed ones.
        HWND after = HWND_TOP;
        for (const auto* order : {&windowed, &drawn})
            for (std::size_t i : *order) {
                SetWindowPos(controls_[i]->Handle(), after, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = controls_[i]->Handle();
            }
    }
}

bool TForm::Visible() const
{
    // False before Create and after the window is destroyed.
    return handle_ && IsWindowVisible(handle_);
}

void TForm::Show()
{
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
    // Gives the focus back as the form had it, as also happens on WM_SETFOCUS.
    OnSetFocus();
}

void TForm::Hide()
{
    ShowWindow(handle_, SW_HIDE);
}

void TForm::Close()
{
    // A modal form ends ShowModal's loop by setting ModalResult; the main form ends the
    // application; any other form only hides, its object and window kept.
    if (modal_)
        ModalResult = mrCancel;
    else if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

TModalResult TForm::ShowModal()
{
    // Every other window of the program is disabled while the form is up.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    // Only visible, enabled windows were collected, and the modal form itself is left out, so
    // restore re-enables exactly the windows disabled here.
    disabled.erase(std::remove(disabled.begin(), disabled.end(), handle_), disabled.end());
    const HWND active = GetActiveWindow();
    for (HWND window : disabled)
        EnableWindow(window, FALSE);
    modal_ = true;
    ModalResult = mrNone;
    auto restore = [&] {
        for (HWND window : disabled)
            EnableWindow(window, TRUE);
        Hide();
        modal_ = false;
        // The window active before may have been destroyed meanwhile, hence the IsWindow test.
        if (active && IsWindow(active))
            SetActiveWindow(active);
    };
    try {
        Show();
        // One message per pass; a quit ends the loop with mrCancel, and terminated_ stays set, so
        // Run's loop ends as well.
        while (ModalResult == mrNone) {
            Application->HandleMessage();
            if (Application->Terminated())
                ModalResult = mrCancel;
        }
    } catch (...) {
        // Windows are re-enabled and the form hidden on an exception too, before it is rethrown.
        restore();
        throw;
    }
    restore();
    return ModalResult;
}

bool TForm::PreviewKey(const MSG& message)
{
    // A key for the form itself goes to OnKeyDown only, never to the dialog keys below.
    const bool own = message.hwnd == handle_;
    // With KeyPreview, key-downs aimed at any control of the form reach OnKeyDown first; a handler
    // that sets key to 0 consumes it, so it never reaches IsDialogMessageA.
    if (message.message == WM_KEYDOWN && (KeyPreview || own)) {
        WORD key = static_cast<WORD>(message.wParam);
        if (OnKeyDown)
            OnKeyDown(*this, key, 0);
        if (key == 0 || own)
            return true;
    }
    // A character is consumed only when it matches the accelerator of a speed button of the form.
    if (message.message == WM_SYSCHAR || message.message == WM_CHAR)
        return OnAccelChar(static_cast<char>(message.wParam));
    return false;
}

bool TForm::OnAccelChar(char ch)
{
    // The first speed button in order of addition whose accelerator matches wins.
    for (const auto& control : controls_)
        if (auto* button = dynamic_cast<TSpeedButton*>(control.get());
            button && button->IsAccel(ch)) {
            button->Click();
            return true;
        }
    return false;
}

void TForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only BN_CLICKED from a control counts; lParam is the control's window, and menu or
    // accelerator commands carry 0.
    if (!lParam || HIWORD(wParam) != BN_CLICKED)
        return;
    for (const auto& control : controls_)
        if (control->Handle() == reinterpret_cast<HWND>(lParam)) {
            control->Click();
            return;
        }
}

void TForm::OnSetFocus()
{
    // The focus goes back to the control that had it, or to the first in tab order.
    HWND target = focus_ && IsWindow(focus_) ? focus_ : GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (target)
        SetFocus(target);
}

LRESULT TForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // wParam is the DC to paint; returning 1 reports the background as done.
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_COMMAND:
        OnCommand(wParam, lParam);
        return 0;
    case WM_CLOSE:
        // The close box goes through Close, so it follows the same rules as code calling it.
        Close();
        return 0;
    case WM_KEYDOWN:
        if (OnKeyDown) {
            WORD key = static_cast<WORD>(wParam);
            OnKeyDown(*this, key, 0);
        }
        return 0;
    case WM_SYSCHAR:
        if (OnAccelChar(static_cast<char>(wParam)))
            return 0;
        break;
    case WM_ACTIVATE:
        // On deactivation the focused child is recorded so OnSetFocus can give the focus back to
        // it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus))
                focus_ = focus;
        }
        break;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    }
    return TControl::WindowProc(message, wParam, lParam);
}

// ============================================================ TApplication

TApplication::TApplication()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // On failure the length is 0, and a truncated path returns the buffer size; both leave the
    // name empty.
    std::string name(path, length < sizeof path ? length : 0);
    // With no separator npos + 1 wraps to 0 and the whole name is kept; "C:\App\Prog.exe" gives
    // "Prog" after the extension goes.
    name = name.substr(name.find_last_of("\\:") + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    Title = name;
}

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::DestroyForms()
{
    // pop_back destroys forms in reverse order of creation, so the main form, adopted first, goes
    // last.
    while (!forms_.empty())
        forms_.pop_back();  // the last created goes first
    mainForm_ = nullptr;
}

void TApplication::Initialize() {}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    TForm* created = form.get();
    forms_.push_back(std::move(form));
    // The first form adopted becomes the main form.
    if (!mainForm_)
        mainForm_ = created;
    created->Create();
    // The main form is shown by Run; any other is shown here only when its definition says it is
    // visible.
    if (created != mainForm_ && created->definition_.visible)
        created->Show();
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    mainForm_->Show();
    while (!terminated_)
        HandleMessage();
    // The forms go now, while everything their windows may still use is alive. Left to this
    // object's destructor, they would be destroyed during the exit of the process, after the
    // function-local statics made since this object (the brush cache among them).
    DestroyForms();
}

void TApplication::Terminate()
{
    // Only posts WM_QUIT and returns at once; the message loops set terminated_ when they take it
    // from the queue.
    PostQuitMessage(0);
}

void TApplication::HandleMessage()
{
    MSG message;
    // GetMessageA gives 0 for WM_QUIT and -1 on error; both end the loop.
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
        terminated_ = true;
        return;
    }
    Dispatch(message);
}

void TApplication::ProcessMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit is noted, and the queue is still drained to the end.
        if (message.message == WM_QUIT) {
            terminated_ = true;
            continue;
        }
        Dispatch(message);
    }
}

void TApplication::Dispatch(MSG& message)
{
    // Key messages go to the focused child, so the form is found through the message window's
    // top-level ancestor.
    const HWND top = TopLevelOf(message.hwnd);
    for (const auto& form : forms_) {
        // Only this program's forms get key preview and dialog navigation; any other window gets
        // plain dispatch.
        if (!top || form->Handle() != top)
            continue;
        try {
            if (form->PreviewKey(message))
                return;
        } catch (...) {
            HandleException();
            return;
        }
        // Tab and arrow keys and the accelerators of check boxes, as in a dialog box.
        if (IsDialogMessageA(top, &message))
            return;
        // The form was found but did not consume the message, which goes on to ordinary dispatch.
        break;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    return ::MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

void TApplication::ShowException(const std::string& message)
{
    // Shown with the application's Title as caption and a stop icon.
    MessageBox(message, Title, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException()
{
    try {
        // Rethrows the exception being handled, so it may only be called from inside a catch
        // block; a std::exception shows its what() text.
        throw;
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Exception inconnue");
    }
}

namespace {
// A file-local object built during static initialisation; Application points to it.
TApplication instance;
}

TApplication* const Application = &instance;

}  // namespace forms
