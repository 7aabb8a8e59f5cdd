// The secure erase of the real Ravelin.exe ("/e /f" and "/e /d"), run as an unprivileged
// user so that read-only files stay read-only. What is checked is what the disk holds
// afterwards: no entry under the old name nor under a replacement name, and the zeros that
// were written before the delete, seen through a second hard link to the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "banc.h"

namespace {

const char kErreurFichier[] = "Une erreur s'est produite lors de l'accès au fichier";

// What one erase request showed and how it ended.
struct Issue {
    std::string question;
    bool termine = false;
    std::optional<DWORD> code;
    std::vector<std::string> erreurs;  // texts of the error boxes, each answered with OK
};

// Whether the box shows an icon: an icon control that holds one (a box without icon may
// keep an empty icon control).
bool IconeVisible(HWND box)
{
    for (HWND child : robot::Children(box)) {
        if (_stricmp(robot::ClassOf(child).c_str(), "Static") != 0 ||
            (robot::StyleOf(child) & SS_TYPEMASK) != SS_ICON || !robot::Visible(child))
            continue;
        DWORD_PTR icon = 0;
        SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
        if (icon)
            return true;
    }
    return false;
}

// Starts "/e args", answers the confirmation with answer, then presses OK on every error box
// until the program ends.
Issue Effacer(const std::string& args, int answer, const std::string& exe = banc::Ravelin())
{
    Issue issue;
    auto p = banc::Lancer("/e " + args, exe);
    HWND box = robot::FindMessageBox(p.id());
    if (!box) {
        ADD_FAILURE() << "no confirmation for " << args;
        return issue;
    }
    const auto question = robot::ReadMessageBox(box);
    issue.question = question.text;
    EXPECT_EQ(question.caption, "Confirmation d'annihilation");
    EXPECT_EQ(question.buttons.size(), 2u);
    if (question.buttons.size() == 2) {
        EXPECT_EQ(question.buttons[0].id, IDYES);
        EXPECT_EQ(question.buttons[1].id, IDNO);
    }
    EXPECT_FALSE(IconeVisible(box));
    robot::PressMessageBoxButton(box, answer);
    robot::WaitWindowGone(box);
    issue.termine = robot::WaitUntil(
        [&] {
            if (HWND error = robot::FindMessageBox(p.id(), 0)) {
                const auto content = robot::ReadMessageBox(error);
                EXPECT_EQ(content.caption, "Erreur");
                EXPECT_EQ(content.buttons.size(), 1u);
                EXPECT_TRUE(IconeVisible(error));
                issue.erreurs.push_back(content.text);
                robot::PressMessageBoxButton(error, IDOK);
                robot::WaitWindowGone(error);
            }
            return !p.Running();
        },
        120000);
    issue.code = p.ExitCode();
    return issue;
}

std::string Octets(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A hard link to path in a folder outside the erased tree: it keeps the file's data alive
// after the delete, so that what was written before it can be read.
std::string Lien(const std::string& path, const std::string& name)
{
    const std::string lien = banc::Dossier("liens-" + name) + "\\lien";
    EXPECT_TRUE(CreateHardLinkA(lien.c_str(), path.c_str(), nullptr)) << GetLastError();
    return lien;
}

TEST(Effaceur, FilesAreZeroedRenamedAndDeleted)
{
    for (const std::size_t taille : {0u, 4096u, 4097u, 10000u}) {
        SCOPED_TRACE(taille);
        const std::string dossier = banc::Dossier("fichier");
        const std::string chemin = dossier + "\\donn\xE9"
                                             "es secr\xE8tes.bin";
        ASSERT_TRUE(banc::Ecrire(chemin, std::string(taille, '\xAB')));
        const std::string lien = Lien(chemin, "fichier");
        const Issue issue = Effacer("/f \"" + chemin + "\"", IDYES);
        EXPECT_EQ(issue.question,
                  "Souhaitez-vous vraiment supprimer toute trace du fichier\n" + chemin + " ?");
        ASSERT_TRUE(issue.termine);
        EXPECT_EQ(issue.code, 0u);
        EXPECT_TRUE(issue.erreurs.empty()) << issue.erreurs.front();
        EXPECT_TRUE(banc::Entrees(dossier).empty());
        EXPECT_EQ(banc::Lire(lien), std::string(taille, '\0'));
    }
}

// A file of 2 GiB and more is covered over its whole length: its size does not fit a signed
// 32-bit count. The file is sparse until the erase writes it.
TEST(Effaceur, FileOfTwoGibibytesIsZeroedToItsEnd)
{
    const std::string dossier = banc::Dossier("grand");
    const std::string chemin = dossier + "\\grand.bin";
    const LONGLONG taille = (1LL << 31) + 10;
    {
        HANDLE f =
            CreateFileA(chemin.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD ecrits;
        WriteFile(f, "debut", 5, &ecrits, nullptr);
        LONG haut = static_cast<LONG>((taille - 5) >> 32);
        SetFilePointer(f, static_cast<LONG>((taille - 5) & 0xFFFFFFFF), &haut, FILE_BEGIN);
        WriteFile(f, "finXX", 5, &ecrits, nullptr);
        CloseHandle(f);
    }
    const std::string lien = Lien(chemin, "grand");
    const Issue issue = Effacer("/f " + chemin, IDYES);
    ASSERT_TRUE(issue.termine);
    EXPECT_TRUE(issue.erreurs.empty());
    EXPECT_TRUE(banc::Entrees(dossier).empty());
    HANDLE f = CreateFileA(lien.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD haut = 0;
    const DWORD bas = GetFileSize(f, &haut);
    EXPECT_EQ((static_cast<LONGLONG>(haut) << 32) | bas, taille);
    char debut[5], fin[5];
    DWORD lus;
    ReadFile(f, debut, 5, &lus, nullptr);
    LONG h = static_cast<LONG>((taille - 5) >> 32);
    SetFilePointer(f, static_cast<LONG>((taille - 5) & 0xFFFFFFFF), &h, FILE_BEGIN);
    ReadFile(f, fin, 5, &lus, nullptr);
    CloseHandle(f);
    DeleteFileA(lien.c_str());
    EXPECT_EQ(std::string(debut, 5), std::string(5, '\0'));
    EXPECT_EQ(std::string(fin, 5), std::string(5, '\0'));
}

// The replacement name is observed on read-only files: they cannot be overwritten nor
// deleted, so they stay under their replacement name with their content.
TEST(Effaceur, ReplacementNamesOfReadOnlyFiles)
{
    std::vector<std::string> tousUnOctet;
    std::vector<std::string> cinqOctets;
    for (int c = 0xBC; c <= 0xFF; ++c) {
        tousUnOctet.push_back(std::string(1, static_cast<char>(c)));
        cinqOctets.push_back(std::string(4, '\xFF') + static_cast<char>(c));
    }
    const struct {
        const char* titre;
        std::string nom;
        std::vector<std::string> pris;
        std::string attendu;
    } cas[] = {
        {"nothing taken", "a", {}, Octets({0xFF})},
        {"0xFF taken", "a", {Octets({0xFF})}, Octets({0xFE})},
        {"a folder named 0xFF does not count", "b", {}, Octets({0xFF})},
        {"all 68 one-byte names taken", "a", tousUnOctet, Octets({0xFF, 0xFF})},
        {"five bytes, the last counted down to 0xBC", "abcde", cinqOctets,
         Octets({0xFF, 0xFF, 0xFF, 0xFE, 0xFF})},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.titre);
        const std::string dossier = banc::Dossier("noms");
        for (const auto& pris : c.pris)
            ASSERT_TRUE(banc::Ecrire(dossier + "\\" + pris, "pris"));
        // A folder under the first candidate is no obstacle to the search, but the rename
        // onto it fails: the file stays under its own name.
        if (c.nom == "b")
            CreateDirectoryA((dossier + "\\" + Octets({0xFF})).c_str(), nullptr);
        const std::string chemin = dossier + "\\" + c.nom;
        ASSERT_TRUE(banc::Ecrire(chemin, "contenu", FILE_ATTRIBUTE_READONLY));
        const Issue issue = Effacer("/f " + chemin, IDYES);
        ASSERT_TRUE(issue.termine);
        EXPECT_EQ(issue.code, 0u);
        EXPECT_EQ(issue.erreurs, std::vector<std::string>{kErreurFichier});
        if (c.nom == "b") {
            EXPECT_EQ(banc::Lire(chemin), "contenu");
        } else {
            EXPECT_FALSE(banc::Lire(chemin).has_value());
            EXPECT_EQ(banc::Lire(dossier + "\\" + c.attendu), "contenu");
            EXPECT_NE(GetFileAttributesA((dossier + "\\" + c.attendu).c_str()) &
                          FILE_ATTRIBUTE_READONLY,
                      0u);
        }
    }
    banc::Supprimer("C:\\banc\\noms");
}

// A write that fails or falls short, or a flush that fails, leaves zeros that may never reach
// the disk: the file is reported and kept under its own name, never renamed nor deleted.
// RavelinPanne.exe fails the call named by RAVELIN_PANNE.
TEST(Effaceur, DiskFailuresKeepTheFileUnderItsName)
{
    const struct {
        const char* panne;
        std::size_t taille;
    } cas[] = {
        {"ecrire:1", 10000},  // the first full block
        {"ecrire:3", 10000},  // the last, partial block
        {"court:2", 10000},   // a full block cut short
        {"court:1", 100},     // the only, partial block cut short
        {"vider", 100},       // every write went through, the flush did not
        {"aucune", 100},      // the stand-ins pass everything else on: erased
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.panne);
        const std::string dossier = banc::Dossier("panne");
        const std::string chemin = dossier + "\\compte.bin";
        ASSERT_TRUE(banc::Ecrire(chemin, std::string(c.taille, '\xAB')));
        SetEnvironmentVariableA("RAVELIN_PANNE", c.panne);
        const Issue issue =
            Effacer("/f \"" + chemin + "\"", IDYES, robot::BinFile("RavelinPanne.exe"));
        SetEnvironmentVariableA("RAVELIN_PANNE", nullptr);
        ASSERT_TRUE(issue.termine);
        EXPECT_EQ(issue.code, 0u);
        if (std::strcmp(c.panne, "aucune") == 0) {
            EXPECT_TRUE(issue.erreurs.empty());
            EXPECT_TRUE(banc::Entrees(dossier).empty());
        } else {
            EXPECT_EQ(issue.erreurs, std::vector<std::string>{kErreurFichier});
            EXPECT_EQ(banc::Entrees(dossier), std::vector<std::string>{"compte.bin"});
        }
    }
}

TEST(Effaceur, FileHeldOpenByAnotherProgramIsKept)
{
    const std::string dossier = banc::Dossier("ouvert");
    const std::string chemin = dossier + "\\verrou.txt";
    ASSERT_TRUE(banc::Ecrire(chemin, "garde"));
    HANDLE tenu = CreateFileA(chemin.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(tenu, INVALID_HANDLE_VALUE);
    const Issue issue = Effacer("/f \"" + chemin + "\"", IDYES);
    CloseHandle(tenu);
    ASSERT_TRUE(issue.termine);
    EXPECT_EQ(issue.code, 0u);
    EXPECT_EQ(issue.erreurs, std::vector<std::string>{kErreurFichier});
    EXPECT_EQ(banc::Entrees(dossier), std::vector<std::string>{"verrou.txt"});
    EXPECT_EQ(banc::Lire(chemin), "garde");
}

// A small tree with hidden and system files, dot-folders, an empty folder and a deep file.
// Returns the hard link to the deep file.
std::string Arbre(const std::string& racine)
{
    CreateDirectoryA(racine.c_str(), nullptr);
    for (const char* sous : {"\\.cache", "\\.git", "\\sous", "\\sous\\profond", "\\vide"})
        CreateDirectoryA((racine + sous).c_str(), nullptr);
    banc::Ecrire(racine + "\\a.txt", "aaa");
    banc::Ecrire(racine + "\\.cache\\h.dat", "cache", FILE_ATTRIBUTE_HIDDEN);
    banc::Ecrire(racine + "\\.git\\config", "[core]");
    banc::Ecrire(racine + "\\sous\\s.sys", "sys", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    banc::Ecrire(racine + "\\sous\\profond\\x.bin", std::string(5000, 'x'));
    SetFileAttributesA((racine + "\\.git").c_str(), FILE_ATTRIBUTE_HIDDEN);
    return Lien(racine + "\\sous\\profond\\x.bin", "arbre");
}

// Every path below folder with its content ("" for folders), for before/after comparisons.
std::map<std::string, std::string> Contenu(const std::string& folder)
{
    std::map<std::string, std::string> tout;
    for (const auto& name : banc::Entrees(folder)) {
        const std::string path = folder + "\\" + name;
        if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            tout[path] = "";
            for (const auto& [p, c] : Contenu(path))
                tout[p] = c;
        } else {
            tout[path] = banc::Lire(path).value_or("?");
        }
    }
    return tout;
}

TEST(Effaceur, FolderTreeIsErasedWithOrWithoutTrailingBackslash)
{
    for (const char* fin : {"", "\\"}) {
        SCOPED_TRACE(*fin ? "with backslash" : "without backslash");
        const std::string parent = banc::Dossier("arbre");
        const std::string racine = parent + "\\cible";
        const std::string lien = Arbre(racine);
        const Issue issue = Effacer("/d \"" + racine + fin + "\"", IDYES);
        EXPECT_EQ(issue.question, "Souhaitez-vous vraiment supprimer toute trace du dossier\n" +
                                      racine + fin + " ?");
        ASSERT_TRUE(issue.termine);
        EXPECT_EQ(issue.code, 0u);
        EXPECT_TRUE(issue.erreurs.empty()) << issue.erreurs.front();
        EXPECT_TRUE(banc::Entrees(parent).empty());
        EXPECT_EQ(banc::Lire(lien), std::string(5000, '\0'));
    }
}

// Makes lien a junction to the folder cible (a mount-point reparse point); false when the
// system cannot.
bool Jonction(const std::string& lien, const std::string& cible)
{
    if (!CreateDirectoryA(lien.c_str(), nullptr))
        return false;
    HANDLE h = CreateFileA(lien.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The mount-point layout: tag, lengths, then the NT target and its print name, in UTF-16.
    std::wstring nt = L"\\??\\";
    for (char c : cible)
        nt += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const std::wstring imprime = nt.substr(4);
    std::vector<BYTE> data(8 + 8 + (nt.size() + imprime.size() + 2) * 2);
    auto mot = [&](std::size_t at, WORD v) { memcpy(&data[at], &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(&data[0], &tag, 4);
    mot(4, static_cast<WORD>(data.size() - 8));
    mot(8, 0);
    mot(10, static_cast<WORD>(nt.size() * 2));
    mot(12, static_cast<WORD>((nt.size() + 1) * 2));
    mot(14, static_cast<WORD>(imprime.size() * 2));
    memcpy(&data[16], nt.c_str(), (nt.size() + 1) * 2);
    memcpy(&data[16 + (nt.size() + 1) * 2], imprime.c_str(), (imprime.size() + 1) * 2);
    DWORD rendu = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                    static_cast<DWORD>(data.size()), nullptr, 0, &rendu, nullptr);
    CloseHandle(h);
    const DWORD attributs = GetFileAttributesA(lien.c_str());
    printf("junction: %d, error %lu, attributes %lx\n", ok, GetLastError(), attributs);
    return ok && attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A symbolic link (or junction) to a folder inside the tree is removed as an entry of the
// tree; the folder it points to, outside the tree, keeps its content.
TEST(Effaceur, LinkToAFolderIsRemovedButNotEntered)
{
    const std::string parent = banc::Dossier("lien");
    const std::string cible = banc::Dossier("lien-cible");
    ASSERT_TRUE(banc::Ecrire(cible + "\\garde.txt", "garde"));
    const std::string racine = parent + "\\arbre";
    CreateDirectoryA(racine.c_str(), nullptr);
    ASSERT_TRUE(banc::Ecrire(racine + "\\a.txt", "aaa"));
    const std::string lien = racine + "\\vers";
    if (!Jonction(lien, cible))
        GTEST_SKIP() << "this system makes no junction";
    ASSERT_EQ(banc::Entrees(lien), std::vector<std::string>{"garde.txt"});
    const Issue issue = Effacer("/d " + racine, IDYES);
    ASSERT_TRUE(issue.termine);
    EXPECT_EQ(issue.code, 0u);
    EXPECT_TRUE(issue.erreurs.empty()) << issue.erreurs.front();
    EXPECT_TRUE(banc::Entrees(parent).empty());
    EXPECT_EQ(banc::Entrees(cible), std::vector<std::string>{"garde.txt"});
    EXPECT_EQ(banc::Lire(cible + "\\garde.txt"), "garde");
}

TEST(Effaceur, AnswerNoOrUnknownKindTouchesNothing)
{
    const std::string parent = banc::Dossier("non");
    const std::string racine = parent + "\\cible";
    Arbre(racine);
    const auto avant = Contenu(parent);
    ASSERT_FALSE(avant.empty());
    for (const auto& [args, answer] : {std::pair<std::string, int>{"/d " + racine, IDNO},
                                       {"/f " + racine + "\\a.txt", IDNO},
                                       {"/x " + racine + "\\a.txt", IDYES},
                                       {"/D " + racine, IDYES}}) {
        SCOPED_TRACE(args);
        const Issue issue = Effacer(args, answer);
        ASSERT_TRUE(issue.termine);
        EXPECT_EQ(issue.code, 0u);
        EXPECT_TRUE(issue.erreurs.empty());
        EXPECT_EQ(Contenu(parent), avant);
    }
}

TEST(Effaceur, EmptyFilePathShowsTheFileBox)
{
    const Issue issue = Effacer("/f \"\"", IDYES);
    ASSERT_TRUE(issue.termine);
    EXPECT_EQ(issue.code, 0u);
    EXPECT_EQ(issue.erreurs, std::vector<std::string>{kErreurFichier});
}

}  // namespace
