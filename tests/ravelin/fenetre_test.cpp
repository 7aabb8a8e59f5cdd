// The configuration window and the About box of the real Ravelin.exe, driven as a user
// would: geometry and texts, the boxes ticked from the registry, the registry layout after
// the Apply sequences (read back byte for byte), the program moved and applied again, Cancel,
// a registry failure reported while the window stays, the hover help, and the About box
// opened and closed several times. Screenshots go to <build>\shots.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "banc.h"

namespace {

// Where a label that takes the size of its text must stay: its left edge, or its right edge
// when it is right-aligned; its size depends on the font.
enum Ancre { kExacte, kGauche, kDroite };

struct Place {
    const char* cls;
    const char* texte;  // nullptr: any
    int left, top, width, height;
    Ancre ancre = kExacte;
};

// The control of class cls (and text) at this place in its parent; nullptr if none.
HWND APlace(HWND form, const Place& p)
{
    for (HWND child : robot::Children(form)) {
        if (_stricmp(robot::ClassOf(child).c_str(), p.cls) != 0)
            continue;
        if (p.texte && robot::TextOf(child) != p.texte)
            continue;
        const RECT r = robot::RectInParent(child);
        const bool left = r.left == p.left, right = r.right == p.left + p.width;
        const bool size = r.right - r.left == p.width && r.bottom - r.top == p.height;
        if (r.top != p.top)
            continue;
        if ((p.ancre == kExacte && left && size) || (p.ancre == kGauche && left) ||
            (p.ancre == kDroite && right))
            return child;
    }
    return nullptr;
}

const char kAideAnnihilateur[] =
    "Permet de supprimer d\xE9"
    "finitivement un ou plusieurs fichiers en en effa\xE7"
    "ant toute "
    "trace (normalement le fichier est simplement marqu\xE9 comme espace libre, et reste sur le "
    "disque tant que rien n'est \xE9"
    "crit par dessus).";
const char kAideCopier[] =
    "Permet de copier le nom et chemin complet d'un fichier ou dossier dans le presse-papiers "
    "pour ensuite \xEAtre r\xE9"
    "cup\xE9r\xE9 depuis n''importe quelle application.";

const Place kForm1[] = {
    {"TPanel", nullptr, 0, 0, 96, 279},
    {"TSpeedButton", "A &propos", 13, 11, 70, 50},
    {"TSpeedButton", "&OK", 13, 105, 70, 50},
    {"TSpeedButton", "&Annuler", 13, 161, 70, 50},
    {"TSpeedButton", "Appli&quer", 13, 217, 70, 50},
    {"TLabel", "Ajouter les commandes suivantes dans le menu contextuel :", 110, 13, 261, 26},
    {"Button", "A&nnihilateur", 135, 60, 81, 17},
    {"Button", "&Copie de chemin", 135, 85, 106, 17},
    {"Button", "O&uvrir avec le bloc-notes", 135, 110, 141, 17},
    {"Button", "&Invite de commande", 135, 135, 126, 17},
    {"TBevel", nullptr, 115, 170, 276, 97},
    {"TLabel", "", 125, 175, 255, 91},
};

const Place kAbout[] = {
    {"TImage", nullptr, 0, 0, 286, 97},
    {"TLabel", "Version 1.2  -  Build 1", 186, 98, 94, 18, kDroite},
    {"TLabel", "Ravelin", 0, 109, 176, 31},
    {"TLabel", "Mars 2005", 230, 112, 50, 13, kDroite},
    {"TLabel", "Freeware", 186, 130, 94, 13, kDroite},
    {"TBevel", nullptr, 0, 156, 286, 65},
    {"TLabel", "Alix Martin", 15, 164, 91, 13, kGauche},
    {"TLabel", "alix@example.org", 15, 184, 95, 13, kGauche},
    {"TLabel", "ravelin.example.org", 15, 199, 110, 13, kGauche},
    {"TSpeedButton", "&OK", 173, 164, 103, 50},
    {"Button", "Button1", 0, 0, 0, 0},
};

// The registry values this program owns, for before/after comparisons.
std::map<std::string, std::optional<std::string>> Etat()
{
    std::map<std::string, std::optional<std::string>> etat;
    etat["*\\shell"] = banc::Defaut("*\\shell");
    for (const char* cle :
         {"*\\shell\\Annihilateur", "Folder\\shell\\Annihilateur", "*\\shell\\CopierChemin",
          "Folder\\shell\\CopierChemin", "*\\shell\\OuvrirBN", "*\\shell\\Commande"}) {
        etat[cle] = banc::Defaut(cle);
        etat[std::string(cle) + "\\command"] = banc::Defaut(std::string(cle) + "\\command");
    }
    return etat;
}

void Nettoyer()
{
    for (const char* cle :
         {"*\\shell\\Annihilateur", "Folder\\shell\\Annihilateur", "*\\shell\\CopierChemin",
          "Folder\\shell\\CopierChemin", "*\\shell\\OuvrirBN", "*\\shell\\Commande"})
        banc::SupprimerCle(cle);
    banc::EcrireDefaut("*\\shell", "");
}

// How long the program may take to end after OK, Cancel or closing its window.
constexpr DWORD kFin = 30000;

// A running configuration window and its controls.
class Fenetre {
public:
    explicit Fenetre(const std::string& exe = banc::Ravelin()) : p_(banc::Lancer("", exe))
    {
        form = robot::FindTopWindow({.cls = "TForm1", .title = "Ravelin", .pid = p_.id()});
        if (!form)
            return;
        for (const char* nom : {"A&nnihilateur", "&Copie de chemin", "O&uvrir avec le bloc-notes",
                                "&Invite de commande"})
            cases.push_back(robot::FindChildByText(form, nom, "Button"));
        appliquer = robot::FindChildByText(form, "Appli&quer");
        ok = robot::FindChildByText(form, "&OK");
        annuler = robot::FindChildByText(form, "&Annuler");
        apropos = robot::FindChildByText(form, "A &propos");
        commentaire = APlace(form, kForm1[11]);
    }
    bool Pret() const
    {
        bool pret = form && appliquer && ok && annuler && apropos && commentaire;
        for (HWND c : cases)
            pret = pret && c;
        if (!pret && form) {
            // Say what the window holds, to see which control is missing.
            std::string liste;
            for (HWND child : robot::Children(form)) {
                const RECT r = robot::RectInParent(child);
                liste += robot::ClassOf(child) + " '" + robot::TextOf(child) + "' " +
                         std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                         "\n";
            }
            ADD_FAILURE() << "controls of the window:\n" << liste;
        }
        return pret;
    }
    std::vector<int> Coches() const
    {
        std::vector<int> etats;
        for (HWND c : cases)
            etats.push_back(robot::CheckState(c));
        return etats;
    }
    void Cocher(std::initializer_list<bool> etats)
    {
        auto it = cases.begin();
        for (bool e : etats)
            EXPECT_TRUE(robot::SetChecked(*it++, e));
    }
    // Ends the program with Cancel; true when it ended with exit code 0.
    bool Annuler() { return Finir(annuler, "Annuler"); }
    // Presses OK, Cancel or closes the window (bouton == form) and waits for the program to
    // end, saying how long it took; true when it ended with exit code 0. The program has
    // nothing left to do once its window is gone: it ends in well under a second.
    bool Finir(HWND bouton, const char* nom)
    {
        const DWORD debut = GetTickCount();
        if (bouton == form)
            PostMessageA(form, WM_CLOSE, 0, 0);
        else
            robot::Click(bouton);
        bool fenetre = true;
        DWORD sansFenetre = 0;
        const bool fini = robot::WaitUntil(
            [&] {
                if (fenetre && !IsWindow(form)) {
                    fenetre = false;
                    sansFenetre = GetTickCount();
                }
                return !p_.Running();
            },
            kFin);
        const DWORD fin = GetTickCount();
        printf("[fin] %s: window gone after %lu ms, program ended after %lu ms%s\n", nom,
               fenetre ? 0ul : static_cast<unsigned long>(sansFenetre - debut),
               static_cast<unsigned long>(fin - debut), fini ? "" : " (still running)");
        return fini && p_.ExitCode() == 0u;
    }
    robot::Process& process() { return p_; }

