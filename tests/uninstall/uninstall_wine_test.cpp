// uninstall.exe under Wine, against uninstall data written by the installer's own
// routines: each test installs a small product the way the install loop leaves it (files
// on disk, fonts, shared counts and components registered, then WriteUninstallData), runs
// the uninstaller as a user or a script would, and compares the system afterwards with the
// system before: a listing of the folders involved and a dump of the registry keys.
#include "finish_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <set>

#include "data_builder.h"
#include "snapshot.h"
#include "engine/fonts.h"
#include "robot.h"
#include "uninstaller.h"

namespace {

const char Root[] = "C:\\UninstTests";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char NtFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char ProductsKey[] = "Software\\UninstTests";
const char ComponentKey[] = "Software\\FinishTests";
const char WineTahoma[] = "Z:\\usr\\share\\wine\\fonts\\tahoma.ttf";
constexpr DWORD RunTimeout = 60000;
constexpr DWORD ExitDamaged = 0xFFFFFFFF;
constexpr DWORD ExitDeclined = 0xFFFFFFFE;

// The French texts that the package builder writes, for the product `p`.
std::vector<std::string> FrenchTexts(const std::string& p)
{
    return {"Désinstallation de " + p,
            "Voulez-vous vraiment supprimer " + p + " et tous ses composants ?",
            p + " a été supprimé de votre ordinateur.",
            "Certains éléments n'ont pas pu être supprimés. Vous pouvez les supprimer vous-même.",
            "Le fichier partagé suivant n'est plus utilisé par aucun programme "
            ":\n%s\n\nVoulez-vous le supprimer ?",
            "O&ui",
            "Oui pour tou&s",
            "&Non",
            "N&on pour tous",
            "Suppression des fichiers...",
            "Suppression des raccourcis...",
            "Nettoyage du registre...",
            "Le fichier suivant est en cours d'utilisation :\n%s\n\nFermez le programme qui "
            "l'utilise, puis réessayez.",
            "OK",
            "Annuler"};
}

std::string Folder(int csidl)
{
    return ShellFolder(csidl);
}
std::string SystemFolder()
{
    char path[MAX_PATH];
    GetSystemDirectoryA(path, sizeof path);
    return path;
}
std::string FontsFolder()
{
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, sizeof path);
    return std::string(path) + "\\Fonts";
}

void MakeFolders(const std::string& path)
{
    for (size_t at = 3; at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

Snapshot Take()
{
    Snapshot s;
    for (const std::string& folder : {std::string(Root), Folder(CSIDL_PROGRAMS), FontsFolder()})
        ListInto(folder, s.files);
    // The desktop folder lies in the home folder that every prefix copy shares: only the
    // links of these tests are looked at there.
    for (const char* link : {"\\UninstTests Carnet.lnk"})
        if (Exists(Folder(CSIDL_DESKTOPDIRECTORY) + link))
            s.files.insert(Folder(CSIDL_DESKTOPDIRECTORY) + link);
    for (const char* name : {"uninst_partage.dll", "uninst_commun.dll", "uninst_perso.dll"})
        if (Exists(SystemFolder() + "\\" + name))
            s.files.insert(SystemFolder() + "\\" + name);
    DumpKey(HKEY_LOCAL_MACHINE, UninstallKey, s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, SharedDllsKey, s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, NtFontsKey, s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, ProductsKey, s.registry);
    DumpKey(HKEY_CURRENT_USER, ComponentKey, s.registry);
    return s;
}

// ---- an installation through the installer's routines ---------------------------------
struct Product {
    std::string name, dir, uninstaller;
    size_t imageSize = 0, textsBlockSize = 0;
};

Product MakeProduct(const std::string& name)
{
    Product p;
    p.name = name;
    p.dir = std::string(Root) + "\\" + name;
    p.uninstaller = p.dir + "\\uninst.exe";
    return p;
}

std::string TargetOf(const Product& p, const std::string& name)
{
    return name.size() > 1 && name[1] == ':' ? name : p.dir + "\\" + name;
}

using KeyList = std::vector<udata::Key>;

Bytes RegistryList(const Product& p, const KeyList& more = {})
{
    Bytes list;
    udata::Block(list, KindUninstallOptionsBlock, udata::Options(2, 0, 0));
    KeyList keys = {{0x80000002, std::string(ProductsKey) + "\\" + p.name},
                    {0x80000002, std::string(UninstallKey) + "\\" + p.name}};
    keys.insert(keys.end(), more.begin(), more.end());
    udata::Block(list, KindRemoveRegistryKeysBlock, udata::Keys(keys));
    return list;
}

// Puts the files of `records` in place as the install loop would, registers what they
// ask for, and writes the uninstall data (into a fresh uninstaller, or appended to the
// one there with `append`).
void Install(FinishState& state, Product& p, const std::vector<RecordSpec>& records,
             bool append = false, const KeyList& keys = {})
{
    MakeFolders(p.dir);
    for (const RecordSpec& r : records) {
        std::string target = TargetOf(p, r.strings[0]);
        if (r.flags & FolderOnly) {
            MakeFolders(target.substr(0, target.size() - 1));
            continue;
        }
        MakeFolders(target.substr(0, target.rfind('\\')));
        lstrcpyA(TargetPath, target.c_str());
        if (r.destination == DestFonts) {
            ASSERT_TRUE(CopyFileA(WineTahoma, target.c_str(), FALSE));
            InstallFont(target.c_str());
        } else if (r.flags & SelfRegister) {
            ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\finish_component.dll").c_str(),
                                  target.c_str(), FALSE));
            CallRegistrationEntry(false);
        } else {
            std::string text = "contenu de " + target;
            WriteWholeFile(target, Bytes(text.begin(), text.end()));
        }
        if (r.fileOptions & ReadOnly)
            SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        if ((r.flags & SharedFile) && r.destination != DestInstallDir)
            AddSharedReference();
    }
    if (!append) {
        Bytes file = ReadWholeFile(robot::BinFile("uninstall.exe"));
        ASSERT_FALSE(file.empty());
        p.imageSize = file.size();
        Bytes texts;
        udata::Block(texts, KindUninstallTextsBlock, udata::Texts(FrenchTexts(p.name)));
        p.textsBlockSize = texts.size();
        AppendBytes(file, texts);
        udata::End(file, 0);
        WriteWholeFile(p.uninstaller, file);
    }
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(ProductsKey) + "\\" + p.name).c_str(), &key),
        ERROR_SUCCESS);
    RegSetValueExA(key, "Dossier", 0, REG_SZ, reinterpret_cast<const BYTE*>(p.dir.c_str()),
                   DWORD(p.dir.size() + 1));
    RegCloseKey(key);

    TextsSpec texts;
    texts.options = RegisterUninstall | (append ? AppendToUninstaller : 0);
    texts.productName = p.name;
    state.SetTexts(texts);
    state.SetFiles(records);
    state.SetRegistryList(RegistryList(p, keys));
    lstrcpyA(InstallDir, p.dir.c_str());
    lstrcpyA(UninstallerPath, p.uninstaller.c_str());
    WriteUninstallData();
}

