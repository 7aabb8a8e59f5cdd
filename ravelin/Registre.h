// Registre.h - the registry layout shared by the four commands: a verb key under
// HKEY_CLASSES_ROOT with its menu caption and its command, and our names in the verb list
// (the default value of "\*\shell"). The units Effaceur, Chemin, Ouvrir and Invite install
// and remove their own verbs through these steps.
#pragma once

#include <string>

#include "forms/Registry.h"

// A registry object on HKEY_CLASSES_ROOT.
class TRegistreClasses : public forms::TRegistry {
public:
    TRegistreClasses() { SetRootKey(HKEY_CLASSES_ROOT); }
};

// The command that starts this program: a double quote, the program file's full path, then
// tail (which closes the quote), e.g. tail `" /c "%1"`.
std::string CommandeProgramme(const char* tail);

// Opens key (creating it), writes caption as its default value, then the same for its
// subkey "command" with command; closes the key.
void EcrireVerbe(forms::TRegistry& reg, const std::string& key, const std::string& caption,
                 const std::string& command);

// Opens "\*\shell" (creating it) and writes back its verb list with verbe inserted.
void ListerDansShell(forms::TRegistry& reg, const std::string& verbe);

// Removes verbe: its key under "\*\shell", also under "\Folder\shell" when dossiers, then
// its name from the verb list.
void RetirerVerbe(forms::TRegistry& reg, const std::string& verbe, bool dossiers);
