// Registre.cpp - verb keys and verb list under HKEY_CLASSES_ROOT (see Registre.h).
#include "Registre.h"

#include "ListeVerbes.h"
#include "forms/SysUtils.h"

namespace {
const char kShellFichiers[] = "\\*\\shell";
const char kShellDossiers[] = "\\Folder\\shell";
// Opens key, creating it, for a write. A key that cannot be opened is a failed step, reported
// as a failed write of the key's default value is: the exception goes on to the caller and
// nothing is written, neither here nor into the key that was open before.
void OuvrirPourEcrire(forms::TRegistry& reg, const std::string& key)
{
    if (!reg.OpenKey(key, true))
        forms::EchecEcriture("");
}
}  // namespace

std::string CommandeProgramme(const char* tail)
{
    return "\"" + forms::ParamStr(0) + tail;
}

void EcrireVerbe(forms::TRegistry& reg, const std::string& key, const std::string& caption,
                 const std::string& command)
{
    OuvrirPourEcrire(reg, key);
    reg.WriteString("", caption);
    OuvrirPourEcrire(reg, "command");
    reg.WriteString("", command);
    reg.CloseKey();
}

void ListerDansShell(forms::TRegistry& reg, const std::string& verbe)
{
    OuvrirPourEcrire(reg, kShellFichiers);
    reg.WriteString("", ListerVerbe(reg.ReadString(""), verbe));
    reg.CloseKey();
}

void RetirerVerbe(forms::TRegistry& reg, const std::string& verbe, bool dossiers)
{
    // A key that cannot be opened has no subkey to delete; a failed deletion is not reported.
    const bool ouvert = reg.OpenKey(kShellFichiers, false);
    if (ouvert)
        reg.DeleteKey(verbe);
    if (dossiers) {
        if (reg.OpenKey(kShellDossiers, false))
            reg.DeleteKey(verbe);
        OuvrirPourEcrire(reg, kShellFichiers);
    } else if (!ouvert) {
        // A system without "\*\shell" has nothing to remove: the key is made for its empty
        // list, as the removals above do, rather than the write failing for want of a key.
        OuvrirPourEcrire(reg, kShellFichiers);
    }
    reg.WriteString("", DelisterVerbe(reg.ReadString(""), verbe));
    reg.CloseKey();
}
