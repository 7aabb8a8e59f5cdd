// ListeVerbes.h - edits of the verb list that Ravelin keeps in the default value of
// HKEY_CLASSES_ROOT\*\shell: verb key names, each followed by a comma, no blanks. Entries of
// other programs stay; only our own four names are inserted and removed. No windows.h here.
#pragma once

#include <string>

// Our verb key names, as written in the list and under the shell keys.
inline constexpr const char* kAnnihilateur = "Annihilateur";
inline constexpr const char* kCopierChemin = "CopierChemin";
inline constexpr const char* kOuvrirBN = "OuvrirBN";
inline constexpr const char* kCommande = "Commande";

// The list after installing verb (one of the four names above). A name already present,
// even as part of a longer foreign name, leaves the list as it is. Our names have fixed
// places: OuvrirBN and Commande go in front; CopierChemin right after "OuvrirBN," or else
// after "Annihilateur,"; Annihilateur right after "OuvrirBN," or else after "CopierChemin,";
// otherwise in front.
std::string ListerVerbe(std::string liste, const std::string& verbe);

// The list after removing verb: its first occurrence and the comma after it are deleted.
std::string DelisterVerbe(std::string liste, const std::string& verbe);
