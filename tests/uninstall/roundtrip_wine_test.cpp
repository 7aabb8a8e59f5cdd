// The round trip of a product built by the packager with the built uninstaller: installed
// through the real wizard, then removed through the command of its Uninstall key, as a user
// (the robot answering) or a script (/S) would; afterwards the files, folders, shortcuts
// and registry keys are exactly as before the installation.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "robot.h"
#include "setup_driver.h"
#include "snapshot.h"

namespace {

const char ProductKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Produit Test";
const char FolderKey[] = "Software\\Produit Test";

std::string SpecialFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

struct System {
    std::set<std::string> files;
    std::string registry;
    bool operator==(const System&) const = default;
};

System Take()
{
    System s;
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS})
        ListInto(SpecialFolder(csidl), s.files);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
            s.registry);
    DumpKey(HKEY_CURRENT_USER, FolderKey, s.registry);
    return s;
}

// Installs the product through every page of its wizard; returns the installation folder.
std::string InstallThroughTheWizard()
{
    SetupRun s;
    if (!s.Start(robot::BinFile("uninstall_produit.exe"))) {
        ADD_FAILURE() << "no wizard";
        return "";
    }
    EXPECT_TRUE(s.Press(IdNext));  // welcome
    std::string folder = s.Text(IdFolder);
    robot::Click(s.Button(IdNext));  // destination: the folder does not exist yet
    HWND box = robot::FindMessageBox(s.app.id(), 15000);
    if (box) {
        robot::PressMessageBoxButton(box, IDYES);
        robot::WaitWindowGone(box, 5000);
    }
    EXPECT_TRUE(s.WaitPage(s.page));  // confirmation
    EXPECT_TRUE(s.Press(IdNext));     // start
    if (!robot::FindChildById(s.page, IdRunButton, 0))
        EXPECT_TRUE(s.WaitPage(s.page));  // the end page
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);
    return folder;
}

DWORD RegistryNumber(const char* value)
{
    DWORD data = 0, size = sizeof data;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, ProductKey, value, RRF_RT_REG_DWORD, nullptr, &data,
                     &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return data;
}

// The command of the product's Uninstall key, as the system's control panel runs it.
std::string UninstallCommand()
{
    return RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "UninstallString");
}

TEST(RoundTrip, WizardThenUninstallKeyAnsweredLeavesNothing)
{
    System before = Take();
    std::string folder = InstallThroughTheWizard();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(Exists(folder + "\\donnees\\modele.txt"));
    ASSERT_TRUE(Exists(folder + "\\journaux"));
    std::string command = UninstallCommand();
    ASSERT_EQ(command, "\"" + folder + "\\uninstall.exe\"");  // quoted: blanks in the folder
    ASSERT_NE(RegistryText(HKEY_CURRENT_USER, FolderKey, "Dossier"), "<absent>");
    // What the list of installed programs shows beside the name; gone with the key below.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "DisplayVersion"), "3.2 b\xeata");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "Publisher"), "\xc9"
                                                                         "ditions Test");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "URLInfoAbout"),
              "https://produit.example/");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "DisplayIcon"),
              folder + "\\produit.ico");
    // lisezmoi.txt, modele.txt, the icon and the uninstaller: a few KiB, never 0.
    DWORD size = RegistryNumber("EstimatedSize");
    EXPECT_GE(size, 2u);
    EXPECT_LT(size, 200u);
    EXPECT_EQ(RegistryNumber("NoModify"), 1u);
    EXPECT_EQ(RegistryNumber("NoRepair"), 1u);
    ASSERT_FALSE(Take() == before);

    robot::Process run = robot::Process::Start(command);
    HWND box = robot::FindMessageBox(run.id(), 20000);
    ASSERT_NE(box, nullptr);
    robot::MessageBoxContent question = robot::ReadMessageBox(box);
    EXPECT_EQ(question.caption, "D\xe9sinstallation de Produit Test");
    EXPECT_EQ(question.text,
              "Voulez-vous vraiment supprimer Produit Test et tous ses composants ?");
    ASSERT_TRUE(robot::PressMessageBoxButtonByCaption(box, "O&ui"));
    ASSERT_TRUE(robot::WaitWindowGone(box));
    box = robot::FindMessageBox(run.id(), 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(robot::ReadMessageBox(box).text,
              "Produit Test a \xe9t\xe9 supprim\xe9 de votre ordinateur.");
    ASSERT_TRUE(robot::PressMessageBoxButtonByCaption(box, "OK"));
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(run.ExitCode(), 0u);

    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    EXPECT_TRUE(Take() == before) << "left behind or changed";
    System after = Take();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.registry, before.registry);
}

TEST(RoundTrip, WizardThenUnattendedLeavesNothing)
{
    System before = Take();
    std::string folder = InstallThroughTheWizard();
    ASSERT_FALSE(folder.empty());
    std::string command = UninstallCommand();
    ASSERT_EQ(command, "\"" + folder + "\\uninstall.exe\"");  // quoted: blanks in the folder

    robot::Process run = robot::Process::Start(command + " /S");
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_TRUE(robot::TopWindows({.pid = run.id()}).empty());
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    System after = Take();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.registry, before.registry);
}

// As a deployment script does it: the setup quiet, then the command of the Uninstall key
// with /S. The product's shortcut folder "Acme Inc." is made without its final dot,
// and the uninstall data names that folder, so the uninstaller takes its data and leaves
// nothing.
TEST(RoundTrip, QuietSetupThenUnattendedLeavesNothing)
{
    System before = Take();
    robot::Process setup =
        robot::Process::Start(robot::QuoteArg(robot::BinFile("uninstall_produit.exe")) + " /Q");
    ASSERT_TRUE(setup.Wait(60000));
    ASSERT_EQ(setup.ExitCode(), 0u);
    // A product for the machine: its shortcuts are every user's.
    std::string programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    EXPECT_TRUE(Exists(programs + "\\Acme Inc\\Produit Test\\Lisez-moi.lnk"));
    std::string command = UninstallCommand();
    ASSERT_GT(command.size(), 2u);
    ASSERT_EQ(command.front(), '"');  // quoted, as a deployment tool runs it

    robot::Process run = robot::Process::Start(command + " /S");
    ASSERT_TRUE(run.Wait(60000));
    EXPECT_EQ(run.ExitCode(), 0u);
    std::string folder = command.substr(1, command.rfind('\\') - 1);
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    System after = Take();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.registry, before.registry);
}

}  // namespace
