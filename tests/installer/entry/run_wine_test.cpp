// The setup program's run modes under Wine, driven from outside as a user starts it: no
// archive, an archive cut short, the run after a restart, a cancelled normal run, the
// preview, a second start of the same file, the hand-over from a CD-ROM; and the system
// detection of start-up under Wine's older-system settings (in a copy of this program).
// The setup programs are built by the packager from the manifests beside this file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "entry/lifecycle.h"
#include "robot.h"
#include "setup_driver.h"

namespace {

constexpr DWORD kExitFailed = DWORD(-1);
const char* const kMainClass = "DoroZeClass";
const char* const kPlainDir = "C:\\EntryTest\\";

std::vector<char> WholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a program image's data directory entry of the certificate table starts (0: none).
std::size_t CertificateEntryAt(const std::vector<char>& image)
{
    if (image.size() < 0x40)
        return 0;
    std::uint32_t pe;
    std::memcpy(&pe, image.data() + 0x3C, 4);
    if (pe > image.size() - 0x100)
        return 0;
    bool plus = static_cast<unsigned char>(image[pe + 25]) == 2;  // optional header 0x20B
    return pe + 24 + (plus ? 112 : 96) + 4 * 8;
}

bool WriteWholeFile(const std::string& path, const char* bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, std::streamsize(count));
    return bool(out);
}

std::string TempFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return temp;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// A copy of a built program under another name in the temporary folder.
std::string CopyOf(const std::string& name, const std::string& copyName)
{
    std::string copy = TempFolder() + copyName;
    EXPECT_TRUE(CopyFileA(robot::BinFile(name).c_str(), copy.c_str(), FALSE)) << copy;
    return copy;
}

// Waits for the program to end while watching for a window of its own (its main window,
// even hidden, or any visible one such as a message box); true when one was ever seen.
bool SawMainWindowUntilEnd(robot::Process& app, DWORD timeout = 30000)
{
    bool seen = false;
    robot::WaitUntil(
        [&] {
            if (!robot::TopWindows({.cls = kMainClass, .pid = app.id(), .hiddenToo = true})
                     .empty() ||
                !robot::TopWindows({.pid = app.id()}).empty())
                seen = true;
            return !app.Running();
        },
        timeout);
    return seen;
}

// Ends a wizard the way its window's close box does; a confirmation is answered Yes.
void CloseWizard(robot::Process& app, HWND main)
{
    PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    robot::WaitUntil(
        [&] {
            if (HWND box = robot::FindMessageBox(app.id(), 0))
                robot::PressMessageBoxButton(box, IDYES);
            return !app.Running();
        },
        20000);
}

// Texts 7.0 and 7.31 of a setup program, read through the installer's own reader, and
// where its file data starts.
struct ReaderTexts {
    std::string caption, incomplete;
    uint32_t fileDataStart = 0;
};
ReaderTexts TextsOf(const std::string& setup)
{
    ReaderTexts texts;
    ResetGlobals();
    std::strncpy(ProgramPath, setup.c_str(), PathBufferSize - 1);
    if (ReadArchive()) {
        texts.caption = GetText(7, 0);
        texts.incomplete = GetText(7, 31);
        texts.fileDataStart = FileDataStart;
        FreeArchive();
    }
    ResetGlobals();
    return texts;
}

// The marker programs in place of the setup's run actions (the post-restart run finds
// the files a first run installed).
const char* const kMarkers[] = {"after_files_restart.exe", "after_files.exe", "after_wizard.exe",
                                "end_option.exe"};
void PlaceMarkers()
{
    CreateDirectoryA(kPlainDir, nullptr);
    for (const char* name : kMarkers) {
        std::string target = std::string(kPlainDir) + name;
        ASSERT_TRUE(CopyFileA(robot::BinFile("entry_marker.exe").c_str(), target.c_str(), FALSE))
            << target;
        DeleteFileA((target + ".ran").c_str());
    }
}

