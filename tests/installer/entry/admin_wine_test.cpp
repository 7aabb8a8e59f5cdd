// The administrators' command line under Wine: the real setup programs of both example
// products started as a deployment script starts them (/Q, /D=, /L=), their exit codes
// read, the system and the installation log compared with what the run should leave; the
// installed uninstaller run with /S afterwards; and an interactive run given a folder and
// a log.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "robot.h"
#include "setup_driver.h"
#include "snapshot.h"

namespace {

constexpr DWORD kExitFailed = DWORD(-1);
constexpr DWORD kExitRestart = DWORD(-2);
constexpr DWORD kStateInvalidFolder = 5;
const char* const kMainClass = "DoroZeClass";
const char* const kRoot = "C:\\Admin Test";
const char* const kLogs = "C:\\AdminLogs";
const char* const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct Product {
    const char* setup;               // the setup program in the build's bin folder
    const char* name;                // product name: the Uninstall key, the folder under kRoot
    const char* folderKey;           // HKCU key of the remembered folder
    const char* folderValue;         // its value
    std::vector<const char*> files;  // relative to the destination, in the chosen language
    std::vector<const char*> links;  // relative to the Programs menu
};

const Product kCarnet = {"entry_carnet.exe",
                         "Carnet",
                         "Software\\Carnet",
                         "Dossier",
                         {"lisezmoi.txt", "modeles\\reclamation.txt", "modeles\\resiliation.txt",
                          "modeles\\demande.txt", "carnet.ini", "brouillons", "desinstaller.exe"},
                         {"Carnet\\Lisez-moi.lnk"}};
const Product kRelais = {
    "entry_relais.exe",
    "Relais",
    "Software\\Relais",
    "InstallDir",
    {"relais.txt", "data\\addresses.csv", "forms\\letter.txt", "desinstaller.exe"},
    {"Relais\\Relais guide.lnk"}};

std::string FolderOf(const Product& p)
{
    // A "-" and a blank inside the value: the switch reads its value whole.
    return std::string(kRoot) + "\\" + p.name + " -1";
}

std::string LogOf(const std::string& name)
{
    CreateDirectoryA(kLogs, nullptr);
    return std::string(kLogs) + "\\" + name + ".log";
}

// What an installation may change, for the comparison before and after the uninstaller.
struct State {
    std::set<std::string> files;
    std::string registry;
    bool operator==(const State&) const = default;
};

State Take(const Product& p)
{
    State s;
    ListInto(kRoot, s.files);
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS})
        ListInto(SpecialFolder(csidl) + "\\" + p.name, s.files);
    for (const char* link : {"\\Relais guide.lnk"})
        if (Exists(SpecialFolder(CSIDL_DESKTOPDIRECTORY) + link))
            s.files.insert(SpecialFolder(CSIDL_DESKTOPDIRECTORY) + link);
    DumpKey(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + p.name, s.registry);
    DumpKey(HKEY_CURRENT_USER, std::string(kUninstallKey) + p.name, s.registry);
    return s;
}

struct Outcome {
    DWORD exitCode = ~0u;
    bool windowSeen = false;
    std::string log;
};

// Starts `program` with `switches` as a script would and waits for its end, watching for
// any window of its own meanwhile: its main window, even hidden, or any visible one (a
// message box among them). The log at `log` is read afterwards.
Outcome RunAsScript(const std::string& program, const std::string& switches, const std::string& log,
                    DWORD timeout = 60000)
{
    Outcome run;
    if (!log.empty())
        DeleteFileA(log.c_str());
    robot::Process app = robot::Process::Start(robot::QuoteArg(program) + " " + switches);
    EXPECT_TRUE(app.ok()) << program;
    if (!app.ok())
        return run;
    robot::WaitUntil(
        [&] {
            if (!robot::TopWindows({.cls = kMainClass, .pid = app.id(), .hiddenToo = true})
                     .empty() ||
                !robot::TopWindows({.pid = app.id()}).empty())
                run.windowSeen = true;
            return !app.Running();
        },
        timeout);
    if (app.Running()) {
        ADD_FAILURE() << program << " " << switches << ": still running";
        app.Kill();
        return run;
    }
    run.exitCode = app.ExitCode().value_or(~0u);
    if (!log.empty())
        run.log = ReadAll(log);
    return run;
}