// The uninstallers' copies (_inst<n>.exe in the temporary folder) still running.
std::vector<DWORD> RunningCopies()
{
    std::vector<DWORD> copies;
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE)
        return copies;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(all, &entry); more; more = Process32Next(all, &entry)) {
        std::string name = entry.szExeFile;
        name = name.substr(name.find_last_of('\\') + 1);
        CharLowerA(name.data());
        if (name.rfind("_inst", 0) == 0 && name.size() > 9 &&
            name.compare(name.size() - 4, 4, ".exe") == 0)
            copies.push_back(entry.th32ProcessID);
    }
    CloseHandle(all);
    return copies;
}

// An uninstallation ends with its copy, not with the uninstaller: after deleting the
// uninstaller, the copy tries the listed folders once more, and a folder that another program
// is removing cannot be listed under Wine (a sharing violation) even when the removal fails
// because the folder is not empty; last, the copy schedules its own deletion at the restart,
// a read, append and write of the one registry value of delayed deletions that must not
// overlap another program's scheduling nor Wine's restart carrying the list out.
bool WaitCopiesEnded(DWORD timeout = 30000)
{
    return robot::WaitUntil([] { return RunningCopies().empty(); }, timeout);
}

// The paths that wait for the restart to be deleted (the delayed renames without a target).
std::set<std::string> PendingDeletions()
{
    std::set<std::string> pending;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return pending;
    DWORD size = 0;
    std::vector<char> list;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
        list.resize(size + 2);
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(list.data()), &size);
    }
    RegCloseKey(key);
    // Pairs of strings, source then target; an empty target deletes the source.
    for (size_t at = 0; at < size && list[at];) {
        std::string source = list.data() + at;
        at += source.size() + 1;
        std::string target = at < size ? list.data() + at : "";
        at += target.size() + 1;
        if (source.rfind("\\??\\", 0) == 0)
            source.erase(0, 4);
        if (target.empty())
            pending.insert(source);
    }
    return pending;
}

// ---- running the uninstaller ----------------------------------------------------------
robot::Process Start(const Product& p, bool unattended)
{
    std::string line = robot::QuoteArg(p.uninstaller) + (unattended ? " /S" : "");
    return robot::Process::Start(line);
}

DWORD RunUnattended(const Product& p)
{
    robot::Process run = Start(p, true);
    EXPECT_TRUE(run.ok());
    EXPECT_TRUE(run.Wait(RunTimeout));
    return run.ExitCode().value_or(0xDEAD);
}

bool WaitGone(const std::string& path, DWORD timeout = 20000)
{
    return robot::WaitUntil([&] { return !Exists(path); }, timeout);
}

// The next box of the uninstaller (question, message or summary), read.
robot::MessageBoxContent NextBox(const robot::Process& run, HWND* box)
{
    *box = robot::FindMessageBox(run.id(), 20000);
    EXPECT_NE(*box, nullptr);
    if (!*box)
        return {};
    robot::WaitPainted(*box);
    return robot::ReadMessageBox(*box);
}

// A screenshot once the frame too is drawn (Wine paints a new window's caption after its
// client area).
void Shot(HWND window, const char* name)
{
    robot::Pause(700);
    robot::SaveScreenshot(window, name);
}

// Presses the button of that caption and waits for the box to go, so that the next box
// looked for is not this one.
bool Answer(HWND box, const std::string& caption)
{
    return robot::PressMessageBoxButtonByCaption(box, caption) && robot::WaitWindowGone(box);
}

std::vector<std::string> Captions(const robot::MessageBoxContent& content)
{
    std::vector<std::string> captions;
    for (const robot::BoxButton& b : content.buttons)
        captions.push_back(b.caption);
    return captions;
}

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system keys that installations count on are there before any installation.
        // So are the parents of the keys that the test products and the test component
        // make and remove (a product removes its own key, not the folder of keys above it).
        for (auto [root, name] :
             {std::pair{HKEY_LOCAL_MACHINE, SharedDllsKey},
              std::pair{HKEY_LOCAL_MACHINE, ProductsKey},
              std::pair{HKEY_CURRENT_USER, "Software\\FinishTests\\Component"}}) {
            HKEY key;
            RegCreateKeyA(root, name, &key);
            RegCloseKey(key);
        }
        MakeFolders(Root);
        DetectSystem();  // the fonts key of this system
        EXPECT_TRUE(WaitCopiesEnded()) << "the uninstaller's copy of the test before still runs";
    }
    FinishState state;
};

