// Every road out of a running installation ends the program in bounded time, aborted as a
// confirmed Cancel aborts it: a close request from another program to the main window or
// to the frame, the end of the Windows session; a Cancel confirmed while an installation
// without progress page runs; and a post-restart run for a language the archive lacks.
#include <windows.h>

#include <gtest/gtest.h>

#include "setup_driver.h"
#include "wine_support.h"

namespace {

const char* const Title = "Installation de Lent";

// Goes through the destination page (into `folder`, created after the question) and
// leaves the confirmation page.
void StartInstall(SetupRun& s, const std::string& setup, const std::string& folder)
{
    ASSERT_TRUE(s.Start(setup));
    ASSERT_TRUE(robot::FindChildById(s.page, IdFolder, 0));
    ASSERT_TRUE(robot::SetText(s.Control(IdFolder), folder));
    robot::Click(s.Button(IdNext));
    s.Answer(IDYES, Title);
    ASSERT_TRUE(s.WaitPage(s.page));
    robot::Click(s.Button(IdNext));
}

HWND MainWindowOf(const SetupRun& s)
{
    for (HWND w : robot::TopWindows({.pid = s.app.id()})) {
        char name[64];
        if (GetClassNameA(w, name, sizeof name) && std::string(name) == "DoroZeClass")
            return w;
    }
    return nullptr;
}

// The temporary files left in `folder` and its "donnees" subfolder.
int TemporaryFiles(const std::string& folder)
{
    int count = 0;
    for (const std::string& pattern : {folder + "\\*.$$*", folder + "\\donnees\\*.$$*"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            ++count;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return count;
}

enum class Road { CloseMainWindow, CloseFrame, SessionEnds };

TEST(Roads, CloseRequestsAndTheSessionsEndAbortTheRun)
{
    const std::pair<Road, const char*> roads[] = {
        {Road::CloseMainWindow, "WM_CLOSE to the main window"},
        {Road::CloseFrame, "WM_CLOSE to the frame"},
        {Road::SessionEnds, "WM_QUERYENDSESSION, WM_ENDSESSION"},
    };
    for (const auto& [road, what] : roads) {
        std::string folder = InTemp("lent-route" + std::to_string(int(road)));
        SetupRun s;
        StartInstall(s, robot::BinFile("pages_slow.exe"), folder);
        ASSERT_TRUE(s.WaitPage(s.page));
        // The extraction has begun.
        ASSERT_TRUE(robot::WaitUntil([&] { return TemporaryFiles(folder) > 0; }, 20000)) << what;
        HWND main = MainWindowOf(s);
        ASSERT_NE(main, nullptr);
        DWORD_PTR answer = 0;
        switch (road) {
        case Road::CloseMainWindow:
            PostMessageA(main, WM_CLOSE, 0, 0);
            break;
        case Road::CloseFrame:
            PostMessageA(GetAncestor(s.frame, GA_ROOT), WM_CLOSE, 0, 0);
            break;
        case Road::SessionEnds:
            SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
            EXPECT_EQ(answer, TRUE) << what;
            SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
            EXPECT_EQ(TemporaryFiles(folder), 0) << what << ": the run is stopped when it returns";
            break;
        }
        EXPECT_EQ(s.Finish(30000), 0u) << what << ": the program did not end";
        EXPECT_EQ(TemporaryFiles(folder), 0) << what;
        EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Lent", "Dossier"), "<absent>")
            << what << ": the cancelled installation was recorded";
        if (s.app.ok() && !s.app.Wait(0))
            s.app.Kill();
    }
}

// Without a progress page the installation runs between the confirmation and the end
// page; a Cancel confirmed meanwhile ends the program as a cancelled installation: no
// end page, nothing recorded, no uninstaller left.
TEST(Roads, CancelWithoutProgressPageEndsAsCancelled)
{
    std::string folder = InTemp("lent-sans-progression");
    SetupRun s;
    StartInstall(s, robot::BinFile("pages_slow_before_end.exe"), folder);
    ASSERT_TRUE(robot::WaitUntil([&] { return TemporaryFiles(folder) > 0; }, 20000));
    robot::Click(s.Button(IdCancel));
    s.Answer(IDYES, Title);
    EXPECT_EQ(s.Answer(IDOK, Title).text, "Ce programme n'a pas termin\xe9 l'installation.");
    EXPECT_EQ(s.Finish(30000), 0u);
    EXPECT_EQ(TemporaryFiles(folder), 0);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Lent", "Dossier"), "<absent>");
    EXPECT_FALSE(Exists(folder + "\\desinstaller.exe"));
    EXPECT_FALSE(Exists(folder + "\\donnees\\bruit.bin"));
}

// The post-restart run for a language the archive lacks: a damaged archive, never the
// waiting actions of another language.
TEST(Roads, PostRestartRunForAMissingLanguageIsRefused)
{
    robot::Process app =
        robot::Process::Start(robot::QuoteArg(robot::BinFile("pages_slow.exe")) + " /B9 /N");
    ASSERT_TRUE(app.ok());
    if (HWND box = robot::FindMessageBox(app.id(), 15000)) {
        EXPECT_EQ(robot::ReadMessageBox(box).caption, Title);
        robot::PressMessageBoxButton(box, IDOK);
    }
    ASSERT_TRUE(app.Wait(30000));
    EXPECT_EQ(app.ExitCode().value_or(0), DWORD(-1));
}

}  // namespace
