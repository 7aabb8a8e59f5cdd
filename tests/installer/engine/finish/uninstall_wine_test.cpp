// The uninstall data appended to the uninstaller, byte for byte, its extension by a second
// installation, the Uninstall key and the remembered installation folder.
#include "finish_support.h"

#include <gtest/gtest.h>

#include "engine/shortcuts.h"

namespace {

const char UninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Finish Produit";

// The uninstaller as the install loop extracts it: a program image, the texts block and an
// end block with flags 0.
Bytes ExtractedUninstaller()
{
    Bytes file(300, 0x90);
    file[0] = 'M', file[1] = 'Z';
    Bytes texts;
    Append16(texts, 1);
    Append16(texts, 2);
    AppendCounted(texts, "Désinstallation");
    AppendCounted(texts, "O&ui");
    AppendBlock(file, KindUninstallTextsBlock, texts);
    AppendBlockHeader(file, KindUninstallEnd, 0, 0);
    return file;
}

Bytes RegistryList()
{
    Bytes list, options, keys;
    Append32(options, 2), Append32(options, 0), Append32(options, 0);
    AppendBlock(list, KindUninstallOptionsBlock, options);
    Append32(keys, 1);
    Append32(keys, 0x80000002);
    AppendCounted(keys, UninstallKey);
    AppendBlock(list, KindRemoveRegistryKeysBlock, keys);
    return list;
}

void Entry(Bytes& b, const std::string& folder, const std::string& name, uint8_t flags)
{
    AppendCounted(b, folder);
    AppendCounted(b, name);
    b.push_back(flags);
}

void LinkEntry(Bytes& b, uint8_t depth, const std::string& folder, const std::string& name)
{
    b.push_back(depth);
    AppendCounted(b, folder);
    AppendCounted(b, name);
}

class UninstallData : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        lstrcpyA(InstallDir, (folder + "\\App").c_str());  // no "\": the routine adds it
        uninstaller = folder + "\\App\\uninst.exe";
        CreateDirectoryA((folder + "\\App").c_str(), nullptr);
        WriteWholeFile(uninstaller, ExtractedUninstaller());
        WriteWholeFile(folder + "\\App\\app.exe", Bytes{'M', 'Z'});
        lstrcpyA(UninstallerPath, uninstaller.c_str());
        TextsSpec texts;
        texts.options = RegisterUninstall;
        texts.productName = "Finish Produit";
        state.SetTexts(texts);
        OsMask = OnWindowsXp;
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey);
    }

    FinishState state;
    std::string folder, uninstaller;
};