TEST_F(Uninstall, AnsweredRemovalLeavesTheSystemAsBeforeTheInstallation)
{
    Snapshot before = Take();
    Product p = MakeProduct("Carnet");
    const std::string shared = SystemFolder() + "\\uninst_partage.dll";
    Install(state, p,
            {
                {{"carnet.exe", "UninstTests Carnet;UninstTests Carnet\\Extras", "Carnet.lnk", "",
                  "", "UninstTests Carnet.lnk"},
                 AllSystems | CheckInUseAtUninstall},
                {{"lisezmoi.txt"}, AllSystems, DestInstallDir, ReadOnly},
                {{"modeles\\lettres\\lettre.txt"}},
                {{"vide\\"}, AllSystems | FolderOnly},
                {{"modeles\\composant.dll"}, AllSystems | SelfRegister},
                {{shared}, AllSystems | SharedFile, DestSharedFile},
                {{FontsFolder() + "\\uninsttahoma.ttf"}, AllSystems, DestFonts},
            });
    Snapshot installed = Take();
    ASSERT_TRUE(
        installed.files.count(Folder(CSIDL_PROGRAMS) + "\\UninstTests Carnet\\Extras\\Carnet.lnk"));
    ASSERT_TRUE(installed.files.count(Folder(CSIDL_DESKTOPDIRECTORY) + "\\UninstTests Carnet.lnk"));
    ASSERT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, NtFontsKey, "Tahoma (TrueType)").present());
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, "Software\\FinishTests\\Component", "composant.dll")
                    .present());
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 1u);
    ASSERT_TRUE(
        ReadValue(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Carnet", "UninstallString")
            .present());

    // No: nothing changes.
    {
        robot::Process run = Start(p, false);
        HWND box;
        robot::MessageBoxContent question = NextBox(run, &box);
        EXPECT_EQ(question.caption, "Désinstallation de Carnet");
        EXPECT_EQ(question.text, "Voulez-vous vraiment supprimer Carnet et tous ses composants ?");
        EXPECT_EQ(Captions(question), (std::vector<std::string>{"O&ui", "&Non"}));
        Shot(box, "uninstall_question.png");
        ASSERT_TRUE(Answer(box, "&Non"));
        ASSERT_TRUE(run.Wait(RunTimeout));
        EXPECT_EQ(run.ExitCode(), ExitDeclined);
        Snapshot after = Take();
        EXPECT_EQ(after.files, installed.files);
        EXPECT_EQ(after.registry, installed.registry);
    }

    // Yes, and yes to the shared file whose count reaches 0.
    robot::Process run = Start(p, false);
    HWND box;
    NextBox(run, &box);
    ASSERT_TRUE(Answer(box, "O&ui"));
    robot::MessageBoxContent sharedQuestion = NextBox(run, &box);
    EXPECT_EQ(sharedQuestion.text,
              "Le fichier partagé suivant n'est plus utilisé par aucun programme :\n" + shared +
                  "\n\nVoulez-vous le supprimer ?");
    EXPECT_EQ(Captions(sharedQuestion),
              (std::vector<std::string>{"O&ui", "Oui pour tou&s", "&Non", "N&on pour tous"}));
    Shot(nullptr, "uninstall_progress.png");  // the progress window behind
    ASSERT_TRUE(Answer(box, "O&ui"));
    robot::MessageBoxContent summary = NextBox(run, &box);
    EXPECT_EQ(summary.text, "Carnet a été supprimé de votre ordinateur.");
    EXPECT_EQ(Captions(summary), (std::vector<std::string>{"OK"}));
    Shot(box, "uninstall_summary.png");
    ASSERT_TRUE(Answer(box, "OK"));
    ASSERT_TRUE(run.Wait(RunTimeout));
    EXPECT_EQ(run.ExitCode(), 0u);

    EXPECT_TRUE(WaitGone(p.dir)) << "the copy removes the uninstaller and its folder";
    Snapshot after = Take();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.registry, before.registry);
}

TEST_F(Uninstall, HeldFileIsKeptReportedAndGoneAfterTheRestart)
{
    Product p = MakeProduct("Tenu");
    Install(state, p, {{{"tenu.dat"}}, {{"libre.txt"}}, {{"sous\\autre.txt"}}});
    HANDLE holder = CreateFileA((p.dir + "\\tenu.dat").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    EXPECT_EQ(RunUnattended(p), 2u) << "the held file and the folder it keeps";
    ASSERT_TRUE(WaitCopiesEnded());
    EXPECT_FALSE(Exists(p.uninstaller));
    std::set<std::string> left;
    ListInto(p.dir, left);
    EXPECT_EQ(left, (std::set<std::string>{p.dir + "\\tenu.dat"}));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\Tenu", "DisplayName")
                     .present());
    const std::set<std::string> pending = PendingDeletions();
    EXPECT_TRUE(pending.count(p.dir + "\\tenu.dat")) << "the held file waits for the restart";
    EXPECT_TRUE(pending.count(p.dir)) << "and so does its folder";

    CloseHandle(holder);
    ASSERT_TRUE(robot::SimulateRestart());
    EXPECT_FALSE(Exists(p.dir + "\\tenu.dat"));
    EXPECT_FALSE(Exists(p.dir));
}