std::string PendingRenames()
{
    HKEY key;
    std::string all;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return all;
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS &&
        size) {
        std::vector<char> data(size);
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size);
        for (char& c : data)
            all += c ? char(std::tolower(static_cast<unsigned char>(c))) : '|';
    }
    RegCloseKey(key);
    return all;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(Entry, WithoutArchiveEndsWithMinusOneAndNoWindow)
{
    robot::Process app = robot::Process::Start(Quoted(robot::BinFile("installer.exe")));
    ASSERT_TRUE(app.ok());
    EXPECT_FALSE(SawMainWindowUntilEnd(app));
    ASSERT_FALSE(app.Running());
    EXPECT_EQ(app.ExitCode(), kExitFailed);
    EXPECT_EQ(robot::FindMessageBox(app.id(), 0), nullptr);
}

TEST(Entry, ArchiveCutShortShowsTheIncompleteMessageThenEndsWithMinusOne)
{
    const ReaderTexts texts = TextsOf(robot::BinFile("entry_plain.exe"));
    ASSERT_FALSE(texts.incomplete.empty());
    std::vector<char> image = WholeFile(robot::BinFile("entry_plain.exe"));
    ASSERT_GT(image.size(), 16u);
    // The file data is the archive's last block: the end of the file is its last bytes.
    const std::string cut = TempFolder() + "entry_cut.exe";
    ASSERT_TRUE(WriteWholeFile(cut, image.data(), image.size() - 8));

    robot::Process app = robot::Process::Start(Quoted(cut));
    ASSERT_TRUE(app.ok());
    HWND box = robot::FindMessageBox(app.id(), 20000);
    ASSERT_NE(box, nullptr) << "no message box";
    robot::MessageBoxContent content = robot::ReadMessageBox(box);
    EXPECT_EQ(content.caption, texts.caption);
    EXPECT_EQ(content.text, texts.incomplete);
    EXPECT_TRUE(robot::TopWindows({.cls = kMainClass, .pid = app.id(), .hiddenToo = true}).empty());
    robot::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(app.Wait(20000));
    EXPECT_EQ(app.ExitCode(), kExitFailed);
}