    HWND form = nullptr;
    std::vector<HWND> cases;  // erase, copy path, Notepad, prompt
    HWND appliquer = nullptr, ok = nullptr, annuler = nullptr, apropos = nullptr;
    HWND commentaire = nullptr;

private:
    robot::Process p_;
};

// Clicks Apply and waits until the verb list reads liste.
bool Appliquer(Fenetre& f, const std::string& liste)
{
    robot::Click(f.appliquer);
    return robot::WaitUntil([&] { return banc::Defaut("*\\shell") == liste; });
}

class FenetreTest : public testing::Test {
protected:
    void SetUp() override
    {
        banc::PreparerCaptures();
        SetCursorPos(0, 0);  // the real pointer stays out of the windows
        Nettoyer();
    }
};

TEST_F(FenetreTest, LayoutOfTheWindowAndScreenshot)
{
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    const RECT client = robot::ClientRectOf(f.form);
    EXPECT_EQ(client.right, 402);
    EXPECT_EQ(client.bottom, 279);
    const RECT frame = robot::WindowRectOf(f.form);
    EXPECT_EQ(frame.left, 478);
    EXPECT_EQ(frame.top, 136);
    const LONG style = robot::StyleOf(f.form);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    for (const auto& place : kForm1)
        EXPECT_NE(APlace(f.form, place), nullptr)
            << place.cls << " " << (place.texte ? place.texte : "") << " at " << place.left << ","
            << place.top;
    EXPECT_EQ(f.Coches(), (std::vector<int>{0, 0, 0, 0}));
    {
        // Which face this system gives for the form's font, and how wide it sets a caption: the
        // widths of the design are those of MS Sans Serif at 8 points.
        HDC dc = GetDC(nullptr);
        HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 "MS Sans Serif");
        HGDIOBJ old = SelectObject(dc, font);
        char face[64] = "";
        GetTextFaceA(dc, sizeof face, face);
        SIZE size{};
        GetTextExtentPoint32A(dc, "Annihilateur", 12, &size);
        printf("form font: %s, \"Annihilateur\" %ld x %ld pixels\n", face, size.cx, size.cy);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
    robot::BringToFront(f.form);
    robot::Pause(300);
    EXPECT_TRUE(robot::SaveScreenshot(f.form, "ravelin-configuration.png"));
    EXPECT_TRUE(f.Annuler());
}

TEST_F(FenetreTest, ApplySequencesWriteTheVerbLayout)
{
    const std::string exe = banc::Ravelin();
    const std::string commande = "\"" + exe + "\" ";
    {
        Fenetre f;
        ASSERT_TRUE(f.Pret());
        f.Cocher({true, true, true, true});
        ASSERT_TRUE(Appliquer(f, "Commande,OuvrirBN,Annihilateur,CopierChemin,"))
            << banc::Defaut("*\\shell").value_or("(none)");
        const std::map<std::string, std::optional<std::string>> attendu = {
            {"*\\shell", "Commande,OuvrirBN,Annihilateur,CopierChemin,"},
            {"*\\shell\\Annihilateur", "\xA4 Annihiler le fichier"},
            {"*\\shell\\Annihilateur\\command", commande + "/e /f \"%1\""},
            {"Folder\\shell\\Annihilateur", "\xA4 Annihiler le dossier"},
            {"Folder\\shell\\Annihilateur\\command", commande + "/e /d \"%1\""},
            {"*\\shell\\CopierChemin", "\xA4 Copier le chemin"},
            {"*\\shell\\CopierChemin\\command", commande + "/c \"%1\""},
            {"Folder\\shell\\CopierChemin", "\xA4 Copier le chemin"},
            {"Folder\\shell\\CopierChemin\\command", commande + "/c \"%1\""},
            {"*\\shell\\OuvrirBN", "\xA4 Ouvrir avec le Bloc-Note"},
            {"*\\shell\\OuvrirBN\\command", "notepad %1"},
            {"*\\shell\\Commande", "\xA4 Invite de commande"},
            {"*\\shell\\Commande\\command", "cmd cd %1"},
        };
        EXPECT_EQ(Etat(), attendu);
        EXPECT_FALSE(banc::Defaut("Folder\\shell").value_or("").find("Annihilateur") !=
                     std::string::npos);
        // Applying again without changes leaves everything as it is.
        robot::Click(f.appliquer);
        robot::Pause(1000);
        EXPECT_EQ(Etat(), attendu);

        // Only the erase removed.
        f.Cocher({false, true, true, true});
        ASSERT_TRUE(Appliquer(f, "Commande,OuvrirBN,CopierChemin,"));
        EXPECT_FALSE(banc::CleExiste("*\\shell\\Annihilateur"));
        EXPECT_FALSE(banc::CleExiste("Folder\\shell\\Annihilateur"));
        EXPECT_TRUE(banc::CleExiste("Folder\\shell\\CopierChemin"));
        // OK applies, then ends the program.
        f.Cocher({false, true, false, true});
        ASSERT_TRUE(f.Finir(f.ok, "OK"));
        EXPECT_EQ(banc::Defaut("*\\shell"), "Commande,CopierChemin,");
        EXPECT_FALSE(banc::CleExiste("*\\shell\\OuvrirBN"));
    }
    {
        // The next start shows what is installed.
        Fenetre f;
        ASSERT_TRUE(f.Pret());
        EXPECT_EQ(f.Coches(), (std::vector<int>{0, 1, 0, 1}));
        EXPECT_TRUE(f.Annuler());
    }
    // The command written for the copy path works as Explorer would start it.
    {
        std::string ligne = *banc::Defaut("*\\shell\\CopierChemin\\command");
        ligne.replace(ligne.find("%1"), 2, "C:\\un dossier\\un fichier.txt");
        auto p = robot::Process::Start(ligne);
        ASSERT_TRUE(p.Wait());
        EXPECT_EQ(robot::ClipboardText(), "C:\\un dossier\\un fichier.txt");
    }
}

TEST_F(FenetreTest, ForeignEntriesStayAndProgramMovedIsAppliedAgain)
{
    banc::EcrireDefaut("*\\shell", "Autre,MaCommandeX,");
    {
        Fenetre f;
        ASSERT_TRUE(f.Pret());
        f.Cocher({true, false, true, true});
        // "Commande" is part of a foreign name: it counts as listed and is not added.
        ASSERT_TRUE(Appliquer(f, "OuvrirBN,Annihilateur,Autre,MaCommandeX,"));
        EXPECT_TRUE(banc::CleExiste("*\\shell\\Commande"));
        EXPECT_TRUE(f.Annuler());
    }
    // The program file moves: applying again writes its new path.
    const std::string dossier = "C:\\Program Files\\Autre endroit";
    CreateDirectoryA(dossier.c_str(), nullptr);
    const std::string copie = dossier + "\\Ravelin.exe";
    ASSERT_TRUE(CopyFileA(banc::Ravelin().c_str(), copie.c_str(), FALSE));
    {
        Fenetre f(copie);
        ASSERT_TRUE(f.Pret());
        EXPECT_EQ(f.Coches(), (std::vector<int>{1, 0, 1, 1}));
        f.Cocher({true, true, true, true});
        ASSERT_TRUE(Appliquer(f, "OuvrirBN,CopierChemin,Annihilateur,Autre,MaCommandeX,"));
        EXPECT_TRUE(f.Annuler());
    }
    const std::string commande = "\"" + copie + "\" ";
    EXPECT_EQ(banc::Defaut("*\\shell\\Annihilateur\\command"), commande + "/e /f \"%1\"");
    EXPECT_EQ(banc::Defaut("Folder\\shell\\Annihilateur\\command"), commande + "/e /d \"%1\"");
    EXPECT_EQ(banc::Defaut("*\\shell\\CopierChemin\\command"), commande + "/c \"%1\"");
    EXPECT_EQ(banc::Defaut("Folder\\shell\\CopierChemin\\command"), commande + "/c \"%1\"");
}

TEST_F(FenetreTest, CancelAndClosingChangeNothing)
{
    banc::EcrireDefaut("*\\shell", "Autre,");
    const auto avant = Etat();
    {
        Fenetre f;
        ASSERT_TRUE(f.Pret());
        f.Cocher({true, true, true, true});
        EXPECT_TRUE(f.Annuler());
    }
    EXPECT_EQ(Etat(), avant);
    {
        Fenetre f;
        ASSERT_TRUE(f.Pret());
        f.Cocher({true, true, false, false});
        ASSERT_TRUE(f.Finir(f.form, "fermeture"));
    }
    EXPECT_EQ(Etat(), avant);
}

TEST_F(FenetreTest, RegistryFailureIsReportedAndTheWindowStays)
{
    // A verb list that is not a string: the first routine of Apply raises.
    HKEY shell;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "*\\shell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &shell, nullptr),
              ERROR_SUCCESS);
    const DWORD nombre = 7;
    RegSetValueExA(shell, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nombre),
                   sizeof nombre);
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    f.Cocher({true, true, true, true});
    for (HWND bouton : {f.appliquer, f.ok}) {
        robot::Click(bouton);
        HWND box = robot::FindMessageBox(f.process().id());
        ASSERT_NE(box, nullptr);
        const auto contenu = robot::ReadMessageBox(box);
        EXPECT_EQ(contenu.caption, "Ravelin");
        EXPECT_EQ(contenu.text, "Type de donn\xE9"
                                "es incorrect pour ''");
        robot::PressMessageBoxButton(box, IDOK);
        ASSERT_TRUE(robot::WaitWindowGone(box));
        // The routines after the failing one did not run; the window is still there.
        EXPECT_TRUE(banc::CleExiste("*\\shell\\OuvrirBN"));
        EXPECT_FALSE(banc::CleExiste("*\\shell\\CopierChemin"));
        EXPECT_TRUE(f.process().Running());
        EXPECT_TRUE(robot::Visible(f.form));
    }
    RegDeleteValueA(shell, nullptr);
    RegCloseKey(shell);
    ASSERT_TRUE(f.Finir(f.ok, "OK"));
    EXPECT_EQ(banc::Defaut("*\\shell"), "Commande,OuvrirBN,Annihilateur,CopierChemin,");
}

