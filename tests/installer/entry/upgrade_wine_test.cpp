// Upgrades under Wine, with the real setup programs of one product built by the packager
// (upgrade/*.toml) and run as a deployment script runs them: a chain 1.0 -> 1.1 -> 1.2 in
// which files are removed, changed and added and one removed file was changed by its user,
// then one uninstall that leaves the machine as before; a quiet downgrade refused; the same
// product in French then in English under another name, one entry; the shortcuts of a
// product installed for the machine in the all-users menu, of one installed for its user in
// the user's.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "robot.h"
#include "setup_driver.h"
#include "snapshot.h"

namespace {

constexpr DWORD kExitDowngradeRefused = 1638;
const char* const kRoot = "C:\\Upgrade Test";
const char* const kLogs = "C:\\UpgradeLogs";
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kEntry = kUninstall + "Lumen.Test";

// What the product may leave: its folder, its menu folders, the Uninstall entries that its
// id and each of its names could make, the uninstall data of the default folder.
struct State {
    std::set<std::string> files;
    std::string registry;
    bool operator==(const State&) const = default;
};

State Take()
{
    State s;
    ListInto(kRoot, s.files);
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS})
        ListInto(SpecialFolder(csidl) + "\\Lumen", s.files);
    ListInto(SpecialFolder(CSIDL_PROGRAM_FILES) + "\\Lumen", s.files);
    for (const char* key : {"Lumen.Test", "Lumen", "Lumen Notes"})
        DumpKey(HKEY_LOCAL_MACHINE, kUninstall + key, s.registry);
    return s;
}

struct SetupOutcome {
    DWORD exitCode = ~0u;
    std::string log;
};

// Starts the setup `setup` (in the build's bin folder) with `switches` and a log, as a
// script would, and waits for its end.
SetupOutcome RunSetup(const char* setup, const std::string& switches)
{
    CreateDirectoryA(kLogs, nullptr);
    const std::string log = std::string(kLogs) + "\\" + setup + ".log";
    DeleteFileA(log.c_str());
    SetupOutcome run;
    robot::Process app = robot::Process::Start(robot::QuoteArg(robot::BinFile(setup)) + " " +
                                               switches + " /L=" + log);
    EXPECT_TRUE(app.ok()) << setup;
    if (!app.ok())
        return run;
    if (!app.Wait(60000)) {
        ADD_FAILURE() << setup << " " << switches << ": still running";
        app.Kill();
        return run;
    }
    run.exitCode = app.ExitCode().value_or(~0u);
    run.log = ReadAll(log);
    return run;
}

std::string Value(const char* name)
{
    return RegistryText(HKEY_LOCAL_MACHINE, kEntry.c_str(), name);
}

void Append(const std::string& path, const char* text)
{
    HANDLE file =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    WriteFile(file, text, lstrlenA(text), &done, nullptr);
    CloseHandle(file);
}

std::string Source(const std::string& relative)
{
    return ReadAll(SourceFile("upgrade/" + relative));
}

// Runs the uninstaller of the Uninstall entry quietly, as the entry tells, and waits until
// its copy in the temporary folder has removed the folder.
void UninstallQuietly(const std::string& folder)
{
    const std::string command = Value("QuietUninstallString");
    ASSERT_EQ(command, "\"" + folder + "\\uninstall.exe\" /S");
    robot::Process removal = robot::Process::Start(command);
    ASSERT_TRUE(removal.Wait(60000));
    EXPECT_EQ(removal.ExitCode(), 0u);
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000)) << folder;
}