// After the restart: the actions that waited for it run (run kinds 1 and 2 only when
// marked for the restart, kind 3 always, kind 4 programs unless /N), without a window; the
// program schedules its own deletion (/DEL) and ends with 0.
TEST(Entry, PostRestartRunRunsTheWaitingActionsWithoutAWindow)
{
    struct Case {
        const char* switches;
        bool endOptionRuns;
    } cases[] = {{"/B1", true}, {"/B1 /DEL /N", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        PlaceMarkers();
        // The copy registered for the restart: the program and its archive up to the file
        // data (the files were installed by the first run).
        const ReaderTexts texts = TextsOf(robot::BinFile("entry_plain.exe"));
        ASSERT_GT(texts.fileDataStart, 0u);
        std::vector<char> image = WholeFile(robot::BinFile("entry_plain.exe"));
        const std::string setup = TempFolder() + "entry_after_restart.exe";
        ASSERT_TRUE(WriteWholeFile(setup, image.data(), texts.fileDataStart));
        robot::Process app = robot::Process::Start(Quoted(setup) + " " + c.switches);
        ASSERT_TRUE(app.ok());
        EXPECT_FALSE(SawMainWindowUntilEnd(app));
        ASSERT_FALSE(app.Running());
        EXPECT_EQ(app.ExitCode(), 0u);

        auto ran = [](const char* name) { return std::string(kPlainDir) + name + ".ran"; };
        EXPECT_TRUE(robot::WaitUntil([&] { return Exists(ran("after_wizard.exe")); }));
        EXPECT_TRUE(robot::WaitUntil([&] { return Exists(ran("after_files_restart.exe")); }));
        if (c.endOptionRuns)
            EXPECT_TRUE(robot::WaitUntil([&] { return Exists(ran("end_option.exe")); }));
        robot::Pause(1500);  // time enough for a wrongly started program to leave its mark
        EXPECT_FALSE(Exists(ran("after_files.exe"))) << "an action not marked for the restart ran";
        EXPECT_EQ(Exists(ran("end_option.exe")), c.endOptionRuns);
        std::vector<char> args = WholeFile(ran("after_wizard.exe"));
        EXPECT_NE(std::string(args.begin(), args.end()).find("kind3"), std::string::npos);

        const bool deletionPending =
            PendingRenames().find(Lower("entry_after_restart.exe")) != std::string::npos;
        EXPECT_EQ(deletionPending, std::strstr(c.switches, "/DEL") != nullptr);
    }
}

// A cancelled run installs nothing, runs no end action, and ends with the InstallState
// the wizard left (0 for a cancel by the user).
TEST(Entry, CancelledRunEndsWithItsInstallState)
{
    PlaceMarkers();
    robot::Process app = robot::Process::Start(Quoted(robot::BinFile("entry_plain.exe")));
    ASSERT_TRUE(app.ok());
    HWND main = robot::FindTopWindow({.cls = kMainClass, .pid = app.id()}, 15000);
    if (!main && !app.Running())
        GTEST_SKIP() << "the wizard ends at once in this build: nothing to cancel";
    ASSERT_NE(main, nullptr);
    robot::WaitPainted(main, 5000);
    robot::ParkCursor();
    robot::BringToFront(main);
    robot::SaveScreenshot(main, "setup_windowed.png");
    CloseWizard(app, main);
    ASSERT_FALSE(app.Running());
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_FALSE(Exists(std::string(kPlainDir) + "lisezmoi.txt"));
    robot::Pause(1000);
    EXPECT_FALSE(Exists(std::string(kPlainDir) + "after_wizard.exe.ran"));
}

// The full-screen backdrop behind the real wizard: gradient, title and picture around the
// frame, captured whole.
TEST(Entry, FullScreenRunShowsTheBackdropAroundTheWizard)
{
    ::SetupRun setup;
    ASSERT_TRUE(setup.Start(robot::BinFile("entry_backdrop.exe"))) << "no wizard";
    HWND main = robot::FindTopWindow({.cls = kMainClass, .pid = setup.app.id()});
    ASSERT_NE(main, nullptr);
    robot::ParkCursor();
    robot::WaitPainted(main, 5000);
    robot::Pause(500);
    robot::Bitmap shot = robot::CaptureScreen();
    robot::WritePng(shot, robot::ShotPath("setup_fullscreen.png"));
    RECT outer = robot::WindowRectOf(main);
    EXPECT_EQ(outer.right - outer.left, 1024);
    EXPECT_EQ(outer.bottom - outer.top, 768);
    // The top-left corner is the gradient's black, the bottom-left nearly white, and the
    // title's white lies near (10, 10).
    EXPECT_EQ(shot.at(2, 2), 0x000000u);
    EXPECT_GT(shot.at(2, 766) & 0xFF, 0xF0u);
    size_t white = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 200; ++x)
            white += shot.at(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 100u) << "no title";
    CloseWizard(setup.app, main);
    EXPECT_FALSE(setup.app.Running());
}

// A preview shows its page and installs nothing.
TEST(Entry, PreviewInstallsNothing)
{
    robot::Process app = robot::Process::Start(Quoted(robot::BinFile("entry_preview.exe")));
    ASSERT_TRUE(app.ok());
    HWND main = robot::FindTopWindow({.cls = kMainClass, .pid = app.id()}, 15000);
    if (main && app.Running())
        CloseWizard(app, main);
    ASSERT_TRUE(app.Wait(20000));
    EXPECT_EQ(app.ExitCode(), 0u);
    EXPECT_FALSE(Exists("C:\\PreviewTest"));
}

// The same file started twice: the second start brings the first to the front (restored
// when minimised) and ends with 1618, the code that tells a script to try again later; a
// copy under another path runs beside it.
TEST(Entry, SecondStartOfTheSameFileBringsTheFirstToTheFront)
{
    const std::string setup = robot::BinFile("entry_plain.exe");
    robot::Process first = robot::Process::Start(Quoted(setup));
    ASSERT_TRUE(first.ok());
    HWND main = robot::FindTopWindow({.cls = kMainClass, .pid = first.id()}, 15000);
    if (!main && !first.Running())
        GTEST_SKIP() << "the wizard ends at once in this build: no first instance stays";
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(robot::WaitUntil([&] { return IsIconic(main) != FALSE; }));

    robot::Process second = robot::Process::Start(Quoted(setup));
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(SawMainWindowUntilEnd(second, 20000));
    ASSERT_FALSE(second.Running());
    EXPECT_EQ(second.ExitCode(), 1618u);
    EXPECT_TRUE(robot::WaitUntil([&] { return !IsIconic(main); })) << "the first stays minimised";
    EXPECT_TRUE(first.Running());

    robot::Process other =
        robot::Process::Start(Quoted(CopyOf("entry_plain.exe", "entry_other.exe")));
    ASSERT_TRUE(other.ok());
    HWND otherMain = robot::FindTopWindow({.cls = kMainClass, .pid = other.id()}, 15000);
    EXPECT_NE(otherMain, nullptr) << "a copy under another path did not run beside the first";
    if (otherMain)
        CloseWizard(other, otherMain);
    CloseWizard(first, main);
}

