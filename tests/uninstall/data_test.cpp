// The uninstaller's reading of its data: sound data from one and from two installations,
// damaged data of every kind refused as a whole, the end of the program image, and the
// path and command-line rules the removal relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/entry_rules.h"
#include "data_builder.h"
#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

using namespace udata;

namespace {

// The predefined value of HKEY_LOCAL_MACHINE, as the data stores roots.
const uint32_t HKLM = 0x80000002;

// Five file entries (one with an empty name), two shortcuts, an options block and one key, closed
// by an end block; the first test reads these counts back.
Bytes OneInstallation()
{
    Bytes d;
    Block(d, KindUninstallTextsBlock, Texts(StandardTexts("Carnet")));
    Block(d, KindRemoveFilesBlock,
          Files({{".", "app.exe", EntryCheckInUse},
                 {".\\sub\\deep", "data.dll", EntrySelfRegistered},
                 {".\\sub\\deep", "", 0},
                 {"C:\\Windows\\System32", "share.dll", EntrySharedFile},
                 {"C:\\Windows\\Fonts", "f.ttf", EntryFont}}));
    Block(d, KindRemoveShortcutsBlock,
          Shortcuts({{0, "C:\\Users\\u\\Programs\\Carnet", "Carnet.lnk"},
                     {1, "C:\\Users\\u\\Programs\\Carnet\\Extras", "Aide.lnk"}}));
    Block(d, KindUninstallOptionsBlock, Options(2, 0, 0));
    Block(d, KindRemoveRegistryKeysBlock, Keys({{HKLM, "Software\\Carnet"}}));
    End(d);
    return d;
}

// Entries give a pointer and a count, not a terminated string, so exactly n bytes are copied.
std::string Str(const char* p, uint32_t n)
{
    return std::string(p, n);
}

TEST(UninstallData, ReadsEveryEntryOfOneInstallation)
{
    Bytes d = OneInstallation();
    // The reader must stop at the end block, so this byte must not count toward data.size.
    d.push_back(0xAA);  // anything after the end block is not the data's
    UninstallData data;
    ASSERT_EQ(ReadUninstallData(d.data(), uint32_t(d.size()), &data), DataOk);
    EXPECT_EQ(data.size, d.size() - 1);
    EXPECT_EQ(data.installations, 1u);
    ASSERT_EQ(data.fileCount, 5u);
    ASSERT_EQ(data.shortcutCount, 2u);
    ASSERT_EQ(data.keyCount, 1u);

    FileEntry f;
    // Index 1 is the second file entry, the one under the nested relative folder.
    GetFileEntry(&data, 1, &f);
    EXPECT_EQ(Str(f.folder, f.folderLength), ".\\sub\\deep");
    EXPECT_EQ(Str(f.name, f.nameLength), "data.dll");
    EXPECT_EQ(f.flags, EntrySelfRegistered);
    GetFileEntry(&data, 2, &f);
    // The entry with an empty name stands for the folder itself, and it reads back with a zero
    // length.
    EXPECT_EQ(f.nameLength, 0u);
    ShortcutEntry s;
    GetShortcutEntry(&data, 1, &s);
    EXPECT_EQ(s.depth, 1);
    EXPECT_EQ(Str(s.name, s.nameLength), "Aide.lnk");
    RegistryKeyEntry k;
    GetRegistryKeyEntry(&data, 0, &k);
    EXPECT_EQ(k.root, HKLM);
    EXPECT_EQ(Str(k.key, k.keyLength), "Software\\Carnet");

    char text[300];
    GetUninstallText(&data, UninstallTextIndex::NoToAll, text, sizeof text);
    EXPECT_STREQ(text, "N&o to all");
    // Fifteen texts use indexes 0 to 14, so index 15 yields an empty string rather than a failure.
    GetUninstallText(&data, 15, text, sizeof text);  // past the list: empty
    EXPECT_STREQ(text, "");
    // A 4-byte buffer holds three characters and the zero, so "Carnet Uninstall" comes back as
    // "Car".
    GetUninstallText(&data, UninstallTextIndex::Title, text, 4);  // cut to the buffer
    EXPECT_STREQ(text, "Car");
    FreeUninstallData(&data);
}

TEST(UninstallData, TwoInstallationsAreReadInFileOrder)
{
    Bytes d = OneInstallation();
    // The end block is its header alone, since its content is empty, so dropping BlockHeaderSize
    // bytes removes exactly that block before the second installation's blocks are appended.
    d.resize(d.size() - BlockHeaderSize);  // the second one replaces the end block
    Block(d, KindRemoveFilesBlock, Files({{".", "second.txt", 0}}));
    Block(d, KindRemoveRegistryKeysBlock, Keys({{0x80000001, "Software\\Second"}}));
    End(d);
    UninstallData data;
    ASSERT_EQ(ReadUninstallData(d.data(), uint32_t(d.size()), &data), DataOk);
    EXPECT_EQ(data.installations, 2u);
    // Entries of both installations are counted together: 5 files plus 1, with the later one at
    // index 5.
    ASSERT_EQ(data.fileCount, 6u);
    ASSERT_EQ(data.keyCount, 2u);
    FileEntry f;
    GetFileEntry(&data, 5, &f);
    EXPECT_EQ(Str(f.name, f.nameLength), "second.txt");
    RegistryKeyEntry k;
    GetRegistryKeyEntry(&data, 1, &k);
    EXPECT_EQ(k.root, 0x80000001u);
    FreeUninstallData(&data);
}

// Every prefix, including one that stops exactly at a block boundary, lacks the end block; only
// the empty prefix counts as missing rather than damaged.
TEST(UninstallData, EveryTruncationIsRefused)
{
    Bytes d = OneInstallation();
    for (size_t n = 0; n < d.size(); ++n) {
        UninstallData data;
        UninstallDataStatus status = ReadUninstallData(d.data(), uint32_t(n), &data);
        EXPECT_EQ(status, n == 0 ? DataMissing : DataDamaged) << "cut at " << n;
    }
}

// One block after the texts, then the end block.
Bytes WithBlock(uint16_t kind, const Bytes& content, uint16_t endFlags = UninstallDataAppended)
{
    // A texts block comes first, because data without one is refused ("no texts block" below).
    Bytes d;
    Block(d, KindUninstallTextsBlock, Texts({"T"}));
    Block(d, kind, content);
    End(d, endFlags);
    return d;
}

TEST(UninstallData, DamagedOrForeignDataIsRefusedAsAWhole)
{
    // Layout of this content: count at bytes 0 to 3, the folder "." as bytes 4 to 6, the name's
    // length at 7 and 8.
    Bytes files = Files({{".", "a.txt", 0}});
    Bytes countPastEnd = files;
    // The count now claims two entries where the block holds one.
    countPastEnd[0] = 2;
    Bytes hugeCount = files;
    // Byte 3 is the count's high byte, so the count becomes 0x7F000001.
    hugeCount[3] = 0x7F;
    Bytes leftOver = files;
    leftOver.push_back(0);
    Bytes nameTooLong = files;
    nameTooLong[4 + 3] = 40;  // the name's length runs past the block
    Bytes noTexts;
    Block(noTexts, KindRemoveFilesBlock, files);
    End(noTexts);
    Bytes lengthTooShort = WithBlock(KindRemoveFilesBlock, files);
    // The first block is 8 header bytes plus 7 content bytes (2 + 2 + counted "T" of 3); 4 more
    // bytes reach the second block's length, and lowering its low byte makes it one short of the
    // content.
    lengthTooShort[8 + 7 + 4] -= 1;
    Bytes lengthPastEnd = WithBlock(KindRemoveFilesBlock, files);
    // The length's high byte: the block then claims more than 0x10000000 bytes, far past the data.
    lengthPastEnd[8 + 7 + 4 + 3] = 0x10;
    Bytes badTexts = Texts({"a", "b"});
    // Byte 2 is the low byte of the texts' count.
    badTexts[2] = 3;  // three strings announced, two there
    Bytes badTextsData;
    Block(badTextsData, KindUninstallTextsBlock, badTexts);
    End(badTextsData);

    struct Case {
        const char* what;
        Bytes data;
        UninstallDataStatus expected;
    } cases[] = {
        {"count past the block", WithBlock(KindRemoveFilesBlock, countPastEnd), DataDamaged},
        {"count past any size", WithBlock(KindRemoveFilesBlock, hugeCount), DataDamaged},
        {"bytes left over", WithBlock(KindRemoveFilesBlock, leftOver), DataDamaged},
        {"string past the block", WithBlock(KindRemoveFilesBlock, nameTooLong), DataDamaged},
        {"block length short", lengthTooShort, DataDamaged},
        {"block length past the end", lengthPastEnd, DataDamaged},
        {"texts count past the block", badTextsData, DataDamaged},
        {"no texts block", noTexts, DataDamaged},
        {"unknown block kind", WithBlock(0x4321, files), DataDamaged},
        {"options of the wrong size", WithBlock(KindUninstallOptionsBlock, Bytes(8)), DataDamaged},
        {"end block with content",
         [] {
             Bytes d;
             Block(d, KindUninstallTextsBlock, Texts({"T"}));
             // An end block carrying four content bytes, which the reader refuses even with
             // nonzero flags.
             Block(d, KindUninstallEnd, Bytes(4), 2);
             return d;
         }(),
         DataDamaged},
        {"no installation completed", WithBlock(KindRemoveFilesBlock, files, 0), DataNotInstalled},
        {"folder leaving the uninstaller's",
         WithBlock(KindRemoveFilesBlock, Files({{".\\..", "x", 0}})), DataDamaged},
        {"dots inside a relative folder",
         WithBlock(KindRemoveFilesBlock, Files({{".\\a\\..\\..", "x", 0}})), DataDamaged},
        {"name with a folder", WithBlock(KindRemoveFilesBlock, Files({{".", "..\\x", 0}})),
         DataDamaged},
        {"name with a stream", WithBlock(KindRemoveFilesBlock, Files({{".", "x:y", 0}})),
         DataDamaged},
        {"name of dots", WithBlock(KindRemoveFilesBlock, Files({{"C:\\App", "..", 0}})),
         DataDamaged},
        {"relative folder without dot", WithBlock(KindRemoveFilesBlock, Files({{"sub", "x", 0}})),
         DataDamaged},
        {"empty folder", WithBlock(KindRemoveFilesBlock, Files({{"", "x", 0}})), DataDamaged},
        {"share folder", WithBlock(KindRemoveFilesBlock, Files({{"\\\\srv\\share\\d", "x", 0}})),
         DataOk},
        {"shortcut without name",
         WithBlock(KindRemoveShortcutsBlock, Shortcuts({{0, "C:\\P", ""}})), DataDamaged},
        {"shortcut in a relative folder",
         WithBlock(KindRemoveShortcutsBlock, Shortcuts({{0, ".", "a.lnk"}})), DataDamaged},
        {"key of the root itself", WithBlock(KindRemoveRegistryKeysBlock, Keys({{HKLM, ""}})),
         DataDamaged},
        {"key under no predefined root",
         WithBlock(KindRemoveRegistryKeysBlock, Keys({{0x12345, "Software\\X"}})), DataDamaged},
        {"kinds of the registry list", WithBlock(0x1238, Bytes(3)), DataOk},
    };
    // Each case is one whole buffer passed to the reader, and the message names the case that
    // failed.
    for (Case& c : cases) {
        UninstallData data;
        UninstallDataStatus status =
            ReadUninstallData(c.data.data(), uint32_t(c.data.size()), &data);
        EXPECT_EQ(status, c.expected) << c.what;
        // The test frees only data that was read successfully.
        if (status == DataOk)
            FreeUninstallData(&data);
    }
}

// What neither the packager nor the installer writes: every row is data that a crafted or
// damaged uninstaller could hold, and each must make the whole data refused, since one
// entry spelled another way could name what the installation never wrote.
TEST(UninstallData, EntriesThatAreNotPlainAreDamagedData)
{
    // Each row is a single-entry block, placed after a texts block by WithBlock, with the status
    // expected for it.
    struct Row {
        const char* what;
        Bytes block;  // one block of one entry
        uint16_t kind;
        bool ok;
    };
    // A file entry with no flags, so only its spelling decides the verdict.
    auto file = [](const std::string& folder, const std::string& name) {
        return Files({{folder, name, 0}});
    };
    auto key = [](uint32_t root, const std::string& k) { return Keys({{root, k}}); };
    const uint16_t F = KindRemoveFilesBlock, S = KindRemoveShortcutsBlock,
                   K = KindRemoveRegistryKeysBlock;
    // The first rows are sound entries, so the refusals below cannot come from the block format
    // itself.
    const Row rows[] = {
        // sound entries, for contrast
        {"plain names", file(".\\a b\\c.d", "e f.txt"), F, true},
        {"device-like but longer", file("C:\\App", "console.txt"), F, true},
        {"a tilde that is no alias", file("C:\\App~Data", "notes~old.txt"), F, true},
        {"drive root", file("D:\\", "x.txt"), F, true},
        {"product key", key(HKLM, "Software\\Carnet"), K, true},
        {"a ProgID of the product", key(0x80000000, "Carnet.Note\\shell\\open"), K, true},
        {"an Uninstall entry",
         key(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Carnet"), K, true},
        {"a service", key(HKLM, "SYSTEM\\CurrentControlSet\\Services\\Carnet"), K, true},
        {"a user's key below HKU", key(0x80000003, "S-1-5-21-1\\Software\\Carnet"), K, true},
        // crafted spellings of folders
        {"dots after a name", file("C:\\App\\x\\..", "a.txt"), F, false},
        {"a dot component", file("C:\\App\\.", "a.txt"), F, false},
        {"long-path prefix", file("\\\\?\\C:\\Windows", "a.txt"), F, false},
        {"device namespace", file("\\\\.\\C:", "a.txt"), F, false},
        {"short alias", file("C:\\PROGRA~1\\App", "a.txt"), F, false},
        {"short alias below", file(".\\DONNEE~1", "a.txt"), F, false},
        {"index stream of a folder", file("C:\\App::$INDEX_ALLOCATION", "a.txt"), F, false},
        {"doubled separator", file("C:\\App\\\\sub", "a.txt"), F, false},
        {"final separator", file("C:\\App\\", "a.txt"), F, false},
        {"share without a share", file("\\\\server", "a.txt"), F, false},
        {"wildcard", file("C:\\App\\*", "a.txt"), F, false},
        // names that are not plain
        {"device", file("C:\\App", "NUL"), F, false},
        {"device with extension", file("C:\\App", "con.txt"), F, false},
        {"device with blanks", file("C:\\App", "aux .log"), F, false},
        {"port", file(".", "COM1"), F, false},
        {"printer port", file(".", "lpt9.doc"), F, false},
        {"superscript port", file(".", "COM\xB9"), F, false},
        {"console input", file(".", "CONIN$"), F, false},
        {"final dot", file(".", "a."), F, false},
        {"final blank", file(".", "a "), F, false},
        {"stream", file(".", "a.txt:secret"), F, false},
        {"short alias name", file(".", "LISEZM~1.TXT"), F, false},
        {"shortcut named as a device", Shortcuts({{0, "C:\\P", "PRN.lnk"}}), S, false},
        {"shortcut folder through dots", Shortcuts({{0, "C:\\P\\..\\Windows", "a.lnk"}}), S, false},
        // registry keys too broad, protected or spelled oddly
        {"a root's first level", key(HKLM, "Software"), K, false},
        {"the system", key(HKLM, "SYSTEM"), K, false},
        {"a control set", key(HKLM, "SYSTEM\\CurrentControlSet"), K, false},
        {"the services", key(HKLM, "SYSTEM\\ControlSet001\\Services"), K, false},
        {"all files", key(0x80000000, "*"), K, false},
        {"all files' verbs", key(0x80000000, "*\\shell"), K, false},
        // a verb of a shared class is not the product's own: refused since the keys are
        // decided by what a product may own
        {"a verb of the all-files key", key(0x80000000, "*\\shell\\Effacer"), K, false},
        {"the classes ids", key(0x80000000, "CLSID"), K, false},
        {"the default user", key(0x80000003, ".DEFAULT"), K, false},
        {"the default user's software", key(0x80000003, ".DEFAULT\\Software"), K, false},
        {"the default user's Microsoft", key(0x80000003, ".DEFAULT\\Software\\Microsoft"), K,
         false},
        {"the Uninstall key", key(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
         K, false},
        {"above the Uninstall key", key(0x80000001, "SOFTWARE\\microsoft"), K, false},
        {"the 32-bit view's Uninstall key",
         key(HKLM, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"), K,
         false},
        {"the shared counts", key(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"),
         K, false},
        {"the classes", key(HKLM, "Software\\Classes"), K, false},
        {"empty component", key(HKLM, "Software\\\\Carnet"), K, false},
        {"final separator", key(HKLM, "Software\\Carnet\\"), K, false},
        {"leading separator", key(HKLM, "\\Software\\Carnet"), K, false},
        {"performance data", key(0x80000004, "Software\\Carnet"), K, false},
        {"dynamic data", key(0x80000006, "Software\\Carnet"), K, false},
    };
    // On a refused row nothing was read, so only DataOk rows are freed.
    for (const Row& r : rows) {
        Bytes d = WithBlock(r.kind, r.block);
        UninstallData data;
        UninstallDataStatus status = ReadUninstallData(d.data(), uint32_t(d.size()), &data);
        EXPECT_EQ(status, r.ok ? DataOk : DataDamaged) << r.what;
        if (status == DataOk)
            FreeUninstallData(&data);
    }
}

// The keys a product may own, and the keys of the system or of other products that a
// list of keys to spare let through: the verdict, and what the key is to a product.
TEST(UninstallData, RegistryKeysAreThoseAProductMayOwn)
{
    // The predefined values of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_USERS.
    const uint32_t HKCR = 0x80000000, HKCU = 0x80000001, HKU = 0x80000003;
    struct Row {
        uint32_t root;
        const char* key;
        KeyVerdict verdict;
        KeyOwner owner;
    };
    // Each row gives both the verdict of CheckRemovableKey and how ClassifyKey sees the key, even
    // for keys it refuses.
    const Row rows[] = {
        // what a product owns
        {HKLM, "Software\\Carnet", KeyOk, KeyOfProduct},
        {HKLM, "SOFTWARE\\Acme Inc.\\Carnet\\Options", KeyOk, KeyOfProduct},
        {HKLM, "Software\\Wow6432Node\\Acme\\Carnet", KeyOk, KeyOfProduct},
        {HKCU, "Software\\Carnet", KeyOk, KeyOfProduct},
        {HKU, "S-1-5-21-1-1001\\Software\\Carnet", KeyOk, KeyOfProduct},
        {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Carnet", KeyOk,
         KeyUninstallEntry},
        {HKLM, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Carnet",
         KeyOk, KeyUninstallEntry},
        {HKU, "S-1-5-21-1-1001\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\C", KeyOk,
         KeyUninstallEntry},
        {HKCR, "Carnet.Note", KeyOk, KeyProgId},
        {HKCR, "Acme.Carnet.Note.1\\shell\\open\\command", KeyOk, KeyProgId},
        {HKLM, "Software\\Classes\\Carnet.Note", KeyOk, KeyProgId},
        {HKCU, "Software\\Classes\\Carnet.Note\\DefaultIcon", KeyOk, KeyProgId},
        {HKU, "S-1-5-21-1-1001_Classes\\Carnet.Note", KeyOk, KeyProgId},
        {HKLM, "SYSTEM\\CurrentControlSet\\Services\\CarnetSync", KeyOk, KeyService},
        {HKLM, "System\\CurrentControlSet\\Services\\CarnetSync\\Parameters", KeyOk, KeyService},
        // the system's, or other products'
        {HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", KeyNotOwned, KeyShared},
        {HKLM, "SYSTEM\\CurrentControlSet\\Services", KeyNotOwned, KeyShared},
        {HKLM, "SYSTEM\\ControlSet001\\Services\\Tcpip", KeyNotOwned, KeyShared},
        {HKLM, "SAM\\SAM", KeyNotOwned, KeyShared},
        {HKLM, "SECURITY\\Policy", KeyNotOwned, KeyShared},
        {HKLM, "BCD00000000\\Objects", KeyNotOwned, KeyShared},
        {HKLM, "HARDWARE\\DESCRIPTION", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Classes\\.exe", KeyNotOwned, KeyFileExtension},
        {HKCR, ".txt\\OpenWithProgids", KeyNotOwned, KeyFileExtension},
        {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Installer", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", KeyNotOwned,
         KeyShared},
        {HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify", KeyNotOwned,
         KeyShared},
        {HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Carnet\\Sub", KeyNotOwned,
         KeyShared},
        {HKLM, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", KeyNotOwned,
         KeyShared},
        {HKLM, "Software\\Wow6432Node\\Wow6432Node\\Carnet", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Policies\\Carnet", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Wine\\Drives", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Clients\\Mail", KeyNotOwned, KeyShared},
        {HKLM, "Software\\RegisteredApplications", KeyNotOwned, KeyShared},
        {HKLM, "Software\\Wow6432Node", KeyNotOwned, KeyShared},
        {HKCU, "Software\\Classes", KeyNotOwned, KeyShared},
        {HKCU, "Environment\\Carnet", KeyNotOwned, KeyShared},
        {HKCU, "Control Panel\\Desktop", KeyNotOwned, KeyShared},
        {HKU, "S-1-5-21-1-1001_Classes\\*\\shell", KeyNotOwned, KeyShared},
        {HKU, "S-1-5-21-1-1001\\Software", KeyNotOwned, KeyShared},
        {HKCR, "exefile\\shell\\open", KeyNotOwned, KeyShared},
        {HKCR, "*", KeyNotOwned, KeyShared},
        {HKCR, "Folder\\shell\\Carnet", KeyNotOwned, KeyShared},
        {HKCR, "Directory\\Background\\shell", KeyNotOwned, KeyShared},
        {HKCR, "Drive", KeyNotOwned, KeyShared},
        {HKCR, "AllFilesystemObjects", KeyNotOwned, KeyShared},
        {HKCR, "CLSID\\{00021401-0000-0000-C000-000000000046}", KeyNotOwned, KeyShared},
        {HKCR, "Interface", KeyNotOwned, KeyShared},
        {HKCR, "TypeLib", KeyNotOwned, KeyShared},
        {HKCR, "AppID", KeyNotOwned, KeyShared},
        {HKCR, "SystemFileAssociations\\.jpg", KeyNotOwned, KeyShared},
        {HKCR, "Applications\\notepad.exe", KeyNotOwned, KeyShared},
        {HKCR, "Shell.Application", KeyNotOwned, KeyShared},
        {HKCR, "Microsoft.PowerShellScript.1", KeyNotOwned, KeyShared},
        {HKCR, "Carnet.", KeyNotOwned, KeyShared},
        {HKCR, "Carnet..Note", KeyNotOwned, KeyShared},
        {HKCR, "Software\\Carnet", KeyNotOwned, KeyShared},
        // roots and spellings
        {0x80000005, "Software\\Carnet", KeyBadRoot, KeyShared},
        {HKLM, "Software", KeyTooBroad, KeyShared},
        {HKU, "S-1-5-21-1-1001", KeyTooBroad, KeyShared},
        {HKLM, "Software\\Carnet\\", KeyBadSpelling, KeyShared},
    };
    for (const Row& r : rows) {
        // The rules take a counted key, so the length is measured once and reused for the padded
        // copy.
        uint32_t length = uint32_t(std::strlen(r.key));
        EXPECT_EQ(CheckRemovableKey(r.root, r.key, length), r.verdict) << r.key;
        EXPECT_EQ(ClassifyKey(r.root, r.key, length), r.owner) << r.key;
        // IsProductOwnedKey must agree with CheckRemovableKey: true exactly when the verdict is
        // KeyOk.
        EXPECT_EQ(IsProductOwnedKey(r.root, r.key, length), r.verdict == KeyOk) << r.key;
        // The rules read counted bytes: what follows the key never changes the verdict.
        std::string padded = std::string(r.key) + ".x\\y";
        // The original length is passed, so the appended ".x\y" lies past the counted bytes; a
        // reader that scanned to the zero would see a different key.
        EXPECT_EQ(CheckRemovableKey(r.root, padded.data(), length), r.verdict) << r.key;
    }
}

// A PE image: DOS header, "PE\0\0", COFF header, optional header, sections.
Bytes PeImage(uint16_t magic, std::vector<std::pair<uint32_t, uint32_t>> sections,
              uint32_t certAt = 0, uint32_t certSize = 0)
{
    // A 0x80-byte DOS header with "MZ", whose field at 0x3C points to 0x80, where the "PE\0\0"
    // signature is placed.
    Bytes b(0x80, 0);
    b[0] = 'M', b[1] = 'Z';
    b[0x3C] = 0x80;
    b.insert(b.end(), {'P', 'E', 0, 0});
    // The optional header is 240 bytes for PE32+ (magic 0x20b) and 224 for PE32 (0x10b).
    uint16_t optional = magic == 0x20b ? 240 : 224;
    Bytes coff(20, 0);
    // COFF header: the section count at offset 2, the optional header's size at offset 16.
    coff[2] = uint8_t(sections.size());
    coff[16] = uint8_t(optional), coff[17] = uint8_t(optional >> 8);
    b.insert(b.end(), coff.begin(), coff.end());
    Bytes opt(optional, 0);
    opt[0] = uint8_t(magic), opt[1] = uint8_t(magic >> 8);
    // The directory count sits at 92 or 108, and the directories start at 96 or 112; the
    // certificate table is the fifth 8-byte directory, hence the extra 32.
    uint32_t countAt = magic == 0x20b ? 108 : 92, dirAt = (magic == 0x20b ? 112 : 96) + 32;
    opt[countAt] = 16;
    for (int i = 0; i < 4; ++i) {
        opt[dirAt + i] = uint8_t(certAt >> (8 * i));
        opt[dirAt + 4 + i] = uint8_t(certSize >> (8 * i));
    }
    b.insert(b.end(), opt.begin(), opt.end());
    // Each pair is (file offset, size), written into a 40-byte section header at offsets 20 and
    // 16.
    for (auto [at, size] : sections) {
        Bytes s(40, 0);
        for (int i = 0; i < 4; ++i) {
            s[16 + i] = uint8_t(size >> (8 * i));
            s[20 + i] = uint8_t(at >> (8 * i));
        }
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

// Expected ends: max(0x400+0x200, 0x200+0x200, 0x600+0) = 0x600; 0x400+0x1000 = 0x1400; the
// certificate's 0x600+0x80 = 0x680 beats the sections' 0x600; 0x600 past a file of 0x5FF and 0x680
// past one of 0x650 fail.
TEST(UninstallData, ImageEndsAfterItsLastSectionOrCertificate)
{
    struct Case {
        const char* what;
        Bytes image;
        uint32_t fileSize;
        bool ok;
        uint32_t end;
    } cases[] = {
        {"PE32, sections out of order",
         PeImage(0x10b, {{0x400, 0x200}, {0x200, 0x200}, {0x600, 0}}), 0x900, true, 0x600},
        {"PE32+", PeImage(0x20b, {{0x400, 0x1000}}), 0x1400, true, 0x1400},
        {"certificate after the sections", PeImage(0x10b, {{0x400, 0x200}}, 0x600, 0x80), 0x700,
         true, 0x680},
        {"section past the file", PeImage(0x10b, {{0x400, 0x200}}), 0x5FF, false, 0},
        {"certificate past the file", PeImage(0x10b, {{0x400, 0x200}}, 0x600, 0x80), 0x650, false,
         0},
        {"no sections: the headers", PeImage(0x10b, {}), 0x200, true, 0x80 + 4 + 20 + 224},
    };
    for (Case& c : cases) {
        // The image is padded with zeros up to the file size the case declares.
        c.image.resize(c.fileSize, 0);
        uint32_t end = 0;
        EXPECT_EQ(FindImageEnd(c.image.data(), c.fileSize, &end), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(end, c.end) << c.what;
    }
    Bytes notPe = PeImage(0x10b, {{0x400, 0x200}});
    notPe.resize(0x600);
    // Byte 0x81 is the "E" of the signature, so the image is no longer PE.
    notPe[0x81] = 'X';
    uint32_t end;
    EXPECT_FALSE(FindImageEnd(notPe.data(), uint32_t(notPe.size()), &end));
    // The header offset becomes 0xFFFF, beyond the 0x600-byte buffer.
    notPe[0x3C] = 0xFF, notPe[0x3D] = 0xFF;  // header offset past the file
    EXPECT_FALSE(FindImageEnd(notPe.data(), uint32_t(notPe.size()), &end));
    // Ten bytes cannot even hold the header offset at 0x3C.
    EXPECT_FALSE(FindImageEnd(notPe.data(), 10, &end));
}

// A folder starting with "." is joined under the base, any other folder is taken as it is, and an
// empty name gives the folder itself.
TEST(UninstallPaths, EntryPathsAndParents)
{
    struct Case {
        const char *folder, *name, *base, *expected;
    } cases[] = {
        {".", "app.exe", "C:\\Prog\\App", "C:\\Prog\\App\\app.exe"},
        {".\\bin\\x", "y.dll", "C:\\Prog\\App", "C:\\Prog\\App\\bin\\x\\y.dll"},
        {".\\bin", "", "C:\\Prog\\App", "C:\\Prog\\App\\bin"},
        {".", "", "C:\\Prog\\App", "C:\\Prog\\App"},
        {".", "a.txt", "C:\\", "C:\\a.txt"},
        // Installed at a drive's root (the uninstaller's folder "C:\"): one "\" between.
        {".\\sub\\deep", "b.txt", "C:\\", "C:\\sub\\deep\\b.txt"},
        {".\\sub", "", "E:\\", "E:\\sub"},
        {"C:\\Windows\\System", "s.dll", "C:\\Prog\\App", "C:\\Windows\\System\\s.dll"},
        {"D:\\", "root.txt", "C:\\Prog", "D:\\root.txt"},
    };
    for (const Case& c : cases) {
        char out[520];
        ASSERT_TRUE(EntryPath(c.folder, uint32_t(strlen(c.folder)), c.name,
                              uint32_t(strlen(c.name)), c.base, out, sizeof out));
        EXPECT_STREQ(out, c.expected);
    }
    char small[12];
    // "C:\Prog\long-name.txt" needs 22 bytes with its zero; on failure the buffer is left empty,
    // not partly filled.
    EXPECT_FALSE(EntryPath(".", 1, "long-name.txt", 13, "C:\\Prog", small, sizeof small));
    EXPECT_STREQ(small, "");

    // A cut drops the last component, but a drive root keeps its "\", and neither a share root nor
    // a bare name has anything to cut.
    struct Cut {
        const char *path, *expected;
        bool cut;
    } cuts[] = {
        {"C:\\a\\b", "C:\\a", true},
        {"C:\\a", "C:\\", true},
        {"C:\\", "C:\\", false},
        {"\\\\srv\\share\\d", "\\\\srv\\share", true},
        {"\\\\srv\\share", "\\\\srv\\share", false},
        {"name", "name", false},
    };
    for (const Cut& c : cuts) {
        char p[64];
        strcpy(p, c.path);
        EXPECT_EQ(CutLastComponent(p), c.cut) << c.path;
        EXPECT_STREQ(p, c.expected);
    }
}

// Paths are compared without letter case, so "c:\app" is not added again, yet the add still
// succeeds: 6 + 300 paths give 305 entries.
TEST(UninstallPaths, FolderListIsDistinctAndDeepestFirst)
{
    PathList list = {};
    for (const char* p :
         {"C:\\App", "C:\\App\\a", "c:\\app", "C:\\App\\a\\b", "D:\\x", "C:\\App\\c"})
        ASSERT_TRUE(PathListAdd(&list, p));
    for (int i = 0; i < 300; ++i)  // grows past its first allocations
        ASSERT_TRUE(PathListAdd(&list, ("C:\\Many\\" + std::to_string(i)).c_str()));
    EXPECT_EQ(list.count, 305u);
    EXPECT_TRUE(PathListHas(&list, "C:\\APP\\A"));
    // Depth counts components: index 0 is the one of depth 3, indexes 1 to 302 hold the depth-2
    // paths in insertion order, and C:\App then D:\x close the list.
    PathListSortDeepestFirst(&list);
    EXPECT_STREQ(PathListAt(&list, 0), "C:\\App\\a\\b");
    EXPECT_STREQ(PathListAt(&list, 1), "C:\\App\\a");  // equal depths keep their order
    EXPECT_STREQ(PathListAt(&list, 2), "C:\\App\\c");
    EXPECT_STREQ(PathListAt(&list, 3), "C:\\Many\\0");
    EXPECT_STREQ(PathListAt(&list, 304), "D:\\x");
    PathListFree(&list);
}

// Each line is parsed after its program name; notUnderstood holds the first token that is not a
// switch the parser knows.
TEST(UninstallCommandLine, SwitchesAndTheCopysArguments)
{
    struct Case {
        const char* line;
        bool unattended, finishCopy;
        uint32_t process;
        const char* original;
        // A null log means no /L= was given at all, while "" is an /L= with an empty path.
        const char* log = nullptr;  // null: no /L=
        const char* notUnderstood = "";
    } cases[] = {
        {"\"C:\\Prog Files\\App\\uninst.exe\"", false, false, 0, ""},
        {"C:\\App\\uninst.exe /s", true, false, 0, ""},
        {"\"C:\\T\\_inst1.exe\" /D1234 \"C:\\Prog Files\\App\\uninst.exe\"", false, true, 1234,
         "C:\\Prog Files\\App\\uninst.exe"},
        {"x.exe /S /X stray \"\"", true, false, 0, "", nullptr, "/X"},
        {"x.exe /D", false, false, 0, "", nullptr, "/D"},
        // The quiet switches administrators type, in any case, quoted or not.
        {"x.exe /Q", true, false, 0, ""},
        {"x.exe -q", true, false, 0, ""},
        {"x.exe /SILENT", true, false, 0, ""},
        {"x.exe /verysilent", true, false, 0, ""},
        {"x.exe \"/S\"", true, false, 0, ""},
        {"x.exe /quiet", true, false, 0, ""},
        {"x.exe /SILENTLY", false, false, 0, "", nullptr, "/SILENTLY"},
        // The log, quoted as a whole or in part.
        {"x.exe /S /L=C:\\u.log", true, false, 0, "", "C:\\u.log"},
        {"x.exe /l=\"C:\\my logs\\u.log\" /Q", true, false, 0, "", "C:\\my logs\\u.log"},
        {"x.exe \"/L=C:\\my logs\\u.log\" /Q", true, false, 0, "", "C:\\my logs\\u.log"},
        {"x.exe /L= /S", true, false, 0, "", ""},
        // Not understood: the first token that is none of the forms.
        {"x.exe /bogus /Q", true, false, 0, "", nullptr, "/bogus"},
        {"x.exe /Q /L=C:\\my logs\\u.log", true, false, 0, "", "C:\\my", "logs\\u.log"},
        {"x.exe /L /S", true, false, 0, "", nullptr, "/L"},
        {"x.exe C:\\x", false, false, 0, "", nullptr, "C:\\x"},
    };
    for (const Case& c : cases) {
        UninstallCommand command;
        // SkipProgramName drops the program's own name, quoted or not, so the parser sees only the
        // arguments.
        ParseUninstallCommand(SkipProgramName(c.line), &command);
        EXPECT_EQ(command.unattended, c.unattended) << c.line;
        EXPECT_EQ(command.finishCopy, c.finishCopy) << c.line;
        EXPECT_EQ(command.waitProcess, c.process) << c.line;
        EXPECT_STREQ(command.original, c.original) << c.line;
        EXPECT_EQ(command.logGiven, c.log != nullptr) << c.line;
        EXPECT_STREQ(command.logPath, c.log ? c.log : "") << c.line;
        EXPECT_STREQ(command.notUnderstood, c.notUnderstood) << c.line;
    }
}

}  // namespace

namespace {

const uint32_t HKCU = 0x80000001;

// Values are tested inside otherwise sound data, so a refusal can only come from the values block.
Bytes WithValues(const Bytes& values)
{
    Bytes d;
    Block(d, KindUninstallTextsBlock, Texts(StandardTexts("Lumen")));
    Block(d, KindRemoveFilesBlock, Files({{".", "lumen.exe", 0}}));
    Block(d, KindRestoreValuesBlock, values);
    End(d);
    return d;
}

}  // namespace

// The registry values of two installations, read in file order with their earlier data;
// every damaged or foreign form refused as a whole, so nothing at all is removed.
TEST(UninstallData, RestoreValuesAreReadOrRefusedAsAWhole)
{
    const std::string progId = "Software\\Classes\\Acme.Lumen.Note\\shell\\open\\command";
    // Fields by position: root, key, name, levels, had, type, before, flags, ours; the last entry
    // is a PATH entry with an empty key and name and a zero-terminated folder.
    Bytes sound = WithValues(Values(
        {{HKLM, "Software\\Acme\\Lumen", "Flags", 2},
         {HKCU, "Software\\Acme\\Lumen", "", 0, true, 7, std::string("old\0data", 8)},
         {HKCU, progId, "", 4},
         {HKCU, "Software\\Classes\\.lumen", "", 0, true, 1, std::string("Other.Prog\0", 11),
          ValueIfOurs, std::string("Acme.Lumen.Note\0", 16)},
         {HKLM, "", "", 0, false, 0, "", ValuePathEntry, std::string("C:\\Lumen\\bin\0", 13)}}));
    UninstallData data;
    ASSERT_EQ(ReadUninstallData(sound.data(), uint32_t(sound.size()), &data), DataOk);
    ASSERT_EQ(data.valueCount, 5u);
    ValueEntry e;
    GetRestoreValue(&data, 0, &e);
    // The stored root byte reads back as a FolderRoot constant, and levels 2 reads back as extra.
    EXPECT_EQ(e.root, FolderRootLocalMachine);
    EXPECT_EQ(Str(e.key, e.keyLength), "Software\\Acme\\Lumen");
    EXPECT_EQ(Str(e.name, e.nameLength), "Flags");
    EXPECT_EQ(e.extra, 2);
    EXPECT_EQ(e.flags, 0);
    GetRestoreValue(&data, 1, &e);
    EXPECT_EQ(e.root, FolderRootCurrentUser);
    EXPECT_EQ(e.nameLength, 0u);
    // had was set, so ValueHadData appears in the flags that are read back.
    EXPECT_EQ(e.flags, ValueHadData);
    EXPECT_EQ(e.type, 7u);
    EXPECT_EQ(Str(reinterpret_cast<const char*>(e.data), e.dataLength),
              std::string("old\0data", 8));
    GetRestoreValue(&data, 3, &e);
    // The written flag and the one added for had are kept together.
    EXPECT_EQ(e.flags, ValueIfOurs | ValueHadData);
    EXPECT_EQ(Str(reinterpret_cast<const char*>(e.ours), e.oursLength),
              std::string("Acme.Lumen.Note\0", 16));
    GetRestoreValue(&data, 4, &e);
    EXPECT_EQ(Str(reinterpret_cast<const char*>(e.ours), e.oursLength),
              std::string("C:\\Lumen\\bin\0", 13));
    FreeUninstallData(&data);

    Bytes leftOver = Values({{HKLM, "Software\\Acme\\Lumen", "A"}});
    leftOver.push_back(0);
    Bytes dataPastBlock = Values({{HKLM, "Software\\Acme\\Lumen", "A", 0, true, 1, "x"}});
    // With one entry and earlier data "x", the last five bytes are the 4-byte length and "x";
    // setting the low byte to 9 claims eight bytes the block lacks.
    dataPastBlock[dataPastBlock.size() - 5] = 9;  // the earlier data's length
    Bytes badSignature = Values({{HKLM, "Software\\Acme\\Lumen", "A"}});
    // Flipping the lowest bit is enough for the reader to refuse the signature.
    badSignature[0] ^= 1;
    Bytes keyWithoutZero = Values({{HKLM, "Software\\Acme\\Lumen", "A"}});
    // Past the 8-byte header come 4 entry bytes and the 2-byte length, and the key is 19
    // characters, so this overwrites the zero that follows the key.
    keyWithoutZero[8 + 4 + 2 + 19] = 'x';
    const std::string ext = "Software\\Classes\\.txt";
    struct Case {
        const char* what;
        Bytes values;
    } cases[] = {
        {"bytes left over", leftOver},
        {"earlier data past the block", dataPastBlock},
        {"another signature", badSignature},
        {"a key without its zero", keyWithoutZero},
        {"a version it does not know", Values({{HKLM, "Software\\Acme\\Lumen", "A"}}, 3)},
        {"HKCR", Values({{0x80000000, "Software\\Acme\\Lumen", "A"}})},
        {"HKU", Values({{0x80000003, "S-1-5-21\\Software\\Acme\\Lumen", "A"}})},
        {"Software itself", Values({{HKLM, "Software", "A"}})},
        {"a key of the system", Values({{HKLM, "Software\\Microsoft\\Windows\\Run", "A"}})},
        {"a shared class", Values({{HKCU, "Software\\Classes\\exefile\\shell", ""}})},
        {"an extension's value not checked as ours", Values({{HKCU, ext, ""}})},
        {"an extension's key removed",
         Values({{HKCU, ext + "\\OpenWithProgids", "Acme.Lumen", 1, false, 1, "",
                  ValueIfOurs | ValueRemoveKey, std::string("\0", 1)}})},
        {"empty component", Values({{HKLM, "Software\\\\Acme\\Lumen", "A"}})},
        {"name with a zero", Values({{HKLM, "Software\\Acme\\Lumen", std::string("A\0B", 3)}})},
        {"a PATH entry with a key", Values({{HKLM, "Software\\Acme\\Lumen", "", 0, false, 0, "",
                                             ValuePathEntry, std::string("C:\\x\0", 5)}})},
        {"a PATH folder without its zero",
         Values({{HKLM, "", "", 0, false, 0, "", ValuePathEntry, "C:\\x"}})},
        {"a flag it does not know",
         Values({{HKLM, "Software\\Acme\\Lumen", "A", 0, false, 1, "", 0x10}})},
    };
    // Every case is expected to be refused as a whole, each in otherwise sound data.
    for (const Case& c : cases) {
        Bytes d = WithValues(c.values);
        EXPECT_EQ(ReadUninstallData(d.data(), uint32_t(d.size()), &data), DataDamaged) << c.what;
    }
}

// An upgrade records a value again only when no earlier block lists it (the key and the
// name without letter case, a PATH folder by its folder), so that the state before the
// first installation is what the uninstaller puts back; a fresh uninstaller carries the
// earlier entries, as NextEarlierValue walks them among the other blocks.
TEST(UninstallData, EarlierValuesAreFoundAndWalked)
{
    // Two values blocks with a files block between them, so the walk below must step over blocks
    // of other kinds.
    Bytes d;
    Block(d, KindUninstallTextsBlock, Texts(StandardTexts("Lumen")));
    Block(d, KindRestoreValuesBlock,
          Values({{HKLM, "Software\\Acme\\Lumen", "Path", 0, true, 1, "before"},
                  {HKLM, "Software\\Acme\\Lumen", "New", 1}}));
    Block(d, KindRemoveFilesBlock, Files({{".", "lumen.exe", 0}}));
    Block(d, KindRestoreValuesBlock,
          Values({{HKCU, "", "", 0, false, 0, "", ValuePathEntry,
                   std::string("C:\\Lumen\\bin\0", 13)}}));
    End(d);
    // ours is passed with a zero appended, as PATH folders are stored with theirs.
    auto lists = [&](unsigned char root, unsigned char flags, const std::string& key,
                     const std::string& name, const std::string& ours) {
        ValueEntry e = {};
        e.root = root;
        e.flags = flags;
        e.key = key.data();
        e.keyLength = uint32_t(key.size());
        e.name = name.data();
        e.nameLength = uint32_t(name.size());
        std::string z = ours + '\0';
        return ListsValue(d.data(), 0, uint32_t(d.size()), e,
                          reinterpret_cast<const unsigned char*>(z.data()), uint32_t(z.size()));
    };
    const unsigned char M = FolderRootLocalMachine, U = FolderRootCurrentUser;
    // Key and name match without letter case, on the same root.
    EXPECT_TRUE(lists(M, 0, "SOFTWARE\\acme\\lumen", "path", ""));
    // The ValueRemoveKey flag does not keep a listed key and name from matching.
    EXPECT_TRUE(lists(M, ValueRemoveKey, "Software\\Acme\\Lumen", "New", ""));
    // Same key and name under another root: not listed.
    EXPECT_FALSE(lists(U, 0, "Software\\Acme\\Lumen", "Path", ""));
    EXPECT_FALSE(lists(M, 0, "Software\\Acme\\Lumen", "Other", ""));
    // A PATH entry matches by folder, without letter case and ignoring a final separator.
    EXPECT_TRUE(lists(U, ValuePathEntry, "", "", "c:\\lumen\\BIN\\"));
    // The listed folder was recorded under the current user's root, so the machine root does not
    // match.
    EXPECT_FALSE(lists(M, ValuePathEntry, "", "", "C:\\Lumen\\bin"));
    // A parent of the listed folder is a different folder.
    EXPECT_FALSE(lists(U, ValuePathEntry, "", "", "C:\\Lumen"));

    std::vector<std::string> walked;
    // at marks the current block's start and in an offset within its content; data + at + 8 + in
    // is then the end of the entry just returned.
    uint32_t at = 0, in = 0;
    ValueEntry e;
    while (NextEarlierValue(d.data(), uint32_t(d.size()), &at, &in, &e)) {
        // The entry's bytes, as a fresh uninstaller copies them, read back as one entry.
        const unsigned char* from = reinterpret_cast<const unsigned char*>(e.key) - 6;
        // The entry starts 6 bytes before its key (4 fixed bytes and the key's length), so this
        // length covers the whole entry.
        uint32_t length = uint32_t(d.data() + at + 8 + in - from);
        // Values({}) supplies only the 8-byte header, so reading starts at 8.
        Bytes copy = Values({});
        copy.insert(copy.end(), from, from + length);
        uint32_t p = 8;
        ValueEntry again;
        ASSERT_TRUE(ReadValueEntry(copy.data(), uint32_t(copy.size()), &p, &again));
        // The copied entry must be consumed exactly, which shows that the walk returned an entry's
        // full extent.
        EXPECT_EQ(p, copy.size());
        walked.push_back(Str(e.name, e.nameLength) + "@" +
                         Str(reinterpret_cast<const char*>(e.ours), e.oursLength));
    }
    // Walked in file order: both entries of the first block, then the PATH entry, whose ours keeps
    // its zero (13 bytes after the "@").
    EXPECT_EQ(walked,
              (std::vector<std::string>{"Path@", "New@", std::string("@C:\\Lumen\\bin\0", 14)}));
}
