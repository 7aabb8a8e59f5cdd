// Targets in use: a locked target left for the restart (delayed rename on the NT family,
// WININIT.INI under Windows 98), a locked target identical to the new file, deletion at
// restart under Windows 98, the RunOnce relaunch copy, and a restart of the prefix that
// carries all of it out. The cases for other systems run in copies of this program that
// Wine starts as Windows 98, NT 4, 2000 or XP (its per-program version setting); among them
// the records for other systems skipped under each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/components.h"
#include "engine/install.h"
#include "engine/locked.h"
#include "engine_support.h"
#include "robot.h"

namespace {

constexpr char ChildVariable[] = "ENGINE_TEST_WIN98";

bool InWin98Child()
{
    return std::getenv(ChildVariable) != nullptr;
}

std::string ShortPath(const std::string& path)
{
    char out[MAX_PATH];
    DWORD n = GetShortPathNameA(path.c_str(), out, sizeof out);
    return n && n < sizeof out ? out : path;
}

std::string WininitPath()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\WININIT.INI";
}

// The delayed renames the NT family keeps: pairs of "\??\source", "[!]\??\target".
std::vector<std::string> PendingRenames()
{
    std::vector<std::string> entries;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&data[0]), &size);
        for (size_t at = 0; at < data.size() && data[at];) {
            std::string entry(data.c_str() + at);
            entries.push_back(entry);
            at += entry.size() + 1;
        }
    }
    RegCloseKey(key);
    return entries;
}

// Where a copy of this program started with "/B..." (a RunOnce relaunch) notes its
// command line (see wine_main.cpp).
std::string RelaunchMarkPath()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "relance.txt";
}

class Locked : public ::testing::Test {
protected:
    void TearDown() override
    {
        FreeInstallRecords();
        FreeArchive();
    }
};

TEST_F(Locked, LockedTargetWaitsForTheRestart)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {{"service.exe", TextBytes("nouveau")}};
    std::string folder = InstallFolder("locked");
    std::string target = folder + "\\service.exe";
    WriteWholeFile(target, TextBytes("ancien, en cours d'utilisation"));
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    ReadyInstall(p.Build("locked.exe"), folder);
    ASSERT_TRUE(IsNt);
    RunInstall();
    CloseHandle(inUse);

    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::PendingRestart);
    EXPECT_EQ(RestartNeeded, 1);
    EXPECT_EQ(ReadWholeFile(target), TextBytes("ancien, en cours d'utilisation"));
    std::string temp = folder + "\\service.$$A";
    EXPECT_EQ(ReadWholeFile(temp), TextBytes("nouveau"));
    std::vector<std::string> renames = PendingRenames();
    ASSERT_GE(renames.size(), 2u);
    EXPECT_EQ(renames[renames.size() - 2], "\\??\\" + temp);
    EXPECT_EQ(renames.back(), "!\\??\\" + target);
}

TEST_F(Locked, LockedTargetWithTheSameBytesIsKept)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {{"pareil.dll", NoisyBytes(20000, 4)}};
    std::string folder = InstallFolder("same");
    std::string target = folder + "\\pareil.dll";
    WriteWholeFile(target, p.files[0].contents);
    // Open for reading by another program: it can be read but neither written nor deleted.
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ReadyInstall(p.Build("same.exe"), folder);
    size_t before = PendingRenames().size();
    RunInstall();
    CloseHandle(inUse);
    EXPECT_EQ(InstallState, 0);
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Replaced);
    EXPECT_EQ(RestartNeeded, 0);
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_EQ(PendingRenames().size(), before);
}

