// Dialogs.cpp - MessageDlg over the system's message box (see Dialogs.h).
#include "Dialogs.h"

#include <windows.h>

namespace forms {

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int /*helpContext*/)
{
    static const struct {
        const char* caption;
        UINT icon;
    } kTypes[] = {
        {"Avertissement", MB_ICONWARNING},
        {"Erreur", MB_ICONERROR},
        {"Information", MB_ICONINFORMATION},
        {"Confirmation", MB_ICONQUESTION},
    };
    UINT style = MB_OK;
    // The widest set is tested first, so Yes, No and Cancel together give three buttons even
    // though the Yes and No test would also match; any other set falls back to a single OK button.
    if ((buttons & (mbYes | mbNo | mbCancel)) == (mbYes | mbNo | mbCancel))
        style = MB_YESNOCANCEL;
    else if ((buttons & (mbYes | mbNo)) == (mbYes | mbNo))
        style = MB_YESNO;
    else if ((buttons & (mbOK | mbCancel)) == (mbOK | mbCancel))
        style = MB_OKCANCEL;
    // type indexes kTypes directly, so it must be one of the four TMsgDlgType values, whose order
    // matches the rows of the table.
    return MessageBoxA(GetActiveWindow(), message.c_str(), kTypes[type].caption,
                       style | kTypes[type].icon);
}

}  // namespace forms
