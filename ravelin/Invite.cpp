// Invite.cpp - the command-prompt verb for files (see Invite.h).
#include "Invite.h"

#include "ListeVerbes.h"
#include "Registre.h"

void InstallerCommande()
{
    TRegistreClasses reg;
    EcrireVerbe(reg, "\\*\\shell\\Commande", "¤ Invite de commande", "cmd cd %1");
    ListerDansShell(reg, kCommande);
}

void DesinstallerCommande()
{
    TRegistreClasses reg;
    RetirerVerbe(reg, kCommande, false);
}