// 1.0 -> 1.1 -> 1.2, a refused downgrade, the English edition over the French one, and one
// uninstall: nothing of any version stays, and there was only ever one entry.
TEST(Upgrade, ChainOfVersionsThenOneUninstallLeavesTheMachineAsBefore)
{
    const State before = Take();
    const std::string folder = std::string(kRoot) + "\\Lumen A";

    SetupOutcome first = RunSetup("upgrade_v10.exe", "/Q /D=\"" + folder + "\"");
    ASSERT_EQ(first.exitCode, 0u) << first.log;
    for (const char* file : {"commun.txt", "change.txt", "ancien.txt", "vieux\\dossier.txt",
                             "modifie.txt", "uninstall.exe"})
        EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
    // The entry as deployment tools read it.
    EXPECT_EQ(Value("DisplayName"), "Lumen");
    EXPECT_EQ(Value("DisplayVersion"), "1.0");
    EXPECT_EQ(Value("UninstallString"), "\"" + folder + "\\uninstall.exe\"");
    EXPECT_EQ(Value("InstallLocation"), folder);
    // Installed for the machine: the shortcut is in everyone's menu.
    EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Lumen\\Lumen.lnk"));
    EXPECT_FALSE(Exists(SpecialFolder(CSIDL_PROGRAMS) + "\\Lumen\\Lumen.lnk"));
    // The user changes a file that the next version no longer has.
    Append(folder + "\\modifie.txt", "Note de l'utilisateur.\r\n");

    // 1.1, quiet and without /D=: into the folder of the entry, not the default one.
    SetupOutcome second = RunSetup("upgrade_v11.exe", "/Q");
    ASSERT_EQ(second.exitCode, 0u) << second.log;
    EXPECT_NE(second.log.find("Destination: " + folder), std::string::npos) << second.log;
    EXPECT_EQ(ReadAll(folder + "\\change.txt"), Source("v11/change.txt"));
    EXPECT_EQ(ReadAll(folder + "\\nouveau.txt"), Source("v11/nouveau.txt"));
    EXPECT_TRUE(Exists(folder + "\\passager.txt"));
    // Left as installed: removed with its folder. Changed by the user: kept.
    EXPECT_FALSE(Exists(folder + "\\ancien.txt"));
    EXPECT_FALSE(Exists(folder + "\\vieux"));
    EXPECT_EQ(ReadAll(folder + "\\modifie.txt"),
              Source("v10/modifie.txt") + "Note de l'utilisateur.\r\n");
    EXPECT_EQ(Value("DisplayVersion"), "1.1");
    for (const std::string& line :
         {"Removed, no longer part of the product: " + folder + "\\ancien.txt",
          "Kept, changed since its installation: " + folder + "\\modifie.txt"})
        EXPECT_NE(second.log.find(line), std::string::npos) << line << "\n" << second.log;

    SetupOutcome third = RunSetup("upgrade_v12.exe", "/Q");
    ASSERT_EQ(third.exitCode, 0u) << third.log;
    EXPECT_EQ(ReadAll(folder + "\\change.txt"), Source("v12/change.txt"));
    EXPECT_FALSE(Exists(folder + "\\passager.txt"));  // installed by 1.1, dropped by 1.2
    EXPECT_TRUE(Exists(folder + "\\douze.txt"));
    EXPECT_TRUE(Exists(folder + "\\modifie.txt"));
    EXPECT_EQ(Value("DisplayVersion"), "1.2");

    // 1.0 over 1.2, quiet: refused, nothing changed.
    const State installed = Take();
    SetupOutcome downgrade = RunSetup("upgrade_v10.exe", "/Q");
    EXPECT_EQ(downgrade.exitCode, kExitDowngradeRefused) << downgrade.log;
    EXPECT_NE(downgrade.log.find("Downgrade refused"), std::string::npos) << downgrade.log;
    EXPECT_EQ(Take(), installed);

    // The same product in English under another name: the same entry, renamed.
    SetupOutcome english = RunSetup("upgrade_en.exe", "/Q");
    ASSERT_EQ(english.exitCode, 0u) << english.log;
    EXPECT_EQ(Value("DisplayName"), "Lumen Notes");
    EXPECT_EQ(Value("InstallLocation"), folder);
    for (const char* name : {"Lumen", "Lumen Notes"})
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, (kUninstall + name).c_str(), "DisplayName"),
                  "<absent>")
            << name;
    EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Lumen\\Lumen Notes.lnk"));

    UninstallQuietly(folder);
    EXPECT_EQ(Take(), before);
}

// Installed for the machine, downgraded by a setup that allows it, removed by its
// uninstaller: the all-users shortcut and its folder go. Installed for its user: the user's own menu.
TEST(Upgrade, ShortcutsOfEachKindOfInstallation)
{
    const State before = Take();
    const std::string folder = std::string(kRoot) + "\\Lumen B";
    SetupOutcome machine = RunSetup("upgrade_v12.exe", "/Q /D=\"" + folder + "\"");
    ASSERT_EQ(machine.exitCode, 0u) << machine.log;
    const std::string common = SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Lumen";
    EXPECT_TRUE(Exists(common + "\\Lumen.lnk"));
    EXPECT_EQ(
        lstrcmpiA(LinkTarget(common + "\\Lumen.lnk").c_str(), (folder + "\\commun.txt").c_str()),
        0);
    // A setup that allows downgrades replaces the newer version, in its folder.
    SetupOutcome older = RunSetup("upgrade_v10_allow.exe", "/Q");
    ASSERT_EQ(older.exitCode, 0u) << older.log;
    EXPECT_EQ(Value("DisplayVersion"), "1.0");
    EXPECT_EQ(ReadAll(folder + "\\change.txt"), Source("v10/change.txt"));
    EXPECT_FALSE(Exists(folder + "\\douze.txt"));
    UninstallQuietly(folder);
    EXPECT_FALSE(Exists(common));
    EXPECT_TRUE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS)));
    EXPECT_EQ(Take(), before);

    SetupOutcome user = RunSetup("upgrade_user.exe", "/Q");
    ASSERT_EQ(user.exitCode, 0u) << user.log;
    const std::string own = SpecialFolder(CSIDL_PROGRAMS) + "\\Lumen Perso\\Lumen Perso.lnk";
    EXPECT_TRUE(Exists(own));
    EXPECT_FALSE(Exists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Lumen Perso\\Lumen Perso.lnk"));
    DeleteFileA(own.c_str());
    RemoveDirectoryA((SpecialFolder(CSIDL_PROGRAMS) + "\\Lumen Perso").c_str());
    DeleteFileA("C:\\Lumen Perso\\commun.txt");
    RemoveDirectoryA("C:\\Lumen Perso");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CoInitialize(nullptr);  // the shell link object reads the shortcuts
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