TEST_F(UninstallData, AppendedBlocksByteForByte)
{
    const std::string fonts = "C:\\windows\\Fonts";
    state.SetFiles({
        {{"app.exe", "Finish Test;Finish Test\\Extras", "App.lnk", "", "", "App.lnk"},
         AllSystems | CheckInUseAtUninstall},
        {{"sub\\data.dll"}, AllSystems | SelfRegister, DestInstallDir, 0, 0, 0, Outcome::Replaced},
        {{"sub\\deeper"}, AllSystems | FolderOnly, DestInstallDir, 0, 0, 0, Outcome::None},
        {{"C:\\windows\\system32\\finshare.dll"},
         AllSystems | SharedFile,
         DestSharedFile,
         0,
         0,
         0,
         Outcome::Unchanged},
        {{"app.ini"}, AllSystems | SharedFile, DestInstallDir, 0, 0, 0, Outcome::PendingRestart},
        {{fonts + "\\new.ttf"}, AllSystems, DestFonts},
        {{fonts + "\\old.ttf"}, AllSystems | FontWasPresent, DestFonts},
        {{"locked.dll"}, AllSystems, DestInstallDir, 0, 0, 0, Outcome::CannotReplace},
        {{"script.reg"}, AllSystems | SelfRegister, DestInstallDir, RegistryScript},
        {{"uninst.exe"}, AllSystems, DestInstallDir, 0, 0, RoleUninstaller, Outcome::None},
        // Shortcuts only for the running system: no entry of either kind for this one.
        {{"other.exe", "Finish Test", "Other.lnk"},
         OnWindows95,
         DestInstallDir,
         0,
         0,
         0,
         Outcome::None},
    });
    state.SetRegistryList(RegistryList());

    WriteUninstallData();

    Bytes expected = ExtractedUninstaller();
    expected.resize(expected.size() - BlockHeaderSize);  // the end block is replaced
    Bytes files;
    Append32(files, 6);
    Entry(files, ".", "app.exe", EntryCheckInUse);
    Entry(files, ".\\sub", "data.dll", EntrySelfRegistered);
    Entry(files, ".\\sub", "deeper", 0);
    // finshare.dll was left as it was and no earlier installation wrote it: not listed.
    Entry(files, ".", "app.ini", 0);  // SharedFile counts only outside destination 0
    Entry(files, fonts, "new.ttf", EntryFont);
    Entry(files, ".", "script.reg", 0);
    AppendBlock(expected, KindRemoveFilesBlock, files);
    Bytes links;
    const std::string programs = ShellFolder(CSIDL_PROGRAMS);
    Append32(links, 3);
    LinkEntry(links, 0, programs + "\\Finish Test", "App.lnk");
    LinkEntry(links, 1, programs + "\\Finish Test\\Extras", "App.lnk");
    LinkEntry(links, 0, ShellFolder(CSIDL_DESKTOPDIRECTORY), "App.lnk");
    AppendBlock(expected, KindRemoveShortcutsBlock, links);
    AppendBytes(expected, RegistryList());
    AppendBlockHeader(expected, KindUninstallEnd, UninstallDataAppended, 0);

    EXPECT_EQ(ReadWholeFile(uninstaller), expected);
    EXPECT_TRUE(Exists(programs + "\\Finish Test\\Extras\\App.lnk"));
    EXPECT_FALSE(Exists(programs + "\\Finish Test\\Other.lnk"));
    EXPECT_EQ(InstallDir, folder + "\\App\\");

    // The values deployment tools read: the uninstaller's path quoted (the folder may hold
    // blanks), each text with its terminating zero.
    const std::string quoted = "\"" + uninstaller + "\"";
    const struct {
        const char* name;
        std::string text;
    } values[] = {
        {"DisplayName", "Finish Produit"},
        {"UninstallString", quoted},
        {"QuietUninstallString", quoted + " /S"},
        {"InstallLocation", folder + "\\App"},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        RegValue value = ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, v.name);
        EXPECT_EQ(value.type, DWORD(REG_SZ));
        Bytes text(v.text.begin(), v.text.end());
        text.push_back(0);
        EXPECT_EQ(value.data, text);
    }
    EXPECT_TRUE(CanAppendToUninstaller(uninstaller.c_str()));
}

TEST_F(UninstallData, SecondInstallationAppends)
{
    state.SetFiles({{{"one.txt"}}});
    WriteUninstallData();
    Bytes first = ReadWholeFile(uninstaller);
    ASSERT_TRUE(CanAppendToUninstaller(uninstaller.c_str()));

    state.SetFiles({{{"two.txt"}}, {{"C:\\elsewhere\\three.txt"}}});
    WriteUninstallData();

    Bytes expected(first.begin(), first.end() - BlockHeaderSize);
    Bytes files;
    Append32(files, 2);
    Entry(files, ".", "two.txt", 0);
    Entry(files, "C:\\elsewhere", "three.txt", 0);
    AppendBlock(expected, KindRemoveFilesBlock, files);  // no shortcuts, no registry list
    AppendBlockHeader(expected, KindUninstallEnd, UninstallDataAppended, 0);
    EXPECT_EQ(ReadWholeFile(uninstaller), expected);
}

TEST_F(UninstallData, WhenAnUninstallerMayBeExtended)
{
    EXPECT_FALSE(CanAppendToUninstaller(uninstaller.c_str()));  // as extracted: flags 0
    EXPECT_FALSE(CanAppendToUninstaller((folder + "\\missing.exe").c_str()));
    WriteWholeFile(folder + "\\tiny.exe", Bytes{0x7f, 0x7f, 2});
    EXPECT_FALSE(CanAppendToUninstaller((folder + "\\tiny.exe").c_str()));
}

TEST_F(UninstallData, ForeignOrMissingFileIsLeftAloneButProductRegistered)
{
    state.SetFiles({{{"app.exe", "", "", "", "", "Finish Alone.lnk"}}});
    Bytes foreign(100, 0x41);
    WriteWholeFile(uninstaller, foreign);
    WriteUninstallData();
    EXPECT_EQ(ReadWholeFile(uninstaller), foreign);
    EXPECT_TRUE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Alone.lnk"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").text(),
              "\"" + uninstaller + "\"");

    // Without an uninstaller: shortcuts only, no key.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey);
    DeleteFileA((ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Alone.lnk").c_str());
    UninstallerPath[0] = 0;
    WriteUninstallData();
    EXPECT_TRUE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Alone.lnk"));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName").present());
}