TEST_F(Uninstall, FileInUseIsReportedWithItsTextAndKept)
{
    Product p = MakeProduct("Occupe");
    Install(state, p, {{{"occupe.exe"}, AllSystems | CheckInUseAtUninstall}, {{"autre.txt"}}});
    const std::string busy = p.dir + "\\occupe.exe";
    HANDLE holder = CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    robot::Process run = Start(p, false);
    HWND box;
    NextBox(run, &box);
    ASSERT_TRUE(Answer(box, "O&ui"));
    robot::MessageBoxContent inUse = NextBox(run, &box);
    EXPECT_EQ(inUse.text, "Le fichier suivant est en cours d'utilisation :\n" + busy +
                              "\n\nFermez le programme qui l'utilise, puis réessayez.");
    Shot(nullptr, "uninstall_in_use.png");
    ASSERT_TRUE(Answer(box, "OK"));
    robot::MessageBoxContent summary = NextBox(run, &box);
    EXPECT_EQ(summary.text.rfind("Certains éléments n'ont pas pu être supprimés.", 0), 0u)
        << summary.text;
    EXPECT_NE(summary.text.find(busy), std::string::npos) << summary.text;
    Shot(box, "uninstall_summary_kept.png");
    ASSERT_TRUE(Answer(box, "OK"));
    ASSERT_TRUE(run.Wait(RunTimeout));
    EXPECT_EQ(run.ExitCode(), 2u) << "the file in use and its folder";
    CloseHandle(holder);
    EXPECT_TRUE(Exists(busy));
    EXPECT_FALSE(Exists(p.dir + "\\autre.txt"));
    EXPECT_TRUE(WaitGone(p.uninstaller));
}

TEST_F(Uninstall, SharedFileOfTwoProductsGoesWithTheSecond)
{
    const std::string shared = SystemFolder() + "\\uninst_commun.dll";
    Product first = MakeProduct("Premier"), second = MakeProduct("Second");
    Install(state, first, {{{"premier.exe"}}, {{shared}, AllSystems | SharedFile, DestSharedFile}});
    Install(state, second, {{{"second.exe"}}, {{shared}, AllSystems | SharedFile, DestSharedFile}});
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 2u);

    EXPECT_EQ(RunUnattended(first), 0u);
    EXPECT_TRUE(Exists(shared));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 1u);
    EXPECT_TRUE(WaitGone(first.dir));

    robot::Process run = Start(second, false);
    HWND box;
    NextBox(run, &box);
    ASSERT_TRUE(Answer(box, "O&ui"));
    robot::MessageBoxContent question = NextBox(run, &box);
    EXPECT_NE(question.text.find(shared), std::string::npos);
    ASSERT_TRUE(Answer(box, "Oui pour tou&s"));
    robot::MessageBoxContent summary = NextBox(run, &box);
    EXPECT_EQ(summary.text, "Second a été supprimé de votre ordinateur.");
    ASSERT_TRUE(Answer(box, "OK"));
    ASSERT_TRUE(run.Wait(RunTimeout));
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_FALSE(Exists(shared));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).present());
    EXPECT_TRUE(WaitGone(second.dir));
}

TEST_F(Uninstall, UnattendedKeepsSharedFilesAndAUsersFileWithItsFolder)
{
    const std::string shared = SystemFolder() + "\\uninst_perso.dll";
    Product p = MakeProduct("Perso");
    Install(state, p,
            {{{"perso.exe"}},
             {{"doc\\manuel.txt"}},
             {{shared}, AllSystems | SharedFile, DestSharedFile}});
    const std::string mine = p.dir + "\\mes notes.txt";
    WriteWholeFile(mine, Bytes{'x'});

    EXPECT_EQ(RunUnattended(p), 2u) << "the shared file and the folder of the user's file";
    ASSERT_TRUE(WaitCopiesEnded());
    EXPECT_FALSE(Exists(p.uninstaller));
    std::set<std::string> left;
    ListInto(p.dir, left);
    EXPECT_EQ(left, (std::set<std::string>{mine}));
    EXPECT_TRUE(Exists(shared));
    RegValue count = ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str());
    EXPECT_TRUE(count.present());
    EXPECT_EQ(count.dword(), 0u);
    DeleteFileA(shared.c_str());
}

TEST_F(Uninstall, TwoInstallationsInOneUninstallerAreRemovedTogether)
{
    Snapshot before = Take();
    Product p = MakeProduct("Suite");
    const std::string elsewhere = std::string(Root) + "\\Ailleurs";
    Install(state, p, {{{"suite.exe", "UninstTests Suite", "Suite.lnk"}}, {{"modules\\a.dll"}}});
    Install(state, p,
            {{{"modules\\b.dll", "UninstTests Suite", "Module B.lnk"}},
             {{elsewhere + "\\"}, AllSystems | FolderOnly},
             {{elsewhere + "\\c.txt"}}},
            /*append=*/true);
    ASSERT_TRUE(Exists(elsewhere + "\\c.txt"));
    ASSERT_TRUE(Exists(Folder(CSIDL_PROGRAMS) + "\\UninstTests Suite\\Module B.lnk"));

    EXPECT_EQ(RunUnattended(p), 0u);
    EXPECT_TRUE(WaitGone(p.dir));
    Snapshot after = Take();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.registry, before.registry);
}

