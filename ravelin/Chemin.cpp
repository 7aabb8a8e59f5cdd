// Chemin.cpp - the copy-path command and its verbs (see Chemin.h).
#include "Chemin.h"

#include "ListeVerbes.h"
#include "Registre.h"
#include "forms/Clipboard.h"
#include "forms/SysUtils.h"

void CopierLeChemin()
{
    // Argument 1 is the "/c" that the verbs below put on the command line; argument 2 is the path
    // that replaced %1.
    forms::Clipboard().SetAsText(forms::ParamStr(2));
}

void InstallerCopierChemin()
{
    TRegistreClasses reg;
    // The same command serves every file type (*) and folders (Folder).
    EcrireVerbe(reg, "\\*\\shell\\CopierChemin", "¤ Copier le chemin",
                CommandeProgramme("\" /c \"%1\""));
    EcrireVerbe(reg, "\\Folder\\shell\\CopierChemin", "¤ Copier le chemin",
                CommandeProgramme("\" /c \"%1\""));
    ListerDansShell(reg, kCopierChemin);
}

void DesinstallerCopierChemin()
{
    TRegistreClasses reg;
    RetirerVerbe(reg, kCopierChemin, true);
}