TEST_F(Locked, IsFileLockedSeesShareLocksAndKeepsReadOnly)
{
    if (InWin98Child())
        GTEST_SKIP();
    std::string folder = InstallFolder("probe");
    std::string free = folder + "\\libre.txt", ro = folder + "\\lecture.txt",
                held = folder + "\\pris.txt";
    WriteWholeFile(free, TextBytes("x"));
    WriteWholeFile(ro, TextBytes("x"));
    WriteWholeFile(held, TextBytes("x"));
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE inUse = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
    EXPECT_FALSE(IsFileLocked(free.c_str()));
    EXPECT_FALSE(IsFileLocked(ro.c_str()));
    EXPECT_TRUE(GetFileAttributesA(ro.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(IsFileLocked(held.c_str()));
    EXPECT_FALSE(IsFileLocked((folder + "\\absent.txt").c_str()));
    CloseHandle(inUse);
}

TEST_F(Locked, RunOnceCopyTakesTheNextFreeNameAndItsSwitches)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {{"a.txt", TextBytes("donnees")}};
    std::string setup = p.Build("relaunch.exe");
    ReadyInstall(setup, InstallFolder("relaunch"));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "QDLaunch000", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1);
    RegSetValueExA(key, "QDLaunch001", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 1);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string first = std::string(temp) + "_inst1.exe";
    WriteWholeFile(first, TextBytes("occupe"));  // the first name is taken

    uint32_t counter = 0;
    uint32_t* shared = RunOnceCounter;
    RunOnceCounter = &counter;
    CurrentLanguage = 1;
    RunAtExit = false;
    EXPECT_TRUE(RelaunchFromCopy(SW_SHOWNORMAL, true));
    RunOnceCounter = shared;

    std::string copy = std::string(temp) + "_inst2.exe";
    char value[MAX_PATH] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "QDLaunch002", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                               &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(value), copy + " /B2 /DEL /N");
    EXPECT_EQ(size, copy.size() + 13);  // no terminating zero counted
    EXPECT_EQ(counter, 3u);
    Bytes program = ReadWholeFile(setup);
    program.resize(FileDataStart);
    EXPECT_EQ(ReadWholeFile(copy), program);  // program and archive, without file data
    EXPECT_EQ(ReadWholeFile(first), TextBytes("occupe"));
}

// The copy for a removable disk is made up to the file data, then started; a copy that
// does not start (this one is no program) is reported and removed, as is a copy whose
// RunOnce value finds no free name.
TEST_F(Locked, RelaunchThatCannotGoOnLeavesNoCopy)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {{"a.txt", NoisyBytes(3000, 6)}};
    std::string setup = p.Build("removable.exe");
    ReadyInstall(setup, InstallFolder("removable"));
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    size_t copiesBefore = Matching(temp, "_inst*.exe").size();
    uint32_t counter = 0;
    uint32_t* shared = RunOnceCounter;
    RunOnceCounter = &counter;

    // The copy is made, but the start fails.
    Bytes program = ReadWholeFile(setup);
    program.resize(FileDataStart);  // found by walking the block headers
    EXPECT_FALSE(RelaunchFromCopy(SW_HIDE, false));
    EXPECT_EQ(counter, 0u);  // nothing for the next logon
    std::string command = TempPath;
    size_t switches = command.find(" /S\"");
    ASSERT_NE(switches, std::string::npos) << command;
    EXPECT_EQ(command.substr(switches), " /S\"" + setup + "\" /DEL");
    EXPECT_EQ(Matching(temp, "_inst*.exe").size(), copiesBefore);

    // Every RunOnce name is taken.
    counter = RunOnceLimit;
    EXPECT_FALSE(RelaunchFromCopy(SW_SHOWNORMAL, true));
    RunOnceCounter = shared;
    EXPECT_EQ(Matching(temp, "_inst*.exe").size(), copiesBefore);
}

