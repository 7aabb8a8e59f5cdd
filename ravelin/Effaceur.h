// Effaceur.h - the secure erase ("Annihilateur"): a file, or a folder with everything below
// it, is overwritten with zeros, given a meaningless name and only then deleted. Failures are
// reported in modal message boxes and the work goes on. Also the verbs that offer the erase
// in Explorer's context menu for files and folders.
#pragma once

#include <windows.h>

#include <string>

#include "NomSuivant.h"

// The erase request of the command line: argument 2 is "/f" (a file) or "/d" (a folder),
// argument 3 the path. Asks for confirmation, then erases; only an explicit Yes goes on (a
// box that could not be shown answers 0 and nothing is erased).
void Annihiler();

// Overwrites the file once with zeros over its whole length and flushes it to the disk,
// renames it to a name of 0xFF bytes (stepped with NomSuivant while taken) and deletes it.
// A write that fails or falls short, or a refused flush, is reported like the other erase
// failures and the file is kept under its own name. A file that cannot be opened for
// writing is not overwritten; the rename and the delete are still tried.
void AnnihilerFichier(const std::string& fichier);

// Erases everything in the folder, depth first, then renames and removes the folder itself.
// The path may end with "\" or not. A junction or symbolic link met inside the tree is
// removed as an entry of its own; what it points to is left alone. Raises
// forms::Exception for an empty path, before anything is touched.
void AnnihilerDossier(std::string dossier);

// The disk calls of the overwrite, reached through this table so that tests can make them
// fail (a full disk, a write cut short, a flush refused) without a faulty disk.
struct AppelsDisque {
    BOOL(WINAPI* ecrire)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* vider)(HANDLE);
};
extern AppelsDisque gAppelsDisque;

void InstallerAnnihilateur();
void DesinstallerAnnihilateur();
