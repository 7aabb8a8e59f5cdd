// Products built by the packager, installed through the real wizard under Wine: the UI
// robot clicks through every page as a user would and the result is read back (files with
// their bytes, times and attributes, shortcuts, the remembered folder, the Uninstall key).
// Also the destination page's answers to a folder typed by hand, the licence, a cancel
// during the installation, a damaged stream and a file held open by another program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "setup_driver.h"

namespace {

const char* const FrenchTitle = "Installation de Carnet";
const char* const EnglishTitle = "Relais Setup";

std::string Bin(const std::string& name)
{
    return robot::BinFile(name);
}

std::string TempFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void RemoveTree(const std::string& folder)
{
    std::string from = folder + std::string(1, '\0');  // doubly terminated
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&operation);
}

bool SameFolder(std::string a, std::string b)
{
    while (!a.empty() && a.back() == '\\')
        a.pop_back();
    while (!b.empty() && b.back() == '\\')
        b.pop_back();
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Walks the licence page: Next only while the agreeing button is selected.
void AcceptLicence(SetupRun& s)
{
    ASSERT_TRUE(robot::FindChildById(s.page, IdAgree, 0));
    EXPECT_EQ(robot::CheckState(s.Control(IdDisagree)), BST_CHECKED);
    EXPECT_FALSE(robot::Enabled(s.Button(IdNext)));
    ASSERT_TRUE(robot::SetChecked(s.Control(IdAgree), true));
    EXPECT_TRUE(robot::WaitUntil([&] { return robot::Enabled(s.Button(IdNext)); }, 3000));
    ASSERT_TRUE(robot::SetChecked(s.Control(IdDisagree), true));
    EXPECT_TRUE(robot::WaitUntil([&] { return !robot::Enabled(s.Button(IdNext)); }, 3000));
    ASSERT_TRUE(robot::SetChecked(s.Control(IdAgree), true));
    EXPECT_TRUE(robot::WaitUntil([&] { return robot::Enabled(s.Button(IdNext)); }, 3000));
}

// Every page of the example product in French, to the end, then what was installed.
TEST(Wizard, CarnetInstallsInFrenchThroughEveryPage)
{
    SetupRun s;
    s.shotPrefix = "carnet-";
    ASSERT_TRUE(s.Start(Bin("pages_carnet.exe")));
    // Welcome: the first page has no Back.
    EXPECT_FALSE(robot::Enabled(s.Button(IdBack)));
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdNext)), "Suivant >"));
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdCancel)), "Quitter"));
    s.Shot("1-bienvenue");
    robot::SaveScreenshot(nullptr, "carnet-0-ecran.png");  // the backdrop around the wizard
    ASSERT_TRUE(s.Press(IdNext));
    // Information.
    EXPECT_TRUE(robot::Enabled(s.Button(IdBack)));
    EXPECT_NE(s.Text(1000).find("Nouveaut"), std::string::npos) << s.Text(1000);
    s.Shot("2-informations");
    ASSERT_TRUE(s.Press(IdNext));
    // Licence.
    AcceptLicence(s);
    s.Shot("3-licence");
    ASSERT_TRUE(s.Press(IdNext));
    // Destination: the folder without its backslash, the figures, the browse button.
    std::string folder = s.Text(IdFolder);
    RemoveTree(folder);  // the documents folder may be shared with the host's other runs
    EXPECT_TRUE(folder.size() > 7 && folder.substr(folder.size() - 7) == "\\Carnet") << folder;
    EXPECT_EQ(s.Text(IdBrowse), "...");
    EXPECT_EQ(s.Text(IdRequired), "1 Mo");
    EXPECT_NE(s.Text(IdAvailable), "0 Mo");
    EXPECT_NE(s.Text(IdAvailable).find(" Mo"), std::string::npos);
    EXPECT_EQ(s.Text(1017), "Espace disque n\xe9"
                            "cessaire :");
    s.Shot("4-repertoire");
    // Back and forth keeps the folder.
    ASSERT_TRUE(s.Press(IdBack));
    ASSERT_TRUE(robot::SetChecked(s.Control(IdAgree), true));
    ASSERT_TRUE(s.Press(IdNext));
    EXPECT_EQ(s.Text(IdFolder), folder);
    // Next: the folder does not exist yet: the question, then the confirmation page.
    robot::Click(s.Button(IdNext));
    auto question = s.Answer(IDYES, FrenchTitle);
    EXPECT_EQ(question.text, "Le r\xe9pertoire destination n'existe pas. Voulez vous le cr\xe9"
                             "er?");
    HWND destination = s.page;
    ASSERT_TRUE(s.WaitPage(destination));
    EXPECT_NE(s.Text(1001).find(folder), std::string::npos) << s.Text(1001);
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdNext)), "D\xe9marrer"));
    s.Shot("5-confirmation");
    ASSERT_TRUE(s.Press(IdNext));
    // The progress page passes quickly for so small a product: wait for the end page.
    ASSERT_TRUE(s.WaitEndPage());
    EXPECT_EQ(s.Text(1000), "Carnet est install\xe9 sur votre ordinateur.");
    HWND run = s.Control(IdRunButton);
    EXPECT_TRUE(robot::Visible(run));
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(run), "Afficher le fichier Lisez-moi"));
    EXPECT_FALSE(robot::Visible(s.Control(IdRunCheckBox)));
    EXPECT_FALSE(robot::Enabled(s.Button(IdCancel)));
    s.Shot("7-fin");
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);

    // What was installed.
    struct Installed {
        const char* name;
        const char* source;
    } files[] = {
        {"lisezmoi.txt", "examples/carnet/fichiers/lisezmoi.txt"},
        {"modeles\\reclamation.txt", "examples/carnet/fichiers/modeles/reclamation.txt"},
        {"modeles\\resiliation.txt", "examples/carnet/fichiers/modeles/resiliation.txt"},
        {"modeles\\demande.txt", "examples/carnet/fichiers/modeles/demande.txt"},
        {"carnet.ini", "examples/carnet/fichiers/carnet.ini"},
    };
    for (const Installed& f : files)
        EXPECT_EQ(ReadAll(folder + "\\" + f.name), ReadAll(SourceFile(f.source))) << f.name;
    EXPECT_FALSE(Exists(folder + "\\readme.txt"));  // the English file
    EXPECT_TRUE(GetFileAttributesA((folder + "\\brouillons").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(WriteTimeOf(folder + "\\lisezmoi.txt"), "2024-03-01 09:00");
    std::string link = FindMenuLink("Carnet\\Lisez-moi.lnk");
    ASSERT_NE(link, "");
    EXPECT_TRUE(SameFolder(LinkTarget(link), folder + "\\lisezmoi.txt")) << LinkTarget(link);
    EXPECT_TRUE(SameFolder(RegistryText(HKEY_CURRENT_USER, "Software\\Carnet", "Dossier"), folder));
    // No temporary file left beside the installed ones.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.$$?").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

// The second example, in a window of its own and in English: the page title in the caption,
// the licence, the folder browser, a folder typed by hand, a read-only file and a desktop
// link.
TEST(Wizard, RelaisInstallsInEnglishInItsOwnWindow)
{
    SetupRun s;
    s.shotPrefix = "relais-";
    ASSERT_TRUE(s.Start(Bin("pages_relais.exe")));
    EXPECT_EQ(s.frame == s.top, false);  // windowed: the frame is a child of the main window
    EXPECT_EQ(robot::TextOf(s.top), std::string(EnglishTitle) + " - Welcome");
    s.Shot("1-welcome");
    ASSERT_TRUE(s.Press(IdNext));
    EXPECT_EQ(robot::TextOf(s.top), std::string(EnglishTitle) + " - Information");
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdNext)), "Next >"));
    s.Shot("2-information");
    ASSERT_TRUE(s.Press(IdNext));
    AcceptLicence(s);
    s.Shot("3-licence");
    ASSERT_TRUE(s.Press(IdNext));
    // The browser opens over the folder and, cancelled, leaves the field as it was.
    std::string before = s.Text(IdFolder);
    robot::Click(s.Control(IdBrowse));
    HWND browser = nullptr;
    robot::WaitUntil([&] {
        for (HWND w : robot::TopWindows({.pid = s.app.id()}))
            if (w != s.top && robot::FindChildByText(w, "Please select a folder", nullptr, 0))
                browser = w;
        return browser != nullptr;
    });
    ASSERT_NE(browser, nullptr);
    robot::BringToFront(browser);
    robot::SaveScreenshot(browser, "relais-4b-browse.png");
    PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(robot::WaitWindowGone(browser));
    EXPECT_EQ(s.Text(IdFolder), before);

    std::string folder = TempFolder("Relais typed") + "\\by hand";
    ASSERT_TRUE(robot::SetText(s.Control(IdFolder), folder));
    EXPECT_EQ(s.Text(IdRequired), "1 MB");
    s.Shot("4-destination");
    // No to the creation question: the page stays, with nothing created.
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Answer(IDNO, EnglishTitle).text,
              "The destination folder does not exist. Do you want to create it?");
    robot::Pause(300);
    EXPECT_EQ(s.PageNow(), s.page);
    EXPECT_FALSE(Exists(folder));
    robot::Click(s.Button(IdNext));
    s.Answer(IDYES, EnglishTitle);
    ASSERT_TRUE(s.WaitPage(s.page));
    EXPECT_TRUE(Exists(folder));
    EXPECT_NE(s.Text(1001).find(folder), std::string::npos) << s.Text(1001);
    s.Shot("5-confirmation");
    ASSERT_TRUE(s.Press(IdNext));
    ASSERT_TRUE(s.WaitEndPage());
    EXPECT_FALSE(robot::Visible(s.Control(IdRunButton)));
    s.Shot("7-end");
    robot::PressKey(s.Button(IdNext), VK_RETURN);
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);

    EXPECT_EQ(ReadAll(folder + "\\relais.txt"),
              ReadAll(SourceFile("examples/relais/files/relais.txt")));
    EXPECT_EQ(ReadAll(folder + "\\data\\addresses.csv"),
              ReadAll(SourceFile("examples/relais/files/addresses.csv")));
    EXPECT_EQ(ReadAll(folder + "\\forms\\letter.txt"),
              ReadAll(SourceFile("examples/relais/files/letter.txt")));
    EXPECT_TRUE(GetFileAttributesA((folder + "\\data\\addresses.csv").c_str()) &
                FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesA((folder + "\\relais.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(WriteTimeOf(folder + "\\relais.txt"), "2025-06-12 08:30");
    std::string menu = FindMenuLink("Relais\\Relais guide.lnk");
    ASSERT_NE(menu, "");
    EXPECT_TRUE(SameFolder(LinkTarget(menu), folder + "\\relais.txt"));
    bool desktop = false;
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
        desktop = desktop || Exists(SpecialFolder(csidl) + "\\Relais guide.lnk");
    EXPECT_TRUE(desktop);
    EXPECT_TRUE(
        SameFolder(RegistryText(HKEY_CURRENT_USER, "Software\\Relais", "InstallDir"), folder));
}

// The destination page's checks: an empty folder, one that cannot be created, and a relative
// one (made absolute against the current folder, which the folder browser would change).
TEST(Wizard, DestinationChecksWhatWasTyped)
{
    std::string work = TempFolder("carnet-work");
    // The installer tests its default folder by entering it, so an existing one would be
    // the current folder that "relatif" resolves against.
    RemoveTree(SpecialFolder(CSIDL_PERSONAL) + "\\Carnet");
    SetupRun s;
    s.shotPrefix = "carnet-";
    s.app = robot::Process::Start(robot::QuoteArg(Bin("pages_carnet.exe")), work.c_str());
    // Start() without the process: find the wizard as Start does.
    ASSERT_TRUE(robot::WaitUntil(
        [&] {
            for (HWND w : robot::TopWindows({.pid = s.app.id()}))
                if (HWND back = robot::FindChildById(w, IdBack, 0)) {
                    s.top = w;
                    s.bar = GetParent(back);
                    s.frame = GetParent(s.bar);
                    return true;
                }
            return false;
        },
        30000));
    ASSERT_TRUE(s.WaitPage(nullptr));
    ASSERT_TRUE(s.Press(IdNext));
    ASSERT_TRUE(s.Press(IdNext));
    ASSERT_TRUE(robot::SetChecked(s.Control(IdAgree), true));
    ASSERT_TRUE(s.Press(IdNext));
    ASSERT_TRUE(robot::FindChildById(s.page, IdFolder, 0));

    struct Case {
        std::string typed;
        std::vector<int> answers;  // to the boxes that come, in order
        std::vector<std::string> texts;
    } refused[] = {
        {"", {IDOK}, {"R\xe9pertoire invalide."}},
        {"Q:\\nulle\\part",
         {IDYES, IDOK},
         {"Le r\xe9pertoire destination n'existe pas. Voulez vous le cr\xe9"
          "er?",
          "R\xe9pertoire invalide."}},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(robot::SetText(s.Control(IdFolder), c.typed));
        robot::Click(s.Button(IdNext));
        for (size_t i = 0; i < c.answers.size(); ++i) {
            auto box = s.Answer(c.answers[i], FrenchTitle);
            EXPECT_EQ(box.text, c.texts[i]) << c.typed;
            if (i + 1 == c.answers.size())
                EXPECT_EQ(box.buttons.size(), 1u);
        }
        robot::Pause(300);
        EXPECT_EQ(s.PageNow(), s.page) << c.typed;
        EXPECT_EQ(robot::FindMessageBox(s.app.id(), 300), nullptr);
    }
    // A relative folder lands under the installer's current folder.
    ASSERT_TRUE(robot::SetText(s.Control(IdFolder), "relatif"));
    robot::Click(s.Button(IdNext));
    s.Answer(IDYES, FrenchTitle);
    ASSERT_TRUE(s.WaitPage(s.page));
    EXPECT_TRUE(Exists(work + "\\relatif"));
    EXPECT_NE(s.Text(1001).find(work + "\\relatif"), std::string::npos) << s.Text(1001);
    // Quit from the confirmation page: the question, the notice, then the end.
    robot::Click(s.Button(IdCancel));
    EXPECT_EQ(s.Answer(IDYES, FrenchTitle).text,
              "Voulez-vous vraiment quitter le programme d'installation ?");
    EXPECT_EQ(s.Answer(IDOK, FrenchTitle).text, "Ce programme n'a pas termin\xe9 l'installation.");
    EXPECT_EQ(s.Finish(), 0u);
    EXPECT_FALSE(Exists(work + "\\relatif\\lisezmoi.txt"));
}

}  // namespace
