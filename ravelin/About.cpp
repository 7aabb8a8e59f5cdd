// About.cpp - the About box (see About.h): its declaration as data and its handlers.
#include "About.h"

#include <shellapi.h>

using namespace forms;

// Null until set outside this file; TForm1::sbAboutClick calls ShowModal through it without a
// check, so the dialog must exist before the About button is pressed.
TdlgAbout* dlgAbout = nullptr;

namespace {

const char kAuteur[] = "Alix Martin";
const char kAdresse[] = "alix@example.org";
const char kSite[] = "ravelin.example.org";

// Hidden at creation and centred on the screen when shown; keyPreview lets the form's OnKeyDown,
// wired in the constructor to FormKeyDown, see the keys pressed while a control holds the focus,
// which is how Escape and Enter close the box.
const TFormDef kDlgAbout = {
    .className = "TdlgAbout",
    .caption = "A propos de Ravelin",
    .clientWidth = 286,
    .clientHeight = 221,
    .border = bsDialog,
    .position = poScreenCenter,
    .left = 0,
    .top = 0,
    .color = clBtnFace,
    .font = {"MS Sans Serif", -11},
    .keyPreview = true,
    .visible = false,
};

const TFontSpec kTitre = {"Courier New", -19, true};
const TFontSpec kLienMail = {"MS Sans Serif", -11, false, true, clBlue};
const TFontSpec kLienSite = {"MS Sans Serif", -11, false, true, clBlue};

using Def = TControlDef<TdlgAbout>;
constexpr TControlKind Label = TControlKind::Label, Bevel = TControlKind::Bevel,
                       SpeedButton = TControlKind::SpeedButton, Image = TControlKind::Image,
                       Button = TControlKind::Button;
// Most controls keep their left and bottom distances when the form changes size.
constexpr unsigned kBasGauche = akLeft | akBottom;

// Loaded builds the controls in this order and then looks each one up by its name string, so a
// name changed here must also change in Loaded.
const Def kControles[] = {
    {.name = "Image",
     .kind = Image,
     .place = {0, 0, 286, 97},
     .align = alTop,
     .picture = "PICTURE_APROPOS",
     .center = true},
    {.name = "lbVersion",
     .kind = Label,
     .place = {186, 98, 94, 18},
     .caption = "Version 1.2  -  Build 1",
     .anchors = kBasGauche,
     .alignment = taRightJustify,
     .wordWrap = true},
    {.name = "lbLogiciel",
     .kind = Label,
     .place = {0, 109, 176, 31},
     .caption = "Ravelin",
     .anchors = kBasGauche,
     .font = &kTitre,
     .alignment = taCenter,
     .autoSize = false},
    {.name = "lbDate",
     .kind = Label,
     .place = {230, 112, 50, 13},
     .caption = "Mars 2005",
     .anchors = kBasGauche,
     .alignment = taRightJustify},
    {.name = "Label5",
     .kind = Label,
     .place = {186, 130, 94, 13},
     .caption = "Freeware",
     .anchors = kBasGauche,
     .alignment = taRightJustify},
    {.name = "Bevel1",
     .kind = Bevel,
     .place = {0, 156, 286, 65},
     .align = alBottom,
     .anchors = kBasGauche,
     .shape = bsTopLine},
    {.name = "Label8",
     .kind = Label,
     .place = {15, 164, 91, 13},
     .caption = kAuteur,
     .anchors = kBasGauche},
    {.name = "lbMail",
     .kind = Label,
     .place = {15, 184, 95, 13},
     .caption = kAdresse,
     .onClick = &TdlgAbout::lbMailClick,
     .anchors = kBasGauche,
     .font = &kLienMail,
     .handCursor = true},
    {.name = "lbURL",
     .kind = Label,
     .place = {15, 199, 110, 13},
     .caption = kSite,
     .onClick = &TdlgAbout::lbURLClick,
     .anchors = kBasGauche,
     .font = &kLienSite,
     .handCursor = true},
    {.name = "sbOK",
     .kind = SpeedButton,
     .place = {173, 164, 103, 50},
     .caption = "&OK",
     .onClick = &TdlgAbout::sbOKClick,
     .anchors = kBasGauche,
     .flat = true,
     .glyph = "GLYPH_OK",
     .layout = blGlyphLeft,
     .spacing = 10},
    // The only control that can take the focus: it holds it, unseen.
    {.name = "Button1",
     .kind = Button,
     .place = {0, 0, 0, 0},
     .caption = "Button1",
     .tabOrder = 0,
     .anchors = kBasGauche},
};

}  // namespace

// The key handler is attached here because it belongs to the form itself, not to a control of the
// table.
TdlgAbout::TdlgAbout() : TForm(kDlgAbout)
{
    OnKeyDown = [this](TControl& sender, WORD& key, TShiftState shift) {
        FormKeyDown(sender, key, shift);
    };
}

// Creates every control of kControles, then fills the pointer fields by name; until this has run
// the fields are null, and lbURLClick, which reads lbURL, depends on it.
void TdlgAbout::Loaded()
{
    CreateControls<TdlgAbout>(*this, kControles);
    Bevel1 = Find<TBevel>("Bevel1");
    Button1 = Find<TButton>("Button1");
    Image = Find<TImage>("Image");
    Label8 = Find<TLabel>("Label8");
    lbMail = Find<TLabel>("lbMail");
    lbURL = Find<TLabel>("lbURL");
    sbOK = Find<TSpeedButton>("sbOK");
    lbVersion = Find<TLabel>("lbVersion");
    lbDate = Find<TLabel>("lbDate");
    Label5 = Find<TLabel>("Label5");
    lbLogiciel = Find<TLabel>("lbLogiciel");
}

void TdlgAbout::sbOKClick(TControl&)
{
    Close();
}

void TdlgAbout::FormKeyDown(TControl&, WORD& Key, TShiftState)
{
    // Only these two keys close the dialog; Key is read but never changed.
    if (Key == VK_ESCAPE || Key == VK_RETURN)
        Close();
}

void TdlgAbout::lbMailClick(TControl&)
{
    // The target is built from kAdresse, not from lbMail's caption, so editing that label changes
    // only what is shown; the result of ShellExecuteA is ignored, so a failed launch is not
    // reported.
    ShellExecuteA(Handle(), "open", (std::string("mailto:") + kAdresse).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void TdlgAbout::lbURLClick(TControl&)
{
    ShellExecuteA(Handle(), "open", ("http://" + lbURL->Caption()).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}