TEST_F(Uninstall, DamagedDataRemovesNothing)
{
    struct Case {
        const char* what;
        void (*damage)(Bytes& file, const Product& p);
    } cases[] = {
        {"truncated", [](Bytes& f, const Product&) { f.resize(f.size() - 20); }},
        {"files block length past its content",
         [](Bytes& f, const Product& p) { f[p.imageSize + p.textsBlockSize + 4] += 3; }},
        {"entry count past the block",
         [](Bytes& f, const Product& p) { f[p.imageSize + p.textsBlockSize + 8 + 1] = 0x10; }},
        {"no installation completed",
         [](Bytes& f, const Product& p) {
             f.resize(p.imageSize + p.textsBlockSize);
             udata::End(f, 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        Product p = MakeProduct("Abime" + std::to_string(n++));
        Install(state, p, {{{"abime.exe"}}, {{"sous\\donnees.txt"}}});
        Bytes file = ReadWholeFile(p.uninstaller);
        c.damage(file, p);
        WriteWholeFile(p.uninstaller, file);
        std::set<std::string> installed;
        ListInto(p.dir, installed);

        EXPECT_EQ(RunUnattended(p), ExitDamaged) << c.what;
        std::set<std::string> left;
        ListInto(p.dir, left);
        EXPECT_EQ(left, installed) << c.what;
        EXPECT_TRUE(
            ReadValue(HKEY_LOCAL_MACHINE, std::string(UninstallKey) + "\\" + p.name, "DisplayName")
                .present())
            << c.what;
    }

    // With its window: the message, in a title of its own.
    Product p = MakeProduct("Abime" + std::to_string(n - 1));  // the last one, damaged
    robot::Process run = Start(p, false);
    HWND box;
    robot::MessageBoxContent message = NextBox(run, &box);
    EXPECT_EQ(message.caption, "Désinstallation");
    EXPECT_NE(message.text.find("endommagées ou absentes"), std::string::npos) << message.text;
    EXPECT_NE(message.text.find("Nothing was removed."), std::string::npos) << message.text;
    Shot(box, "uninstall_damaged.png");
    ASSERT_TRUE(robot::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(run.Wait(RunTimeout));
    EXPECT_EQ(run.ExitCode(), ExitDamaged);
    EXPECT_TRUE(Exists(p.dir + "\\abime.exe"));
}

// ---- what the uninstaller must never remove --------------------------------------------

// An uninstaller for `p` whose data are `blocks` after the texts, as if installed.
void WriteUninstaller(const Product& p, const Bytes& blocks)
{
    Bytes file = ReadWholeFile(robot::BinFile("uninstall.exe"));
    udata::Block(file, KindUninstallTextsBlock, udata::Texts(FrenchTexts(p.name)));
    AppendBytes(file, blocks);
    udata::End(file);
    MakeFolders(p.dir);
    WriteWholeFile(p.uninstaller, file);
}

DWORD RunLine(const std::string& line)
{
    robot::Process run = robot::Process::Start(line);
    EXPECT_TRUE(run.ok());
    EXPECT_TRUE(run.Wait(RunTimeout)) << line;
    if (run.Running())
        run.Kill();
    return run.ExitCode().value_or(0xDEAD);
}

// Makes `link` a junction to the folder `target`; false when this system makes none.
bool MakeJunction(const std::string& link, const std::string& target)
{
    if (!CreateDirectoryA(link.c_str(), nullptr))
        return false;
    HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // A mount point's data: tag, lengths, the NT target and the printed target in UTF-16.
    std::wstring nt = L"\\??\\" + std::wstring(target.begin(), target.end());
    std::wstring printed(target.begin(), target.end());
    std::vector<BYTE> data(16 + (nt.size() + printed.size() + 2) * 2);
    auto word = [&](size_t at, size_t v) {
        data[at] = BYTE(v);
        data[at + 1] = BYTE(v >> 8);
    };
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(&data[0], &tag, 4);
    word(4, data.size() - 8);
    word(10, nt.size() * 2);
    word(12, (nt.size() + 1) * 2);
    word(14, printed.size() * 2);
    memcpy(&data[16], nt.c_str(), (nt.size() + 1) * 2);
    memcpy(&data[16 + (nt.size() + 1) * 2], printed.c_str(), (printed.size() + 1) * 2);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(), DWORD(data.size()), nullptr,
                              0, &returned, nullptr);
    CloseHandle(h);
    DWORD attributes = GetFileAttributesA(link.c_str());
    return ok && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file that cannot be deleted now (a loaded module) waits for the restart under a new
// name: a file installed at its name before the restart is not the one deleted then.
TEST_F(Uninstall, DeletionAtRestartSparesAFileInstalledAtTheNameMeanwhile)
{
    Product p = MakeProduct("Charge");
    Install(state, p, {{{"module.dll"}}, {{"autre.txt"}}});
    const std::string module = p.dir + "\\module.dll";
    ASSERT_TRUE(
        CopyFileA((ProgramFolder() + "\\finish_component.dll").c_str(), module.c_str(), FALSE));
    HMODULE loaded = LoadLibraryA(module.c_str());
    ASSERT_NE(loaded, nullptr);

    DWORD exit = RunUnattended(p);
    if (exit == 0u) {
        FreeLibrary(loaded);
        GTEST_SKIP() << "this system deletes a loaded module";
    }
    EXPECT_EQ(exit, 2u) << "the module and its folder";
    EXPECT_TRUE(WaitGone(p.uninstaller));
    std::set<std::string> left;
    ListInto(p.dir, left);
    ASSERT_EQ(left.size(), 1u);
    const std::string waiting = *left.begin();
    EXPECT_NE(waiting, module) << "it waits under a name of its own";
    // Installed again before the restart.
    WriteWholeFile(module, Bytes{'n', 'e', 'w'});
    FreeLibrary(loaded);
    ASSERT_TRUE(robot::SimulateRestart());
    EXPECT_FALSE(Exists(waiting));
    EXPECT_EQ(ReadWholeFile(module), (Bytes{'n', 'e', 'w'}));
}

// The arguments of the copy that removes the uninstaller, typed by anyone: nothing goes,
// neither from the product's uninstaller nor from a copy of it in the temporary folder,
// whatever the handle number, not even the uninstaller named as the original.
TEST_F(Uninstall, CopysCommandLineTypedByAnyoneRemovesNothing)
{
    Product p = MakeProduct("Copie");
    Install(state, p, {{{"copie.exe"}}, {{"sous\\donnees.txt"}}});
    const std::string victim = std::string(Root) + "\\Victime\\rapport.docx";
    MakeFolders(std::string(Root) + "\\Victime\\vide");
    WriteWholeFile(victim, Bytes{'d', 'o', 'c'});
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string copy = std::string(temp) + "_inst990.exe";
    ASSERT_TRUE(CopyFileA(p.uninstaller.c_str(), copy.c_str(), FALSE));
    std::set<std::string> before;
    ListInto(Root, before);
    const char SessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

    const std::string original = robot::QuoteArg(p.uninstaller);
    const std::string target = robot::QuoteArg(victim);
    const std::string lines[] = {
        robot::QuoteArg(p.uninstaller) + " /D0 " + target,
        robot::QuoteArg(p.uninstaller) + " /D4 " + original,
        robot::QuoteArg(copy) + " /D0 " + target,
        robot::QuoteArg(copy) + " /D0 " + original,
        robot::QuoteArg(copy) + " /D4 " + original,
        robot::QuoteArg(copy) + " /D8 " + original,
        robot::QuoteArg(copy) + " /D12 " + original,
        robot::QuoteArg(copy) + " /D4294967295 " + original,
        robot::QuoteArg(copy) + " /D4294967294 " + target,
        robot::QuoteArg(copy) + " /d28 " + target,
        robot::QuoteArg(copy) + " /D0 \"vide\"",
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(RunLine(line), ExitDamaged) << line;
        std::set<std::string> after;
        ListInto(Root, after);
        EXPECT_EQ(after, before) << line;
    }
    EXPECT_TRUE(Exists(copy));
    DeleteFileA(copy.c_str());
    // Nothing of the product or of the victim waits for the restart (the copies of earlier
    // removals may add their own deletion meanwhile).
    RegValue after = ReadValue(HKEY_LOCAL_MACHINE, SessionManager, "PendingFileRenameOperations");
    std::string waiting(after.data.begin(), after.data.end());
    for (const char* name : {"Victime", "Copie", "rapport"})
        EXPECT_EQ(waiting.find(name), std::string::npos) << name;
}

// A user-writable folder of an absolute entry, or a shortcut's folder, replaced by a
// junction to another folder: nothing in that folder is touched, and the link goes only
// when it is listed itself.
TEST_F(Uninstall, NothingIsRemovedThroughAJunction)
{
    const std::string data = std::string(Root) + "\\Donnees\\Lie";
    const std::string links = Folder(CSIDL_PROGRAMS) + "\\UninstTests Lie";
    Product p = MakeProduct("Lie");
    Install(state, p,
            {{{"lie.exe", "UninstTests Lie", "Lie.lnk"}},
             {{data + "\\"}, AllSystems | FolderOnly},
             {{data + "\\reglages.ini"}},
             {{data + "\\sous\\cache.dat"}}});
    ASSERT_TRUE(Exists(links + "\\Lie.lnk"));

    // What the junctions lead to: files of the same names, not the product's.
    const std::string kept = std::string(Root) + "\\Garde";
    const std::string keptLinks = std::string(Root) + "\\GardeLiens";
    MakeFolders(kept + "\\sous");
    MakeFolders(keptLinks);
    for (const std::string& f :
         {kept + "\\reglages.ini", kept + "\\sous\\cache.dat", keptLinks + "\\Lie.lnk"})
        WriteWholeFile(f, Bytes{'k'});
    DeleteFileA((data + "\\reglages.ini").c_str());
    DeleteFileA((data + "\\sous\\cache.dat").c_str());
    RemoveDirectoryA((data + "\\sous").c_str());
    RemoveDirectoryA(data.c_str());
    DeleteFileA((links + "\\Lie.lnk").c_str());
    RemoveDirectoryA(links.c_str());
    if (!MakeJunction(data, kept) || !MakeJunction(links, keptLinks))
        GTEST_SKIP() << "this system makes no junction";
    std::set<std::string> keptBefore;
    ListInto(kept, keptBefore);
    ListInto(keptLinks, keptBefore);

    RunUnattended(p);
    EXPECT_TRUE(WaitGone(p.dir));
    std::set<std::string> keptAfter;
    ListInto(kept, keptAfter);
    ListInto(keptLinks, keptAfter);
    EXPECT_EQ(keptAfter, keptBefore);
    EXPECT_EQ(ReadWholeFile(kept + "\\reglages.ini"), Bytes{'k'});
}

// The same road in this process, with folders that the link test takes for links (Wine
// makes no junctions): the folder of absolute entries, and a shortcut's folder. Nothing
// below them is touched; the entries are reported as kept; the rest goes as before.
TEST_F(Uninstall, NothingIsRemovedBelowAFolderTakenForALink)
{
    const std::string base = std::string(Root) + "\\Lien";
    static std::string data, menu;
    data = base + "\\Donnees";
    menu = base + "\\Menu\\Produit";
    MakeFolders(data + "\\sous");
    MakeFolders(menu);
    MakeFolders(base + "\\App");
    const std::string files[] = {data + "\\a.txt", data + "\\sous\\b.txt", menu + "\\x.lnk"};
    for (const std::string& f : files)
        WriteWholeFile(f, Bytes{'k'});
    WriteWholeFile(base + "\\App\\app.exe", Bytes{'a'});
    Bytes d;
    udata::Block(d, KindUninstallTextsBlock, udata::Texts(FrenchTexts("Lien")));
    udata::Block(d, KindRemoveFilesBlock,
                 udata::Files({{".", "app.exe", 0},
                               {data, "", 0},
                               {data, "a.txt", 0},
                               {data + "\\sous", "b.txt", 0}}));
    udata::Block(d, KindRemoveShortcutsBlock, udata::Shortcuts({{1, menu, "x.lnk"}}));
    udata::End(d);
    UninstallData parsed;
    ASSERT_EQ(ReadUninstallData(d.data(), uint32_t(d.size()), &parsed), DataOk);

    bool (*saved)(const char*, unsigned long) = FolderIsLink;
    FolderIsLink = [](const char* folder, unsigned long) {
        return lstrcmpiA(folder, data.c_str()) == 0 || lstrcmpiA(folder, menu.c_str()) == 0;
    };
    Removal removal;
    BeginRemoval(&removal, &parsed, (base + "\\App\\uninst.exe").c_str(), true);
    uint32_t kept = RemoveListed(&removal);
    std::set<std::string> reported;
    for (uint32_t i = 0; i < removal.kept.count; ++i)
        reported.insert(PathListAt(&removal.kept, i));
    EndRemoval(&removal);
    FolderIsLink = saved;
    FreeUninstallData(&parsed);

    for (const std::string& f : files) {
        EXPECT_EQ(ReadWholeFile(f), Bytes{'k'}) << f;
        if (f.find("sous") == std::string::npos)
            EXPECT_TRUE(reported.count(f)) << f;
    }
    EXPECT_TRUE(reported.count(data + "\\sous\\b.txt"));
    EXPECT_GE(kept, 3u);
    EXPECT_FALSE(Exists(base + "\\App")) << "what no link leads to goes as before";
}

// A product installed by one user and removed by another: the other user's desktop and
// programs menu stay, found through the machine's profiles, even when empty.
TEST_F(Uninstall, ShellFoldersOfEveryProfileStay)
{
    const std::string profile = std::string(Root) + "\\Comptes\\autre";
    const std::string desktop = profile + "\\Desktop";
    const std::string programs = profile + "\\Start Menu\\Programs";
    MakeFolders(desktop);
    MakeFolders(programs + "\\Produit");
    WriteWholeFile(desktop + "\\Produit.lnk", Bytes{'l'});
    WriteWholeFile(programs + "\\Produit\\Produit.lnk", Bytes{'l'});
    WriteWholeFile(programs + "\\Autre.lnk", Bytes{'l'});
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\"
                            "S-1-5-21-1-2-3-1042",
                            &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ProfileImagePath", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(profile.c_str()), DWORD(profile.size() + 1));
    RegCloseKey(key);

    Product p = MakeProduct("Profils");
    Bytes blocks;
    udata::Block(blocks, KindRemoveFilesBlock, udata::Files({{".", "profils.exe", 0}}));
    udata::Block(blocks, KindRemoveShortcutsBlock,
                 udata::Shortcuts({{0, desktop, "Produit.lnk"},
                                   {1, programs + "\\Produit", "Produit.lnk"},
                                   {0, programs, "Autre.lnk"}}));
    WriteUninstaller(p, blocks);
    WriteWholeFile(p.dir + "\\profils.exe", Bytes{'x'});

    EXPECT_EQ(RunUnattended(p), 0u);
    EXPECT_TRUE(Exists(desktop));
    EXPECT_TRUE(Exists(programs));
    EXPECT_FALSE(Exists(programs + "\\Produit"));
    EXPECT_FALSE(Exists(desktop + "\\Produit.lnk"));
    EXPECT_TRUE(WaitGone(p.dir));
}

// Install into A, then again into B: removing A leaves B's entry in the list of programs.
TEST_F(Uninstall, AnotherInstallationsUninstallEntryStays)
{
    Product a = MakeProduct("Double");
    Product b = a;
    b.dir = std::string(Root) + "\\Double B";
    b.uninstaller = b.dir + "\\uninst.exe";
    Install(state, a, {{{"double.exe"}}});
    Install(state, b, {{{"double.exe"}}});
    const std::string entry = std::string(UninstallKey) + "\\Double";
    const std::string command = "\"" + b.uninstaller + "\"";  // quoted, as tools run it
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, "UninstallString").text(), command);

    EXPECT_EQ(RunUnattended(a), 0u);
    EXPECT_TRUE(WaitGone(a.dir));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, "UninstallString").text(), command);
    EXPECT_TRUE(Exists(b.uninstaller));

    EXPECT_EQ(RunUnattended(b), 0u);
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, entry, "UninstallString").present());
}