// A temporary folder with blanks in its path: the copy's path is quoted in its command line.
TEST_F(Locked, CopyInAFolderWithBlanksIsQuoted)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {{"a.txt", TextBytes("donnees")}};
    std::string setup = p.Build("blanks.exe");
    ReadyInstall(setup, InstallFolder("blanks"));
    std::string folder = InstallFolder("Documents and Settings") + "\\Local Settings\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    char previous[MAX_PATH];
    DWORD kept = GetEnvironmentVariableA("TMP", previous, sizeof previous);
    SetEnvironmentVariableA("TMP", folder.c_str());
    uint32_t counter = 0;
    uint32_t* shared = RunOnceCounter;
    RunOnceCounter = &counter;
    CurrentLanguage = 0;
    RunAtExit = true;
    bool made = RelaunchFromCopy(SW_SHOWNORMAL, true);
    RunOnceCounter = shared;
    SetEnvironmentVariableA("TMP", kept && kept < sizeof previous ? previous : nullptr);
    ASSERT_TRUE(made);

    std::string expected = "\"" + folder + "_inst1.exe\" /B1 /DEL";
    EXPECT_EQ(std::string(TempPath), expected);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    char value[MAX_PATH] = {};
    DWORD size = sizeof value;
    char name[16];
    RunOnceValueName(name, sizeof name, counter - 1);
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegDeleteValueA(key, name);
    RegCloseKey(key);
    EXPECT_EQ(std::string(value), expected);
    EXPECT_FALSE(ReadWholeFile(folder + "_inst1.exe").empty());
}

