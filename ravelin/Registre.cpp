// Registre.cpp - verb keys and verb list under HKEY_CLASSES_ROOT (see Registre.h).
#include "Registre.h"

#include "ListeVerbes.h"
#include "forms/SysUtils.h"

namespace {
const char kShellFichiers[] = "\\*\\shell";
const char kShellDossiers[] = "\\Folder\\shell";
}  // namespace

std::string CommandeProgramme(const char* tail) { return "\"" + forms::ParamStr(0) + tail; }

void EcrireVerbe(forms::TRegistry& reg, const std::string& key, const std::string& caption,
                 const std::string& command) {
  // A key that cannot be opened leaves no key to write to: the write raises.
  reg.OpenKey(key, true);
  reg.WriteString("", caption);
  reg.OpenKey("command", true);
  reg.WriteString("", command);
  reg.CloseKey();
}

void ListerDansShell(forms::TRegistry& reg, const std::string& verbe) {
  reg.OpenKey(kShellFichiers, true);
  reg.WriteString("", ListerVerbe(reg.ReadString(""), verbe));
  reg.CloseKey();
}

void RetirerVerbe(forms::TRegistry& reg, const std::string& verbe, bool dossiers) {
  // A key that cannot be opened has no subkey to delete; a failed deletion is not reported.
  const bool ouvert = reg.OpenKey(kShellFichiers, false);
  if (ouvert) reg.DeleteKey(verbe);
  if (dossiers) {
    if (reg.OpenKey(kShellDossiers, false)) reg.DeleteKey(verbe);
    reg.OpenKey(kShellFichiers, true);
  } else if (!ouvert) {
    // A system without "\*\shell" has nothing to remove: the key is made for its empty
    // list, as the removals above do, rather than the write failing for want of a key.
    reg.OpenKey(kShellFichiers, true);
  }
  reg.WriteString("", DelisterVerbe(reg.ReadString(""), verbe));
  reg.CloseKey();
}
