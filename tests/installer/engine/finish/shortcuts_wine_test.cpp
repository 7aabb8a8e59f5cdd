// Shortcuts written through the shell's link object, read back through it and from the
// link file's bytes (Wine answers 1 to GetShowCmd after Load, so the show state is read at
// offset 0x3C of the file), and their entries in the uninstall data.
#include "finish_support.h"

#include <gtest/gtest.h>

#include "archive/entry_rules.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"

namespace {

// What ReadLink recovers from one link file; iconIndex stays -1 and the strings stay empty when
// the link object cannot be made or the file does not load, and showInFile stays 0 when the file
// is too short.
struct LinkRead {
    std::string path, arguments, workingFolder, iconFile;
    int iconIndex = -1;
    uint32_t showInFile = 0;
};

// Loads the link through IPersistFile and reads each field with the matching IShellLinkA getter
// into one 1024-byte buffer, then reads the show state from the file's own bytes.
LinkRead ReadLink(const std::string& file)
{
    LinkRead r;
    IShellLinkA* link = nullptr;
    IPersistFile* persist = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return r;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
        char text[1024] = "";
        // SLGP_RAWPATH asks for the target as stored, so the comparison sees the path that
        // CreateShortcutInFolder wrote and not an expanded form.
        link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
        r.path = text;
        // The buffer is emptied before each getter, so a getter that writes nothing yields an
        // empty field instead of the previous field's text.
        text[0] = 0;
        link->GetArguments(text, sizeof text);
        r.arguments = text;
        text[0] = 0;
        link->GetWorkingDirectory(text, sizeof text);
        r.workingFolder = text;
        text[0] = 0;
        link->GetIconLocation(text, sizeof text, &r.iconIndex);
        r.iconFile = text;
    }
    persist->Release();
    link->Release();
    Bytes bytes = ReadWholeFile(file);
    if (bytes.size() >= 0x40)
        r.showInFile =
            bytes[0x3C] | bytes[0x3D] << 8 | bytes[0x3E] << 16 | uint32_t(bytes[0x3F]) << 24;
    return r;
}

// Reads one (depth, folder, name) entry of the uninstall data at `at`.
void ReadEntry(const Bytes& b, size_t& at, int& depth, std::string& folder, std::string& name)
{
    // One entry is a depth byte, then the folder and the name, each as a 16-bit little-endian
    // length and that many bytes; with a 4-byte folder and a 7-byte name, `at` moves 1 + 6 + 9 =
    // 16. b.at throws when the data ends early.
    depth = b.at(at++);
    for (std::string* s : {&folder, &name}) {
        size_t n = b.at(at) | b.at(at + 1) << 8;
        s->assign(b.begin() + at + 2, b.begin() + at + 2 + n);
        at += 2 + n;
    }
}

TEST(Shortcuts, WrittenInEachKindOfFolderAndReadBack)
{
    ResetGlobals();
    std::string folder = TestFolder("links");
    std::string target = folder + "\\Outil.exe";
    WriteWholeFile(target, Bytes{'M', 'Z'});
    std::string icon = folder + "\\outil.ico";
    // desc is the folder text that is passed in; base and subfolder build the folder that desc
    // should resolve to; depth is the first byte expected in the entry; expectedIcon and
    // expectedIndex are what the link should report for the iconFile and iconIndex given.
    struct Case {
        const char* desc;
        int base;
        const char* subfolder;
        int depth;
        const char* linkName;
        const char* arguments;
        std::string iconFile;
        int iconIndex;
        int show;
        std::string expectedIcon;
        int expectedIndex;
    } cases[] = {
        {"Finish Outils\\Extras", CSIDL_PROGRAMS, "\\Finish Outils\\Extras", 1, "Outil.lnk",
         "/x \"a b\"", icon, 2, SW_SHOWMAXIMIZED, icon, 2},
        {"#Start Menu#", CSIDL_STARTMENU, "", 0, "Finish Menu.lnk", "", "", 0, SW_SHOWMINNOACTIVE,
         "", 0},  // neither icon file nor index: no icon location
        {"#Startup#", CSIDL_STARTUP, "", 0, "Finish Demarrage.lnk", "", "", 1, SW_SHOWNORMAL,
         target, 1},  // an index alone points into the target
        {"#Desktop#\\Finish Jeux\\Cartes", CSIDL_DESKTOPDIRECTORY, "\\Finish Jeux\\Cartes", 1,
         "Jeu.lnk", "-plein", icon, 0, SW_SHOWNORMAL, icon, 0},
    };
    std::string entries = folder + "\\entries.bin";
    // All four calls append to one entries file, so the reads below must walk the entries in the
    // same order as the cases.
    FileHandle file = CreateAlways(entries.c_str());
    ASSERT_NE(file, NO_FILE);
    for (const Case& c : cases)
        EXPECT_TRUE(CreateShortcutInFolder(target.c_str(), c.desc, c.linkName, c.arguments,
                                           c.iconFile.c_str(), c.iconIndex, c.show, file))
            << c.desc;
    CloseFile(file);

    Bytes written = ReadWholeFile(entries);
    size_t at = 0;
    for (const Case& c : cases) {
        std::string linkFolder = ShellFolder(c.base) + c.subfolder;
        int depth;
        std::string entryFolder, entryName;
        ReadEntry(written, at, depth, entryFolder, entryName);
        EXPECT_EQ(depth, c.depth) << c.desc;
        EXPECT_EQ(entryFolder, linkFolder) << c.desc;
        EXPECT_EQ(entryName, c.linkName) << c.desc;

        LinkRead link = ReadLink(linkFolder + "\\" + c.linkName);
        EXPECT_STREQ(link.path.c_str(), target.c_str()) << c.desc;
        EXPECT_EQ(link.arguments, c.arguments) << c.desc;
        // Every case expects the working folder to be the target's own folder, whatever the link's
        // folder.
        EXPECT_EQ(link.workingFolder, folder) << c.desc;
        EXPECT_EQ(link.iconFile, c.expectedIcon) << c.desc;
        EXPECT_EQ(link.iconIndex, c.expectedIndex) << c.desc;
        EXPECT_EQ(link.showInFile, uint32_t(c.show)) << c.desc;
    }
    // Landing exactly on the end proves four entries were written and nothing else.
    EXPECT_EQ(at, written.size());
}