// A locked target, and a locked read-only one, are in place after the restart; the
// temporary files are gone; the relaunch copy registered for the next logon runs then
// with its switches.
TEST_F(Locked, RestartPutsLockedTargetsInPlaceAndRunsTheCopy)
{
    if (InWin98Child())
        GTEST_SKIP();
    Package p;
    p.files = {
        {"service.exe", TextBytes("nouveau service")},
        {"lecture.dll", NoisyBytes(5000, 9), AllSystems, ReadOnly},
    };
    std::string folder = InstallFolder("restart");
    std::string service = folder + "\\service.exe", readOnly = folder + "\\lecture.dll";
    WriteWholeFile(service, TextBytes("ancien"));
    WriteWholeFile(readOnly, TextBytes("ancienne bibliotheque"));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE held[2] = {
        CreateFileA(service.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        CreateFileA(readOnly.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(held[0], INVALID_HANDLE_VALUE);
    ASSERT_NE(held[1], INVALID_HANDLE_VALUE);
    ReadyInstall(p.Build("restart.exe"), folder);
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::PendingRestart);
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::PendingRestart);

    // The copy for the next logon, made of this very program so that it can run.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    CopyText(ProgramPath, PathBufferSize, self);
    FileDataStart = uint32_t(ReadWholeFile(self).size());
    uint32_t counter = 0;
    uint32_t* shared = RunOnceCounter;
    RunOnceCounter = &counter;
    CurrentLanguage = 2;
    RunAtExit = false;
    DeleteFileA(RelaunchMarkPath().c_str());
    ASSERT_TRUE(RelaunchFromCopy(SW_SHOWNORMAL, true));
    RunOnceCounter = shared;
    std::string copy = std::string(TempPath).substr(0, std::string(TempPath).find(' '));

    CloseHandle(held[0]);  // the programs holding the files end with the session
    CloseHandle(held[1]);
    ASSERT_EQ(ReadWholeFile(service), TextBytes("ancien"));
    ASSERT_TRUE(robot::SimulateRestart());

    EXPECT_EQ(ReadWholeFile(service), TextBytes("nouveau service"));
    EXPECT_EQ(ReadWholeFile(readOnly), p.files[1].contents);
    EXPECT_TRUE(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_TRUE(PendingRenames().empty());
    Bytes mark = ReadWholeFile(RelaunchMarkPath());
    EXPECT_EQ(std::string(mark.begin(), mark.end()), copy + " /B3 /DEL /N");
}

// Runs the tests matching `filter` in a copy of this program (`copyName`) that Wine starts
// as system `version` (its per-program setting), with `variable`=`value` in its
// environment. Returns the copy's exit code (0 when its tests passed).
DWORD RunChildAs(const char* copyName, const char* version, const char* variable, const char* value,
                 const char* filter)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string copy = std::string(temp) + copyName;
    if (!CopyFileA(self, copy.c_str(), FALSE))
        return ~0u;
    HKEY key;
    std::string settings = std::string("Software\\Wine\\AppDefaults\\") + copyName;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return ~0u;
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   DWORD(std::strlen(version) + 1));
    RegCloseKey(key);
    SetEnvironmentVariableA(variable, value);
    std::string command = "\"" + copy + "\" --gtest_filter=" + filter;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    SetEnvironmentVariableA(variable, nullptr);
    if (!started)
        return ~0u;
    DWORD code = ~0u;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Starts this program again as Windows 98 and runs the Win98 tests in it.
TEST(Win98, ChildRunsAsWindows98)
{
    if (InWin98Child())
        GTEST_SKIP();
    EXPECT_EQ(RunChildAs("engine98.exe", "win98", ChildVariable, "1", "Win98Child.*"), 0u)
        << "the Windows 98 tests failed (see their output above)";
}

// The system each child runs as, the OsMask bit it must find, and its family.
struct SystemCase {
    const char* version;
    uint32_t mask;
    bool nt, nt4;
};
const SystemCase Systems[] = {
    {"win98", OnWindows98, false, false},
    {"nt40", OnWindowsNt4, true, true},
    {"win2k", OnWindows2000, true, false},
    {"winxp", OnWindowsXp, true, false},
};
constexpr char VersionVariable[] = "ENGINE_TEST_SYSTEM";

// Each system in turn: only the records for it (and those for every system) are installed.
TEST(Systems, RecordsForOtherSystemsAreSkippedUnderEachVersion)
{
    if (std::getenv(VersionVariable) || InWin98Child())
        GTEST_SKIP();
    for (size_t i = 0; i < sizeof Systems / sizeof Systems[0]; ++i) {
        std::string copy = std::string("engine_") + Systems[i].version + ".exe";
        EXPECT_EQ(RunChildAs(copy.c_str(), Systems[i].version, VersionVariable,
                             std::to_string(i).c_str(), "SystemChild.*"),
                  0u)
            << "the tests as " << Systems[i].version << " failed (see their output above)";
    }
}

TEST(SystemChild, OnlyTheRunningSystemsRecordsAreInstalled)
{
    const char* index = std::getenv(VersionVariable);
    if (!index)
        GTEST_SKIP();
    const SystemCase& system = Systems[std::atoi(index)];
    const std::pair<const char*, uint32_t> bits[] = {
        {"w95.txt", OnWindows95},  {"w98.txt", OnWindows98},   {"me.txt", OnWindowsMe},
        {"nt4.txt", OnWindowsNt4}, {"w2k.txt", OnWindows2000}, {"xp.txt", OnWindowsXp},
    };
    Package p;
    p.files.push_back({"tous.txt", TextBytes("*")});
    for (const auto& [name, bit] : bits)
        p.files.push_back({name, TextBytes(name), bit});
    std::string folder = InstallFolder(system.version);
    ReadyInstall(p.Build(std::string(system.version) + ".exe"), folder);
    EXPECT_EQ(OsMask, system.mask);
    EXPECT_EQ(IsNt, system.nt);
    EXPECT_EQ(IsNt4, system.nt4);
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_TRUE(FileExists(folder + "\\tous.txt"));
    for (const auto& [name, bit] : bits)
        EXPECT_EQ(FileExists(folder + "\\" + name), bit == system.mask) << name;
    FreeInstallRecords();
    FreeArchive();
}

class Win98Child : public Locked {
protected:
    void SetUp() override
    {
        if (!InWin98Child())
            GTEST_SKIP();
    }
};

TEST_F(Win98Child, OnlyWindows98RecordsAreInstalled)
{
    Package p;
    p.files = {
        {"tous.txt", TextBytes("1"), AllSystems},
        {"w95.txt", TextBytes("2"), OnWindows95},
        {"w98.txt", TextBytes("3"), OnWindows98},
    };
    std::string folder = InstallFolder("w98");
    ReadyInstall(p.Build("w98.exe"), folder);
    EXPECT_EQ(OsMask, OnWindows98);
    EXPECT_FALSE(IsNt);
    RunInstall();
    EXPECT_EQ(InstallState, 0);
    EXPECT_TRUE(FileExists(folder + "\\tous.txt"));
    EXPECT_FALSE(FileExists(folder + "\\w95.txt"));
    EXPECT_TRUE(FileExists(folder + "\\w98.txt"));
}

TEST_F(Win98Child, LockedTargetGoesIntoWininit)
{
    Package p;
    p.files = {{"service.exe", TextBytes("nouveau")}};
    std::string folder = InstallFolder("wininit");
    std::string target = folder + "\\service.exe";
    WriteWholeFile(target, TextBytes("ancien"));
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadyInstall(p.Build("wininit.exe"), folder);
    RunInstall();
    CloseHandle(inUse);
    EXPECT_EQ(InstallState, 0);
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::PendingRestart);
    EXPECT_EQ(RestartNeeded, 1);
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA("Rename", ShortPath(target).c_str(), "", value, sizeof value,
                             WininitPath().c_str());
    EXPECT_EQ(std::string(value), ShortPath(folder + "\\service.$$A"));
}

