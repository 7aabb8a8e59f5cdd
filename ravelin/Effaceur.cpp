// Effaceur.cpp - the secure erase and its verbs (see Effaceur.h).
//
// Between the steps of an erase the application processes its pending messages, so that the
// program's queue stays serviced. The short pauses before renames and removals give the file
// system (and scanners that open new names) a moment, as the steps have always done.
#include "Effaceur.h"

#include <windows.h>

#include <cstdint>

#include "ListeVerbes.h"
#include "Registre.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/SysUtils.h"

using forms::Application;

namespace {

const char kErreurFichier[] = "Une erreur s'est produite lors de l'accès au fichier";
const char kErreurDossier[] = "Une erreur s'est produite lors de l'accès au dossier";
constexpr DWORD kTailleTampon = 4096;

void Erreur(const char* texte)
{
    forms::MessageDlg(texte, forms::mtError, forms::mbOK, 0);
}

// Closes a file or a directory search on every way out.
struct Fichier {
    HANDLE handle;
    ~Fichier()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
struct Recherche {
    HANDLE handle;
    ~Recherche()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindClose(handle);
    }
};

// The real disk calls behind gAppelsDisque: functions of this program, so that the table is
// filled before any code runs (the addresses of imported functions are only known at load).
BOOL WINAPI Ecrire(HANDLE f, LPCVOID data, DWORD count, LPDWORD done, LPOVERLAPPED overlap)
{
    return WriteFile(f, data, count, done, overlap);
}
BOOL WINAPI Vider(HANDLE f)
{
    return FlushFileBuffers(f);
}

// Overwrites the whole length of the file with zeros, once, without changing its size, and
// flushes it: a rename and a delete could otherwise drop zeros still in the cache. False when
// a write fails or falls short or the flush fails. A file that cannot be opened for writing
// (read-only, in use, access denied) is left as it is, and that is no failure here.
bool Ecraser(const std::string& fichier)
{
    const char tampon[kTailleTampon] = {};
    bool ecrit = true;
    Fichier f{CreateFileA(fichier.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.handle != INVALID_HANDLE_VALUE) {
        // The size is read as 64 bits: a file of 2 GiB or more is covered over its whole length.
        LONG haut = 0;
        const DWORD bas = SetFilePointer(f.handle, 0, &haut, FILE_END);
        const std::uint64_t taille =
            (bas == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
                ? 0
                : (static_cast<std::uint64_t>(static_cast<DWORD>(haut)) << 32) | bas;
        SetFilePointer(f.handle, 0, nullptr, FILE_BEGIN);
        auto ecrire = [&](DWORD count) {
            DWORD ecrits = 0;
            return gAppelsDisque.ecrire(f.handle, tampon, count, &ecrits, nullptr) &&
                   ecrits == count;
        };
        for (std::uint64_t blocs = taille / kTailleTampon; ecrit && blocs > 0; --blocs)
            ecrit = ecrire(kTailleTampon);
        ecrit = ecrit && ecrire(static_cast<DWORD>(taille % kTailleTampon)) &&
                gAppelsDisque.vider(f.handle);
    }
    Application->ProcessMessages();
    return ecrit;
}

// Renames the file to its replacement name and deletes it under that name.
void RenommerEtSupprimer(const std::string& fichier)
{
    std::string nom = PremierNom(forms::ExtractFilePath(fichier), fichier);
    while (forms::FileExists(nom))
        NomSuivant(nom, static_cast<int>(nom.size()));
    Application->ProcessMessages();
    Sleep(1);
    if (!MoveFileA(fichier.c_str(), nom.c_str())) {
        Erreur(kErreurFichier);
    } else {
        Application->ProcessMessages();
        Sleep(1);
        if (!DeleteFileA(nom.c_str()))
            Erreur(kErreurFichier);
    }
    Application->ProcessMessages();
}

// Renames the folder (path without trailing "\") to its replacement name and removes it.
void RenommerEtRetirer(const std::string& dossier)
{
    std::string nom = PremierNom(forms::ExtractFilePath(dossier), dossier);
    while (forms::DirectoryExists(nom))
        NomSuivant(nom, static_cast<int>(nom.size()));
    nom += '\\';
    Application->ProcessMessages();
    Sleep(5);
    if (!MoveFileA(dossier.c_str(), nom.c_str())) {
        Erreur(kErreurDossier);
    } else {
        Application->ProcessMessages();
        Sleep(10);
        if (!RemoveDirectoryA(nom.c_str()))
            Erreur(kErreurDossier);
    }
    Application->ProcessMessages();
}

}  // namespace

AppelsDisque gAppelsDisque = {Ecrire, Vider};

void Annihiler()
{
    const std::string genre = forms::ParamStr(2);
    const std::string chemin = forms::ParamStr(3);
    const std::string question = std::string("Souhaitez-vous vraiment supprimer toute trace du ") +
                                 (genre == "/f" ? "fichier\n" : "dossier\n") + chemin + " ?";
    if (Application->MessageBox(question, "Confirmation d'annihilation", MB_YESNO) != IDYES)
        return;
    if (genre == "/f")
        AnnihilerFichier(chemin);
    else if (genre == "/d")
        AnnihilerDossier(chemin);
}

void AnnihilerFichier(const std::string& fichier)
{
    // A file whose zeros may not all be on the disk keeps its name: renamed and deleted, its
    // content could stay readable on the disk with nothing left to show it.
    if (Ecraser(fichier))
        RenommerEtSupprimer(fichier);
    else
        Erreur(kErreurFichier);
}

void AnnihilerDossier(std::string dossier)
{
    if (dossier.empty())
        throw forms::Exception("Le chemin du dossier est vide");
    if (dossier.back() != '\\')
        dossier += '\\';
    {
        WIN32_FIND_DATAA entree;
        Recherche recherche{FindFirstFileA((dossier + "*.*").c_str(), &entree)};
        if (recherche.handle != INVALID_HANDLE_VALUE) {
            do {
                const std::string nom = entree.cFileName;
                const DWORD attributs = entree.dwFileAttributes;
                // A junction or symbolic link is an entry of this tree, but what it points to is
                // not: it is renamed and removed like an entry, never entered nor written through.
                const bool lien = (attributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                if (!(attributs & FILE_ATTRIBUTE_DIRECTORY)) {
                    if (lien)
                        RenommerEtSupprimer(dossier + nom);
                    else
                        AnnihilerFichier(dossier + nom);
                } else if (nom != "." && nom != "..") {
                    if (lien)
                        RenommerEtRetirer(dossier + nom);
                    else
                        AnnihilerDossier(dossier + nom + "\\");
                }
            } while (FindNextFileA(recherche.handle, &entree));
        }
    }
    dossier.pop_back();
    RenommerEtRetirer(dossier);
}

void InstallerAnnihilateur()
{
    TRegistreClasses reg;
    EcrireVerbe(reg, "\\*\\shell\\Annihilateur", "¤ Annihiler le fichier",
                CommandeProgramme("\" /e /f \"%1\""));
    EcrireVerbe(reg, "\\Folder\\shell\\Annihilateur", "¤ Annihiler le dossier",
                CommandeProgramme("\" /e /d \"%1\""));
    ListerDansShell(reg, kAnnihilateur);
}

void DesinstallerAnnihilateur()
{
    TRegistreClasses reg;
    RetirerVerbe(reg, kAnnihilateur, true);
}