// Uninstall entries named in the data in other spellings (the 32-bit view, the current
// user): each goes only when its command is this uninstaller, as under the usual spelling.
TEST_F(Uninstall, UninstallEntriesInEverySpellingGoOnlyWhenTheirCommandIsItself)
{
    Product p = MakeProduct("Vues");
    const std::string wow =
        "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string usual = std::string(UninstallKey) + "\\";
    struct Row {
        HKEY root;
        uint32_t id;
        std::string key, command;
        bool stays;
    };
    const Row rows[] = {
        {HKEY_LOCAL_MACHINE, 0x80000002, wow + "Autre Vue", "C:\\Autre\\uninst.exe", true},
        {HKEY_CURRENT_USER, 0x80000001, usual + "Autre Vue", "\"C:\\Autre\\uninst.exe\"", true},
        {HKEY_LOCAL_MACHINE, 0x80000002, wow + "Vues", p.uninstaller, false},
        {HKEY_CURRENT_USER, 0x80000001, usual + "Vues", "\"" + p.uninstaller + "\"", false},
    };
    KeyList keys;
    for (const Row& r : rows) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(r.root, r.key.c_str(), &key), ERROR_SUCCESS);
        RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(r.command.c_str()),
                       DWORD(r.command.size() + 1));
        RegCloseKey(key);
        keys.push_back({r.id, r.key});
    }
    Install(state, p, {{{"vues.exe"}}}, false, keys);

    EXPECT_EQ(RunUnattended(p), 0u);
    for (const Row& r : rows) {
        EXPECT_EQ(ReadValue(r.root, r.key, "UninstallString").present(), r.stays) << r.key;
        RegDeleteKeyA(r.root, r.key.c_str());
    }
    EXPECT_TRUE(WaitGone(p.dir));
}