// The WININIT.INI renames and deletes are carried out at the restart, a read-only target
// read-only again (Wine reads WININIT.INI whatever the version of wineboot itself).
TEST_F(Win98Child, RestartCarriesOutTheWininitRenames)
{
    Package p;
    p.files = {{"pilote.vxd", TextBytes("nouveau pilote")},
               {"lecture.dll", TextBytes("nouvelle en lecture seule"), AllSystems, ReadOnly}};
    std::string folder = InstallFolder("wininit-restart");
    std::string target = folder + "\\pilote.vxd", readOnly = folder + "\\lecture.dll";
    WriteWholeFile(target, TextBytes("ancien"));
    WriteWholeFile(readOnly, TextBytes("ancienne"));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE inUseReadOnly =
        CreateFileA(readOnly.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadyInstall(p.Build("wininit-restart.exe"), folder);
    RunInstall();
    CloseHandle(inUse);
    CloseHandle(inUseReadOnly);
    ASSERT_EQ(OutcomeOfIndex(0), Outcome::PendingRestart);
    ASSERT_EQ(OutcomeOfIndex(1), Outcome::PendingRestart);
    std::string leftover = folder + "\\gone.tmp";
    WriteWholeFile(leftover, TextBytes("x"));
    ASSERT_TRUE(ScheduleRename(nullptr, leftover.c_str()));
    ASSERT_EQ(ReadWholeFile(target), TextBytes("ancien"));

    ASSERT_TRUE(robot::SimulateRestart());
    EXPECT_EQ(ReadWholeFile(target), TextBytes("nouveau pilote"));
    EXPECT_EQ(ReadWholeFile(readOnly), TextBytes("nouvelle en lecture seule"));
    EXPECT_TRUE(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_FALSE(FileExists(leftover));  // the "NUL" line deletes
    EXPECT_FALSE(FileExists(WininitPath()));
}

TEST_F(Win98Child, DeleteAtRestartWritesNulLinesBesideEachOther)
{
    std::string folder = InstallFolder("nul");
    std::string one = folder + "\\_inst1.exe", two = folder + "\\_inst2.exe";
    WriteWholeFile(one, TextBytes("1"));
    WriteWholeFile(two, TextBytes("2"));
    EXPECT_TRUE(ScheduleRename(nullptr, one.c_str()));
    EXPECT_TRUE(ScheduleRename(nullptr, two.c_str()));
    Bytes ini = ReadWholeFile(WininitPath());
    std::string text(ini.begin(), ini.end());
    EXPECT_NE(text.find("NUL=" + ShortPath(one)), std::string::npos) << text;
    EXPECT_NE(text.find("NUL=" + ShortPath(two)), std::string::npos) << text;
    EXPECT_EQ(text.find("xyz="), std::string::npos) << text;
}

}  // namespace
