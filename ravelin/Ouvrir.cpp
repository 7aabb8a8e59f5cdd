// Ouvrir.cpp - the Notepad verb for files (see Ouvrir.h).
#include "Ouvrir.h"

#include "ListeVerbes.h"
#include "Registre.h"

void InstallerOuvrirBN()
{
    TRegistreClasses reg;
    EcrireVerbe(reg, "\\*\\shell\\OuvrirBN", "¤ Ouvrir avec le Bloc-Note", "notepad %1");
    ListerDansShell(reg, kOuvrirBN);
}

void DesinstallerOuvrirBN()
{
    TRegistreClasses reg;
    RetirerVerbe(reg, kOuvrirBN, false);
}
