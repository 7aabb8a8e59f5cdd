// The wizard when an installation does not go to its end: a cancel during the extraction
// (declined, then confirmed), a damaged stream (the failure report on the end page), and a
// file held open by another program (the restart question), after a first installation.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/globals.h"
#include "archive/filelist.h"
#include "setup_driver.h"
#include "wine_support.h"

namespace {

const char* const Title = "Installation de Lent";

// Starts `setup` and goes through the destination page (into `folder`, created after the
// question) to the progress page.
void StartInstall(SetupRun& s, const std::string& setup, const std::string& folder, bool exists)
{
    ASSERT_TRUE(s.Start(setup));
    ASSERT_TRUE(robot::FindChildById(s.page, IdFolder, 0));
    ASSERT_TRUE(robot::SetText(s.Control(IdFolder), folder));
    robot::Click(s.Button(IdNext));
    if (!exists)
        s.Answer(IDYES, Title);
    ASSERT_TRUE(s.WaitPage(s.page));
    robot::Click(s.Button(IdNext));
    ASSERT_TRUE(s.WaitPage(s.page));
}

bool IsProgressPage(const SetupRun& s)
{
    return robot::FindChildById(s.page, IdBar, 0) != nullptr;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

int Percent(const SetupRun& s)
{
    return std::atoi(s.Text(IdPercent).c_str());
}

TEST(Failures, CancelDuringTheInstallationAskedTwice)
{
    std::string folder = InTemp("lent-annule");
    SetupRun s;
    s.shotPrefix = "lent-";
    StartInstall(s, robot::BinFile("pages_slow.exe"), folder, false);
    ASSERT_TRUE(IsProgressPage(s));
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdCancel)), "Annuler"));
    EXPECT_FALSE(robot::Enabled(s.Button(IdNext)));
    EXPECT_FALSE(robot::Enabled(s.Button(IdBack)));
    robot::WaitUntil([&] { return Percent(s) > 0 && !s.Text(IdCurrentFile).empty(); }, 20000);
    s.Shot("6-installation");
    robot::Click(s.Button(IdCancel));
    EXPECT_EQ(s.Answer(IDNO, Title).text, "Voulez-vous vraiment interrompre l'installation ?");
    // The run goes on.
    int before = Percent(s);
    EXPECT_TRUE(robot::WaitUntil([&] { return Percent(s) > before; }, 20000));
    EXPECT_LT(Percent(s), 100) << "the product installed before the second cancel";
    robot::Click(s.Button(IdCancel));
    s.Answer(IDYES, Title);
    auto notice = s.Answer(IDOK, Title);
    EXPECT_EQ(notice.text, "Ce programme n'a pas termin\xe9 l'installation.");
    EXPECT_EQ(s.Finish(), 0u);
    // Nothing half-written: no temporary file, and a data file is whole or absent.
    for (const std::string& name : FilesIn(folder + "\\donnees")) {
        std::string bytes = ReadAll(folder + "\\donnees\\" + name);
        EXPECT_EQ(bytes.size(), size_t(SLOW_NOISE_SIZE)) << name;
    }
    for (const std::string& name : FilesIn(folder))
        EXPECT_EQ(name.find(".$$"), std::string::npos) << name;  // the temporary files
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Lent", "Dossier"), "<absent>");
}

// A copy of pages_slow.exe whose first stream's zlib header is broken.
std::string DamagedCopy()
{
    std::string source = robot::BinFile("pages_slow.exe");
    std::string copy = InTemp("abime.exe");
    EXPECT_TRUE(CopyFileA(source.c_str(), copy.c_str(), FALSE));
    EXPECT_TRUE(ReadSetup(copy));
    FileRecordView first;
    ReadFileRecord(FileRecords, &first);
    uint32_t at = FileDataStart + first.streamOffset + 1;  // after the method byte
    FreeArchive();
    HANDLE file = CreateFileA(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, LONG(at), nullptr, FILE_BEGIN);
    unsigned char zero = 0;
    DWORD written = 0;
    WriteFile(file, &zero, 1, &written, nullptr);
    CloseHandle(file);
    return copy;
}

