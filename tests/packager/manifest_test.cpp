// Manifest reading: what a complete manifest turns into, and the errors a person meets,
// each at its file:line:column.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "manifest.h"
#include "record_views.h"
#include "records.h"
#include "support.h"

namespace pkg {
namespace {

using test::ScratchDir;

// Most sections in one manifest. Strings come out as code page 1252 bytes, so é is 0xE9, É is 0xC9
// and € is 0x80.
TEST(Manifest, CompleteManifestFillsTheModel)
{
    ScratchDir dir;
    // The icon holds six bytes that begin an icon directory (reserved 0, type 1, one image),
    // enough for icon to be accepted as an .ico file.
    dir.write("bin/app.exe", "MZ program");
    // CRLF line ends and a € sign, so the check of group 1 can show both conversions.
    dir.write("info.txt", "Première ligne\r\nSeconde ligne, 10 €\r\n");
    dir.write("art/demo.ico", std::string("\0\0\1\0\1\0", 6));
    Product p = parseManifest(R"(
[product]
name = { fr = "Démo", en = "Demo" }
title = "Démo 1.0"
version = "1.0 bêta"
publisher = "Éditions Démo"
url = "https://demo.example/"
copyright = "© 2004 Éditions Démo"
icon = "art/demo.ico"

[destination]
folder = "#Program Files#/Démo"
registry = { root = "HKLM", key = "Software\\Démo", value = "Dossier" }

[window]
mode = "fullscreen"
colours = ["#102030", "#000000"]

[[language]]
code = "fr"
information_file = "info.txt"
[language.texts.messages]
31 = "Données invalides."
40 = "extra"

[[language]]
code = "en"

[[file]]
source = "bin/app.exe"
name = { fr = "bin/démo.exe", en = "bin/demo.exe" }
systems = ["98", "xp"]
flags = ["SharedFile", "CheckVersion"]
destination = "shared"
version = "5.1.2600.0"
times = { created = 2004-11-25T09:30:00Z, written = 2004-11-25T11:30:00+02:00 }
menu_link = { name = "Démo", folders = ["Démo", "Outils/Démo"], show = "maximized" }
run = { when = "end-option", document = true }

[[file]]
name = "journaux"
flags = ["FolderOnly"]
languages = ["en"]
)",
                              dir / "manifest.toml");

    EXPECT_EQ(p.identity.version, "1.0 b\xEAta");
    // The literal is split because "\xC9d" would read d as a further hex digit of the escape. The
    // same reason splits every "\xE9" that is followed by a letter from a to f.
    EXPECT_EQ(p.identity.publisher, "\xC9"
                                    "ditions D\xE9mo");
    EXPECT_EQ(p.identity.url, "https://demo.example/");
    EXPECT_EQ(p.identity.copyright, "\xA9 2004 \xC9"
                                    "ditions D\xE9mo");
    EXPECT_EQ(p.identity.icon, dir / "art/demo.ico");
    EXPECT_EQ(p.identity.where.line, 2);

