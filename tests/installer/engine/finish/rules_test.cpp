// Unit tests of the system-independent rules behind shortcuts, fonts, run-after actions,
// the document opener's fallback and the uninstall entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "engine/destination.h"
#include "engine/document.h"
#include "engine/fonts.h"
#include "engine/runafter.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"
#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

// The cases show the rule: a leading marker (#Start Menu#, #Startup#, #Desktop#), matched without
// regard to case, picks the base folder and is dropped along with a following backslash. Text
// without a marker falls to the programs folder. Depth counts the backslashes left in the
// subfolder, so "Jeux\Cartes\Vieux" has depth 2 and an empty text has depth 0.
TEST(FolderDescription, BaseFolderSubfolderAndDepth)
{
    struct Case {
        const char* desc;
        int base;
        const char* subfolder;
        uint32_t depth;
    } cases[] = {
        {"", FolderPrograms, "", 0},
        {"Tools", FolderPrograms, "Tools", 0},
        {"Tools\\Extras", FolderPrograms, "Tools\\Extras", 1},
        {"#Start Menu#", FolderStartMenu, "", 0},
        {"#start menu#\\A\\B", FolderStartMenu, "A\\B", 1},
        {"#Start Menu#A", FolderStartMenu, "A", 0},
        {"#STARTUP#", FolderStartup, "", 0},
        // The start-up group only as the whole text: more text makes a programs subfolder.
        {"#Startup#\\X", FolderPrograms, "#Startup#\\X", 1},
        {"#Desktop#", FolderDesktopDirectory, "", 0},
        {"#desktop#\\Jeux\\Cartes\\Vieux", FolderDesktopDirectory, "Jeux\\Cartes\\Vieux", 2},
    };
    for (const Case& c : cases) {
        FolderDescription out;
        SplitFolderDescription(c.desc, &out);
        EXPECT_EQ(out.baseFolder, c.base) << c.desc;
        EXPECT_STREQ(out.subfolder, c.subfolder) << c.desc;
        EXPECT_EQ(out.depth, c.depth) << c.desc;
    }
}

// A shortcut folder is recorded under the name the system makes it: a publisher-style
// "Acme Inc." is the folder "Acme Inc", which the uninstaller's rules take.
TEST(FolderDescription, ComponentEndsTrimmedAsTheSystemMakesThem)
{
    // Refused cases carry nullptr for the made text, which is read only when ok is true.
    struct Case {
        const char* path;
        bool ok;
        const char* made;
    } cases[] = {
        {"Acme Inc.\\Acme", true, "Acme Inc\\Acme"},
        {"C:\\Menu\\Acme Inc. \\Acme..", true, "C:\\Menu\\Acme Inc\\Acme"},
        {"\\\\serveur\\part\\a .b. ", true, "\\\\serveur\\part\\a .b"},
        {"C:\\", true, "C:\\"},
        {"Outils", true, "Outils"},
        {"", true, ""},
        {"Acme\\..\\Autre", false, nullptr},  // ".." would leave the menu
        {"Acme\\. .", false, nullptr},
        {"...", false, nullptr},
    };
    for (const Case& c : cases) {
        // TrimComponentEnds works in place, and 64 bytes hold every case's text.
        char path[64];
        std::strcpy(path, c.path);
        EXPECT_EQ(TrimComponentEnds(path), c.ok) << c.path;
        if (c.ok) {
            EXPECT_STREQ(path, c.made) << c.path;
            // Only a relative result (no drive, no leading backslash, not empty) is written as
            // ".\" plus the path, the way an entry folder is recorded, and then checked against
            // the uninstaller's rule.
            if (path[0] && path[1] != ':' && path[0] != '\\') {
                std::string below = std::string(".\\") + path;
                EXPECT_TRUE(IsBelowFolder(below.data(), uint32_t(below.size()))) << c.path;
            }
        }
    }
}