bool Has(const std::string& log, const std::string& text)
{
    return log.find(text) != std::string::npos;
}

// A quiet installation into a given folder with a log leaves what an interactive run
// leaves (files, shortcuts, the remembered folder, the Uninstall entry) without a window;
// the log tells it; the installed uninstaller, run with /S, restores the state before.
TEST(Administrator, QuietInstallationOfEachExampleThenUninstallS)
{
    for (const Product* p : {&kCarnet, &kRelais}) {
        SCOPED_TRACE(p->name);
        const State before = Take(*p);
        const std::string folder = FolderOf(*p);
        const std::string log = LogOf(p->name);
        Outcome run =
            RunAsScript(robot::BinFile(p->setup), "/Q /D=\"" + folder + "\" /L=" + log, log);
        EXPECT_EQ(run.exitCode, 0u) << run.log;
        EXPECT_FALSE(run.windowSeen);

        for (const char* file : p->files)
            EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
        for (const char* link : p->links)
            EXPECT_NE(FindMenuLink(link), "") << link;
        EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, p->folderKey, p->folderValue), folder);
        const std::string uninstaller = folder + "\\desinstaller.exe";
        std::string entry = RegistryText(
            HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + p->name).c_str(), "UninstallString");
        EXPECT_EQ(entry, "\"" + uninstaller + "\"");

        for (const std::string& line : std::vector<std::string>{
                 std::string("Quiet run of ") + p->name, "Destination: " + folder,
                 "Installed: " + folder + "\\" + p->files[1],
                 "Shortcut: ", "Uninstall data written to " + uninstaller,
                 "Registry: ", std::string("Installation complete"), std::string("Exit code 0")})
            EXPECT_TRUE(Has(run.log, line)) << line << " missing from:\n" << run.log;
        // Both products have a licence page.
        EXPECT_TRUE(Has(run.log, "Licence: accepted")) << run.log;

        Outcome removal = RunAsScript(uninstaller, "/S", "");
        EXPECT_EQ(removal.exitCode, 0u);
        EXPECT_FALSE(removal.windowSeen);
        // The uninstaller's copy in the temporary folder removes it and its folder last.
        // Waited for by the folder's attributes: a listing of the folder meanwhile holds a
        // handle on it, which makes the copy's removal of the folder fail under Wine.
        EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
        const State after = Take(*p);
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.registry, before.registry);
    }
}

// The product that `packager init` writes installs as it is, and its uninstaller removes it.
TEST(Administrator, ProductOfPackagerInitInstallsAndIsRemoved)
{
    const std::string folder = std::string(kRoot) + "\\My Product";
    const std::string log = LogOf("init");
    Outcome run =
        RunAsScript(robot::BinFile("entry_init.exe"), "/Q /D=\"" + folder + "\" /L=" + log, log);
    EXPECT_EQ(run.exitCode, 0u) << run.log;
    EXPECT_FALSE(run.windowSeen);
    for (const char* file : {"readme.txt", "doc\\guide.txt", "uninstall.exe"})
        EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
    EXPECT_NE(FindMenuLink("My Product\\My Product.lnk"), "");
    // Named by the id that `packager init` writes.
    const std::string key = std::string(kUninstallKey) + "MyProduct";
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key.c_str(), "DisplayVersion"), "1.0");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key.c_str(), "Publisher"), "My Company");

    Outcome removal = RunAsScript(folder + "\\uninstall.exe", "/S", "");
    EXPECT_EQ(removal.exitCode, 0u);
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    EXPECT_EQ(FindMenuLink("My Product\\My Product.lnk"), "");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key.c_str(), "UninstallString"), "<absent>");
}