// Every value under HKLM's RunOnce key, joined.
std::string RunOnceValues()
{
    std::string all;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return all;
    for (DWORD i = 0;; ++i) {
        char name[256], data[1024];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
            break;
        data[dataSize] = 0;
        all += std::string(data) + "|";
    }
    RegCloseKey(key);
    return all;
}

// The restart question of a process: a top-level dialog holding the question text (1000).
HWND FindRestartQuestion(DWORD pid)
{
    for (HWND w : robot::TopWindows({.cls = "#32770", .pid = pid}))
        if (GetDlgItem(w, 1000) && GetDlgItem(w, IDOK) && GetDlgItem(w, IDCANCEL))
            return w;
    return nullptr;
}

// Clicks through the wizard (Next, and the first button of its questions) until the
// restart question shows; null when it did not.
HWND DriveToRestartQuestion(::SetupRun& setup)
{
    for (int step = 0; step < 40 && setup.app.Running(); ++step) {
        if (HWND question = FindRestartQuestion(setup.app.id()))
            return question;
        if (HWND box = robot::FindMessageBox(setup.app.id(), 0)) {
            robot::MessageBoxContent content = robot::ReadMessageBox(box);
            std::printf("message box: %s\n", content.text.c_str());
            robot::PressMessageBoxButton(box,
                                         content.buttons.empty() ? IDOK : content.buttons[0].id);
        } else if (HWND next = setup.Button(IdNext);
                   next && robot::Enabled(next) && robot::Visible(next)) {
            robot::Click(next);
        }
        robot::Pause(750);
    }
    return nullptr;
}