TEST(Failures, DamagedStreamEndsWithTheFailureReport)
{
    std::string setup = DamagedCopy();
    std::string folder = InTemp("lent-abime");
    SetupRun s;
    s.shotPrefix = "lent-";
    StartInstall(s, setup, folder, false);
    ASSERT_TRUE(s.WaitEndPage());
    std::string report = s.Text(1000);
    EXPECT_NE(report.find("Lent n'a pas \xe9t\xe9 compl\xe8tement install\xe9."), std::string::npos)
        << report;
    EXPECT_NE(report.find("petit.txt"), std::string::npos) << report;
    EXPECT_NE(report.find("Ce fichier contient des donn\xe9"
                          "es invalides. (error "),
              std::string::npos)
        << report;
    EXPECT_FALSE(robot::Visible(s.Control(1001)));
    EXPECT_FALSE(robot::Visible(s.Control(1002)));
    EXPECT_FALSE(robot::Visible(s.Control(IdRunButton)));
    EXPECT_FALSE(robot::Visible(s.Control(IdRunCheckBox)));
    RECT main = robot::RectInParent(s.Control(1000)), last = robot::RectInParent(s.Control(1002));
    EXPECT_EQ(main.bottom, last.bottom);
    s.Shot("7-echec");
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 31u);
    for (const std::string& name : FilesIn(folder))
        EXPECT_EQ(name.find(".$$"), std::string::npos) << name;  // the temporary files
}

// A first installation, then a second one over it while the small file (changed since) is
// held open: the file waits for the restart, the restart question comes, "later" ends with
// -2, and after the restart the file holds the product's bytes again, with no temporary
// file left. (The last test of its group: the restart touches the whole prefix.)
TEST(Failures, FileHeldOpenIsReplacedAfterTheRestart)
{
    std::string folder = InTemp("lent-ouvert");
    {
        SetupRun s;
        StartInstall(s, robot::BinFile("pages_slow.exe"), folder, false);
        ASSERT_TRUE(s.WaitEndPage(120000));
        EXPECT_EQ(s.Text(1000), "Lent est install\xe9 sur votre ordinateur.");
        robot::Click(s.Button(IdNext));
        EXPECT_EQ(s.Finish(), 0u);
    }
    // The Uninstall key of the first installation names the uninstaller in the folder.
    std::string uninstaller = folder + "\\desinstaller.exe";
    EXPECT_TRUE(Exists(uninstaller));
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lent";
    std::string command = RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString");
    if (command == "<absent>")
        command = RegistryText(HKEY_CURRENT_USER, key, "UninstallString");
    EXPECT_NE(command.find(uninstaller), std::string::npos) << command;
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Lent", "Dossier").rfind(folder, 0), 0u);

    // The second installation, over the first, with petit.txt changed and held open.
    std::string held = folder + "\\petit.txt";
    std::string product = ReadAll(held);
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "chang\xe9", 6, &done, nullptr));
    SetEndOfFile(file);
    SetupRun s;
    s.shotPrefix = "lent-";
    StartInstall(s, robot::BinFile("pages_slow.exe"), folder, true);
    ASSERT_TRUE(s.WaitEndPage(120000));
    robot::Click(s.Button(IdNext));
    // The restart question: template 131, text 6.8, "Redémarrer" and "Quitter".
    HWND question = nullptr;
    ASSERT_TRUE(robot::WaitUntil(
        [&] {
            for (HWND w : robot::TopWindows({.pid = s.app.id()}))
                if (robot::FindChildById(w, 1000, 0) && robot::FindChildById(w, 2, 0) &&
                    robot::FindChildById(w, 1, 0) && !robot::FindChildById(w, IdBack, 0))
                    question = w;
            return question != nullptr;
        },
        20000));
    EXPECT_EQ(robot::TextOf(question), Title);
    EXPECT_NE(robot::TextOf(robot::FindChildById(question, 1000)).find("red\xe9marr"),
              std::string::npos);
    EXPECT_TRUE(
        robot::SameCaption(robot::TextOf(robot::FindChildById(question, 1)), "Red\xe9marrer"));
    robot::BringToFront(question);
    robot::SaveScreenshot(question, "lent-8-redemarrage.png");
    robot::Click(robot::FindChildById(question, 2));
    EXPECT_EQ(s.Finish(), 0xFFFFFFFEu);
    CloseHandle(file);
    EXPECT_EQ(ReadAll(held), "chang\xe9");  // nothing replaced before the restart
    std::vector<std::string> waiting;
    for (const std::string& name : FilesIn(folder))
        if (name.find(".$$") != std::string::npos)
            waiting.push_back(name);
    EXPECT_EQ(waiting.size(), 1u);

    ASSERT_TRUE(robot::SimulateRestart());
    EXPECT_TRUE(robot::WaitUntil([&] { return ReadAll(held) == product; }, 30000)) << ReadAll(held);
    for (const std::string& name : FilesIn(folder))
        EXPECT_EQ(name.find(".$$"), std::string::npos) << name;
}

}  // namespace
