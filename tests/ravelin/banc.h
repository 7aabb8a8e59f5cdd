// banc.h - what Ravelin's Wine tests share: starting the real Ravelin.exe, waiting for its
// end while watching for windows, scratch files and folders, and the registry as bytes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "robot.h"

namespace banc {

// Full path of the built Ravelin.exe.
std::string Ravelin();
// Starts exe (Ravelin.exe by default) with the command-line tail args.
robot::Process Lancer(const std::string& args, const std::string& exe = Ravelin());

// How a run that should show nothing ended.
struct Fin {
    bool termine = false;
    std::optional<DWORD> code;
    std::vector<std::string> fenetres;  // captions of the visible windows it showed
};
// Waits until p ends, noting every visible top-level window of it on the way.
Fin AttendreFin(robot::Process& p, DWORD timeout = 20000);

// Files: whole content, creation, listing (names without "." and ".."), removal of a tree.
std::optional<std::string> Lire(const std::string& path);
bool Ecrire(const std::string& path, const std::string& content, DWORD attributes = 0);
std::vector<std::string> Entrees(const std::string& folder);
void Supprimer(const std::string& path);  // a file or a whole tree, read-only included
// A scratch folder for one test, empty: C:\banc\<name>.
std::string Dossier(const std::string& name);

// Registry, read as bytes: the default value of key under HKEY_CLASSES_ROOT; nullopt when the
// key or the value is missing. type receives the value's type.
std::optional<std::string> Defaut(const std::string& key, DWORD* type = nullptr);
bool CleExiste(const std::string& key);
void SupprimerCle(const std::string& key);  // with its subkeys
void EcrireDefaut(const std::string& key, const std::string& value);

// Folder for screenshots beside the bin folder (kept after the run): <build>\shots.
void PreparerCaptures();

}  // namespace banc