// A file in use and different from the new one waits for the restart: the run ends with
// -2, restarts nothing, asks nothing, and the log names the file.
TEST(Administrator, QuietRunWithAHeldFileEndsWithMinusTwo)
{
    const std::string folder = std::string(kRoot) + "\\Held";
    const std::string setup = robot::BinFile(kRelais.setup);
    ASSERT_EQ(RunAsScript(setup, "/Q /D=\"" + folder + "\"", "").exitCode, 0u);
    const std::string held = folder + "\\forms\\letter.txt";
    {
        std::ofstream out(held, std::ios::binary | std::ios::trunc);
        out << "an older letter";
    }
    HANDLE lock = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string log = LogOf("held");
    Outcome run = RunAsScript(setup, "/Q /L=\"" + log + "\" /D=\"" + folder + "\"", log);
    CloseHandle(lock);
    EXPECT_EQ(run.exitCode, kExitRestart) << run.log;
    EXPECT_FALSE(run.windowSeen);
    EXPECT_TRUE(Has(run.log, "Waiting for the restart: " + held)) << run.log;
    EXPECT_TRUE(Has(run.log, "Replaced: " + folder + "\\relais.txt")) << run.log;
    EXPECT_TRUE(Has(run.log, "Files wait for the restart")) << run.log;
    EXPECT_TRUE(Has(run.log, "Exit code -2")) << run.log;
    EXPECT_FALSE(Has(run.log, "restarts")) << run.log;
    EXPECT_EQ(ReadAll(held), "an older letter");
}

std::vector<char> WholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Uninstall entry `entry` has a command.
bool Registered(const std::string& entry)
{
    return RegGetValueA(HKEY_LOCAL_MACHINE, entry.c_str(), "UninstallString", RRF_RT_REG_SZ,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// An upgrade-style quiet reinstallation whose uninstaller in place cannot be written (it
// runs, or a scanner holds it without write sharing): the run fails with its state and
// says so, and no Uninstall entry points at data that does not list what it installed.
TEST(Administrator, QuietReinstallationWithItsUninstallerHeldFails)
{
    const std::string folder = std::string(kRoot) + "\\Annexe";
    const std::string setup = robot::BinFile("entry_append.exe");
    const std::string entry = std::string(kUninstallKey) + "Annexe";
    const std::string uninstaller = folder + "\\desinstaller.exe";
    ASSERT_EQ(RunAsScript(setup, "/Q /D=\"" + folder + "\"", "").exitCode, 0u);
    ASSERT_TRUE(Registered(entry));
    std::vector<char> before = WholeFile(uninstaller);
    HANDLE held = CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string log = LogOf("uninstaller-held");
    Outcome run = RunAsScript(setup, "/Q /L=\"" + log + "\" /D=\"" + folder + "\"", log);
    CloseHandle(held);
    EXPECT_EQ(run.exitCode, 19u) << run.log;  // the write failed
    EXPECT_FALSE(run.windowSeen);
    EXPECT_TRUE(Has(run.log, "Uninstall data could not be written to " + uninstaller)) << run.log;
    EXPECT_TRUE(Has(run.log, "Failed (state 19)")) << run.log;
    EXPECT_FALSE(Has(run.log, "Uninstall data written")) << run.log;
    EXPECT_FALSE(Registered(entry));
    EXPECT_TRUE(WholeFile(uninstaller) == before) << "the earlier data stays whole";

    // Run again once the file is free, the installation is whole and registered again.
    ASSERT_EQ(RunAsScript(setup, "/Q /D=\"" + folder + "\"", "").exitCode, 0u);
    EXPECT_TRUE(Registered(entry));
    EXPECT_EQ(RunAsScript(uninstaller, "/S", "").exitCode, 0u);
    EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(folder); }, 20000));
    EXPECT_FALSE(Registered(entry));
}

