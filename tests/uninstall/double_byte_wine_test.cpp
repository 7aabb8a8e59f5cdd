// Code page 932 (the test runs in the locale ja_JP.UTF-8): a folder whose characters end in
// the byte of "\" (表 95 5C, 能 94 5C) is one folder to the setup, its uninstall data and the
// uninstaller. The product is installed quietly into C:\ソフト\表能 and removed whole.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "archive/entry_rules.h"
#include "core/globals.h"
#include "base/shared.h"
#include "robot.h"
#include "snapshot.h"
#include "uninstaller.h"

#define SO "\x83\\"
#define FU "\x83t"
#define TO "\x83g"
#define HYO "\x95\\"
#define NO "\x94\\"

namespace {

const char Parent[] = "C:\\" SO FU TO;
const char Folder[] = "C:\\" SO FU TO "\\" HYO NO;
const char ProductKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Produit Test";

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string RegistryText(HKEY root, const char* key, const char* value)
{
    char text[1024] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return "<absent>";
    return text;
}

// The drive's first level, the folders below the parent, the menu's programs.
Snapshot Take()
{
    Snapshot s;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("C:\\*", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            s.files.insert(std::string("C:\\") + found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    ListInto(Parent, s.files);
    char programs[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE);
    ListInto(programs, s.files);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            s.registry);
    DumpKey(HKEY_CURRENT_USER, "Software\\Produit Test", s.registry);
    return s;
}

class CodePage932 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 932u) << "the test runs in the locale ja_JP.UTF-8 (scripts/setup.sh)";
        DetectSystem();
    }
};

TEST_F(CodePage932, TheSystemsLeadBytesAreRead)
{
    EXPECT_TRUE(IsLeadByte('\x95'));
    EXPECT_TRUE(IsLeadByte('\xE0'));
    EXPECT_FALSE(IsLeadByte('\xA1'));  // a katakana of one byte
    EXPECT_FALSE(IsLeadByte('\\'));
    EXPECT_TRUE(IsEntryFolder(Folder, TextLength(Folder)));
    EXPECT_TRUE(IsPlainName(HYO NO, 4));
}

// The uninstaller holds every folder on the way: 表能 is one of them, not "C:\ソフト\表".
TEST_F(CodePage932, FoldersOnTheWayAreHeldWhole)
{
    ASSERT_TRUE(CreateDirectoryA(Parent, nullptr));
    ASSERT_TRUE(CreateDirectoryA(Folder, nullptr));
    std::string file = std::string(Folder) + "\\" NO ".txt";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    HeldFolders held;
    EXPECT_EQ(HoldFoldersOnTheWay(file.c_str(), &held), HoldOk);
    EXPECT_EQ(held.count, 2u);
    ReleaseFolders(&held);
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(Folder));
    EXPECT_TRUE(RemoveDirectoryA(Parent));
}

TEST_F(CodePage932, QuietInstallThenUnattendedUninstallLeavesNothing)
{
    Snapshot before = Take();
    std::string setup = robot::QuoteArg(robot::BinFile("uninstall_produit.exe"));
    robot::Process run = robot::Process::Start(setup + " /Q /D=\"" + Folder + "\"");
    ASSERT_TRUE(run.Wait(60000));
    ASSERT_EQ(run.ExitCode(), 0u);
    std::string folder = Folder;
    EXPECT_TRUE(Exists(folder + "\\lisezmoi.txt"));
    EXPECT_TRUE(Exists(folder + "\\donnees\\modele.txt"));
    EXPECT_TRUE(Exists(folder + "\\journaux"));
    EXPECT_TRUE(Exists(folder + "\\uninstall.exe"));
    // Nothing beside it, under the folder's name cut at the second byte of 能.
    EXPECT_FALSE(Exists(std::string(Parent) + "\\\x95\\lisezmoi.txt"));
    EXPECT_FALSE(Exists(std::string(Parent) + "\\\x95lisezmoi.txt"));
    std::string command = RegistryText(HKEY_LOCAL_MACHINE, ProductKey, "UninstallString");
    ASSERT_EQ(command, "\"" + folder + "\\uninstall.exe\"");  // quoted, as it is run
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Produit Test", "Dossier"), folder);

    robot::Process remove = robot::Process::Start(command + " /S");
    ASSERT_TRUE(remove.Wait(60000));
    EXPECT_EQ(remove.ExitCode(), 0u);
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    EXPECT_TRUE(RemoveDirectoryA(Parent));  // made by the setup on the way, not the product's
    Snapshot after = Take();
    std::string left;
    for (const std::string& f : after.files)
        if (!before.files.count(f))
            left += f + "\n";
    EXPECT_EQ(left, "");
    EXPECT_EQ(after.registry, before.registry);
}

}  // namespace