    ASSERT_EQ(p.languages.size(), 2u);
    const Language& fr = p.languages[0];
    // The name table gives each language its own product name, matched by code.
    EXPECT_EQ(fr.productName, "D\xE9mo");
    EXPECT_EQ(p.languages[1].productName, "Demo");
    // The folder's "/" is written as "\" in the model.
    EXPECT_EQ(fr.defaultFolder, "#Program Files#\\D\xE9mo");
    EXPECT_EQ(fr.folderRegistryRoot, FolderRootLocalMachine);
    EXPECT_EQ(fr.options, FolderChangeable | StoreFolderInRegistry | EndRunButton);
    // Message 0 is not in the manifest: it is the built-in text, with {product} replaced by the
    // language's product name.
    EXPECT_EQ((*fr.groups[TextGroupMessages])[0],
              "Installation de D\xE9mo");  // {product} filled in
    EXPECT_EQ((*fr.groups[TextGroupMessages])[31], "Donn\xE9"
                                                   "es invalides.");
    // The highest index given is 40, so the group runs from 0 to 40, which is 41 entries. An index
    // beyond the built-in ones still lengthens the group.
    EXPECT_EQ(fr.groups[TextGroupMessages]->size(), 41u);
    // Group 1 entry 2 holds the information file's text: CRLF has become LF and € has become 0x80.
    EXPECT_EQ((*fr.groups[1])[2], "Premi\xE8re ligne\nSeconde ligne, 10 \x80\n");
    // The two sequences differ only in page 1, which appears for fr, the language with an
    // information_file.
    EXPECT_EQ(fr.pageSequence, (std::vector<std::uint8_t>{0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(p.languages[1].pageSequence, (std::vector<std::uint8_t>{0, 3, 4, 5, 6}));
    EXPECT_EQ(p.window.windowFlags & (FullScreenBackdrop | BackdropGradient),
              FullScreenBackdrop | BackdropGradient);
    // "#102030" has red 0x10, green 0x20 and blue 0x30, so red takes the low byte: 0x302010.
    EXPECT_EQ(p.window.colour1, 0x302010u);  // COLORREF is 0x00BBGGRR
    ASSERT_TRUE(p.window.title && p.window.style);

    ASSERT_EQ(p.files.size(), 2u);
    const FileEntry& app = p.files[0];
    // systems gives the two system bits, times gives HasFileTimes, document = true gives
    // OpenAsDocument, and run when = "end-option" is expected as kind 4 in the field at
    // RunKindShift.
    EXPECT_EQ(app.record.flags, OnWindows98 | OnWindowsXp | SharedFile | CheckVersion |
                                    HasFileTimes | OpenAsDocument | (4u << RunKindShift));
    EXPECT_EQ(app.record.destination, DestSharedFile);
    // Version 5.1.2600.0 packs two parts per word. versionMs = 5 << 16 | 1 = 0x00050001, and
    // versionLs = 2600 << 16 | 0 = 0x0A280000, since 2600 is 0xA28.
    EXPECT_EQ(app.record.version->versionMs, 0x00050001u);
    EXPECT_EQ(app.record.version->versionLs, 0x0A280000u);
    EXPECT_EQ(app.record.times->creation, 0x01C4D2D155A39C00u);   // 2004-11-25 09:30 UTC
    EXPECT_EQ(app.record.times->lastWrite, 0x01C4D2D155A39C00u);  // the same moment at +02:00
    // accessed is not given, so lastAccess takes the lastWrite value.
    EXPECT_EQ(app.record.times->lastAccess, app.record.times->lastWrite);
    // show = "maximized" is expected as 2 in the show field of fileOptions.
    EXPECT_EQ(app.record.fileOptions, 2u << MenuLinkShowShift);
    EXPECT_EQ((*app.languages[0])[StringName], "bin\\d\xE9mo.exe");
    EXPECT_EQ((*app.languages[1])[StringName], "bin\\demo.exe");
    // The shortcut name gains ".lnk". The folders are joined with ';', with "/" written as "\".
    EXPECT_EQ((*app.languages[0])[StringMenuLinkName], "D\xE9mo.lnk");
    EXPECT_EQ((*app.languages[0])[StringMenuFolders], "D\xE9mo;Outils\\D\xE9mo");

    const FileEntry& folder = p.files[1];
    // No systems list means AllSystems. languages = ["en"] leaves the fr slot empty, and the en
    // name ends in "\" because the entry is a folder.
    EXPECT_EQ(folder.record.flags, FolderOnly | AllSystems);
    EXPECT_FALSE(folder.languages[0]);
    EXPECT_EQ((*folder.languages[1])[StringName], "journaux\\");
}

// where is matched as a prefix after "path:", so "2:" checks the line alone and leaves the column
// free.
struct ErrorCase {
    const char* name;
    const char* manifest;
    const char* where;  // "line:column", "" when the message names another file
    const char* says;
};
// In a case's manifest "@N" stands for N letters.

const char kHead[] = "[product]\nname = \"Démo\"\n[[language]]\ncode = \"fr\"\n";  // lines 1-4

const ErrorCase kErrors[] = {
    {"TomlSyntax", "[product]\nname = \"Démo\nx = 1\n", "2:", "string"},
    {"UnknownKey", "[[file]]\nsource = \"a.txt\"\ncolour = \"red\"\n", "7:1",
     "unknown key 'colour' in [file]"},
    {"WrongType", "[wizard]\nwidth = \"wide\"\n", "6:9", "'width' in [wizard] must be an integer"},
    {"OutOfRange", "[wizard]\nwidth = 20\n", "6:9", "between 100 and 4000"},
    {"MissingSource", "[[file]]\nsource = \"absent.txt\"\n", "6:10",
     "source file 'absent.txt' not found"},
    {"NotInCodePage", "[[file]]\nsource = \"a.txt\"\nname = \"Démo Δ\"\n", "7:8",
     "'Δ' (U+0394) does not exist in code page 1252"},
    {"UnknownFlag", "[[file]]\nsource = \"a.txt\"\nflags = [\"SharedFile\", \"Shared\"]\n", "7:24",
     "unknown name 'Shared'"},
    {"VersionNeeded", "[[file]]\nsource = \"a.txt\"\nflags = [\"CheckVersion\"]\n", "5:1",
     "CheckVersion needs the file's 'version'"},
    {"InformationWithoutText",
     "[[language]]\ncode = \"en\"\npages = [\"welcome\", \"information\"]\n", "7:21",
     "the information page has no text"},
    {"LanguageWithoutTexts", "[[language]]\ncode = \"de\"\n", "6:8", "no built-in texts for 'de'"},
    {"RegisterWithoutUninstaller", "[install]\nregister_uninstall = true\n", "6:22",
     "needs an [uninstaller]"},
    {"CustomWithoutFolder", "[[file]]\nsource = \"a.txt\"\ndestination = \"custom\"\n", "7:15",
     "needs a 'folder'"},
    {"TextFileOutsideCodePage", "[[language]]\ncode = \"en\"\nlicence_file = \"bad.txt\"\n", "",
     "bad.txt:2: the character '✓' (U+2713)"},
    {"ProgramIsFolder", "[uninstaller]\nprogram = \"sub\"\n", "6:11",
     "uninstaller program 'sub' is a folder, not a file"},
    {"TargetGoesUp", "[[file]]\nsource = \"a.txt\"\nname = \"../../Windows/evil.txt\"\n", "7:8",
     "'name': the target '..\\..\\Windows\\evil.txt' has a '..' component"},
    {"TargetUpInside",
     "[[file]]\nsource = \"a.txt\"\nname = { fr = \"a/b.txt\", en = \"a/../../b.txt\" "
     "}\n[[language]]\ncode = \"en\"\n",
     "7:8", "'..' component"},
    {"TargetAbsolute", "[[file]]\nsource = \"a.txt\"\nname = \"C:\\\\Windows\\\\evil.txt\"\n",
     "7:8", "is an absolute path"},
    {"TargetRooted", "[[file]]\nsource = \"a.txt\"\nname = \"/evil.txt\"\n", "7:8",
     "is an absolute path"},
    {"TargetTooLong", "[[file]]\nsource = \"a.txt\"\nname = \"d/@253\"\n", "7:8",
     "cannot fit the installer's 260-byte paths (at most 254"},
    {"SystemTargetTooLong",
     "[[file]]\nsource = \"a.txt\"\ndestination = \"shared\"\nname = \"@242\"\n", "8:8",
     "(at most 241 bytes here)"},
    {"SameTargetCase",
     "[[file]]\nsource = \"a.txt\"\nname = \"Données/Lisez.txt\"\n[[file]]\nsource = "
     "\"a.txt\"\nname = \"DONNÉES/lisez.TXT\"\n",
     "10:8", "is also the target of the record at "},
    {"SameTargetDot",
     "[[file]]\nsource = \"a.txt\"\nname = \"doc/lisez.txt\"\n[[file]]\nsource = \"a.txt\"\nname = "
     "\"./doc//./lisez.txt\"\n",
     "10:8", "manifest.toml:5:1"},
    {"SameTargetAsUninstaller",
     "[[file]]\nsource = \"a.txt\"\n[uninstaller]\nprogram = \"a.txt\"\n", "5:1",
     "is also the target of the uninstaller"},
    {"UninstallerInAFolder", "[uninstaller]\nprogram = \"a.txt\"\nname = \"tools/u.exe\"\n", "7:8",
     "'tools\\u.exe' is not a plain file name"},
    {"UninstallerUp", "[uninstaller]\nprogram = \"a.txt\"\nname = \"../u.exe\"\n", "7:8",
     "is not a plain file name"},
    {"UninstallerDevice", "[uninstaller]\nprogram = \"a.txt\"\nname = \"nul.exe\"\n", "7:8",
     "is not a plain file name"},
    {"RemoveKeyTooBroad",
     "[uninstaller]\nprogram = \"a.txt\"\nremove_keys = [{ root = \"HKU\", key = \".DEFAULT\" }]\n",
     "7:", "'.DEFAULT' is too broad"},
    {"RemoveKeyProtected",
     "[uninstaller]\nprogram = \"a.txt\"\n[[uninstaller.remove_keys]]\nkey = "
     "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\"\n",
     "8:7", "is not a key that a product owns"},
    {"RemoveKeySessionManager",
     "[uninstaller]\nprogram = \"a.txt\"\n[[uninstaller.remove_keys]]\nkey = "
     "\"SYSTEM\\\\CurrentControlSet\\\\Control\\\\Session Manager\"\n",
     "8:7",
     "'SYSTEM\\CurrentControlSet\\Control\\Session Manager' is not a key that a product owns"},
    {"RemoveKeyExtension",
     "[uninstaller]\nprogram = \"a.txt\"\n[[uninstaller.remove_keys]]\nroot = \"HKCR\"\nkey = "
     "\".exe\"\n",
     "9:7", "is not a key that a product owns"},
    {"RemoveKeyUserClassesShell",
     "[uninstaller]\nprogram = \"a.txt\"\n[[uninstaller.remove_keys]]\nroot = \"HKU\"\nkey = "
     "\"S-1-5-21-1_Classes\\\\*\\\\shell\"\n",
     "9:7", "is not a key that a product owns"},
    {"RemoveKeyFinalSeparator",
     "[uninstaller]\nprogram = \"a.txt\"\n[[uninstaller.remove_keys]]\nroot = \"HKCR\"\nkey = "
     "{ fr = \"Demo\\\\Shell\\\\\" }\n",
     "9:7", "is not spelled as a key"},
    {"RegistryKeyTooBroad", "[[registry]]\nkey = \"Software\"\nvalues = { A = 1 }\n", "6:7",
     "is not one a product may hold values under"},
    {"AssociationProgramNotAFile",
     "[[association]]\nextension = \".lumen\"\nprog_id = \"Acme.Lumen.Note\"\nopen = "
     "\"bin/lumen.exe\"\n",
     "8:8", "is not a file of the product"},
    {"AssociationSharedClass",
     "[[association]]\nextension = \".lumen\"\nprog_id = \"exefile\"\nopen = \"x.exe\"\n", "7:11",
     "is not a ProgID the product may own"},
    {"AssociationNotAnExtension",
     "[[association]]\nextension = \"lumen\"\nprog_id = \"Acme.Lumen\"\nopen = \"x.exe\"\n", "6:13",
     "is not a file extension"},
    {"EnvironmentPathNotAFolder", "[environment]\npath = [\"bin\"]\n", "6:9",
     "is not a folder of the product"},
    {"RegistryKeyOfClasses",
     "[[registry]]\nkey = \"Software\\\\Classes\\\\.lumen\"\nvalues = { A = 1 }\n", "6:7",
     "is not one a product may hold values under"},
    {"RegistryValueFloat",
     "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\nvalues = { A = 1.5 }\n", "7:16",
     "the value 'A' has a type the installer cannot write"},
    {"RegistryValueArray",
     "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\nvalues = { A = [\"x\"] }\n", "7:16",
     "has a type the installer cannot write"},
    {"RegistryValueTooBig",
     "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\nvalues = { A = 4294967296 }\n", "7:16",
     "does not fit 32 bits"},
    {"RegistryUnknownMacro",
     "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\nvalues = { A = \"#InstalDir#\" }\n",
     "7:16", "unknown path macro '#InstalDir#'; did you mean '#InstallDir#'?"},
    {"RegistryNoValues", "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\n", "5:1",
     "needs 'values'"},
    {"RegistrySameValueTwice",
     "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\nvalues = { Path = 1 }\n[[registry]]\nkey "
     "= \"SOFTWARE\\\\acme\\\\lumen\"\nvalues = { path = \"x\" }\n",
     "10:12", "the value 'path' is also written at "},
    {"RegistryMachineForUserProduct",
     "[setup]\nprivileges = \"user\"\n[[registry]]\nroot = \"HKLM\"\nkey = "
     "\"Software\\\\Acme\\\\Lumen\"\nvalues = { A = 1 }\n",
     "8:8", "needs administrator rights"},
    {"ProductNameTooLong", "[[language]]\ncode = \"en\"\nproduct = \"@101\"\n", "7:11",
     "'product' has 101 bytes; at most 100"},
    {"TitleTooLong", "[product]\nname = \"D\"\ntitle = \"@101\"\n[[language]]\ncode = \"fr\"\n",
     "3:9", "'title' has 101 bytes; at most 100"},
    {"MisspelledKeyAndMissingKey", "[[file]]\nsorce = \"a.txt\"\n", "6:1",
     "unknown key 'sorce' in [file]; did you mean 'source'?"},
    {"MisspelledKeyAmongOthers", "[[file]]\nsource = \"a.txt\"\nmenu_lnk = { name = \"A\" }\n",
     "7:1", "did you mean 'menu_link'?"},
    {"MisspelledSection", "[destinaton]\nfolder = \"x\"\n", "5:2",
     "unknown key 'destinaton' in the manifest; did you mean 'destination'?"},
    {"MisspelledValue", "[[file]]\nsource = \"a.txt\"\ndestination = \"shard\"\n", "7:15",
     "unknown value 'shard' for 'destination'; did you mean 'shared'?"},
    {"MisspelledFlag", "[[file]]\nsource = \"a.txt\"\nflags = [\"SharedFlie\"]\n", "7:10",
     "did you mean 'SharedFile'?"},
    {"MissingSourceNearMatch", "[[file]]\nsource = \"sub/c.txt\"\n", "6:10",
     "did you mean 'sub/b.txt'?"},
    {"UnknownMacroMisspelt", "[destination]\nfolder = \"#Sytem#/Démo\"\n", "6:10",
     "unknown path macro '#Sytem#'; did you mean '#System#'?"},
    {"UnknownMacroWithoutSpace",
     "[[file]]\nsource = \"a.txt\"\ndestination = \"custom\"\nfolder = \"#ProgramFiles#/D\"\n",
     "8:10", "unknown path macro '#ProgramFiles#'; did you mean '#Program Files#'?"},
    {"UnknownMacroOfLanguage", "[[language]]\ncode = \"en\"\nfolder = \"#Programs#\\\\D\"\n",
     "7:10", "unknown path macro '#Programs#'"},
    // A default folder that cannot expand to a complete path would install beside the
    // setup's current directory; shortcut folders and names the uninstaller cannot remove.
    {"DestinationMacroNotClosed", "[destination]\nfolder = \"#Program Files/Lumen Notes\"\n",
     "6:10", "'#Program Files/Lumen Notes' is not a complete path"},
    {"DestinationRelativeOfLanguage", "[[language]]\ncode = \"en\"\nfolder = \"Lumen\"\n", "7:10",
     "'Lumen' is not a complete path"},
    {"DestinationDateMacro", "[destination]\nfolder = \"#Date#/x\"\n", "6:10",
     "is not a complete path"},
    {"CustomFolderRelative",
     "[[file]]\nsource = \"a.txt\"\ndestination = \"custom\"\nfolder = \"data\"\n", "8:10",
     "'data' is not a complete path"},
    {"CustomFolderEmpty", "[[file]]\nsource = \"a.txt\"\ndestination = \"custom\"\nfolder = \"\"\n",
     "8:10", "destination \"custom\" needs a 'folder'"},
    {"ShortcutFolderUp",
     "[[file]]\nsource = \"a.txt\"\nmenu_link = { name = \"A\", folders = [\"../Autre\"] }\n",
     "7:", "'..\\Autre' is not a folder the uninstaller can remove"},
    {"ShortcutFolderOfDots",
     "[[file]]\nsource = \"a.txt\"\nmenu_link = { name = \"A\", folders = [\"Acme/. .\"] }\n",
     "7:", "is not a folder the uninstaller can remove"},
    {"ShortcutFolderDevice",
     "[[file]]\nsource = \"a.txt\"\nmenu_link = { name = \"A\", folders = "
     "[\"Outils\", \"#Start Menu#/Acme/con\"] }\n",
     "7:", "'#Start Menu#\\Acme\\con' is not a folder"},
    {"ShortcutFolderFinalSeparator",
     "[[file]]\nsource = \"a.txt\"\nmenu_link = { name = \"A\", folders = [\"Acme/\"] }\n",
     "7:", "is not a folder the uninstaller can remove"},
    {"ShortcutNameWithFolder",
     "[[file]]\nsource = \"a.txt\"\ndesktop_link = { name = \"Outils/A\" }\n",
     "7:", "the shortcut name 'Outils/A.lnk' is not a plain file name"},
    {"PatternMatchesNothing", "[[file]]\nsource = \"sub/*.html\"\n", "6:10",
     "'sub/*.html' matches no file"},
    {"AllExcluded", "[[file]]\nsource = \"sub\"\nexclude = [\"*.txt\"]\n", "6:10",
     "matches no file (after 'exclude')"},
    {"PatternFolderMissing", "[[file]]\nsource = \"sbu/*.txt\"\n", "6:10",
     "source folder 'sbu' not found"},
    {"ExcludeWithOneFile", "[[file]]\nsource = \"a.txt\"\nexclude = [\"*.bak\"]\n", "7:11",
     "'exclude' goes with a folder or a pattern"},
    {"PatternTargetsClash",
     "[[file]]\nsource = \"sub/*.txt\"\n[[file]]\nsource = \"a.txt\"\nname = \"b.txt\"\n", "9:8",
     "is also the target of the record at "},
    {"IconNotAnIcon", "[product]\nname = \"D\"\nicon = \"a.txt\"\n[[language]]\ncode = \"fr\"\n",
     "3:8", "is not an icon file (.ico)"},
    {"IdWithBackslash",
     "[product]\nname = \"D\"\nid = \"Editions\\\\D\"\n[[language]]\ncode = \"fr\"\n", "3:6",
     "'id' is one registry key name"},
    {"IdEmpty", "[product]\nname = \"D\"\nid = \"\"\n[[language]]\ncode = \"fr\"\n", "3:6",
     "'id' must have 1 to 100 bytes"},
    {"IdBlankAtEnd", "[product]\nname = \"D\"\nid = \"D \"\n[[language]]\ncode = \"fr\"\n", "3:6",
     "may not begin or end with a blank"},
    {"PublisherTooLong",
     "[product]\nname = \"D\"\npublisher = \"@201\"\n[[language]]\ncode = \"fr\"\n", "3:13",
     "'publisher' has 201 bytes; at most 200"},
    {"MessageTooLong",
     "[[language]]\ncode = \"en\"\nproduct = \"@60\"\n[language.texts.messages]\n3 = \"{product} "
     "@970\"\n",
     "9:5",
     "messages.3 has 1031 bytes (with {product} in place); the installer formats it in a 1024-byte "
     "buffer"},
};

class ManifestError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ManifestError, NamesThePlaceAndTheFault)
{
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    // The files that cases name. bad.txt has a character outside code page 1252 on its second
    // line, which TextFileOutsideCodePage expects as "bad.txt:2". sub/b.txt is the near match for
    // sub/c.txt and what the patterns find, and sub is a folder for ProgramIsFolder.
    dir.write("a.txt", "a");
    dir.write("bad.txt", "ligne 1, 10 €\nligne ✓\n");
    dir.write("sub/b.txt", "b");
    std::string path = dir / "manifest.toml";
    // A case that begins with [product] supplies its own head (TitleTooLong, the Id cases), so its
    // lines count from 1.
    std::string text = std::string(c.manifest).rfind("[product]", 0) == 0
                           ? c.manifest
                           : kHead + std::string(c.manifest);
    // Each '@' and the digits after it become that many 'x's, so a long value need not be written
    // out. For example "d/@253" becomes a target of 2 + 253 = 255 bytes, one over the limit of
    // 254. The expansion comes after each quote that opens a value, so the columns in where are
    // unaffected.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        std::size_t digits = text.find_first_not_of("0123456789", at + 1);
        // The count replaces the '@' and all its digits in one step, so the next find starts
        // clean.
        text.replace(at, digits - at, std::stoul(text.substr(at + 1, digits - at - 1)), 'x');
    }
    try {
        parseManifest(text, path);
        FAIL() << "accepted";
    } catch (const Failure& e) {
        std::string message = e.what();
        // An empty where means the message names another file first (bad.txt), so only its wording
        // is checked.
        if (*c.where)
            EXPECT_EQ(message.rfind(path + ":" + c.where, 0), 0u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

// The last argument names each instance after its case, so a failure reports, for example,
// Cases/ManifestError.NamesThePlaceAndTheFault/UnknownKey.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The product's id names the Uninstall entry that the uninstaller removes, in every
// language alike; without one each language's entry is named after its product name.
TEST(Manifest, ProductIdNamesTheUninstallEntryOfEveryLanguage)
{
    ScratchDir dir;
    dir.write("u.exe", "MZ");
    const std::string head = "[product]\nname = { fr = \"Démo\", en = \"Demo\" }\n";
    const std::string tail = "[uninstaller]\nprogram = \"u.exe\"\n[[language]]\ncode = "
                             "\"fr\"\n[[language]]\ncode = \"en\"\n";
    const std::string prefix = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // The key as the list holds it: a counted string.
    auto has = [](const Bytes& list, const std::string& key) {
        // The length is written low byte then high byte. prefix is 52 bytes, so prefix +
        // "Demo.App" is 60 bytes and is searched as 0x3C 0x00 followed by the key.
        Bytes counted = {std::uint8_t(key.size() & 0xFF), std::uint8_t(key.size() >> 8)};
        counted.insert(counted.end(), key.begin(), key.end());
        return std::search(list.begin(), list.end(), counted.begin(), counted.end()) != list.end();
    };
    Product named = parseManifest(head + "id = \"Demo.App\"\nallow_downgrade = true\n" + tail,
                                  dir / "manifest.toml");
    EXPECT_EQ(named.identity.id, "Demo.App");
    EXPECT_TRUE(named.identity.allowDowngrade);
    // No [setup] privileges is given, and the product is still expected to install for all users.
    EXPECT_TRUE(named.identity.allUsers);
    for (const Language& l : named.languages) {
        EXPECT_TRUE(has(l.registryList, prefix + "Demo.App"));
        // With an id, the entry named after the product name is absent in every language: the id
        // replaces it rather than adding to it.
        EXPECT_FALSE(has(l.registryList, prefix + *l.productName));
    }
    Product unnamed = parseManifest(head + tail, dir / "manifest.toml");
    EXPECT_EQ(unnamed.identity.id, "");
    EXPECT_FALSE(unnamed.identity.allowDowngrade);
    // Without an id, each language's entry carries its own product name in code page 1252.
    EXPECT_TRUE(has(unnamed.languages[0].registryList, prefix + "D\xE9mo"));
    EXPECT_TRUE(has(unnamed.languages[1].registryList, prefix + "Demo"));
}

// The limits above refuse one byte too many, not what fits: the longest target, product
// name, title and message are accepted, and the same name under two destinations is two files.
TEST(Manifest, LongestThatFitsIsAccepted)
{
    ScratchDir dir;
    dir.write("a.txt", "a");
    // Each value sits exactly at its limit: a 100-byte name, a 100-byte title, a 1023-byte message
    // and a target of "d/" plus 252 bytes, which is 254. The second and third files both end up as
    // a.txt, one under "windows" and one ("./a.txt" reduced) under the default destination.
    std::string text = "[product]\nname = \"" + std::string(100, 'p') + "\"\ntitle = \"" +
                       std::string(100, 't') +
                       "\"\n[[language]]\ncode = \"fr\"\n[language.texts.messages]\n3 = \"" +
                       std::string(1023, 'm') + "\"\n[[file]]\nsource = \"a.txt\"\nname = \"d/" +
                       std::string(252, 'n') +
                       "\"\n[[file]]\nsource = \"a.txt\"\ndestination = "
                       "\"windows\"\n[[file]]\nsource = \"a.txt\"\n"
                       "name = \"./a.txt\"\n";
    Product p = parseManifest(text, dir / "manifest.toml");
    // All three records are kept, so the same name under two destinations is not refused as a
    // clash.
    ASSERT_EQ(p.files.size(), 3u);
    EXPECT_EQ(p.files[0].record.strings[StringName].size(), 254u);
}

// The values of [[registry]] entries in the model and in the record the installer reads:
// "auto" follows the product's rights, texts keep their macros, integers take 32 bits
// either signed or not, { expand = } makes REG_EXPAND_SZ, remove_key = false is kept.
TEST(Manifest, RegistryValuesReachTheRecord)
{
    // Both privilege modes run, because a root of "auto" depends on whether [setup] asks for user
    // privileges.
    for (bool user : {false, true}) {
        std::string text =
            std::string(kHead) + (user ? "[setup]\nprivileges = \"user\"\n" : "") +
            "[[registry]]\nkey = \"Software\\\\Acme\\\\Lumen\"\n"
            "values = { InstallPath = \"#InstallDir#\", Flags = 3, Low = -1, "
            "High = 4294967295, Tools = { expand = \"%SystemRoot%\\\\x\" }, "
            "\"\" = \"default\" }\n"
            "[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\Acme\\\\Lumen\\\\Été\"\n"
            "remove_key = false\nvalues = { Mode = \"simple\" }\n";
        ScratchDir dir;
        Product p = parseManifest(text, dir / "manifest.toml");
        // The first entry gives six values (InstallPath, Flags, Low, High, Tools and the unnamed
        // one) and the second gives Mode, so seven in all.
        ASSERT_EQ(p.registryValues.size(), 7u);
        // The record is written and then read back, so each check sees the values as the installer
        // would read them.
        std::vector<RegistryValue> read =
            readRegistryValuesRecord(registryValuesRecord(p.registryValues));
        ASSERT_EQ(read.size(), 7u);
        std::map<std::string, RegistryValue> byName;
        for (const RegistryValue& v : read)
            byName[v.name] = v;
        // The first entry gives no root, so it follows the product's privileges. Mode's HKCU is
        // explicit.
        const std::uint8_t automatic = user ? FolderRootCurrentUser : FolderRootLocalMachine;
        EXPECT_EQ(byName["InstallPath"].root, automatic);
        EXPECT_EQ(byName["InstallPath"].text, "#InstallDir#");
        EXPECT_EQ(byName["InstallPath"].type, ValueTypeText);
        // The first entry has no remove_key, so it is expected to carry ValueRemoveKey. Mode's
        // remove_key = false leaves flags at 0.
        EXPECT_EQ(byName["InstallPath"].flags, ValueRemoveKey);
        EXPECT_EQ(byName["Flags"].type, ValueTypeNumber);
        EXPECT_EQ(byName["Flags"].number, 3u);
        // -1 is stored in 32 bits as 0xFFFFFFFF, the same bits as 4294967295. One more,
        // 4294967296, is refused as too big.
        EXPECT_EQ(byName["Low"].number, 0xFFFFFFFFu);
        EXPECT_EQ(byName["High"].number, 0xFFFFFFFFu);
        EXPECT_EQ(byName["Tools"].type, ValueTypeExpandText);
        EXPECT_EQ(byName["Tools"].text, "%SystemRoot%\\x");
        // The empty name "" is the key's default value.
        EXPECT_EQ(byName[""].text, "default");
        EXPECT_EQ(byName["Mode"].root, FolderRootCurrentUser);
        // The key keeps "Été" as its code page 1252 bytes, 0xC9 't' 0xE9.
        EXPECT_EQ(byName["Mode"].key, "Software\\Acme\\Lumen\\\xc9t\xe9");
        EXPECT_EQ(byName["Mode"].flags, 0);
        EXPECT_EQ(describeRegistryValue(byName["Flags"]),
                  std::string(user ? "HKCU" : "HKLM") +
                      "\\Software\\Acme\\Lumen: Flags = 3 (REG_DWORD), key removed when empty");
    }
}

// An association and the PATH folders become values of the same record: the ProgID's keys
// removed when empty, the extension's values put back only while ours, its default taken
// only where it has none unless take_default says so; the root follows the product's
// rights, the program and the folder are the product's own as its records spell them.
TEST(Manifest, AssociationsAndPathReachTheRecord)
{
    for (bool user : {false, true}) {
        ScratchDir dir;
        dir.write("lumen.exe", "x");
        // The file is named Bin\Lumen.exe while open and icon say "bin/lumen.exe". The lookup
        // ignores case and separator, and the written values use the record's spelling,
        // Bin\Lumen.exe.
        std::string text =
            std::string(kHead) + (user ? "[setup]\nprivileges = \"user\"\n" : "") +
            "[[file]]\nsource = \"lumen.exe\"\nname = \"Bin\\\\Lumen.exe\"\n"
            "[[association]]\nextension = \".lumen\"\nprog_id = \"Acme.Lumen.Note\"\n"
            "description = \"Note\"\nopen = \"bin/lumen.exe\"\nicon = \"bin/lumen.exe,1\"\n"
            "[[association]]\nextension = \".lum\"\nprog_id = \"Acme.Lumen.Old\"\n"
            "open = \"bin/lumen.exe\"\ntake_default = true\n"
            "[environment]\npath = [\"bin\", \".\"]\n";
        Product p = parseManifest(text, dir / "manifest.toml");
        std::vector<RegistryValue> read =
            readRegistryValuesRecord(registryValuesRecord(p.registryValues));
        std::vector<std::string> lines;
        for (const RegistryValue& v : read)
            lines.push_back(describeRegistryValue(v));
        std::string r = user ? "HKCU" : "HKLM";
        std::string k = r + "\\Software\\Classes\\";
        std::string removed = ", key removed when empty";
        // For each association, in order: the ProgID key, its DefaultIcon (only .lumen gives an
        // icon), the open command with the program quoted and followed by "%1", OpenWithProgids,
        // then the extension's default. Only .lum, with take_default, loses the "only where no
        // other program's" condition. Acme.Lumen.Old has no description, so its default is "". The
        // PATH folders follow in the order listed, and "." becomes #InstallDir# itself.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             k + "Acme.Lumen.Note: (default) = \"Note\" (REG_SZ)" + removed,
                             k +
                                 "Acme.Lumen.Note\\DefaultIcon: (default) = "
                                 "\"#InstallDir#\\Bin\\Lumen.exe,1\" (REG_SZ)" +
                                 removed,
                             k +
                                 "Acme.Lumen.Note\\shell\\open\\command: (default) = "
                                 "\"\"#InstallDir#\\Bin\\Lumen.exe\" \"%1\"\" (REG_SZ)" +
                                 removed,
                             k + ".lumen\\OpenWithProgids: Acme.Lumen.Note = \"\" (REG_SZ), put "
                                 "back only while ours",
                             k + ".lumen: (default) = \"Acme.Lumen.Note\" (REG_SZ), only where "
                                 "no other program's, put back only while ours",
                             k + "Acme.Lumen.Old: (default) = \"\" (REG_SZ)" + removed,
                             k +
                                 "Acme.Lumen.Old\\shell\\open\\command: (default) = "
                                 "\"\"#InstallDir#\\Bin\\Lumen.exe\" \"%1\"\" (REG_SZ)" +
                                 removed,
                             k + ".lum\\OpenWithProgids: Acme.Lumen.Old = \"\" (REG_SZ), put "
                                 "back only while ours",
                             k + ".lum: (default) = \"Acme.Lumen.Old\" (REG_SZ), put back only "
                                 "while ours",
                             r + " PATH: folder \"#InstallDir#\\bin\" added",
                             r + " PATH: folder \"#InstallDir#\" added",
                         }));
    }
    // The same folder twice is refused where it is written again.
    ScratchDir dir;
    // "bin" and "BIN\" are taken as the same folder, ignoring case and the final separator, so the
    // second is refused.
    dir.write("lumen.exe", "x");
    EXPECT_THROW(parseManifest(std::string(kHead) +
                                   "[[file]]\nsource = \"lumen.exe\"\nname = \"bin\\\\lumen.exe\"\n"
                                   "[environment]\npath = [\"bin\", \"BIN\\\\\"]\n",
                               dir / "manifest.toml"),
                 Failure);
}

}  // namespace
}  // namespace pkg