// The owners whose links the installer goes through, by their binary SIDs.
TEST(FolderDescription, TrustedLinkOwners)
{
    // Builds a binary SID: revision 1, the part count, a six-byte big-endian authority with only
    // its last byte set, then each part as four little-endian bytes. For example, sid({32, 544})
    // gives 1,2,0,0,0,0,0,5, 32,0,0,0, 32,2,0,0, which is 16 bytes.
    auto sid = [](std::vector<uint32_t> parts, unsigned char authority = 5) {
        std::vector<unsigned char> b = {
            1, static_cast<unsigned char>(parts.size()), 0, 0, 0, 0, 0, authority};
        for (uint32_t p : parts)
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<unsigned char>(p >> (8 * i)));
        return b;
    };
    // Changing only the last part of a trusted list, adding a part after 544, or changing the
    // authority each makes an owner untrusted. So the whole SID must match, not just a prefix.
    struct Case {
        std::vector<unsigned char> sid;
        bool trusted;
    } cases[] = {
        {sid({18}), true},       // SYSTEM
        {sid({32, 544}), true},  // Administrators
        {sid({80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}), true},
        {sid({32, 545}), false},                                         // Users
        {sid({21, 1004336348u, 1177238915u, 682003330u, 1001}), false},  // a user
        {sid({80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 1}), false},
        {sid({11}), false},     // Authenticated Users
        {sid({18}, 1), false},  // S-1-1-18: another authority
        {sid({32, 544, 1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTrustedOwnerSid(c.sid.data(), uint32_t(c.sid.size())), c.trusted)
            << int(c.sid[1]) << " parts";
    // Dropping the last byte leaves a count that promises more bytes than the given length holds,
    // and the SID is refused. A null SID with length zero is refused too.
    std::vector<unsigned char> cut = sid({32, 544});
    EXPECT_FALSE(IsTrustedOwnerSid(cut.data(), uint32_t(cut.size() - 1)));
    EXPECT_FALSE(IsTrustedOwnerSid(nullptr, 0));
}

TEST(FolderDescription, ShowStates)
{
    EXPECT_EQ(LinkShowCommand(0), 1);  // SW_SHOWNORMAL
    EXPECT_EQ(LinkShowCommand(1), 7);  // SW_SHOWMINNOACTIVE
    EXPECT_EQ(LinkShowCommand(2), 3);  // SW_SHOWMAXIMIZED
    // A state past the three known ones falls back to the same command as state 0.
    EXPECT_EQ(LinkShowCommand(3), 1);
}

// ---- font names -------------------------------------------------------------------------
namespace {

using Bytes = std::vector<unsigned char>;

// TrueType fields are big-endian, so the high byte is written first.
void Big16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// The high half is written first, so 0x00010000 comes out as 00 01 00 00.
void Big32(Bytes& b, uint32_t v)
{
    Big16(b, uint16_t(v >> 16));
    Big16(b, uint16_t(v));
}

// A platform ID and name ID for one naming-table record. The text is stored as raw bytes with no
// terminator.
struct NameRecord {
    uint16_t platform, nameId;
    std::string text;
};

// A TrueType file of `otherTables` dummy table records and a "name" table (unless
// `withName` is false) holding the given records.
Bytes FontFile(const std::vector<NameRecord>& names, int otherTables = 1, bool withName = true)
{
    int tables = otherTables + (withName ? 1 : 0);
    // The naming table starts right after the 12-byte offset table and the 16-byte table records.
    // With one dummy table that is 12 + 16·2 = 44.
    uint32_t nameOffset = 12 + 16 * tables;
    Bytes f;
    Big32(f, 0x00010000);
    Big16(f, uint16_t(tables));
    // searchRange, entrySelector and rangeShift are left zero; the reader under test evidently
    // does not check them.
    Big16(f, 0), Big16(f, 0), Big16(f, 0);
    for (int i = 0; i < otherTables; ++i) {
        // Each dummy record is tagged "cmap" and has a zero checksum, offset and length. These
        // records only take up places in the table search.
        f.insert(f.end(), {'c', 'm', 'a', 'p'});
        Big32(f, 0), Big32(f, 0), Big32(f, 0);
    }
    if (!withName)
        return f;
    f.insert(f.end(), {'n', 'a', 'm', 'e'});
    // The checksum and length of the name record stay zero; only the offset locates the table.
    Big32(f, 0), Big32(f, nameOffset), Big32(f, 0);
    Big16(f, 0);
    Big16(f, uint16_t(names.size()));
    // The string storage begins after the 6-byte header and 12 bytes per record. For two records
    // that is 6 + 24 = 30.
    Big16(f, uint16_t(6 + 12 * names.size()));
    uint16_t at = 0;
    for (const NameRecord& n : names) {
        // Platform, encoding 0, language 0, name ID, length and offset into the storage. at adds
        // up the lengths, so for "Premier" then "Dernier" the offsets are 0 and 7.
        Big16(f, n.platform), Big16(f, 0), Big16(f, 0), Big16(f, n.nameId);
        Big16(f, uint16_t(n.text.size())), Big16(f, at);
        at = uint16_t(at + n.text.size());
    }
    for (const NameRecord& n : names)
        f.insert(f.end(), n.text.begin(), n.text.end());
    return f;
}

bool ReadMemory(void* context, uint32_t offset, void* buffer, uint32_t count)
{
    const Bytes& b = *static_cast<const Bytes*>(context);
    // The sum is taken in 64 bits, so a large offset cannot wrap past the end check. An
    // out-of-range read returns false instead of copying.
    if (uint64_t(offset) + count > b.size())
        return false;
    std::memcpy(buffer, b.data() + offset, count);
    return true;
}

std::string NameOf(const Bytes& file)
{
    char name[FontNameSize];
    // The buffer is prefilled with 'x', so an empty result shows that the reader wrote a
    // terminator itself even when it found no name.
    std::memset(name, 'x', sizeof name);
    FontReader reader = {const_cast<Bytes*>(&file), ReadMemory};
    ReadFontNameFrom(&reader, name);
    return name;
}

}  // namespace

TEST(FontName, MacintoshFullNameOnlyAndLastWins)
{
    // Only platform 1 with name ID 4 is taken. The platform 3 record and the name ID 1 record are
    // passed over.
    EXPECT_EQ(NameOf(FontFile({{3, 4, "W i n"}, {1, 1, "Family"}, {1, 4, "Police Grasse"}})),
              "Police Grasse");
    // With two matching records, the later one replaces the earlier.
    EXPECT_EQ(NameOf(FontFile({{1, 4, "Premier"}, {1, 4, "Dernier"}})), "Dernier");
    // No Macintosh full name, no naming table, a truncated file: no name.
    EXPECT_EQ(NameOf(FontFile({{3, 4, "W i n"}, {1, 1, "Family"}})), "");
    EXPECT_EQ(NameOf(FontFile({}, 3, false)), "");
    Bytes cut = FontFile({{1, 4, "Coupé"}});
    // Cutting two bytes off the end of the string storage makes ReadMemory refuse the text read,
    // and the result is no name.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(NameOf(cut), "");
}

TEST(FontName, TableSearchStopsAfterForty)
{
    // The naming table is the 40th table record here (index 39) and is found. With 40 dummies it
    // is the 41st, and the search has stopped before it.
    EXPECT_EQ(NameOf(FontFile({{1, 4, "Loin"}}, 39)), "Loin");
    EXPECT_EQ(NameOf(FontFile({{1, 4, "Trop loin"}}, 40)), "");
}

TEST(FontName, OverlongNameIsCutToTheBuffer)
{
    std::string longName(700, 'N');
    // 700 bytes are cut to FontNameSize − 1 characters, which leaves room for the terminator.
    EXPECT_EQ(NameOf(FontFile({{1, 4, longName}})), std::string(FontNameSize - 1, 'N'));
}

// ---- run-after rule -----------------------------------------------------------------------
TEST(RunAfter, WhichRecordsRun)
{
    // A record's kind lives in its flags shifted by RunKindShift. K1 to K4 are kinds 1 to 4 placed
    // there.
    constexpr uint32_t K1 = 1u << RunKindShift, K2 = 2u << RunKindShift, K3 = 3u << RunKindShift,
                       K4 = 4u << RunKindShift;
    constexpr uint32_t Doc = OpenAsDocument, Late = AfterRestart;
    // In the cases, which selects programs only, documents only or (0) both, and afterInstall
    // false means the pass after the restart. The table shows that kind 3 runs after the install
    // only when no restart is pending, while kind 4 holds back programs but not documents.
    struct Case {
        uint32_t flags, kind;
        int which;
        bool afterInstall, restart, runs;
    } cases[] = {
        {K1, 1, 0, true, false, true},
        {K1, 2, 0, true, false, false},         // other kind
        {K1 | Late, 1, 0, true, false, true},   // no restart needed: runs now
        {K1 | Late, 1, 0, true, true, false},   // waits for the restart
        {K1, 1, 0, true, true, true},           // without AfterRestart: runs now anyway
        {K2 | Late, 2, 0, false, false, true},  // after the restart: only AfterRestart
        {K2, 2, 0, false, false, false},
        {K1 | Doc, 1, RunProgramsOnly, true, false, false},
        {K1, 1, RunDocumentsOnly, true, false, false},
        {K1 | Doc, 1, RunDocumentsOnly, true, false, true},
        {K3, 3, 0, true, true, false},
        {K3, 3, 0, true, false, true},
        {K3, 3, 0, false, true, true},
        {K4, 4, RunProgramsOnly, true, true, false},
        {K4 | Doc, 4, RunDocumentsOnly, true, true, true},  // documents always
        {K4, 4, RunProgramsOnly, false, true, true},
        {0, 0, 0, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRunAction(c.flags, c.kind, c.which, c.afterInstall, c.restart), c.runs)
            << std::hex << c.flags << " kind " << c.kind << " which " << c.which << " after "
            << c.afterInstall << " restart " << c.restart;
}

// ---- document fallback ------------------------------------------------------------------
TEST(OpenCommand, CutAtTheFirstPlaceholder)
{
    // The cut keeps the command up to the placeholder, drops the rest, and then adds a space and
    // the document. "ed.exe %1 /x" therefore gives "ed.exe " plus " C:\A\doc.txt", with two
    // spaces. With no placeholder, one space is added.
    struct Case {
        const char* command;
        const char* line;
    } cases[] = {
        {"\"C:\\Ed\\ed.exe\" \"%1\"", "\"C:\\Ed\\ed.exe\"  C:\\A\\doc.txt"},
        {"ed.exe %1 /x", "ed.exe  C:\\A\\doc.txt"},
        {"ed.exe", "ed.exe C:\\A\\doc.txt"},
        {"ed.exe %1 \"%1\"", "ed.exe %1  C:\\A\\doc.txt"},  // the quoted one counts first
    };
    for (const Case& c : cases) {
        char line[DocumentCommandSize];
        ASSERT_TRUE(BuildOpenCommand(line, sizeof line, c.command, "C:\\A\\doc.txt"));
        EXPECT_STREQ(line, c.line) << c.command;
    }
    // "ed.exe C:\A\long\doc.txt" needs more than 16 bytes, so the build fails instead of cutting
    // the line.
    char small[16];
    EXPECT_FALSE(BuildOpenCommand(small, sizeof small, "ed.exe", "C:\\A\\long\\doc.txt"));
}

// ---- uninstall entries ------------------------------------------------------------------
TEST(UninstallEntry, FolderAndName)
{
    // Targets inside the installation folder, matched without regard to case, get "." or ".\sub".
    // Others keep their absolute folder. "Apple" is not inside "App" because the match includes
    // the backslash. A file at a root keeps "C:\" as its folder.
    struct Case {
        const char* target;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\Prog\\App\\x.exe", ".", "x.exe"},
        {"c:\\prog\\APP\\bin\\x.dll", ".\\bin", "x.dll"},
        {"C:\\Prog\\App\\bin\\deep\\x.dll", ".\\bin\\deep", "x.dll"},
        {"C:\\Windows\\System\\y.dll", "C:\\Windows\\System", "y.dll"},
        {"C:\\Prog\\Apple\\z.txt", "C:\\Prog\\Apple", "z.txt"},
        {"C:\\Prog", "C:\\", "Prog"},
    };
    for (const Case& c : cases) {
        char folder[520], name[520];
        ASSERT_TRUE(
            SplitEntryPath(c.target, "C:\\Prog\\App\\", folder, sizeof folder, name, sizeof name))
            << c.target;
        EXPECT_STREQ(folder, c.folder) << c.target;
        EXPECT_STREQ(name, c.name) << c.target;
    }
    char folder[520], name[520];
    // A target with no backslash has no folder to split off, so it is refused.
    EXPECT_FALSE(
        SplitEntryPath("nofolder", "C:\\Prog\\App\\", folder, sizeof folder, name, sizeof name));
}

TEST(ScreenSaver, CommandLineWithThePathUnquoted)
{
    char line[520];
    ASSERT_TRUE(ScreenSaverCommand(line, sizeof line, "C:\\Windows\\System32\\Mon écran.scr"));
    // The path follows the command unquoted, even with a space in it.
    EXPECT_STREQ(line, "rundll32 desk.cpl,InstallScreenSaver C:\\Windows\\System32\\Mon écran.scr");
    // 40 bytes cannot hold the command and the path, so the call fails.
    EXPECT_FALSE(ScreenSaverCommand(line, 40, "C:\\Windows\\System32\\Mon écran.scr"));
}

// What the installer writes for a target, the uninstaller reads back as the same path: the
// entry through SplitEntryPath, a whole uninstall data around it, the uninstaller's reader
// and its EntryPath from its own folder (the installation folder here). A name that is not
// plain (one ending in a dot names another file) is never written, and the reader takes
// data holding it for damaged.
TEST(UninstallEntry, TargetsRoundTripThroughTheUninstallersReader)
{
    struct Case {
        const char* installDir;
        const char* target;
        bool plain = true;
    } cases[] = {
        {"C:\\Prog\\App\\", "E:\\x.txt"},                 // a drive's root
        {"C:\\Prog\\App\\", "\\\\srv\\share\\d\\x.txt"},  // a share
        {"E:\\", "E:\\x.txt"},                            // installed at a root
        {"E:\\", "E:\\sub\\y.txt"},
        {"C:\\Prog\\App\\", "C:\\Prog\\App\\bin\\z.dll"},
        {"C:\\Prog\\App\\", "C:\\Prog\\App\\x.", false},  // a name ending in a dot
        {"C:\\Prog\\App\\", "C:\\Windows\\System\\y.dll"},
    };
    for (const Case& c : cases) {
        char folder[520], name[520];
        ASSERT_TRUE(
            SplitEntryPath(c.target, c.installDir, folder, sizeof folder, name, sizeof name))
            << c.target;
        std::vector<unsigned char> data;
        // Uninstall data is little-endian: u16 writes the low byte first, and u32 writes the low
        // half first.
        auto u16 = [&](uint32_t v) { data.push_back(uint8_t(v)), data.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        auto counted = [&](const char* text) {
            u16(uint32_t(std::strlen(text)));
            data.insert(data.end(), text, text + std::strlen(text));
        };
        u16(KindUninstallTextsBlock), u16(0), u32(4), u16(1), u16(0);
        // The block length is the 4-byte file count, the two counted strings and a final zero
        // byte. For folder "." and name "x.txt" that is 4 + 2 + 1 + 2 + 5 + 1 = 15.
        u16(KindRemoveFilesBlock), u16(0),
            u32(uint32_t(4 + 2 + std::strlen(folder) + 2 + std::strlen(name) + 1));
        u32(1), counted(folder), counted(name), data.push_back(0);
        // The end block has no content and carries the UninstallDataAppended flag.
        u16(KindUninstallEnd), u16(UninstallDataAppended), u32(0);

        UninstallData read = {};
        if (!c.plain) {
            // SplitEntryPath still splits "x." into a name, but the name fails IsPlainName, and
            // the reader refuses data that holds it.
            EXPECT_FALSE(IsPlainName(name, uint32_t(std::strlen(name)))) << c.target;
            EXPECT_NE(ReadUninstallData(data.data(), uint32_t(data.size()), &read), DataOk)
                << c.target;
            continue;
        }
        ASSERT_EQ(ReadUninstallData(data.data(), uint32_t(data.size()), &read), DataOk)
            << c.target << " written as " << folder << " | " << name;
        ASSERT_EQ(read.fileCount, 1u);
        FileEntry entry;
        GetFileEntry(&read, 0, &entry);
        // The base is the installation folder without its final backslash, as EntryPath takes it;
        // "E:\" becomes "E:".
        std::string base(c.installDir, std::strlen(c.installDir) - 1);
        char path[520];
        ASSERT_TRUE(EntryPath(entry.folder, entry.folderLength, entry.name, entry.nameLength,
                              base.c_str(), path, sizeof path));
        EXPECT_STREQ(path, c.target);
        FreeUninstallData(&read);
    }
}

// The entry of a target names what the system made there: "doc.\\a." is written as
// "doc\\a", which the uninstaller's rules take; a path with ".." makes no entry.
TEST(UninstallEntry, TargetsNamedAsTheSystemMakesThem)
{
    // The cases show that trailing dots and spaces are trimmed from each component, "." components
    // go away and doubled backslashes collapse. A final backslash stays. ".." or a component of
    // only dots and spaces is refused, and so is a relative path.
    struct Case {
        const char* target;
        const char* made;  // nullptr: refused
    } cases[] = {
        {"C:\\Prog\\App\\doc.\\a.", "C:\\Prog\\App\\doc\\a"},
        {"C:\\Prog\\App\\.\\b .txt  ", "C:\\Prog\\App\\b .txt"},
        {"C:\\Prog\\\\App\\journaux\\", "C:\\Prog\\App\\journaux\\"},
        {"\\\\srv\\part.\\x.txt", "\\\\srv\\part\\x.txt"},
        {"E:\\x.txt", "E:\\x.txt"},
        {"C:\\Prog\\App\\..\\x.txt", nullptr},
        {"C:\\Prog\\App\\. .\\x.txt", nullptr},
        {"Prog\\x.txt", nullptr},
    };
    for (const Case& c : cases) {
        char path[520];
        std::strcpy(path, c.target);
        ASSERT_EQ(NormalizeTargetPath(path), c.made != nullptr) << c.target;
        if (!c.made)
            continue;
        EXPECT_STREQ(path, c.made) << c.target;
        char folder[520], name[520];
        ASSERT_TRUE(
            SplitEntryPath(path, "C:\\Prog\\App\\", folder, sizeof folder, name, sizeof name));
        EXPECT_TRUE(IsEntryFolder(folder, uint32_t(std::strlen(folder)))) << folder;
        // A path ending in a backslash, such as "journaux\", splits into an empty name, which is
        // allowed here.
        EXPECT_TRUE(!name[0] || IsPlainName(name, uint32_t(std::strlen(name)))) << name;
    }
}

TEST(UninstallEntry, OnlyAbsoluteTargets)
{
    const char* absolute[] = {"C:\\a", "z:\\", "\\\\srv\\share"};
    // A root-relative path, a drive-relative "C:x", empty text and a colon with no drive letter
    // are all refused.
    const char* relative[] = {"\\V\\x", "V\\x", "C:x", "", ":\\x"};
    for (const char* path : absolute)
        EXPECT_TRUE(IsAbsolutePath(path)) << path;
    for (const char* path : relative)
        EXPECT_FALSE(IsAbsolutePath(path)) << path;
}

TEST(Fonts, ValueNamesThisFile)
{
    // A bare value name is compared with the file's name, and a full path with the whole path, in
    // both cases without regard to case. The same name in another folder does not match.
    EXPECT_TRUE(FontValueNames("mine.ttf", "C:\\Windows\\Fonts\\MINE.TTF"));
    EXPECT_TRUE(FontValueNames("C:\\Windows\\Fonts\\mine.ttf", "c:\\windows\\fonts\\mine.ttf"));
    EXPECT_FALSE(FontValueNames("arial.ttf", "C:\\Windows\\Fonts\\mine.ttf"));
    EXPECT_FALSE(FontValueNames("D:\\Other\\mine.ttf", "C:\\Windows\\Fonts\\mine.ttf"));
}
