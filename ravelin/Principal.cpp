// Principal.cpp - the configuration window (see Principal.h): its declaration as data and
// its handlers.
#include "Principal.h"

#include "About.h"
#include "Chemin.h"
#include "Effaceur.h"
#include "Invite.h"
#include "Ouvrir.h"
#include "Registre.h"

using namespace forms;

TForm1* Form1 = nullptr;
// Tag of the checkbox whose hint lbComment shows, or -1 when it shows none; the checkboxes use
// tags 0 to 3, so -1 never matches one of them.
int DernierTag = -1;

namespace {

// Shown at its designed position; keyPreview is off, so the form gets no key events ahead of its
// controls.
const TFormDef kForm1 = {
    .className = "TForm1",
    .caption = "Ravelin",
    .clientWidth = 402,
    .clientHeight = 279,
    .border = bsSingle,
    .position = poDesigned,
    .left = 478,
    .top = 136,
    .color = clBtnFace,
    .font = {"MS Sans Serif", -11},
    .keyPreview = false,
    .visible = true,
};

// Bold variant of the form font, used by Label4.
const TFontSpec kGras = {"MS Sans Serif", -11, true};

using Def = TControlDef<TForm1>;
constexpr TControlKind CheckBox = TControlKind::CheckBox, Label = TControlKind::Label,
                       Bevel = TControlKind::Bevel, Panel = TControlKind::Panel,
                       SpeedButton = TControlKind::SpeedButton;

// The controls, in the order they are built; drawn controls later in the table lie above
// earlier ones.
const Def kControles[] = {
    {.name = "Panel1",
     .kind = Panel,
     .place = {0, 0, 96, 279},
     .tabOrder = 3,
     .align = alLeft,
     .color = clAppWorkSpace,
     .bevelInner = bvLowered},
    {.name = "sbAbout",
     .kind = SpeedButton,
     .parent = "Panel1",
     .place = {13, 11, 70, 50},
     .caption = "A &propos",
     .onClick = &TForm1::sbAboutClick,
     .anchors = akLeft | akBottom,
     .flat = true,
     .glyph = "GLYPH_APROPOS"},
    {.name = "sbOK",
     .kind = SpeedButton,
     .parent = "Panel1",
     .place = {13, 105, 70, 50},
     .caption = "&OK",
     .onClick = &TForm1::sbOKClick,
     .anchors = akLeft | akBottom,
     .flat = true,
     .glyph = "GLYPH_OK"},
    {.name = "sbAnnuler",
     .kind = SpeedButton,
     .parent = "Panel1",
     .place = {13, 161, 70, 50},
     .caption = "&Annuler",
     .onClick = &TForm1::sbAnnulerClick,
     .anchors = akLeft | akBottom,
     .flat = true,
     .glyph = "GLYPH_ANNULER"},
    {.name = "sbAppliquer",
     .kind = SpeedButton,
     .parent = "Panel1",
     .place = {13, 217, 70, 50},
     .caption = "Appli&quer",
     .onClick = &TForm1::sbAppliquerClick,
     .anchors = akLeft | akBottom,
     .flat = true,
     .glyph = "GLYPH_APPLIQUER"},
    {.name = "Label4",
     .kind = Label,
     .place = {110, 13, 261, 26},
     .caption = "Ajouter les commandes suivantes dans le menu contextuel :",
     .font = &kGras,
     .wordWrap = true,
     .autoSize = false},
    {.name = "cbAnnihilateur",
     .kind = CheckBox,
     .place = {135, 60, 81, 17},
     .caption = "A&nnihilateur",
     .tag = 0,
     .hint = "Permet de supprimer définitivement un ou plusieurs fichiers en en effaçant toute "
             "trace (normalement le fichier est simplement marqué comme espace libre, et reste "
             "sur le disque tant que rien n'est écrit par dessus).",
     .onMouseMove = &TForm1::cbMouseMove,
     .tabOrder = 0},
    {.name = "cbCopierChemin",
     .kind = CheckBox,
     .place = {135, 85, 106, 17},
     .caption = "&Copie de chemin",
     .tag = 1,
     .hint = "Permet de copier le nom et chemin complet d'un fichier ou dossier dans le "
             "presse-papiers pour ensuite être récupéré depuis n''importe quelle application.",
     .onMouseMove = &TForm1::cbMouseMove,
     .tabOrder = 1},
    {.name = "cbOuvrirBN",
     .kind = CheckBox,
     .place = {135, 110, 141, 17},
     .caption = "O&uvrir avec le bloc-notes",
     .tag = 2,
     .hint = "Permet d'ouvrir directement n'importe quel fichier en mode texte avec le "
             "bloc-notes.",
     .onMouseMove = &TForm1::cbMouseMove,
     .tabOrder = 2},
    {.name = "cbInviteCmd",
     .kind = CheckBox,
     .place = {135, 135, 126, 17},
     .caption = "&Invite de commande",
     .tag = 3,
     .hint = "Permet d'ouvrir une invite de commande avec le dossier pour racine.",
     .onMouseMove = &TForm1::cbMouseMove,
     .tabOrder = 4},
    {.name = "Bevel3", .kind = Bevel, .place = {115, 170, 276, 97}, .shape = bsBox},
    {.name = "lbComment",
     .kind = Label,
     .place = {125, 175, 255, 91},
     .caption = "",
     .wordWrap = true,
     .autoSize = false},
};

}  // namespace