// Lets everyone read key (under HKEY_CLASSES_ROOT) and change its permissions, nothing more:
// opening it with full access fails. With verrou false, gives everyone full access again.
void Verrouiller(const std::string& key, bool verrou)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                              verrou ? KEY_ALL_ACCESS : WRITE_DAC, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        verrou ? "D:P(A;;KRWD;;;WD)" : "D:P(A;;KA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    LocalFree(sd);
    RegCloseKey(k);
}

// A key that cannot be opened is a failed step: the routine stops with the registry report,
// and nothing lands in the key that was open before (here the command would have replaced
// the verb's caption).
TEST_F(FenetreTest, KeyThatCannotBeOpenedStopsTheRoutine)
{
    const std::string verbe = "*\\shell\\Annihilateur";
    banc::EcrireDefaut(verbe, "\xA4 Annihiler le fichier");
    banc::EcrireDefaut(verbe + "\\command", "ancienne commande");
    Verrouiller(verbe + "\\command", true);
    HKEY k;
    ASSERT_NE(
        RegOpenKeyExA(HKEY_CLASSES_ROOT, (verbe + "\\command").c_str(), 0, KEY_ALL_ACCESS, &k),
        ERROR_SUCCESS);
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    f.Cocher({true, false, false, false});
    robot::Click(f.appliquer);
    HWND box = robot::FindMessageBox(f.process().id());
    ASSERT_NE(box, nullptr);
    const auto contenu = robot::ReadMessageBox(box);
    EXPECT_EQ(contenu.caption, "Ravelin");
    EXPECT_EQ(contenu.text, "Echec \xE0 la d\xE9"
                            "finition des donn\xE9"
                            "es pour ''");
    robot::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(robot::WaitWindowGone(box));
    EXPECT_EQ(banc::Defaut(verbe), "\xA4 Annihiler le fichier");
    EXPECT_EQ(banc::Defaut(verbe + "\\command"), "ancienne commande");
    EXPECT_FALSE(banc::CleExiste("Folder\\shell\\Annihilateur"));
    EXPECT_EQ(banc::Defaut("*\\shell"), "");
    Verrouiller(verbe + "\\command", false);
    EXPECT_TRUE(f.Annuler());
}