// The quiet runs that stop before anything is installed, each with its exit code, no
// window and no box, and a log that says why (where the log could be made).
TEST(Administrator, QuietRunsThatStopEndWithTheirCodeAndNoBox)
{
    std::vector<char> image = WholeFile(robot::BinFile(kCarnet.setup));
    ASSERT_GT(image.size(), 16u);
    const std::string damaged = std::string(kLogs) + "\\carnet_cut.exe";
    CreateDirectoryA(kLogs, nullptr);
    {
        std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
        out.write(image.data(), std::streamsize(image.size() - 8));
    }
    const std::string aFile = std::string(kLogs) + "\\a file";
    {
        std::ofstream(aFile) << "x";
    }
    const std::string carnet = robot::BinFile(kCarnet.setup);
    const std::string untouched = std::string(kRoot) + "\\Never";

    struct Case {
        std::string program, switches;
        DWORD exitCode;
        const char* logSays;  // null: no log expected
    } cases[] = {
        {damaged, "/Q /D=\"" + untouched + "\"", kExitFailed, "archive is missing, incomplete"},
        {carnet, "/Q /D=Carnet\\relative", kStateInvalidFolder, "Destination refused"},
        {carnet, "/Q /D= /N", kStateInvalidFolder, "Destination refused"},
        {carnet, "/Q /D=\"" + aFile + "\\Carnet\"", kStateInvalidFolder, "Failed (state 5)"},
        {carnet, "/Q /D=\"" + untouched + "\" /L=C:\\NoSuchFolder\\x.log", kExitFailed, nullptr},
        {carnet, "/Q /D=\"" + untouched + "\" /L=", kExitFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        const std::string log = LogOf("stop");
        std::string switches = c.switches;
        if (c.logSays)
            switches += " /L=" + log;
        Outcome run = RunAsScript(c.program, switches, c.logSays ? log : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        EXPECT_FALSE(run.windowSeen);
        EXPECT_FALSE(Exists(untouched));
        if (c.logSays) {
            EXPECT_TRUE(Has(run.log, c.logSays)) << run.log;
            EXPECT_TRUE(Has(run.log, "Exit code " + std::to_string(int(c.exitCode)))) << run.log;
        }
    }
    EXPECT_FALSE(Exists("C:\\NoSuchFolder"));
}

// An interactive run given a folder and a log: the destination page proposes the folder,
// the question to create it is logged with its answer, and so is every file.
TEST(Administrator, InteractiveRunProposesTheGivenFolderAndLogs)
{
    const std::string folder = std::string(kRoot) + "\\Chosen Place\\Relais";
    const std::string log = LogOf("interactive");
    DeleteFileA(log.c_str());
    SetupRun s;
    s.shotPrefix = "admin-";
    ASSERT_TRUE(s.Start(robot::BinFile(kRelais.setup), "/D=\"" + folder + "\" /L=" + log));
    ASSERT_TRUE(s.Press(IdNext));  // welcome
    ASSERT_TRUE(s.Press(IdNext));  // information
    ASSERT_TRUE(robot::SetChecked(s.Control(IdAgree), true));
    ASSERT_TRUE(robot::WaitUntil([&] { return robot::Enabled(s.Button(IdNext)); }, 3000));
    ASSERT_TRUE(s.Press(IdNext));  // licence
    EXPECT_EQ(s.Text(IdFolder), folder);
    s.Shot("destination-given");
    robot::Click(s.Button(IdNext));
    robot::MessageBoxContent question = s.Answer(IDYES, "Relais Setup");
    ASSERT_TRUE(s.WaitPage(s.page));
    ASSERT_TRUE(s.Press(IdNext));  // confirmation
    ASSERT_TRUE(s.WaitEndPage());
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);

    EXPECT_TRUE(Exists(folder + "\\relais.txt"));
    const std::string text = ReadAll(log);
    for (const std::string& line : std::vector<std::string>{
             std::string("Interactive run of Relais"), "Proposed destination: " + folder,
             "Question: " + question.text, std::string("answered yes"),
             "Destination folder created: " + folder, "Installed: " + folder + "\\relais.txt",
             std::string("Exit code 0")})
        EXPECT_TRUE(Has(text, line)) << line << " missing from:\n" << text;
}

// A log that cannot be created is refused with a box before anything is installed.
TEST(Administrator, InteractiveRunRefusesALogThatCannotBeMade)
{
    const std::string folder = std::string(kRoot) + "\\Refused";
    robot::Process app = robot::Process::Start(robot::QuoteArg(robot::BinFile(kRelais.setup)) +
                                               " /D=\"" + folder + "\" /L=C:\\NoSuchFolder\\x.log");
    ASSERT_TRUE(app.ok());
    HWND box = robot::FindMessageBox(app.id(), 20000);
    ASSERT_NE(box, nullptr);
    robot::MessageBoxContent content = robot::ReadMessageBox(box);
    EXPECT_TRUE(Has(content.text, "C:\\NoSuchFolder\\x.log")) << content.text;
    EXPECT_TRUE(robot::TopWindows({.cls = kMainClass, .pid = app.id()}).empty());
    robot::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(app.Wait(20000));
    EXPECT_EQ(app.ExitCode(), kExitFailed);
    EXPECT_FALSE(Exists(folder));
}

constexpr DWORD kExitAnotherInstance = 1618;
constexpr DWORD kExitNotUnderstood = 1639;

// Removes a folder tree left by a test (files and folders only).
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string CarnetEntry()
{
    return RegistryText(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "Carnet").c_str(),
                        "UninstallString");
}

