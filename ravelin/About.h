// About.h - the About box: the program's picture, name, version, date and freeware status,
// the author's name and two links (e-mail and web page). Created hidden at start, shown
// modally, closed by OK, Escape or Enter.
#pragma once

#include "forms/Forms.h"

class TdlgAbout : public forms::TForm {
public:
    TdlgAbout();

    forms::TBevel* Bevel1 = nullptr;
    forms::TButton* Button1 = nullptr;
    forms::TImage* Image = nullptr;
    forms::TLabel* Label8 = nullptr;
    forms::TLabel* lbMail = nullptr;
    forms::TLabel* lbURL = nullptr;
    forms::TSpeedButton* sbOK = nullptr;
    forms::TLabel* lbVersion = nullptr;
    forms::TLabel* lbDate = nullptr;
    forms::TLabel* Label5 = nullptr;
    forms::TLabel* lbLogiciel = nullptr;

    // Called when "&OK" is clicked: closes the dialog.
    void sbOKClick(forms::TControl& Sender);
    // Called for every key pressed in the dialog: Escape and Enter close it.
    void FormKeyDown(forms::TControl& Sender, WORD& Key, forms::TShiftState Shift);
    // Called when the e-mail address is clicked: opens a new message to it.
    void lbMailClick(forms::TControl& Sender);
    // Called when the web address is clicked: opens the page.
    void lbURLClick(forms::TControl& Sender);

protected:
    void Loaded() override;
};

extern TdlgAbout* dlgAbout;
