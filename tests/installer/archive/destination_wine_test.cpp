// A language's initial destination folder under Wine: the default with its macros, a
// folder remembered in the registry or an INI file, "#parent#", a remembered file, and
// the letter case stored on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/macros.h"
#include "wine_support.h"

namespace {

const char TestKey[] = "Software\\ArchiveTests\\Remembered";

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class Destination : public ::testing::Test {
protected:
    std::string root;  // <temp>\archive_tests\dest, as the system spells it
    std::string programFiles;
    Bytes record;
    LanguageTexts texts;

    void SetUp() override
    {
        FreeArchive();
        ResetGlobals();
        root = TestFolder("dest");
        for (const char* sub : {"\\Tools", "\\Tools\\App", "\\Tools\\App\\bin",
                                "\\Mixed Case Folder", "\\Mixed Case Folder\\Sub.Dir"})
            CreateDirectoryA((root + sub).c_str(), nullptr);
        char value[MAX_PATH] = "";
        DWORD size = sizeof value;
        RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                     "ProgramFilesDir", RRF_RT_REG_SZ, nullptr, value, &size);
        programFiles = value;
        RegDeleteKeyA(HKEY_CURRENT_USER, TestKey);
    }
    void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, TestKey); }

    void Remember(const std::string& folder, const char* valueName = "Dossier",
                  HKEY root = HKEY_CURRENT_USER)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, TestKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       DWORD(folder.size() + 1));
        RegCloseKey(key);
    }

    // Loads the texts and runs InitialDestination; returns InstallDir.
    std::string Initial(TextsSpec desc)
    {
        record = LanguageTextsRecord(desc);
        EXPECT_EQ(LoadLanguageTexts(record.data(), uint32_t(record.size()), &texts), RecordOk);
        InitialDestination(&texts);
        return InstallDir;
    }

    TextsSpec Texts(const char* defaultFolder = "#Program Files#\\App")
    {
        TextsSpec desc;
        desc.defaultFolder = defaultFolder;
        desc.registryRoot = FolderRootCurrentUser;
        desc.registryKey = TestKey;
        desc.registryValue = "Dossier";
        return desc;
    }
};

TEST_F(Destination, DefaultFolderWithItsMacros)
{
    ASSERT_FALSE(programFiles.empty());
    EXPECT_EQ(Initial(Texts()), programFiles + "\\App");
    // No default: InstallDir keeps what the previous language left.
    CopyText(InstallDir, PathBufferSize, "E:\\Avant");
    EXPECT_EQ(Initial(Texts(nullptr)), "E:\\Avant");
}

TEST_F(Destination, RegistryFolderTakesTheCaseStoredOnDisk)
{
    std::string folder = root + "\\Mixed Case Folder";
    Remember(Lower(folder));
    // The drive part stays as given; every other part takes the stored spelling.
    std::string expected = Lower(folder.substr(0, 2)) + folder.substr(2);
    EXPECT_EQ(Initial(Texts()), expected);
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);  // the existence test moved here
    EXPECT_EQ(Lower(current), Lower(folder));
}

TEST_F(Destination, ParentOfTheRememberedFolder)
{
    Remember(root + "\\Tools\\App\\bin");
    EXPECT_EQ(Initial(Texts("#parent#")), root + "\\Tools\\App");
    Remember(root + "\\Tools\\App\\bin");
    EXPECT_EQ(Initial(Texts("#PARENT#")), root + "\\Tools\\App");
    // Nothing remembered: InstallDir keeps its content.
    RegDeleteKeyA(HKEY_CURRENT_USER, TestKey);
    CopyText(InstallDir, PathBufferSize, "E:\\Avant");
    EXPECT_EQ(Initial(Texts("#parent#")), "E:\\Avant");
}

TEST_F(Destination, RememberedFileAndMissingFolder)
{
    struct Case {
        std::string remembered, expected;
    } cases[] = {
        {root + "\\Tools\\App\\app.exe", root + "\\Tools\\App"},       // a file: its folder
        {root + "\\Tools\\Missing\\app.exe", programFiles + "\\App"},  // its folder is gone
        {root + "\\Tools\\Gone", programFiles + "\\App"},              // no such folder
        {root + "\\Mixed Case Folder\\Sub.Dir", root + "\\Mixed Case Folder\\Sub.Dir"},
        {"nothing", programFiles + "\\App"},  // no "\" at all
    };
    for (const auto& c : cases) {
        Remember(c.remembered);
        EXPECT_EQ(Initial(Texts()), c.expected) << c.remembered;
    }
}

TEST_F(Destination, IniFileWhenTheRegistryGivesNothing)
{
    std::string ini = root + "\\setup.ini";
    WritePrivateProfileStringA("Chemins", "Dossier", (root + "\\Tools\\App").c_str(), ini.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
    TextsSpec desc = Texts();
    desc.iniFile = ini.c_str();
    desc.iniSection = "Chemins";
    desc.iniKey = "Dossier";
    EXPECT_EQ(Initial(desc), root + "\\Tools\\App");
    // The registry wins when it holds a folder.
    Remember(root + "\\Tools\\App\\bin");
    EXPECT_EQ(Initial(desc), root + "\\Tools\\App\\bin");
    // A missing key falls back to the current InstallDir, which is then tested too.
    RegDeleteKeyA(HKEY_CURRENT_USER, TestKey);
    desc.iniKey = "Autre";
    EXPECT_EQ(Initial(desc), programFiles + "\\App");
}

TEST_F(Destination, DefaultValueAndRegistryRoots)
{
    Remember(root + "\\Tools", nullptr);  // the key's default value
    TextsSpec desc = Texts();
    desc.registryValue = nullptr;
    EXPECT_EQ(Initial(desc), root + "\\Tools");
    // Any root beyond 3 means HKEY_CURRENT_USER.
    desc.registryRoot = 7;
    EXPECT_EQ(Initial(desc), root + "\\Tools");
    // The same key under HKEY_LOCAL_MACHINE is not there.
    desc.registryRoot = FolderRootLocalMachine;
    EXPECT_EQ(Initial(desc), programFiles + "\\App");
}

TEST_F(Destination, MatchFolderCaseLeavesUnknownPathsAlone)
{
    struct Case {
        std::string path, expected;
    } cases[] = {
        {Lower(root) + "\\mixed case folder\\",
         root.substr(0, 0) + Lower(root.substr(0, 2)) + root.substr(2) + "\\Mixed Case Folder"},
        {Lower(root) + "\\mixed case folder\\nowhere",
         Lower(root) + "\\mixed case folder\\nowhere"},
        {"c:\\", "c:\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char path[PathBufferSize];
        CopyText(path, sizeof path, c.path.c_str());
        MatchFolderCase(path);
        EXPECT_EQ(std::string(path), c.expected) << c.path;
    }
}

}  // namespace
