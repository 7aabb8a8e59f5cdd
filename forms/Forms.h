// Forms.h - the application object, forms and controls over Win32: thin wrappers in the
// manner of the class library that Ravelin is designed for. A form is declared as data (one
// table of TControlDef rows: control, kind, parent, geometry, caption, tag, hint, handlers,
// settings) and built from it when the application creates the form.
//
// Index
//   Colours and fonts   TColor, clBtnFace..., TFontSpec
//   Declarations        TControlKind, TBounds, TControlDef<F>, TFormDef
//   Controls            TControl (base), TCheckBox, TButton, TLabel, TBevel, TPanel,
//                       TSpeedButton, TImage
//   Forms               TForm
//   Application         TApplication, Application
//
// Every window object is bound to its window at creation (its `this` travels in the
// creation parameters, or the system control is subclassed), is not copyable, and handles one
// message per method. An exception that escapes an event handler is caught at the window
// procedure and shown by the application's exception report; the window stays.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Jpeg.h"

namespace forms {

// ------------------------------------------------------------ colours and fonts

// A COLORREF, or a system colour: 0x80000000 | COLOR_xxx.
using TColor = DWORD;
constexpr TColor clSystem = 0x80000000u;
constexpr TColor clBtnFace = clSystem | COLOR_BTNFACE;
constexpr TColor clBtnText = clSystem | COLOR_BTNTEXT;
constexpr TColor clBtnShadow = clSystem | COLOR_BTNSHADOW;
constexpr TColor clBtnHighlight = clSystem | COLOR_BTNHIGHLIGHT;
constexpr TColor clAppWorkSpace = clSystem | COLOR_APPWORKSPACE;
constexpr TColor clWindowText = clSystem | COLOR_WINDOWTEXT;
constexpr TColor clBlue = 0x00FF0000u;
constexpr TColor clDefault = 0x1FFFFFFFu;  // in a declaration: the parent's colour

COLORREF ColorToRGB(TColor color);

// A font as declared: face, height in pixels (negative: character height), style, colour.
struct TFontSpec {
    const char* name = "MS Sans Serif";
    int height = -11;
    bool bold = false;
    bool underline = false;
    TColor color = clWindowText;
};

// ------------------------------------------------------------ declarations

enum class TControlKind { CheckBox, Button, Label, Bevel, Panel, SpeedButton, Image };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TAlign { alNone, alTop, alBottom, alLeft };
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
enum TBevelShape { bsBox, bsTopLine };
enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TButtonLayout { blGlyphTop, blGlyphLeft };
enum TModalResult { mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL };
using TShiftState = WPARAM;  // MK_xxx flags of the mouse message

class TControl;

// Left, top, width, height in pixels of the parent's client area.
struct TBounds {
    int left, top, width, height;
};

// One control of a form F. The anchors and alignment are kept as designed; the forms have
// fixed borders, so they never move a control.
template <class F> struct TControlDef {
    const char* name;
    TControlKind kind;
    const char* parent = nullptr;  // nullptr: the form
    TBounds place{};
    const char* caption = "";
    int tag = 0;
    const char* hint = "";
    void (F::*onClick)(TControl& sender) = nullptr;
    void (F::*onMouseMove)(TControl& sender, TShiftState shift, int x, int y) = nullptr;
    int tabOrder = -1;  // windowed controls: order of the Tab key; -1 keeps table order
    TAlign align = alNone;
    unsigned anchors = akLeft | akTop;
    const TFontSpec* font = nullptr;  // nullptr: the parent's font
    TColor color = clDefault;
    TAlignment alignment = taLeftJustify;
    bool wordWrap = false;
    bool autoSize = true;  // labels: the label takes the size of its text (right edge kept
                           // when right-aligned); false keeps the declared size
    bool handCursor = false;
    bool flat = false;
    const char* glyph = nullptr;  // bitmap resource of a speed button
    TButtonLayout layout = blGlyphTop;
    int spacing = 4;  // pixels between glyph and caption
    TBevelShape shape = bsBox;
    TBevelCut bevelInner = bvNone;  // panels; the outer bevel is raised
    const char* picture = nullptr;  // JPEG resource of a picture
    bool center = false;
};

enum TFormBorderStyle { bsSingle, bsDialog };
enum TPosition { poDesigned, poScreenCenter };

// The form itself.
struct TFormDef {
    const char* className;  // window class, named after the form's class
    const char* caption;
    int clientWidth, clientHeight;
    TFormBorderStyle border;
    TPosition position;
    int left, top;  // poDesigned only
    TColor color;
    TFontSpec font;
    bool keyPreview;
    bool visible;  // shown by Application->Run when it is the main form
};

// ------------------------------------------------------------ controls

class TForm;

// Base of every control: a window, its place, caption, tag, hint, colours, font and events.
class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    // Attributes
    HWND Handle() const { return handle_; }
    const std::string& Name() const { return name_; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TForm& Form() const { return *form_; }
    int Tag = 0;
    std::string Hint;

    // Events
    std::function<void(TControl&)> OnClick;
    std::function<void(TControl&, TShiftState, int, int)> OnMouseMove;

    // Operations
    // Runs the OnClick handler, as a click of the user does.
    virtual void Click();

protected:
    struct Settings;  // what a declaration row says, without its handlers
    TControl(TForm& form, const Settings& settings);

    // Takes the font and colour of the declaration, or those of the parent.
    void Init(const Settings& settings);
    HWND ParentHandle(const Settings& settings) const;
    // Creates the window of class className (registered by RegisterClass for our own kinds).
    void CreateHandle(HWND parent, const char* className, DWORD style, DWORD exStyle);
    // Binds a system control (BUTTON) to this object by subclassing it.
    void Subclass();
    static void RegisterClass(const char* className);

    // Message handlers shared by every kind; each returns true when it handled the message.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMouseMoveMessage(WPARAM wParam, LPARAM lParam);
    bool OnSetCursor();
    // Fills the client area with the control's colour.
    void PaintBackground(HDC dc);

    COLORREF BackColor() const;
    COLORREF TextColor() const;
    HFONT FontHandle() const { return font_; }

    HWND handle_ = nullptr;
    TControl* parent_ = nullptr;
    TForm* form_;
    std::string name_;
    TBounds bounds_;
    TColor color_;
    HFONT font_;
    TColor fontColor_;
    bool handCursor_ = false;

private:
    static LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC original_ = nullptr;
    friend class TForm;
};

// What TControlDef holds besides the handlers, passed to every control constructor.
struct TControl::Settings {
    std::string name;
    TControlKind kind;
    TControl* parent;
    TBounds place;
    std::string caption;
    int tag;
    std::string hint;
    int tabOrder;
    TAlign align;
    unsigned anchors;
    const TFontSpec* font;
    TColor color;
    TAlignment alignment;
    bool wordWrap;
    bool autoSize;
    bool handCursor;
    bool flat;
    const char* glyph;
    TButtonLayout layout;
    int spacing;
    TBevelShape shape;
    TBevelCut bevelInner;
    const char* picture;
    bool center;
};

// A check box (system BUTTON, auto check box).
class TCheckBox : public TControl {
public:
    TCheckBox(TForm& form, const Settings& settings);
    bool Checked() const;
    void SetChecked(bool checked);
};

// A push button (system BUTTON).
class TButton : public TControl {
public:
    TButton(TForm& form, const Settings& settings);
};

// A control drawn by its own code: on WM_PAINT the base fills the background and hands the
// device context to Paint; the background is never erased separately (no flicker).
class TPaintedControl : public TControl {
protected:
    using TControl::TControl;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void Paint(HDC dc) = 0;
};

// A text: alignment, word wrap, own font and colour, optional hand pointer, clicks. Unless
// its size is fixed, it takes the size of its text whenever the text changes.
class TLabel : public TPaintedControl {
public:
    TLabel(TForm& form, const Settings& settings);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC dc) override;
    void AdjustBounds();
    TAlignment alignment_;
    bool wordWrap_;
    bool autoSize_;
    bool pressed_ = false;
};

