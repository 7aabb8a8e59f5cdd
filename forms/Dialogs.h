// Dialogs.h - MessageDlg, the class library's message dialog: a modal box with the icon and
// the French caption of its type and the buttons asked for.
#pragma once

#include <string>

namespace forms {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;  // a set of TMsgDlgBtn

// Shows message modally over the active window and returns the button pressed (IDOK...).
// helpContext is accepted for the library's signature; no help is offered.
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext);

}  // namespace forms