// A file left as it was is listed only when an earlier installation of the product listed
// it: what was on the machine before the product is never removed with it.
TEST_F(UninstallData, UnchangedListedOnlyWhenAnEarlierInstallationWroteIt)
{
    state.SetFiles({{{"kept.dll"}}});
    WriteUninstallData();  // the earlier installation wrote kept.dll
    RememberEarlierData(uninstaller.c_str());
    WriteWholeFile(uninstaller, ExtractedUninstaller());  // a reinstallation extracts it anew

    state.SetFiles({
        {{"KEPT.dll"}, AllSystems, DestInstallDir, 0, 0, 0, Outcome::Unchanged},
        {{"C:\\windows\\system32\\present.dll"},
         AllSystems | SharedFile,
         DestSharedFile,
         0,
         0,
         0,
         Outcome::Unchanged},
        {{"new.txt"}, AllSystems, DestInstallDir, 0, 0, 0, Outcome::Unchanged},
        {{"fresh.txt"}},
    });
    WriteUninstallData();
    Bytes expected = ExtractedUninstaller();
    expected.resize(expected.size() - BlockHeaderSize);
    Bytes files;
    Append32(files, 2);
    Entry(files, ".", "KEPT.dll", 0);
    Entry(files, ".", "fresh.txt", 0);
    AppendBlock(expected, KindRemoveFilesBlock, files);
    AppendBlockHeader(expected, KindUninstallEnd, UninstallDataAppended, 0);
    EXPECT_EQ(ReadWholeFile(uninstaller), expected);

    // Without earlier data (the first installation) nothing left as it was is listed.
    WriteWholeFile(uninstaller, ExtractedUninstaller());
    WriteUninstallData();
    Bytes data = ReadWholeFile(uninstaller);
    EXPECT_EQ(GetU32(data.data() + ExtractedUninstaller().size()), 1u);  // fresh.txt alone
}

// The write that fails is the Nth of the writer's; the Nth and all after it fail.
int FailingWriteAt = 0;
int WritesSeen = 0;
int CountingWrite(FileHandle file, const void* buffer, uint32_t count)
{
    if (++WritesSeen >= FailingWriteAt && FailingWriteAt)
        return 2;
    return WriteExact(file, buffer, count);
}