// A frame: a lowered box, or a lowered line along the top edge.
class TBevel : public TPaintedControl {
public:
    TBevel(TForm& form, const Settings& settings);

private:
    void Paint(HDC dc) override;
    TBevelShape shape_;
};

// A container with a raised outer bevel and an optional inner one.
class TPanel : public TPaintedControl {
public:
    TPanel(TForm& form, const Settings& settings);

private:
    void Paint(HDC dc) override;
    TBevelCut inner_;
};

// A flat button with a bitmap above or beside its caption. It never takes the focus; its
// accelerator (the letter after "&") presses it. The bitmap's bottom-left pixel colour is
// transparent.
class TSpeedButton : public TPaintedControl {
public:
    TSpeedButton(TForm& form, const Settings& settings);
    // Whether ch is this button's accelerator.
    bool IsAccel(char ch) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC dc) override;
    void OnMouseHover(bool inside);
    void LoadGlyph(const char* resource);
    int glyphWidth_ = 0, glyphHeight_ = 0;
    std::vector<COLORREF> glyph_;  // top-down
    COLORREF transparent_ = 0;
    TButtonLayout layout_;
    int spacing_;
    bool flat_;
    bool hot_ = false;
    bool down_ = false;
};

// A JPEG picture from the program's resources, drawn at its own size, centred or at the
// top left.
class TImage : public TPaintedControl {
public:
    TImage(TForm& form, const Settings& settings);

private:
    void Paint(HDC dc) override;
    TJpegImage picture_;
    bool center_;
};

