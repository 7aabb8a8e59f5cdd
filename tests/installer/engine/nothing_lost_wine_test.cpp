// What an installation must never lose: a held target keeps its old file until the new one
// has its name, NeverOverwrite keeps a file that another program writes, a target that a
// macro left relative fails its record, the new uninstaller takes its place only with its
// data; and an installer killed anywhere in a run over an earlier version leaves every
// file whole and uninstall data that reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/components.h"
#include "engine/install.h"
#include "engine/uninstall.h"
#include "engine_support.h"
#include "archive/uninstall_data.h"

namespace {

constexpr char CrashChildVariable[] = "ENGINE_CRASH_CHILD";

class NothingLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(CrashChildVariable))
            GTEST_SKIP();
    }
    void TearDown() override
    {
        FreeInstallRecords();
        FreeArchive();
    }
};

// A target held by another program, with delete sharing (an indexer, a virus scanner) or
// without: after the run it holds its old bytes or the new ones, never nothing, and new
// bytes that could not take its name wait for the restart.
TEST_F(NothingLost, HeldTargetKeepsOneOfItsTwoFiles)
{
    const DWORD shares[] = {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0};
    for (DWORD share : shares) {
        Package p;
        p.files = {{"index.dat", TextBytes("nouveau")}};
        std::string folder = InstallFolder("held" + std::to_string(share));
        std::string target = folder + "\\index.dat";
        WriteWholeFile(target, TextBytes("ancien"));
        HANDLE hold =
            CreateFileA(target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        ReadyInstall(p.Build("held.exe"), folder);
        RunInstall();
        CloseHandle(hold);
        EXPECT_EQ(InstallState, 0) << ErrorDetail;
        Bytes now = ReadWholeFile(target);
        EXPECT_TRUE(now == TextBytes("nouveau") || now == TextBytes("ancien")) << share;
        if (OutcomeOfIndex(0) == Outcome::PendingRestart)
            EXPECT_EQ(ReadWholeFile(folder + "\\index.$$A"), TextBytes("nouveau"));
        else
            EXPECT_EQ(now, TextBytes("nouveau")) << share;
        FreeInstallRecords();
        FreeArchive();
    }
}

// NeverOverwrite keeps an existing file, also while another program has it open for
// writing (then it cannot be opened for reading with read sharing only).
TEST_F(NothingLost, NeverOverwriteKeepsAFileOpenForWriting)
{
    for (bool open : {false, true}) {
        Package p;
        p.files = {{"reglages.ini", TextBytes("usine"), AllSystems | NeverOverwrite}};
        std::string folder = InstallFolder(open ? "never-open" : "never");
        std::string target = folder + "\\reglages.ini";
        WriteWholeFile(target, TextBytes("les miens"));
        HANDLE writer =
            open ? CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr)
                 : INVALID_HANDLE_VALUE;
        ReadyInstall(p.Build("never.exe"), folder);
        RunInstall();
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        EXPECT_EQ(InstallState, 0) << ErrorDetail;
        EXPECT_EQ(OutcomeOfIndex(0), Outcome::Unchanged) << open;
        EXPECT_EQ(RestartNeeded, 0) << open;
        EXPECT_EQ(ReadWholeFile(target), TextBytes("les miens")) << open;
        EXPECT_TRUE(Matching(folder, "*.$$*").empty()) << open;
        FreeInstallRecords();
        FreeArchive();
    }
}

// A folder that is not absolute fails the record (state 5, the folder named) before
// anything is written, wherever it would have landed.
TEST_F(NothingLost, RelativeTargetFailsTheRecord)
{
    const char* folders[] = {"\\Sans\\Lecteur", "relatif\\dossier"};
    for (const char* custom : folders) {
        Package p;
        p.files = {{"a.txt", TextBytes("a")}};
        PackFile stray{"b.txt", TextBytes("b")};
        stray.destination = DestCustomFolder;
        stray.customFolder = custom;
        p.files.push_back(stray);
        std::string folder = InstallFolder("relative");
        ReadyInstall(p.Build("relative.exe"), folder);
        RunInstall();
        EXPECT_EQ(InstallState, 5) << custom;
        EXPECT_NE(std::string(ErrorDetail).find(custom), std::string::npos) << ErrorDetail;
        EXPECT_FALSE(FileExists(folder + "\\a.txt")) << custom;
        EXPECT_FALSE(FileExists(std::string(custom) + "\\b.txt")) << custom;
        FreeInstallRecords();
        FreeArchive();
    }
}

