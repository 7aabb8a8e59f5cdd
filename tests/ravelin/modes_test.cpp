// The command line of the real Ravelin.exe: the copy-path mode puts exactly the path on the
// clipboard; unknown switches, wrong case and extra arguments do nothing and show nothing; at
// most one argument opens the configuration window and copies or erases nothing; an
// exception that escapes a command is reported in a stop box; the exit code is always 0.
#include <gtest/gtest.h>

#include "banc.h"

namespace {

const char kSentinelle[] = "contenu avant le test";

struct CasCopie {
    const char* args;
    std::optional<std::string> presse;  // nullopt: the clipboard keeps the sentinel
};

TEST(Modes, CopyPathAndSilentCommandLines)
{
    const CasCopie cas[] = {
        {"/c \"C:\\Dossier avec blancs\\fichier un.txt\"",
         "C:\\Dossier avec blancs\\fichier un.txt"},
        {"/c a b", "a"},
        {"/c C:\\x\\\xE9t\xE9.txt", "C:\\x\\\xE9t\xE9.txt"},
        {"/C x", std::nullopt},
        {"x y", std::nullopt},
        {"-c x", std::nullopt},
        {"/c2 x", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.args);
        ASSERT_TRUE(robot::SetClipboardText(kSentinelle));
        auto p = banc::Lancer(c.args);
        ASSERT_TRUE(p.ok());
        const auto fin = banc::AttendreFin(p);
        ASSERT_TRUE(fin.termine);
        EXPECT_EQ(fin.code, 0u);
        EXPECT_TRUE(fin.fenetres.empty()) << fin.fenetres.front();
        EXPECT_EQ(robot::ClipboardText(), c.presse.value_or(kSentinelle));
    }
}

TEST(Modes, AtMostOneArgumentOpensTheWindow)
{
    const std::string dossier = banc::Dossier("fenetre");
    ASSERT_TRUE(banc::Ecrire(dossier + "\\garde.txt", "intact"));
    for (const char* args : {"", "/e", "/c", "quelconque", "\"/e /f x\""}) {
        SCOPED_TRACE(args);
        ASSERT_TRUE(robot::SetClipboardText(kSentinelle));
        auto p =
            robot::Process::Start(robot::QuoteArg(banc::Ravelin()) + " " + args, dossier.c_str());
        ASSERT_TRUE(p.ok());
        HWND form = robot::FindTopWindow({.cls = "TForm1", .title = "Ravelin", .pid = p.id()});
        ASSERT_NE(form, nullptr);
        // No other window: no confirmation, no message.
        EXPECT_EQ(robot::TopWindows({.pid = p.id()}).size(), 1u);
        ASSERT_TRUE(robot::Click(robot::FindChildByText(form, "&Annuler")));
        ASSERT_TRUE(p.Wait());
        EXPECT_EQ(p.ExitCode(), 0u);
        EXPECT_EQ(robot::ClipboardText(), kSentinelle);
        EXPECT_EQ(banc::Entrees(dossier), std::vector<std::string>{"garde.txt"});
        EXPECT_EQ(banc::Lire(dossier + "\\garde.txt"), "intact");
    }
}

TEST(Modes, EraseWithoutPathAsksWithAnEmptyPath)
{
    auto p = banc::Lancer("/e /f");
    HWND box = robot::FindMessageBox(p.id());
    ASSERT_NE(box, nullptr);
    const auto contenu = robot::ReadMessageBox(box);
    EXPECT_EQ(contenu.caption, "Confirmation d'annihilation");
    EXPECT_EQ(contenu.text, "Souhaitez-vous vraiment supprimer toute trace du fichier\n ?");
    ASSERT_TRUE(robot::PressMessageBoxButton(box, IDNO));
    const auto fin = banc::AttendreFin(p);
    ASSERT_TRUE(fin.termine);
    EXPECT_EQ(fin.code, 0u);
}

// An exception that escapes a command: a stop box with its message, captioned with the
// program's name, then exit code 0.
TEST(Modes, EscapingExceptionIsReportedAndExitCodeStaysZero)
{
    {
        SCOPED_TRACE("empty folder path");
        auto p = banc::Lancer("/e /d \"\"");
        HWND box = robot::FindMessageBox(p.id());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(robot::ReadMessageBox(box).text,
                  "Souhaitez-vous vraiment supprimer toute trace du dossier\n ?");
        ASSERT_TRUE(robot::PressMessageBoxButton(box, IDYES));
        ASSERT_TRUE(robot::WaitUntil([&] {
            HWND b = robot::FindMessageBox(p.id(), 0);
            return b && b != box && robot::ReadMessageBox(b).caption == "Ravelin";
        }));
        HWND report = robot::FindMessageBox(p.id());
        const auto contenu = robot::ReadMessageBox(report);
        EXPECT_EQ(contenu.text, "Le chemin du dossier est vide");
        ASSERT_EQ(contenu.buttons.size(), 1u);
        EXPECT_EQ(contenu.buttons[0].id, IDOK);
        ASSERT_TRUE(robot::PressMessageBoxButton(report, IDOK));
        const auto fin = banc::AttendreFin(p);
        ASSERT_TRUE(fin.termine);
        EXPECT_EQ(fin.code, 0u);
    }
    {
        SCOPED_TRACE("clipboard held by another program");
        ASSERT_TRUE(robot::SetClipboardText(kSentinelle));
        HWND owner = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(OpenClipboard(owner));
        auto p = banc::Lancer("/c C:\\x");
        HWND report = robot::FindMessageBox(p.id());
        ASSERT_NE(report, nullptr);
        const auto contenu = robot::ReadMessageBox(report);
        EXPECT_EQ(contenu.caption, "Ravelin");
        EXPECT_EQ(contenu.text, "Impossible d'ouvrir le presse-papiers");
        CloseClipboard();
        DestroyWindow(owner);
        ASSERT_TRUE(robot::PressMessageBoxButton(report, IDOK));
        const auto fin = banc::AttendreFin(p);
        ASSERT_TRUE(fin.termine);
        EXPECT_EQ(fin.code, 0u);
        EXPECT_EQ(robot::ClipboardText(), kSentinelle);
    }
}

// The text that cannot be put on the clipboard once it is open (its memory cannot be locked,
// or the clipboard refuses it) is reported like the clipboard that cannot be opened.
// RavelinPanne.exe fails the call named by RAVELIN_PANNE.
TEST(Modes, ClipboardRefusingTheTextIsReported)
{
    for (const char* panne : {"verrou", "deposer"}) {
        SCOPED_TRACE(panne);
        ASSERT_TRUE(robot::SetClipboardText(kSentinelle));
        SetEnvironmentVariableA("RAVELIN_PANNE", panne);
        auto p = banc::Lancer("/c C:\\x", robot::BinFile("RavelinPanne.exe"));
        SetEnvironmentVariableA("RAVELIN_PANNE", nullptr);
        HWND report = robot::FindMessageBox(p.id());
        ASSERT_NE(report, nullptr);
        // The report is captioned with the application's title, here the test build's name.
        const auto contenu = robot::ReadMessageBox(report);
        EXPECT_EQ(contenu.caption, "RavelinPanne");
        EXPECT_EQ(contenu.text, "Impossible de copier le texte dans le presse-papiers");
        ASSERT_TRUE(robot::PressMessageBoxButton(report, IDOK));
        const auto fin = banc::AttendreFin(p);
        ASSERT_TRUE(fin.termine);
        EXPECT_EQ(fin.code, 0u);
    }
}

}  // namespace