// Command lines as deployment tools and administrators write them, each with its exit code
// and what it installed: a switch quoted as a whole, /D= last and unquoted with blanks, /Q
// anywhere, unknown switches and words. What was installed is removed by its uninstaller
// started with each of its quiet switches: no window, nothing left.
TEST(Administrator, CommandLinesAsToolsWriteThem)
{
    const std::string base = std::string(kRoot) + "\\Lines";
    const std::string setup = robot::BinFile(kCarnet.setup);
    struct Case {
        std::string switches;
        DWORD exitCode;
        std::string installedIn;  // "": nothing installed
        std::string logSays;
        const char* removeWith;  // the uninstaller's quiet switch
    } cases[] = {
        {"/Q \"/D=" + base + "\\Lumen C\"", 0, base + "\\Lumen C", "Installation complete", "/S"},
        {"/Q /D=" + base + "\\Lumen Notes", 0, base + "\\Lumen Notes", "Exit code 0", "/Q"},
        {"/D=" + base + "\\Last Q /Q", 0, base + "\\Last Q", "Exit code 0", "/SILENT"},
        {"\"/Q\" /D=\"" + base + "\\Quoted\"", 0, base + "\\Quoted", "Exit code 0", "/VERYSILENT"},
        {"/Q /DIR=" + base + "\\dir", kExitNotUnderstood, "",
         "not understood at \"/DIR=C:\\Admin\": nothing is installed", nullptr},
        {"/bogus /Q /D=" + base + "\\bogus", kExitNotUnderstood, "", "not understood at \"/bogus\"",
         nullptr},
        {"/SILENT /D=" + base + "\\silent /Q", kExitNotUnderstood, "",
         "not understood at \"/SILENT\"", nullptr},
        {"/Q install /D=" + base + "\\word", kExitNotUnderstood, "",
         "not understood at \"install\"", nullptr},
        // Interactive, /SILENT keeps its old meaning (/S and the file "ILENT"), but the log
        // says what was not understood.
        {"/SILENT", kExitFailed, "", "not understood at \"/SILENT\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        const std::string log = LogOf("lines");
        Outcome run = RunAsScript(setup, "/L=" + log + " " + c.switches, log);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        EXPECT_FALSE(run.windowSeen);
        EXPECT_TRUE(Has(run.log, c.logSays)) << c.logSays << " missing from:\n" << run.log;
        EXPECT_TRUE(Has(run.log, "Exit code " + std::to_string(int(c.exitCode)))) << run.log;
        if (c.installedIn.empty()) {
            EXPECT_FALSE(Exists(base)) << "something was installed";
            EXPECT_EQ(CarnetEntry(), "<absent>");
            continue;
        }
        const std::string uninstaller = c.installedIn + "\\desinstaller.exe";
        EXPECT_TRUE(Exists(c.installedIn + "\\lisezmoi.txt"));
        EXPECT_EQ(CarnetEntry(), "\"" + uninstaller + "\"");
        Outcome removal = RunAsScript(uninstaller, c.removeWith, "");
        EXPECT_EQ(removal.exitCode, 0u) << c.removeWith;
        EXPECT_FALSE(removal.windowSeen) << c.removeWith;
        EXPECT_TRUE(robot::WaitUntil([&] { return !Exists(c.installedIn); }, 20000))
            << c.removeWith;
        EXPECT_EQ(CarnetEntry(), "<absent>") << c.removeWith;
        RemoveDirectoryA(base.c_str());
    }
    RemoveTree(base);
}

// The uninstaller, unattended: beside a quiet switch, a switch it does not understand
// removes nothing and shows nothing (1639); a log that cannot be made removes nothing (-1);
// its log tells what was removed and what was kept, and why.
TEST(Administrator, UninstallerUnattendedRefusesAndLogs)
{
    const std::string folder = std::string(kRoot) + "\\Uninstall Log";
    ASSERT_EQ(RunAsScript(robot::BinFile(kCarnet.setup), "/Q /D=\"" + folder + "\"", "").exitCode,
              0u);
    const std::string uninstaller = folder + "\\desinstaller.exe";
    struct Refusal {
        std::string switches;
        DWORD exitCode;
    } refusals[] = {
        {"/Q /bogus", kExitNotUnderstood},
        {"/DIR=C:\\x /S", kExitNotUnderstood},
        {"/SILENT stray", kExitNotUnderstood},
        {"/S /L=C:\\NoSuchFolder\\u.log", kExitFailed},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.switches);
        Outcome run = RunAsScript(uninstaller, r.switches, "");
        EXPECT_EQ(run.exitCode, r.exitCode);
        EXPECT_FALSE(run.windowSeen);
        EXPECT_TRUE(Exists(folder + "\\lisezmoi.txt")) << "removed after a refusal";
        EXPECT_EQ(CarnetEntry(), "\"" + uninstaller + "\"");
    }

    // A file of the user's in a folder of the product keeps that folder.
    const std::string mine = folder + "\\modeles\\mine.txt";
    std::ofstream(mine) << "my own letter";
    const std::string log = std::string(kLogs) + "\\un install.log";
    Outcome run = RunAsScript(uninstaller, "/L=\"" + log + "\" /Q", log);
    EXPECT_FALSE(run.windowSeen);
    EXPECT_EQ(run.exitCode, 2u) << run.log;  // the folder "modeles" and the product's folder
    for (const std::string& line : std::vector<std::string>{
             "Uninstaller: " + uninstaller, "Removed: " + folder + "\\lisezmoi.txt",
             "Removed: " + folder + "\\modeles\\demande.txt",
             "Kept (not empty): " + folder + "\\modeles", "Kept (not empty): " + folder + "\r\n",
             "\\Lisez-moi.lnk", "Uninstall\\Carnet\r\n", "Items kept: 2", "Exit code 2"})
        EXPECT_TRUE(Has(run.log, line)) << line << " missing from:\n" << run.log;
    EXPECT_EQ(ReadAll(mine), "my own letter");
    EXPECT_EQ(CarnetEntry(), "<absent>");
    robot::WaitUntil([&] { return !Exists(uninstaller); }, 20000);
    RemoveTree(folder);
}