// A failed write anywhere (a full disk) leaves the data as it was: the earlier
// installation's data still reads, and the uninstaller may still be extended.
TEST_F(UninstallData, FailedWriteLeavesTheEarlierData)
{
    state.SetFiles({{{"one.txt"}}});
    WriteUninstallData();
    const Bytes earlier = ReadWholeFile(uninstaller);
    ASSERT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").present());
    state.SetFiles(
        {{{"two.txt", "", "", "", "", "Finish Echec.lnk"}}, {{"C:\\elsewhere\\three.txt"}}});
    state.SetRegistryList(RegistryList());

    DataWriter.write = CountingWrite;
    FailingWriteAt = 0, WritesSeen = 0;
    WriteUninstallData();  // counts the writes of a whole append
    const int writes = WritesSeen;
    ASSERT_GT(writes, 8);
    for (FailingWriteAt = 1; FailingWriteAt <= writes; ++FailingWriteAt) {
        WriteWholeFile(uninstaller, earlier);
        WritesSeen = 0;
        EXPECT_FALSE(WriteUninstallData()) << "write " << FailingWriteAt << " failed";
        EXPECT_EQ(ReadWholeFile(uninstaller), earlier) << "write " << FailingWriteAt << " failed";
        // The entry does not point at data that does not list this installation.
        EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").present())
            << "write " << FailingWriteAt << " failed";
        EXPECT_TRUE(CanAppendToUninstaller(uninstaller.c_str()));
    }
    DataWriter.write = WriteExact;
    FailingWriteAt = 0;
    DeleteFileA((ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Finish Echec.lnk").c_str());
}

// The uninstaller in place held without write sharing (running, or read by a scanner):
// nothing is appended, the call fails, and the entry that pointed at it goes.
TEST_F(UninstallData, HeldUninstallerFailsAndUnregisters)
{
    state.SetFiles({{{"one.txt"}}});
    ASSERT_TRUE(WriteUninstallData());
    const Bytes earlier = ReadWholeFile(uninstaller);
    ASSERT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").present());
    HANDLE held = CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    state.SetFiles({{{"two.txt"}}});
    EXPECT_FALSE(WriteUninstallData());
    CloseHandle(held);
    EXPECT_EQ(ReadWholeFile(uninstaller), earlier);
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").present());
}

// An uninstaller with a real program image (the PE headers of a program without sections),
// then its texts and end block: the data begins where the image ends.
Bytes PeUninstaller()
{
    Bytes file(0x40, 0);
    file[0] = 'M', file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    Append32(file, 0x4550);  // "PE\0\0", then a COFF header: no section, no optional header
    Append16(file, 0x14C);
    file.resize(file.size() + 18, 0);
    Bytes rest = ExtractedUninstaller();
    file.insert(file.end(), rest.begin() + 300, rest.end());
    return file;
}

// An append that was cut short (the installer ended after writing the new blocks, before
// joining them) leaves them after the end block: the uninstaller reads up to that block,
// and the next installation writes over them.
TEST_F(UninstallData, RemainsOfAnInterruptedAppendAreWrittenOver)
{
    WriteWholeFile(uninstaller, PeUninstaller());
    state.SetFiles({{{"one.txt"}}});
    WriteUninstallData();
    const Bytes complete = ReadWholeFile(uninstaller);
    ASSERT_TRUE(CanAppendToUninstaller(uninstaller.c_str()));

    Bytes cut = complete;
    Bytes remains;
    Append32(remains, 1);
    Entry(remains, ".", "lost.txt", 0);
    AppendBytes(cut, remains);
    AppendBlockHeader(cut, KindUninstallEnd, UninstallDataAppended, 0);
    WriteWholeFile(uninstaller, cut);
    EXPECT_TRUE(CanAppendToUninstaller(uninstaller.c_str()));

    state.SetFiles({{{"two.txt"}}});
    WriteUninstallData();
    Bytes expected(complete.begin(), complete.end() - BlockHeaderSize);
    Bytes files;
    Append32(files, 1);
    Entry(files, ".", "two.txt", 0);
    AppendBlock(expected, KindRemoveFilesBlock, files);
    AppendBlockHeader(expected, KindUninstallEnd, UninstallDataAppended, 0);
    EXPECT_EQ(ReadWholeFile(uninstaller), expected);
}

// The data goes into the file named by UninstallDataPath (the new uninstaller waiting for
// the restart); the key still names the uninstaller's own path.
TEST_F(UninstallData, DataGoesIntoTheFileThatWillBeInPlace)
{
    const std::string waiting = folder + "\\App\\uninst.$$A";
    WriteWholeFile(waiting, ExtractedUninstaller());
    lstrcpyA(UninstallDataPath, waiting.c_str());
    state.SetFiles({{{"one.txt"}}});
    WriteUninstallData();
    UninstallDataPath[0] = 0;
    EXPECT_EQ(ReadWholeFile(uninstaller), ExtractedUninstaller());
    EXPECT_TRUE(CanAppendToUninstaller(waiting.c_str()));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString").text(),
              "\"" + uninstaller + "\"");
}

TEST(RecordInstallFolder, RegistryValueAndIniKey)
{
    FinishState state;
    std::string folder = TestFolder("remembered");
    std::string ini = folder + "\\product.ini";
    const char* key = "Software\\FinishTests\\Folder";
    struct Case {
        uint32_t root;
        HKEY expectedRoot;
        const char* value;
    } cases[] = {
        {FolderRootLocalMachine, HKEY_LOCAL_MACHINE, "Dossier"},
        {7, HKEY_CURRENT_USER, nullptr},  // any other root: HKCU; no name: default value
    };
    for (const Case& c : cases) {
        TextsSpec texts;
        texts.options = StoreFolderInRegistry | StoreFolderInIni;
        texts.registryRoot = c.root;
        texts.registryKey = key;
        texts.registryValue = c.value;
        texts.iniFile = ini.c_str();
        texts.iniSection = "Chemins";
        texts.iniKey = "Installation";
        state.SetTexts(texts);
        lstrcpyA(InstallDir, "C:\\Prog\\Finish\\");
        RecordInstallFolder();
        RegValue v = ReadValue(c.expectedRoot, key, c.value);
        EXPECT_EQ(v.type, DWORD(REG_SZ));
        EXPECT_EQ(v.text(), "C:\\Prog\\Finish");
        char read[MAX_PATH] = "";
        GetPrivateProfileStringA("Chemins", "Installation", "", read, sizeof read, ini.c_str());
        EXPECT_STREQ(read, "C:\\Prog\\Finish");
        EXPECT_STREQ(InstallDir, "C:\\Prog\\Finish\\");
    }

    // A drive root keeps its "\"; without the options nothing is written.
    TextsSpec texts;
    texts.options = StoreFolderInIni;
    texts.iniFile = ini.c_str();
    texts.iniSection = "Chemins";
    texts.iniKey = "Racine";
    state.SetTexts(texts);
    lstrcpyA(InstallDir, "D:\\");
    RecordInstallFolder();
    char read[MAX_PATH] = "";
    GetPrivateProfileStringA("Chemins", "Racine", "", read, sizeof read, ini.c_str());
    EXPECT_STREQ(read, "D:\\");
    EXPECT_STREQ(InstallDir, "D:\\");
}

}  // namespace