// ------------------------------------------------------------ forms

class TApplication;

// A top-level window built from a TFormDef and a table of controls.
class TForm : public TControl {
public:
    explicit TForm(const TFormDef& definition);
    ~TForm() override;

    // Attributes
    bool KeyPreview;
    TModalResult ModalResult = mrNone;
    bool Visible() const;
    bool Modal() const { return modal_; }

    // Events
    std::function<void(TControl&)> OnCreate;
    std::function<void(TControl&, WORD& key, TShiftState shift)> OnKeyDown;

    // Operations
    void Show();
    void Hide();
    // Closes the form: a modal form ends its ShowModal with mrCancel; the main form ends the
    // application; any other form is hidden.
    void Close();
    // Shows the form and waits, dispatching messages, until ModalResult is set; the form is
    // then hidden and the other windows enabled again. Returns ModalResult.
    TModalResult ShowModal();

    // The control named name, of type T; nullptr when there is none of that type.
    template <class T> T* Find(const std::string& name) const
    {
        for (const auto& control : controls_)
            if (control->Name() == name)
                return dynamic_cast<T*>(control.get());
        return nullptr;
    }
    // Every control, in table order.
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }

    // Called by the application's message loop before a key message is dispatched to this
    // form or one of its controls; true when the message was consumed.
    bool PreviewKey(const MSG& message);

protected:
    // Builds the controls of table into this form (called from Loaded).
    template <class F> void CreateControls(F& self, std::span<const TControlDef<F>> table)
    {
        for (const auto& row : table) {
            TControl& control = AddControl(Settings{
                row.name,       row.kind,     row.parent ? Find<TControl>(row.parent) : nullptr,
                row.place,      row.caption,  row.tag,
                row.hint,       row.tabOrder, row.align,
                row.anchors,    row.font,     row.color,
                row.alignment,  row.wordWrap, row.autoSize,
                row.handCursor, row.flat,     row.glyph,
                row.layout,     row.spacing,  row.shape,
                row.bevelInner, row.picture,  row.center});
            if (row.onClick)
                control.OnClick = [&self, h = row.onClick](TControl& s) { (self.*h)(s); };
            if (row.onMouseMove)
                control.OnMouseMove = [&self, h = row.onMouseMove](TControl& s, TShiftState k,
                                                                   int x, int y) {
                    (self.*h)(s, k, x, y);
                };
        }
        ArrangeChildren();
    }

    // Builds the controls and binds the form's fields to them; the form's window exists.
    virtual void Loaded() = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class TApplication;
    friend class TControl;
    void Create();  // window, controls, then OnCreate
    TControl& AddControl(const Settings& settings);
    // Sets the Z order of every parent's children: windowed controls first, in tab order,
    // then the drawn ones (labels, bevels, pictures), later rows above earlier ones.
    void ArrangeChildren();
    bool OnAccelChar(char ch);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnSetFocus();

public:
    HFONT MakeFont(const TFontSpec& desc);
    HBRUSH BrushFor(COLORREF color);

private:
    TFormDef definition_;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::vector<HFONT> fonts_;  // fonts this form made for its controls
    bool modal_ = false;
    std::vector<int> tabOrders_;       // per control, as declared
    std::vector<TControlKind> kinds_;  // per control
    HWND focus_ = nullptr;  // control that had the focus when the form was last deactivated
    int nextId_ = 100;
};

// ------------------------------------------------------------ application

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The title of the exception report; by default the program file's name without extension.
    std::string Title;

    void Initialize();
    // Creates a form of type T, stores it in reference and keeps it until Run returns (or
    // the application ends). The first form created becomes the main form.
    template <class T> void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }
    // Shows the main form and dispatches messages until Terminate, then destroys the forms;
    // returns at once when no form was created.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Dispatches every pending message, then returns.
    void ProcessMessages();
    // Waits for one message and dispatches it (modal loops).
    void HandleMessage();
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);
    // The exception report: a stop box with message, captioned with Title.
    void ShowException(const std::string& message);
    // Reports the exception being handled (call inside a catch block).
    void HandleException();

private:
    void Adopt(std::unique_ptr<TForm> form);
    void DestroyForms();
    void Dispatch(MSG& message);
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* const Application;

}  // namespace forms