TEST(Shortcuts, FolderThatCannotBeMadeFailsAndRecordsNothing)
{
    ResetGlobals();
    std::string folder = TestFolder("blocked");
    // A file where the subfolder should be.
    std::string programs = ShellFolder(CSIDL_PROGRAMS);
    // A plain file where the subfolder should be makes the folder impossible to create.
    WriteWholeFile(programs + "\\Finish Bloque", Bytes{1});
    std::string entries = folder + "\\entries.bin";
    FileHandle file = CreateAlways(entries.c_str());
    EXPECT_FALSE(CreateShortcutInFolder("C:\\x.exe", "Finish Bloque\\Sous", "X.lnk", "", "", 0,
                                        SW_SHOWNORMAL, file));
    CloseFile(file);
    // A failed shortcut writes no bytes at all, not even a partial entry.
    EXPECT_TRUE(ReadWholeFile(entries).empty());
}

// A publisher-style folder ("Acme Inc.") is made by the system without its final dot: the
// entry names the folder that exists, one the uninstaller's rules take. A folder that no
// trimming makes removable ("..") makes no shortcut and fails the uninstall data.
TEST(Shortcuts, FolderRecordedAsTheSystemMadeIt)
{
    ResetGlobals();
    std::string folder = TestFolder("publisher");
    std::string entries = folder + "\\entries.bin";
    std::string programs = ShellFolder(CSIDL_PROGRAMS);
    FileHandle file = CreateAlways(entries.c_str());
    ASSERT_NE(file, NO_FILE);
    // The flag is cleared before each call, so each check sees only the call just made.
    DataWriter.failed = false;
    EXPECT_TRUE(CreateShortcutInFolder("C:\\x.exe", "Finish Acme Inc.\\Acme ", "Acme.lnk", "", "",
                                       0, SW_SHOWNORMAL, file));
    EXPECT_FALSE(DataWriter.failed);
    for (const char* refused : {"Finish Acme\\..\\..\\Ailleurs", "Finish Acme\\. .\\x"}) {
        EXPECT_FALSE(
            CreateShortcutInFolder("C:\\x.exe", refused, "X.lnk", "", "", 0, SW_SHOWNORMAL, file))
            << refused;
        EXPECT_TRUE(DataWriter.failed) << refused;
        DataWriter.failed = false;
    }
    // A link name holding a backslash is refused as well, and the flag is cleared after it so the
    // state stays clean for later use.
    EXPECT_FALSE(CreateShortcutInFolder("C:\\x.exe", "Finish Acme", "a\\b.lnk", "", "", 0,
                                        SW_SHOWNORMAL, file));
    DataWriter.failed = false;
    CloseFile(file);

    Bytes written = ReadWholeFile(entries);
    size_t at = 0;
    int depth;
    std::string entryFolder, entryName;
    ReadEntry(written, at, depth, entryFolder, entryName);
    EXPECT_EQ(at, written.size());  // nothing of the refused ones
    EXPECT_EQ(depth, 1);
    // The given "Finish Acme Inc.\Acme " is recorded with its final dot and final space dropped,
    // which is the folder that exists on disk.
    EXPECT_EQ(entryFolder, programs + "\\Finish Acme Inc\\Acme");
    EXPECT_TRUE(IsAbsoluteFolder(entryFolder.data(), uint32_t(entryFolder.size())));
    EXPECT_TRUE(PathExists((entryFolder + "\\Acme.lnk").c_str()));
    EXPECT_FALSE(PathExists((programs + "\\Ailleurs").c_str()));
}