// A window of the setup's class on a thread that never handles a message, as a hung first
// instance of a setup.
struct HungInstance {
    HANDLE created, release;
};

DWORD WINAPI RunHungInstance(void* parameter)
{
    HungInstance* h = static_cast<HungInstance*>(parameter);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kMainClass;
    RegisterClassA(&wc);
    HWND w = CreateWindowA(kMainClass, "hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetEvent(h->created);
    WaitForSingleObject(h->release, INFINITE);  // no message is handled meanwhile
    DestroyWindow(w);
    return 0;
}

// A second instance of a setup while the first is open, as deployment engines start them,
// ends at once with 1618 (try again later) and a line in its log; when the first does not
// answer (hung), the second does not hang with it. The first here is a window of the
// setup's class whose thread never answers.
TEST(Administrator, SecondInstanceEndsWithItsCodeEvenWhenTheFirstHangs)
{
    HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HungInstance hung = {created, release};
    HANDLE thread = CreateThread(nullptr, 0, RunHungInstance, &hung, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(created, 10000), WAIT_OBJECT_0);

    const std::string folder = std::string(kRoot) + "\\Second";
    const std::string log = LogOf("second");
    Outcome run = RunAsScript(robot::BinFile("entry_codes.exe"),
                              "/Q /D=\"" + folder + "\" /L=" + log, log, 30000);
    SetEvent(release);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(created);
    CloseHandle(release);
    EXPECT_EQ(run.exitCode, kExitAnotherInstance) << run.log;
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Has(run.log, "Another instance of this setup runs")) << run.log;
    EXPECT_TRUE(Has(run.log, "Exit code 1618")) << run.log;
}

