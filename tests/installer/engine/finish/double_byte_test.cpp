// Paths of a double-byte ANSI code page (932 here: lead bytes 0x81-0x9F and 0xE0-0xFC),
// where the second byte of a character may be "\" (ソ 83 5C, 表 95 5C, 能 94 5C) or "|"
// (ポ 83 7C): every routine that cuts, checks or compares a path keeps such a character
// whole, from the entry rules through the engine's uninstall entries to the uninstaller's
// reader and folder cuts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/entry_rules.h"
#include "base/shared.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"
#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

#define SO "\x83\\"
#define FU "\x83t"
#define TO "\x83g"
#define HYO "\x95\\"
#define NO "\x94\\"
#define PO "\x83|"

namespace {

// Code page 932 for the length of a test; single-byte again afterwards.
class CodePage932 : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLeadBytes(0, 0);
        SetLeadBytes(0x81, 0x9F);
        SetLeadBytes(0xE0, 0xFC);
    }
    void TearDown() override { SetLeadBytes(0, 0); }
};

uint32_t Length(const char* text)
{
    return static_cast<uint32_t>(std::strlen(text));
}

}  // namespace

TEST_F(CodePage932, LeadBytesAreTheCodePagesRanges)
{
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(IsLeadByte(static_cast<char>(b)),
                  (b >= 0x81 && b <= 0x9F) || b >= 0xE0 && b <= 0xFC)
            << b;
    SetLeadBytes(0, 0);
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_FALSE(IsLeadByte(static_cast<char>(b))) << b;
}

TEST_F(CodePage932, EntryRulesKeepACharacterWhole)
{
    struct Case {
        const char* text;
        bool name, folder;
    } cases[] = {
        {HYO NO, true, false},
        {PO, true, false},               // "|" as a second byte
        {SO FU TO ".txt", true, false},  // a name with an extension
        {"C:\\" SO FU TO "\\" HYO NO, false, true},
        {"C:\\" HYO, false, true},
        {".\\" HYO NO "\\doc", false, true},
        {"\\\\srv\\" NO "\\" HYO, false, true},  // a share named by one character
        {"\\\\srv\\" NO, false, true},           // a share, not an empty folder name
        {"C:\\" HYO "\\", false, false},         // a real final "\" is still refused
        {"C:\\" HYO "\\\\a", false, false},
        {"caf\xe9", true, false},  // a lead byte at the end stands alone
        {"C:\\caf\xe9", false, true},
        {"C:\\caf\xe9\\x", false, true},  // "é\" is one character: one name "café\x"
        {HYO ".", false, false},          // the final dot is still trimmed by the system
        {HYO " ", false, false},
        {"\x83\x7E"
         "1.txt",
         true, false},                // "~" as a second byte: no short alias
        {SO "~1.txt", false, false},  // a short alias
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainName(c.text, Length(c.text)), c.name) << c.text;
        EXPECT_EQ(IsEntryFolder(c.text, Length(c.text)), c.folder) << c.text;
    }
    EXPECT_FALSE(IsPlainName("a\x94\0b", 4));  // a zero second byte
    // Registry keys are cut the same way.
    const char* key = "Software\\" HYO "\\" NO;
    EXPECT_EQ(CheckRemovableKey(0x80000001u, key, Length(key)), KeyOk);
    key = "S-1-5-21-" NO "\\Software\\" HYO "\\x";
    EXPECT_EQ(CheckRemovableKey(0x80000003u, key, Length(key)), KeyOk);
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" HYO NO;
    EXPECT_EQ(ClassifyKey(0x80000002u, key, Length(key)), KeyUninstallEntry);
    key = "Software\\Classes\\" HYO "." NO "\\shell";  // a ProgID's verb
    EXPECT_EQ(ClassifyKey(0x80000002u, key, Length(key)), KeyProgId);
    // Single-byte, the same bytes are a name with a "\" in it.
    SetLeadBytes(0, 0);
    EXPECT_FALSE(IsPlainName(HYO NO, 4));
}