TEST(Shortcuts, RecordsGiveIconsArgumentsAndShowStates)
{
    FinishState state;
    std::string folder = TestFolder("records");
    lstrcpyA(InstallDir, (folder + "\\").c_str());
    OsMask = OnWindowsXp;
    WriteWholeFile(folder + "\\prog.exe", Bytes{'M', 'Z'});
    RecordSpec r;
    // Read against the checks below, the strings are the target, menu folder, menu link, menu
    // arguments, menu icon, desktop link, desktop arguments and desktop icon. The ';' after the
    // menu folder does not appear in the link's path, and "#Windows#" becomes the Windows
    // directory.
    r.strings = {"prog.exe",  "Finish Records;", "Prog.lnk", "-menu #Windows#",
                 "icone.ico", "Finish Prog.lnk", "-bureau",  "bureau.ico"};
    r.iconIndex = 3;
    // The show codes map to states: menu code 2 gives SW_SHOWMAXIMIZED and desktop code 1 gives
    // SW_SHOWMINNOACTIVE.
    r.fileOptions = 2 << MenuLinkShowShift | 1 << DesktopLinkShowShift;
    state.SetFiles({r});

    // NO_FILE means no entries are kept; only the links themselves are checked.
    CreateShortcuts(NO_FILE);

    LinkRead menu = ReadLink(ShellFolder(CSIDL_PROGRAMS) + "\\Finish Records\\Prog.lnk");
    EXPECT_EQ(menu.path, folder + "\\prog.exe");
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_EQ(menu.arguments, std::string("-menu ") + windows);
    EXPECT_EQ(menu.iconFile, folder + "\\icone.ico");
    EXPECT_EQ(menu.iconIndex, 3);
    EXPECT_EQ(menu.showInFile, uint32_t(SW_SHOWMAXIMIZED));
    LinkRead desktop = ReadLink(ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Prog.lnk");
    EXPECT_EQ(desktop.arguments, "-bureau");
    EXPECT_EQ(desktop.iconFile, folder + "\\bureau.ico");
    // The record's iconIndex of 3 reaches only the menu link; the desktop link reports index 0.
    EXPECT_EQ(desktop.iconIndex, 0);
    EXPECT_EQ(desktop.showInFile, uint32_t(SW_SHOWMINNOACTIVE));
}

// A record whose target did not resolve gets no shortcut and no entry; the records after
// it get theirs.
TEST(Shortcuts, RecordWithoutTargetIsSkipped)
{
    FinishState state;
    std::string folder = TestFolder("unresolved");
    lstrcpyA(InstallDir, (folder + "\\").c_str());
    OsMask = OnWindowsXp;
    WriteWholeFile(folder + "\\reste.exe", Bytes{'M', 'Z'});
    RecordSpec lost, kept;
    lost.strings = {"<perdu.exe>", "Finish Sans Cible", "Perdu.lnk", "", "", "Finish Perdu.lnk"};
    kept.strings = {"reste.exe", "Finish Sans Cible", "Reste.lnk"};
    state.SetFiles({lost, kept});
    std::string entries = folder + "\\entries.bin";
    FileHandle file = CreateAlways(entries.c_str());
    ASSERT_NE(file, NO_FILE);
    CreateShortcuts(file);
    CloseFile(file);

    std::string links = ShellFolder(CSIDL_PROGRAMS) + "\\Finish Sans Cible";
    EXPECT_EQ(GetFileAttributesA((links + "\\Perdu.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(
        GetFileAttributesA((ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Perdu.lnk").c_str()),
        INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadLink(links + "\\Reste.lnk").path, folder + "\\reste.exe");
    Bytes b = ReadWholeFile(entries);
    // The entries begin with a 12-byte header whose bytes 8–11 hold the little-endian shortcut
    // count; the entries follow from offset 12.
    ASSERT_GE(b.size(), 12u);
    // The count is 1, although the skipped record named both a menu link and a desktop link.
    EXPECT_EQ(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24, 1u);  // one shortcut
    size_t at = 12;
    int depth;
    std::string entryFolder, entryName;
    ReadEntry(b, at, depth, entryFolder, entryName);
    EXPECT_EQ(entryName, "Reste.lnk");
    EXPECT_EQ(at, b.size());
}

}  // namespace