// A subkey whose name the ANSI code page cannot spell, and a registry link to a key of
// another product: the removal ends, reports the key it could not delete, and the
// linked key keeps its values.
TEST_F(Uninstall, KeyRemovalEndsAndFollowsNoLink)
{
    Product p = MakeProduct("Cles");
    Install(state, p, {{{"cles.exe"}}});
    const std::string product = std::string(ProductsKey) + "\\Cles";
    const std::string other = std::string(ProductsKey) + "\\Autre";
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, other.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Garde", 0, REG_SZ, reinterpret_cast<const BYTE*>("oui"), 4);
    RegCloseKey(key);
    std::wstring wide(product.begin(), product.end());
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, (wide + L"\\\x4E2D\x6587").c_str(), &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    bool linked = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (wide + L"\\Lien").c_str(), 0, nullptr,
                                  REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) == ERROR_SUCCESS;
    if (linked) {
        std::string target = "\\Registry\\Machine\\" + other;
        std::wstring t(target.begin(), target.end());
        linked = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK,
                                reinterpret_cast<const BYTE*>(t.c_str()),
                                DWORD(t.size() * 2)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }

    DWORD exit = RunUnattended(p);
    EXPECT_NE(exit, 0xDEADu) << "the removal must end";
    EXPECT_GE(exit, 1u) << "the key it could not delete";
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, other, "Garde").text(), "oui");
    if (!linked)
        std::printf("registry links: none on this system\n");
    EXPECT_TRUE(WaitGone(p.uninstaller));
}