// FormCreate reads the checkbox fields that Loaded fills, so OnCreate must fire only after Loaded
// has run.
TForm1::TForm1() : TForm(kForm1)
{
    OnCreate = [this](TControl& sender) { FormCreate(sender); };
    // Fires for the form's own surface; moving off a checkbox onto it clears the hint through
    // FormMouseMove.
    OnMouseMove = [this](TControl& sender, TShiftState shift, int x, int y) {
        FormMouseMove(sender, shift, x, y);
    };
}

// The names passed to Find must match those in kControles.
void TForm1::Loaded()
{
    CreateControls<TForm1>(*this, kControles);
    cbAnnihilateur = Find<TCheckBox>("cbAnnihilateur");
    cbCopierChemin = Find<TCheckBox>("cbCopierChemin");
    cbOuvrirBN = Find<TCheckBox>("cbOuvrirBN");
    lbComment = Find<TLabel>("lbComment");
    Panel1 = Find<TPanel>("Panel1");
    sbAppliquer = Find<TSpeedButton>("sbAppliquer");
    sbAnnuler = Find<TSpeedButton>("sbAnnuler");
    sbOK = Find<TSpeedButton>("sbOK");
    Bevel3 = Find<TBevel>("Bevel3");
    Label4 = Find<TLabel>("Label4");
    sbAbout = Find<TSpeedButton>("sbAbout");
    cbInviteCmd = Find<TCheckBox>("cbInviteCmd");
}

// Opens HKEY_CLASSES_ROOT\*\shell without creating it and tests for a subkey named verbe; false
// when the key cannot be opened. Only the file branch is checked, so a verb present only under
// Folder counts as absent.
bool VerbeInstalle(const std::string& verbe)
{
    TRegistreClasses reg;
    return reg.OpenKey("\\*\\shell", false) && reg.KeyExists(verbe);
}

// Boxes are only ever ticked here, never cleared: each is ticked when its verb's key exists and
// otherwise left as built. The literals equal kAnnihilateur, kCopierChemin, kOuvrirBN and
// kCommande.
void TForm1::FormCreate(TControl&)
{
    if (VerbeInstalle("Annihilateur"))
        cbAnnihilateur->SetChecked(true);
    if (VerbeInstalle("CopierChemin"))
        cbCopierChemin->SetChecked(true);
    if (VerbeInstalle("OuvrirBN"))
        cbOuvrirBN->SetChecked(true);
    if (VerbeInstalle("Commande"))
        cbInviteCmd->SetChecked(true);
}

void TForm1::cbMouseMove(TControl& Sender, TShiftState, int, int)
{
    // The caption changes only when the pointer reaches a different checkbox: further moves within
    // cbCopierChemin (tag 1) find DernierTag already 1 and do nothing.
    if (Sender.Tag != DernierTag) {
        lbComment->SetCaption(Sender.Hint);
        DernierTag = Sender.Tag;
    }
}

void TForm1::FormMouseMove(TControl&, TShiftState, int, int)
{
    // Clears the caption once on leaving a checkbox; further moves over the form find -1 and skip
    // the call.
    if (DernierTag != -1)
        lbComment->SetCaption("");
    DernierTag = -1;
}

// Brings the registry in line with every checkbox: a checked verb is installed and an unchecked
// one uninstalled, whether or not it was present before.
void TForm1::sbAppliquerClick(TControl&)
{
    // This order decides where the names land in the verb list.
    if (cbOuvrirBN->Checked())
        InstallerOuvrirBN();
    else
        DesinstallerOuvrirBN();
    if (cbCopierChemin->Checked())
        InstallerCopierChemin();
    else
        DesinstallerCopierChemin();
    if (cbAnnihilateur->Checked())
        InstallerAnnihilateur();
    else
        DesinstallerAnnihilateur();
    // Going by ListerVerbe's rules, all four ticked on an empty list give "OuvrirBN,", then
    // "OuvrirBN,CopierChemin,", then "OuvrirBN,Annihilateur,CopierChemin,", and here
    // "Commande,OuvrirBN,Annihilateur,CopierChemin,".
    if (cbInviteCmd->Checked())
        InstallerCommande();
    else
        DesinstallerCommande();
}

void TForm1::sbOKClick(TControl& Sender)
{
    // Applies first and only then ends the application, so the registry is written before the
    // exit.
    sbAppliquerClick(Sender);
    Application->Terminate();
}

void TForm1::sbAnnulerClick(TControl&)
{
    // Leaves without writing: the checkboxes reach the registry only through sbAppliquerClick.
    Application->Terminate();
}

void TForm1::sbAboutClick(TControl&)
{
    // Relies on dlgAbout having been created; the dialog closes itself on OK, Escape or Enter.
    dlgAbout->ShowModal();
}
