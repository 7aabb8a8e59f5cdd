// Principal.h - the configuration window: one check box per context-menu command, ticked
// when the command is installed, a help area that explains the box under the pointer, and
// buttons to apply the choice, end the program and open the About box.
#pragma once

#include <string>

#include "forms/Forms.h"

class TForm1 : public forms::TForm {
public:
    TForm1();

    // Controls, bound by name when the form is built.
    forms::TCheckBox* cbAnnihilateur = nullptr;
    forms::TCheckBox* cbCopierChemin = nullptr;
    forms::TCheckBox* cbOuvrirBN = nullptr;
    forms::TLabel* lbComment = nullptr;
    forms::TPanel* Panel1 = nullptr;
    forms::TSpeedButton* sbAppliquer = nullptr;
    forms::TSpeedButton* sbAnnuler = nullptr;
    forms::TSpeedButton* sbOK = nullptr;
    forms::TBevel* Bevel3 = nullptr;
    forms::TLabel* Label4 = nullptr;
    forms::TSpeedButton* sbAbout = nullptr;
    forms::TCheckBox* cbInviteCmd = nullptr;

    // Called when "Appli&quer" is clicked: installs the ticked commands, removes the others.
    void sbAppliquerClick(forms::TControl& Sender);
    // Called when "&Annuler" is clicked: ends the program without applying.
    void sbAnnulerClick(forms::TControl& Sender);
    // Called when "&OK" is clicked: applies, then ends the program.
    void sbOKClick(forms::TControl& Sender);
    // Called when "A &propos" is clicked: shows the About box modally.
    void sbAboutClick(forms::TControl& Sender);
    // Called once the form is built: ticks the boxes of the installed commands.
    void FormCreate(forms::TControl& Sender);
    // Called when the pointer moves over a check box: shows that box's help text.
    void cbMouseMove(forms::TControl& Sender, forms::TShiftState Shift, int X, int Y);
    // Called when the pointer moves over the bare form: clears the help text.
    void FormMouseMove(forms::TControl& Sender, forms::TShiftState Shift, int X, int Y);

protected:
    void Loaded() override;
};

extern TForm1* Form1;

// The Tag of the check box whose help text lbComment shows; -1 when it shows none.
extern int DernierTag;

// Whether "\*\shell" of HKEY_CLASSES_ROOT has a subkey named verbe; false when it cannot
// be read.
bool VerbeInstalle(const std::string& verbe);