// Installations and removals in turn, from a system without a SharedDLLs key: the count
// of the shared file is always the number of installations present, also when an
// identical installation comes back (at the same place, or elsewhere) after a removal
// that kept the file, as an unattended one does.
TEST_F(Uninstall, SharedCountIsTheNumberOfInstallationsPresent)
{
    const std::string shared = SystemFolder() + "\\uninst_retour.dll";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, SharedDllsKey);
    Product here = MakeProduct("Retour"), elsewhere = here;
    elsewhere.dir = std::string(Root) + "\\Ailleurs";
    elsewhere.uninstaller = elsewhere.dir + "\\uninst.exe";
    const std::vector<RecordSpec> records = {{{"retour.exe"}},
                                             {{shared}, AllSystems | SharedFile, DestSharedFile}};
    struct Step {
        const char* what;
        Product* product;
        bool install;
        DWORD count;
    };
    const Step steps[] = {
        {"installed", &here, true, 1},
        {"removed", &here, false, 0},
        {"installed again", &here, true, 1},
        {"removed again", &here, false, 0},
        {"installed a third time", &here, true, 1},
        {"removed a third time", &here, false, 0},
        {"installed elsewhere", &elsewhere, true, 1},
        {"removed from there", &elsewhere, false, 0},
    };
    for (const Step& s : steps) {
        if (s.install) {
            Install(state, *s.product, records);
        } else {
            EXPECT_EQ(RunUnattended(*s.product), 1u) << s.what << ": the shared file is kept";
            EXPECT_TRUE(WaitGone(s.product->dir)) << s.what;
            ASSERT_TRUE(WaitCopiesEnded()) << s.what;
        }
        RegValue count = ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str());
        EXPECT_TRUE(count.present()) << s.what;
        EXPECT_EQ(count.dword(), s.count) << s.what;
    }
    DeleteFileA(shared.c_str());
}

// A removal interrupted before its end and run again (its uninstaller put back as it was)
// lowers the count of a file that another product shares only once.
TEST_F(Uninstall, SharedCountIsLoweredOncePerInstallation)
{
    const std::string shared = SystemFolder() + "\\uninst_unefois.dll";
    Product first = MakeProduct("Une"), second = MakeProduct("Fois");
    Install(state, first, {{{"une.exe"}}, {{shared}, AllSystems | SharedFile, DestSharedFile}});
    Install(state, second, {{{"fois.exe"}}, {{shared}, AllSystems | SharedFile, DestSharedFile}});
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 2u);
    Bytes uninstaller = ReadWholeFile(first.uninstaller);
    // Held, the file keeps the first removal from ending, as an interruption would.
    WriteWholeFile(first.dir + "\\une.exe", Bytes{'u'});
    HANDLE holder = CreateFileA((first.dir + "\\une.exe").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);

    EXPECT_GE(RunUnattended(first), 1u);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 1u);
    EXPECT_TRUE(WaitGone(first.uninstaller));
    CloseHandle(holder);
    WriteWholeFile(first.uninstaller, uninstaller);
    EXPECT_EQ(RunUnattended(first), 0u);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDllsKey, shared.c_str()).dword(), 1u);
    EXPECT_TRUE(Exists(shared));
    EXPECT_TRUE(WaitGone(first.dir));
    // The marks of this removal went with it (those of other removals that left something
    // stay): none names this uninstaller any more.
    std::string marks;
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Uninstall data", marks);
    std::string hex;
    for (char c : first.uninstaller) {
        char two[4];
        wsprintfA(two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    EXPECT_EQ(marks.find(hex), std::string::npos) << marks;
    DeleteFileA(shared.c_str());
}

}  // namespace