// Nothing ticked on a system without "\*\shell": the removals make the key with an empty
// list instead of failing.
TEST_F(FenetreTest, ApplyWithoutShellKeyRemovesQuietly)
{
    banc::SupprimerCle("*\\shell");
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    ASSERT_TRUE(Appliquer(f, ""));
    robot::Pause(1000);
    EXPECT_EQ(robot::TopWindows({.pid = f.process().id()}).size(), 1u);
    EXPECT_TRUE(f.Annuler());
    EXPECT_EQ(banc::Defaut("*\\shell"), "");
}

TEST_F(FenetreTest, HoverHelpIsShownClearedAndReplaced)
{
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    EXPECT_EQ(robot::TextOf(f.commentaire), "");
    robot::MouseMove(f.cases[0], 5, 5);
    EXPECT_TRUE(robot::WaitText(f.commentaire, kAideAnnihilateur));
    robot::MouseMove(f.form, 300, 45);  // the bare form
    EXPECT_TRUE(robot::WaitText(f.commentaire, ""));
    robot::MouseMove(f.cases[1], 5, 5);
    EXPECT_TRUE(robot::WaitText(f.commentaire, kAideCopier));
    // The panel, the labels and the bevel take the movements over their own area.
    robot::MouseMove(robot::FindChild(f.form, {.cls = "TPanel"}), 40, 80);
    robot::MouseMove(robot::FindChild(f.form, {.cls = "TBevel"}), 3, 3);
    robot::MouseMove(f.commentaire, 3, 3);
    robot::MouseMove(f.cases[1], 6, 6);
    robot::Pause(500);
    EXPECT_EQ(robot::TextOf(f.commentaire), kAideCopier);
    robot::MouseMove(f.cases[2], 5, 5);
    EXPECT_TRUE(robot::WaitText(f.commentaire,
                                "Permet d'ouvrir directement n'importe quel fichier en mode texte "
                                "avec le bloc-notes."));
    robot::MouseMove(f.cases[3], 5, 5);
    EXPECT_TRUE(robot::WaitText(
        f.commentaire, "Permet d'ouvrir une invite de commande avec le dossier pour racine."));
    robot::BringToFront(f.form);
    robot::Pause(300);
    EXPECT_TRUE(robot::SaveScreenshot(f.form, "ravelin-aide.png"));
    EXPECT_TRUE(f.Annuler());
}