TEST_F(CodePage932, SharedPathRoutines)
{
    const char* path = "C:\\" SO FU TO "\\" HYO NO;
    EXPECT_EQ(LastBackslash(path), path + 9);
    EXPECT_EQ(FirstBackslash(path + 3), path + 9);
    EXPECT_EQ(FirstBackslash(HYO NO), nullptr);
    EXPECT_EQ(FindExtension("C:\\a.b\\" HYO), nullptr);
    EXPECT_STREQ(FindExtension("C:\\" NO ".txt"), ".txt");
    EXPECT_TRUE(EndsInBackslash("C:\\" HYO "\\", 6));
    EXPECT_FALSE(EndsInBackslash("C:\\" HYO, 5));

    char buffer[260];
    std::strcpy(buffer, path);
    AppendBackslash(buffer);
    EXPECT_EQ(std::string(buffer), std::string(path) + "\\");
    StripBackslash(buffer);
    EXPECT_STREQ(buffer, path);
    StripBackslash(buffer);  // the second byte of 能 stays
    EXPECT_STREQ(buffer, path);

    // Case folds ASCII letters, never a second byte: ア (83 41) is not ャ (83 61).
    EXPECT_TRUE(EqualNoCase("C:\\Abc\\" HYO, "c:\\aBC\\" HYO));
    EXPECT_FALSE(EqualNoCase("C:\\\x83\x41", "C:\\\x83\x61"));
}

TEST_F(CodePage932, UninstallerCutsAtRealSeparators)
{
    struct Case {
        const char* path;
        bool cut;
        const char* after;
        uint32_t depth;
    } cases[] = {
        {"C:\\" SO FU TO "\\" HYO NO, true, "C:\\" SO FU TO, 2},
        {"C:\\" HYO NO, true, "C:\\", 1},
        {"C:\\" HYO "\\" NO, true, "C:\\" HYO, 2},
        {"\\\\srv\\" SO, false, "\\\\srv\\" SO, 3},  // a share's root
        {"\\\\srv\\" SO "\\" HYO, true, "\\\\srv\\" SO, 4},
        {"\\\\srv\\" SO "\\" HYO "\\a", true, "\\\\srv\\" SO "\\" HYO, 5},
    };
    for (const Case& c : cases) {
        char path[260];
        std::strcpy(path, c.path);
        EXPECT_EQ(PathDepth(path), c.depth) << c.path;
        EXPECT_EQ(CutLastComponent(path), c.cut) << c.path;
        EXPECT_STREQ(path, c.after) << c.path;
    }
}

// A Japanese user's destination: "C:\ソフト\表能" as the installation folder. The
// engine's entry and the uninstaller's path are the file that was installed.
TEST_F(CodePage932, EngineEntriesNameTheInstalledFiles)
{
    const char* base = "C:\\" SO FU TO "\\" HYO NO;
    std::string installDir = std::string(base) + "\\";
    struct Case {
        std::string target;
        const char* folder;
        const char* name;
    } cases[] = {
        {installDir + "a.txt", ".", "a.txt"},
        {installDir + "doc\\b.txt", ".\\doc", "b.txt"},
        {installDir + NO "\\" HYO, ".\\" NO, HYO},
        {"C:\\" SO FU TO "\\" HYO "a.txt", "C:\\" SO FU TO, HYO "a.txt"},  // beside it
    };
    for (const Case& c : cases) {
        // The target as the engine records it: already what the system makes, unchanged.
        char normalized[520];
        CopyText(normalized, sizeof normalized, c.target.c_str());
        ASSERT_TRUE(NormalizeTargetPath(normalized)) << c.target;
        EXPECT_EQ(std::string(normalized), c.target);
        char folder[520], name[520];
        ASSERT_TRUE(SplitEntryPath(c.target.c_str(), installDir.c_str(), folder, sizeof folder,
                                   name, sizeof name))
            << c.target;
        EXPECT_STREQ(folder, c.folder) << c.target;
        EXPECT_STREQ(name, c.name) << c.target;
        EXPECT_TRUE(IsEntryFolder(folder, Length(folder))) << c.target;
        EXPECT_TRUE(IsPlainName(name, Length(name))) << c.target;
        char path[520];
        ASSERT_TRUE(EntryPath(folder, Length(folder), name, Length(name), base, path, sizeof path));
        EXPECT_EQ(path, c.target);
    }
    // A second byte never folds: "C:\ア\" does not hold "C:\ャ\x".
    char folder[520], name[520];
    ASSERT_TRUE(SplitEntryPath("C:\\\x83\x61\\x", "C:\\\x83\x41\\", folder, sizeof folder, name,
                               sizeof name));
    EXPECT_STREQ(folder, "C:\\\x83\x61");

    FolderDescription parts;
    SplitFolderDescription("#Start Menu#\\" SO FU TO "\\" HYO NO, &parts);
    EXPECT_EQ(parts.depth, 1u);
}