// An uninstaller image for the packages below (what it is does not matter to the engine),
// and the stream its record holds: the texts block and an end block with flags 0.
const Bytes UninstallerImage = TextBytes("MZ stand-in uninstaller");
Bytes UninstallerStream()
{
    Bytes b;
    Append16(b, KindUninstallTextsBlock), Append16(b, 0), Append32(b, 4);
    Append16(b, 1), Append16(b, 0);
    Append16(b, KindUninstallEnd), Append16(b, 0), Append32(b, 0);
    return b;
}
PackFile UninstallerFile()
{
    PackFile f{"uninst.exe", UninstallerStream()};
    f.role = RoleUninstaller;
    return f;
}
Bytes UninstallerAfterwards()
{
    Bytes b = UninstallerImage;
    AppendBytes(b, UninstallerStream());
    return b;
}

// The uninstall data in the file at `path`: its number of installations, or -1 when the
// uninstaller would refuse it.
int InstallationsIn(const std::string& path)
{
    Bytes file = ReadWholeFile(path);
    Bytes image = UninstallerImage;
    if (file.size() < image.size() || !std::equal(image.begin(), image.end(), file.begin()))
        return -1;
    UninstallData data = {};
    uint32_t start = uint32_t(image.size());
    if (ReadUninstallData(file.data() + start, uint32_t(file.size() - start), &data) != DataOk)
        return -1;
    int installations = int(data.installations);
    FreeUninstallData(&data);
    return installations;
}