TEST_F(FenetreTest, AboutBoxOpensAndClosesRepeatedly)
{
    Fenetre f;
    ASSERT_TRUE(f.Pret());
    const DWORD pid = f.process().id();
    HWND about = nullptr;
    auto ouvrir = [&] {
        robot::Click(f.apropos);
        about =
            robot::FindTopWindow({.cls = "TdlgAbout", .title = "A propos de Ravelin", .pid = pid});
        return about != nullptr;
    };
    auto ferme = [&] { return robot::WaitUntil([&] { return !robot::Visible(about); }); };

    ASSERT_TRUE(ouvrir());
    EXPECT_FALSE(robot::Enabled(f.form));  // modal
    const RECT client = robot::ClientRectOf(about);
    EXPECT_EQ(client.right, 286);
    EXPECT_EQ(client.bottom, 221);
    const RECT frame = robot::WindowRectOf(about);
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    for (const auto& place : kAbout)
        EXPECT_NE(APlace(about, place), nullptr)
            << place.cls << " " << (place.texte ? place.texte : "") << " at " << place.left << ","
            << place.top;
    robot::BringToFront(about);
    robot::Pause(300);
    EXPECT_TRUE(robot::SaveScreenshot(about, "ravelin-apropos.png"));
    // Enter closes it, although the hidden push button holds the focus.
    robot::PressKey(robot::FindChildByText(about, "Button1", "Button"), VK_RETURN);
    ASSERT_TRUE(ferme());
    EXPECT_TRUE(robot::Enabled(f.form));

    ASSERT_TRUE(ouvrir());
    robot::PressKey(about, VK_ESCAPE);
    ASSERT_TRUE(ferme());

    ASSERT_TRUE(ouvrir());
    robot::PressKey(about, 'A');  // any other key does nothing
    robot::Pause(500);
    EXPECT_TRUE(robot::Visible(about));
    robot::Click(robot::FindChildByText(about, "&OK", "TSpeedButton"));
    ASSERT_TRUE(ferme());
    EXPECT_TRUE(IsWindow(about));  // hidden, not destroyed
    EXPECT_TRUE(f.Annuler());
}

}  // namespace