// A quiet run that fails after a file was left waiting for the restart ends with the
// failure's state, not with -2 ("installed, restart pending"); its log tells both. The
// second file's bytes are damaged in a copy of the setup: its data is invalid (state 31).
TEST(Administrator, AFailureWinsOverTheRestartInAQuietRun)
{
    constexpr DWORD kStateInvalidData = 31;
    const std::string folder = std::string(kRoot) + "\\Codes";
    const std::string setup = robot::BinFile("entry_codes.exe");
    ASSERT_EQ(RunAsScript(setup, "/Q /D=\"" + folder + "\"", "").exitCode, 0u);

    std::vector<char> image = WholeFile(setup);
    const std::string second = "stand-in: the test puts a program here";
    auto at = std::search(image.begin(), image.end(), second.begin(), second.end());
    ASSERT_NE(at, image.end()) << "the second file is not stored as it is";
    at[4] ^= 0x20;
    const std::string damaged = std::string(kLogs) + "\\codes_damaged.exe";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(image.data(), std::streamsize(image.size()));

    const std::string first = folder + "\\first.txt";
    std::ofstream(first, std::ios::binary | std::ios::trunc) << "an older first";
    HANDLE lock = CreateFileA(first.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string log = LogOf("codes");
    Outcome run = RunAsScript(damaged, "/Q /L=" + log + " /D=\"" + folder + "\"", log);
    CloseHandle(lock);
    EXPECT_FALSE(run.windowSeen);
    EXPECT_EQ(run.exitCode, kStateInvalidData) << run.log;
    EXPECT_TRUE(Has(run.log, "Waiting for the restart: " + first)) << run.log;
    EXPECT_TRUE(Has(run.log, "Failed (state 31)")) << run.log;
    EXPECT_TRUE(Has(run.log, "Files wait for the restart")) << run.log;
    EXPECT_TRUE(Has(run.log, "Exit code 31")) << run.log;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