// A file of the product held open by another program: the installation puts it in place at
// the next restart, with the post-restart copy registered for the actions that wait for it.
// The question answered "later" ends the run with -2 and restarts nothing.
TEST(Entry, FilesWaitingForTheRestartAndTheQuestionAnsweredLater)
{
    const ReaderTexts texts = TextsOf(robot::BinFile("entry_plain.exe"));
    CreateDirectoryA(kPlainDir, nullptr);
    const std::string heldPath = std::string(kPlainDir) + "lisezmoi.txt";
    ASSERT_TRUE(WriteWholeFile(heldPath, "old", 3));
    HANDLE held =
        CreateFileA(heldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    ::SetupRun setup;
    ASSERT_TRUE(setup.Start(robot::BinFile("entry_plain.exe"))) << "no wizard";
    HWND question = DriveToRestartQuestion(setup);
    ASSERT_NE(question, nullptr) << "the restart question did not come";
    EXPECT_EQ(robot::TextOf(question), texts.caption);
    EXPECT_NE(RunOnceValues().find(" /B1 /DEL"), std::string::npos)
        << "no post-restart copy registered: " << RunOnceValues();
    robot::Click(GetDlgItem(question, IDCANCEL));
    EXPECT_EQ(setup.Finish(), DWORD(-2));
    EXPECT_NE(PendingRenames().find("lisezmoi"), std::string::npos) << "no rename waits";
    CloseHandle(held);
    robot::Pause(2000);
    std::vector<char> now = WholeFile(heldPath);
    EXPECT_EQ(std::string(now.begin(), now.end()), "old") << "something restarted";
}

// The same run with the restart accepted (run in a prefix of its own, since the prefix
// restarts): the program requests the restart and ends with -2; Wine's restart then puts
// the file that was held in place.
TEST(Restart, QuestionAnsweredRestartNowRestartsTheSystem)
{
    CreateDirectoryA(kPlainDir, nullptr);
    const std::string heldPath = std::string(kPlainDir) + "lisezmoi.txt";
    ASSERT_TRUE(WriteWholeFile(heldPath, "old", 3));
    HANDLE held =
        CreateFileA(heldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ::SetupRun setup;
    ASSERT_TRUE(setup.Start(robot::BinFile("entry_plain.exe"))) << "no wizard";
    HWND question = DriveToRestartQuestion(setup);
    ASSERT_NE(question, nullptr) << "the restart question did not come";
    CloseHandle(held);
    robot::Click(GetDlgItem(question, IDOK));
    EXPECT_EQ(setup.Finish(), DWORD(-2));
    EXPECT_TRUE(robot::WaitUntil(
        [&] {
            std::vector<char> now = WholeFile(heldPath);
            return std::string(now.begin(), now.end()) == "Fichier de test.\n";
        },
        30000))
        << "no restart put the held file in place";
}

// ---- the system detection of start-up ---------------------------------------------------
// A copy of this program started under Wine's per-program version setting runs the child
// test, which checks what StartUp detected against ENTRY_OS_EXPECT.
TEST(OsChild, StartUpDetectsTheSystem)
{
    char expect[64] = "";
    if (!GetEnvironmentVariableA("ENTRY_OS_EXPECT", expect, sizeof expect))
        GTEST_SKIP() << "runs only in a child started under a system setting";
    unsigned mask = 0, nt = 0, nt4 = 0;
    ASSERT_EQ(std::sscanf(expect, "%x %u %u", &mask, &nt, &nt4), 3);
    ResetGlobals();
    ASSERT_TRUE(StartUp(GetModuleHandleA(nullptr)));
    EXPECT_EQ(OsMask, mask);
    EXPECT_EQ(IsNt, nt != 0);
    EXPECT_EQ(IsNt4, nt4 != 0);
    EXPECT_EQ(CurrentLanguage, -1);
    ShutDown();
}

DWORD RunOsChild(const char* version, const char* expect)
{
    std::string copyName = std::string("entry_os_") + version + ".exe";
    std::string copy = TempFolder() + copyName;
    if (!CopyFileA(robot::SelfPath().c_str(), copy.c_str(), FALSE))
        return ~0u;
    std::string key = "Software\\Wine\\AppDefaults\\" + copyName;
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return ~0u;
    RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   DWORD(std::strlen(version) + 1));
    RegCloseKey(k);
    SetEnvironmentVariableA("ENTRY_OS_EXPECT", expect);
    robot::Process child = robot::Process::Start(Quoted(copy) + " --gtest_filter=OsChild.*");
    SetEnvironmentVariableA("ENTRY_OS_EXPECT", nullptr);
    if (!child.ok() || !child.Wait(60000))
        return ~0u;
    return *child.ExitCode();
}

TEST(Entry, StartUpDetectsEachOlderSystem)
{
    struct Case {
        const char* version;
        const char* expect;  // OsMask, IsNt, IsNt4
    } cases[] = {
        {"win98", "4000 0 0"},  {"winme", "8000 0 0"},  {"nt40", "10000 1 1"},
        {"win2k", "20000 1 0"}, {"winxp", "40000 1 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunOsChild(c.version, c.expect), 0u) << c.version << ": the child failed";
}

// ---- hand-over from a CD-ROM (run by cdrom-test.sh, where D: is one) --------------------
TEST(CdRom, SetupOnACdRomHandsOverToACopyAndEnds)
{
    const std::string setup = "D:\\setup.exe";
    ASSERT_EQ(GetDriveTypeA("D:\\"), UINT(DRIVE_CDROM)) << "the bench did not make D: a CD-ROM";
    ASSERT_TRUE(Exists(setup));
    const std::string copy = TempFolder() + "_inst1.exe";
    DeleteFileA(copy.c_str());

    robot::Process app = robot::Process::Start(Quoted(setup));
    ASSERT_TRUE(app.ok());
    EXPECT_FALSE(SawMainWindowUntilEnd(app));
    ASSERT_FALSE(app.Running());
    EXPECT_EQ(app.ExitCode(), 0u);

    // The copy holds the program and its archive without the file data, which it reads
    // from the CD-ROM (/S): otherwise it would report its own archive incomplete.
    ASSERT_TRUE(Exists(copy));
    std::vector<char> original = WholeFile(setup), made = WholeFile(copy);
    ASSERT_GT(made.size(), 0u);
    ASSERT_LT(made.size(), original.size());
    // A signed setup's certificate table stays behind: the copy's entry for it is cleared,
    // every other byte is the original's.
    std::size_t entry = CertificateEntryAt(original);
    ASSERT_GT(entry, 0u);
    ASSERT_LT(entry + 8, made.size());
    EXPECT_TRUE(std::equal(made.begin(), made.begin() + entry, original.begin()));
    EXPECT_EQ(std::count(made.begin() + entry, made.begin() + entry + 8, 0), 8);
    EXPECT_TRUE(std::equal(made.begin() + entry + 8, made.end(), original.begin() + entry + 8));
    // It runs with /DEL: its own deletion waits for the restart.
    EXPECT_TRUE(robot::WaitUntil(
        [&] { return PendingRenames().find("_inst1.exe") != std::string::npos; }, 20000))
        << "the copy did not schedule its deletion";
    EXPECT_EQ(robot::FindMessageBox(0, 3000), nullptr) << "a message box appeared";

    // The copy's wizard installs the product with the data read from the CD-ROM.
    HWND main = robot::FindTopWindow({.cls = kMainClass}, 15000);
    ASSERT_NE(main, nullptr) << "the copy shows no wizard";
    const DWORD copyId = robot::ProcessOf(main);
    EXPECT_NE(copyId, app.id());
    HANDLE copyProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, copyId);
    ASSERT_NE(copyProcess, nullptr);
    for (int step = 0; step < 40 && WaitForSingleObject(copyProcess, 0) == WAIT_TIMEOUT; ++step) {
        if (HWND box = robot::FindMessageBox(copyId, 0)) {
            // The wizard's own questions (create the folder?) answered with their first button.
            robot::MessageBoxContent content = robot::ReadMessageBox(box);
            std::printf("message box: %s\n", content.text.c_str());
            robot::PressMessageBoxButton(box,
                                         content.buttons.empty() ? IDOK : content.buttons[0].id);
        } else if (HWND next = robot::FindChildById(main, IdNext, 0);
                   next && robot::Enabled(next) && robot::Visible(next)) {
            robot::Click(next);
        }
        robot::Pause(750);
    }
    DWORD code = ~0u;
    EXPECT_EQ(WaitForSingleObject(copyProcess, 10000), WAIT_OBJECT_0) << "the copy did not end";
    GetExitCodeProcess(copyProcess, &code);
    CloseHandle(copyProcess);
    EXPECT_EQ(code, 0u);
    std::vector<char> installed = WholeFile(std::string(kPlainDir) + "lisezmoi.txt");
    EXPECT_EQ(std::string(installed.begin(), installed.end()), "Fichier de test.\n");
}

// When no copy can be made (here: the temporary folder does not exist), the installation
// runs from the CD-ROM in the first instance itself.
TEST(CdRom, WithoutACopyTheSetupRunsFromTheCdRom)
{
    ASSERT_EQ(GetDriveTypeA("D:\\"), UINT(DRIVE_CDROM)) << "the bench did not make D: a CD-ROM";
    char tmp[MAX_PATH] = "", temp[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", tmp, sizeof tmp);
    GetEnvironmentVariableA("TEMP", temp, sizeof temp);
    SetEnvironmentVariableA("TMP", "C:\\no-such-folder");
    SetEnvironmentVariableA("TEMP", "C:\\no-such-folder");
    robot::Process app = robot::Process::Start(Quoted("D:\\setup.exe"));
    SetEnvironmentVariableA("TMP", tmp[0] ? tmp : nullptr);
    SetEnvironmentVariableA("TEMP", temp[0] ? temp : nullptr);
    ASSERT_TRUE(app.ok());
    HWND main = robot::FindTopWindow({.cls = kMainClass, .pid = app.id()}, 15000);
    ASSERT_NE(main, nullptr) << "the setup did not run itself";
    EXPECT_TRUE(robot::TopWindows({.cls = kMainClass}).size() == 1) << "another instance runs";
    CloseWizard(app, main);
    EXPECT_FALSE(app.Running());
    EXPECT_EQ(app.ExitCode(), 0u);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