// A held uninstaller: the new one, with its data, waits for the restart; the old one is
// left as it is.
TEST_F(NothingLost, HeldUninstallerIsReplacedWithItsData)
{
    Package p;
    p.files = {{"app.exe", TextBytes("app")}, UninstallerFile()};
    std::string folder = InstallFolder("held-uninstaller");
    std::string uninstaller = folder + "\\uninst.exe";
    WriteWholeFile(uninstaller, TextBytes("old uninstaller"));
    HANDLE running =
        CreateFileA(uninstaller.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadyInstall(p.Build("held-uninstaller.exe"), folder);
    Archive.uninstaller = const_cast<unsigned char*>(UninstallerImage.data());
    Archive.uninstallerSize = uint32_t(UninstallerImage.size());
    RunInstall();
    CloseHandle(running);
    Archive.uninstaller = nullptr;
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(RestartNeeded, 1);
    EXPECT_EQ(ReadWholeFile(uninstaller), TextBytes("old uninstaller"));
    EXPECT_EQ(InstallationsIn(folder + "\\uninst.$$A"), 1);
}

// ---- crash consistency --------------------------------------------------------------------

// The product in two versions: the same names, other bytes (sizes differ too); with
// `solid`, its files in one solid chunk.
Package Version(int version, bool solid = false)
{
    Package p;
    p.solid = solid;
    for (int i = 0; i < 24; ++i) {
        std::string name = (i % 3 ? "lib\\f" : "f") + std::to_string(i) + ".bin";
        p.files.push_back({name, NoisyBytes(40000 + 9000 * i + 700 * version, i * 10 + version)});
    }
    p.files.push_back(UninstallerFile());
    return p;
}

// In the child: installs the package named by the variable ("setup|folder") and ends with
// the installation's state.
TEST(CrashChild, Install)
{
    const char* value = std::getenv(CrashChildVariable);
    if (!value)
        GTEST_SKIP();
    std::string text = value;
    size_t bar = text.find('|');
    ReadyInstall(text.substr(0, bar), text.substr(bar + 1));
    Archive.uninstaller = const_cast<unsigned char*>(UninstallerImage.data());
    Archive.uninstallerSize = uint32_t(UninstallerImage.size());
    RunInstall();
    std::fflush(nullptr);
    ExitProcess(InstallState == 0 ? 0 : 100 + InstallState);
}

// Starts the child on `setup`; killed after `killAfter` ms (0: waits for its end). Returns
// its exit code, or ~0 when it was killed.
DWORD RunCrashChild(const std::string& setup, const std::string& folder, DWORD killAfter)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    SetEnvironmentVariableA(CrashChildVariable, (setup + "|" + folder).c_str());
    std::string command = "\"" + std::string(self) + "\" --gtest_filter=CrashChild.*";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &process);
    SetEnvironmentVariableA(CrashChildVariable, nullptr);
    if (!started)
        return ~1u;
    DWORD code = ~0u;
    if (WaitForSingleObject(process.hProcess, killAfter ? killAfter : 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Kills an installation of version 2 over version 1 at seeded moments spread over the
// whole run (from the start of the program to its end), at least ten times: after each kill
// every file holds version 1 or version 2 in full and the uninstall data reads; a last run
// completes and adds no temporary file.
void KillAnywhere(bool solid)
{
    std::string name = solid ? "crash-solid" : "crash";
    Package one = Version(1, solid), two = Version(2, solid);
    std::string first = one.Build(name + "1.exe"), second = two.Build(name + "2.exe");
    std::string folder = InstallFolder(name);
    CreateDirectoryA((folder + "\\lib").c_str(), nullptr);
    ASSERT_EQ(RunCrashChild(first, folder, 0), 0u);
    ASSERT_EQ(InstallationsIn(folder + "\\uninst.exe"), 1);

    // The length of a whole run: of version 2, then of version 1 over it again, the shorter
    // of the two. A run timed while the machine was busy for a moment would put most kills
    // after the end of the runs that follow.
    DWORD started = GetTickCount();
    ASSERT_EQ(RunCrashChild(second, folder, 0), 0u);
    DWORD whole = GetTickCount() - started;
    started = GetTickCount();
    ASSERT_EQ(RunCrashChild(first, folder, 0), 0u);
    whole = std::min(whole, GetTickCount() - started);

    std::mt19937 random(20261217);
    std::uniform_int_distribution<DWORD> moment(1, whole + whole / 10);
    // Twenty rounds, and more (forty at most) until ten of them were kills: on a busy machine
    // the runs vary in length, and a moment after the end of a run kills nothing.
    int kills = 0, checked = 0;
    for (int round = 0; round < 40 && (round < 20 || kills < 10); ++round) {
        DWORD at = moment(random);
        if (RunCrashChild(round % 2 ? first : second, folder, at) == ~0u)
            ++kills;
        for (size_t i = 0; i + 1 < one.files.size(); ++i) {
            Bytes now = ReadWholeFile(folder + "\\" + one.files[i].name);
            EXPECT_TRUE(now == one.files[i].contents || now == two.files[i].contents)
                << one.files[i].name << " after a kill at " << at << " ms: " << now.size()
                << " bytes";
            ++checked;
        }
        EXPECT_EQ(InstallationsIn(folder + "\\uninst.exe"), 1) << "after a kill at " << at;
    }
    std::printf("[ crash    ] %d kills over runs of %lu ms, %d files checked\n", kills,
                static_cast<unsigned long>(whole), checked);
    EXPECT_GE(kills, 10);

    // The temporary files of the killed runs stay (a name beside a target may also be one
    // that waits for the restart, so none is taken for a leftover); the last run adds none.
    size_t left = Matching(folder, "*.$$*").size() + Matching(folder + "\\lib", "*.$$*").size();
    ASSERT_EQ(RunCrashChild(second, folder, 0), 0u);
    for (size_t i = 0; i + 1 < two.files.size(); ++i)
        EXPECT_EQ(ReadWholeFile(folder + "\\" + two.files[i].name), two.files[i].contents);
    EXPECT_EQ(InstallationsIn(folder + "\\uninst.exe"), 1);
    EXPECT_EQ(Matching(folder, "*.$$*").size() + Matching(folder + "\\lib", "*.$$*").size(), left);
    std::printf("[ crash    ] %zu temporary files of killed runs left\n", left);
}

TEST_F(NothingLost, KilledAnywhereEveryFileIsWholeAndTheDataReads)
{
    KillAnywhere(false);
}

// The same over setups whose files are one solid chunk: a member is written from the chunk
// decoder's output, and reaches the disk before it takes its name all the same.
TEST_F(NothingLost, KilledAnywhereInASolidSetupEveryFileIsWhole)
{
    KillAnywhere(true);
}

}  // namespace
