// The wizard's navigation under Wine, driven as a user would: Next through the whole
// sequence with the installation interleaved on the progress page, Back, Enter and Escape,
// the Cancel question answered No then Yes, the close box, Cancel without a question, a
// page that refuses Next, the installation before the end page, and the preview page.
#include "wizard_support.h"

#include <richedit.h>

#include <cstring>

namespace {

using namespace wiz;

class Navigation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadProduct("navigation")); }
    void TearDown() override { CloseWizard(); }
};

TEST_F(Navigation, NextThroughTheWholeSequence)
{
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        for (size_t page = 1; page <= 7; ++page) {
            if (!d.WaitPages(page))
                return;
            Visit v = VisitsSoFar().back();
            // Back is refused on the first page only, though every page asks for it.
            d.Check(robot::Enabled(d.Button(kBack)) == (page != 1),
                    "Back enabled wrongly on page " + std::to_string(page));
            d.Check(robot::Enabled(d.Button(kNext)) && robot::Enabled(d.Button(kCancel)),
                    "Next or Cancel disabled");
            // The welcome page has a side panel and no header band; the information page
            // has neither; the others a header band and no side panel.
            bool header = v.type >= 2, side = v.type == 0;
            d.Check(robot::Visible(HeaderBand) == header,
                    "header band on page " + std::to_string(v.type));
            d.Check(robot::Visible(SidePanel) == side,
                    "side panel on page " + std::to_string(v.type));
            RECT r = robot::RectInParent(v.page);
            RECT expected = {side ? 139 : 0, header ? 60 : 0, 490, 300};
            // The progress page may already have made way for the end page: a small
            // installation is over before the page can be looked at.
            bool gone = v.type == PageType::ProgressPage && !IsWindow(v.page);
            d.Check(gone || std::memcmp(&r, &expected, sizeof r) == 0,
                    "page " + std::to_string(v.type) + " placed at " + std::to_string(r.left) +
                        "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                        std::to_string(r.bottom));
            // The keyboard stays with the wizard: the focus is inside the frame.
            d.Check(gone || robot::WaitUntil(
                                [&] { return IsChild(WizardFrame, d.FocusWindow()) != 0; }, 2000),
                    "the focus left the frame on page " + std::to_string(v.type));
            if (v.type == PageType::ProgressPage)
                continue;  // the installation moves on to the end page by itself
            robot::Click(d.Button(kNext));
        }
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    auto visits = VisitsSoFar();
    ASSERT_EQ(visits.size(), 7u);
    EXPECT_FALSE(visits[5].noteInstalled);
    EXPECT_TRUE(visits[6].noteInstalled);  // installed between the progress and end pages
    EXPECT_EQ(visits[6].index, 6);
    EXPECT_EQ(CurrentPageType, -1);
    EXPECT_FALSE(InstallIncomplete);
    EXPECT_EQ(InstallState, 0);
    EXPECT_FALSE(installing);
    EXPECT_EQ(WizardPage, nullptr);
}

// The header title as shown: its plain text and whether its first character is bold and
// italic. A renderer that shows texts as they stand leaves the tags in the text.
struct ShownTitle {
    std::string text;
    bool bold = false;
    bool italic = false;
};

ShownTitle ReadTitle()
{
    ShownTitle shown;
    HWND title = GetDlgItem(HeaderBand, 1046);
    if (!title || !robot::Visible(HeaderBand))
        return shown;
    shown.text = robot::TextOf(title);
    SendMessageA(title, EM_SETSEL, 0, 1);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    SendMessageA(title, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    shown.bold = (format.dwMask & CFM_BOLD) && (format.dwEffects & CFE_BOLD);
    shown.italic = (format.dwMask & CFM_ITALIC) && (format.dwEffects & CFE_ITALIC);
    return shown;
}

TEST_F(Navigation, TitlesTextsCaptionsAndButtons)
{
    Pages.mask[4] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    constexpr size_t kPages = 5;
    ShownTitle titles[kPages];
    std::string captions[kPages], subtitle, firstText, back, next, cancel;
    d.RunWizardWith([&](Driver& d) {
        for (size_t page = 1; page <= kPages; ++page) {
            if (!d.WaitPages(page))
                return;
            titles[page - 1] = ReadTitle();
            captions[page - 1] = robot::TextOf(MainWindow);
            if (page == 1)
                firstText = robot::TextOf(GetDlgItem(VisitsSoFar()[0].page, 1000));
            if (page == 3)
                subtitle = robot::TextOf(GetDlgItem(HeaderBand, 1047));
            if (page == kPages) {
                back = robot::TextOf(d.Button(kBack));
                next = robot::TextOf(d.Button(kNext));
                cancel = robot::TextOf(d.Button(kCancel));
                robot::Click(d.Button(kCancel));
            } else {
                robot::Click(d.Button(kNext));
            }
        }
    });
    // The page title in the caption (windowed mode): "name - title", as it stands.
    EXPECT_EQ(captions[0], std::string(kName) + " - Bienvenue");
    EXPECT_EQ(captions[1], std::string(kName) + " - <i>Notes</i>");
    EXPECT_EQ(captions[2], std::string(kName) + " - Licence");
    // No header band on the welcome and information pages. A plain title is made bold;
    // one that starts with "<" keeps its own markup.
    EXPECT_EQ(titles[0].text, "");
    EXPECT_EQ(titles[1].text, "");
    if (titles[2].text == "Licence") {
        EXPECT_TRUE(titles[2].bold);
        EXPECT_EQ(titles[4].text, "Pr\xeat");
        EXPECT_TRUE(titles[4].italic);
        EXPECT_FALSE(titles[4].bold);
    } else {
        EXPECT_EQ(titles[2].text, "<b>Licence</b>");
        EXPECT_EQ(titles[4].text, "<i>Pr\xeat</i>");
    }
    EXPECT_EQ(subtitle, GetText(2, 1));
    EXPECT_EQ(firstText, GetText(0, 2));  // texts 2 to 5 go into 1000 to 1003
    EXPECT_EQ(back, GetText(8, 0));
    EXPECT_EQ(next, GetText(8, 1));
    EXPECT_EQ(cancel, GetText(8, 2));
}

TEST_F(Navigation, BackEnterAndEscapeWithTheCancelQuestion)
{
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::PressKey(d.KeyTarget(), VK_RETURN);  // Enter: Next
        if (!d.WaitPages(2))
            return;
        robot::PressKey(d.KeyTarget(), VK_RETURN);
        if (!d.WaitPages(3))
            return;
        robot::Click(d.Button(kBack));  // Back: the information page
        if (!d.WaitPages(4))
            return;
        robot::Click(d.Button(kBack));  // Back to the first page
        if (!d.WaitPages(5))
            return;
        d.Check(!robot::Enabled(d.Button(kBack)), "Back enabled on the first page again");
        robot::PressKey(d.KeyTarget(), VK_ESCAPE);  // Escape: Cancel, answered No
        d.Answer(kQuestion, IDNO);
        d.Check(d.StaysAt(5), "the wizard moved after No");
        d.Check(VisitsSoFar().size() == 5 && IsWindow(VisitsSoFar().back().page),
                "the page went after No");
        robot::Click(d.Button(kCancel));  // Cancel, answered Yes
        if (d.Answer(kQuestion, IDYES))
            d.Answer(kNotice, IDOK);
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1, 2, 1, 0}));
    EXPECT_EQ(CurrentPageType, -1);
    EXPECT_TRUE(InstallIncomplete);
    EXPECT_FALSE(NoteInstalled());
}

TEST_F(Navigation, RefusedNextAndCancelWithoutQuestion)
{
    ASSERT_TRUE(OpenWizard(false));
    Pages.refuseNext[1] = true;
    Pages.mask[1] = kAll | CancelUnconfirmed;
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::Click(d.Button(kNext));
        if (!d.WaitPages(2))
            return;
        robot::Click(d.Button(kNext));  // the page refuses it
        d.Check(d.StaysAt(2), "a refused Next moved on");
        robot::PressKey(d.KeyTarget(), VK_RETURN);  // so does Enter
        d.Check(d.StaysAt(2), "a refused Enter moved on");
        robot::Click(d.Button(kCancel));  // no question asked
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(CurrentPageType, -1);
    EXPECT_FALSE(InstallIncomplete);
    EXPECT_EQ(robot::FindMessageBox(GetCurrentProcessId(), 200), nullptr);
}

TEST_F(Navigation, QuitWhileAPageWaitsCountsAsCancel)
{
    ASSERT_TRUE(OpenWizard(false));
    DWORD wizardThread = GetCurrentThreadId();
    Driver d;
    d.RunWizardWith([&](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::Click(d.Button(kNext));
        if (!d.WaitPages(2))
            return;
        PostThreadMessageA(wizardThread, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(CurrentPageType, -1);
    // Nobody was asked, and the run ends as a cancelled one: nothing runs after it.
    EXPECT_TRUE(InstallIncomplete);
    EXPECT_EQ(robot::FindMessageBox(GetCurrentProcessId(), 200), nullptr);
}

TEST_F(Navigation, SystemMenuOfTheFrame)
{
    ASSERT_TRUE(OpenWizard(true));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        // Minimise takes the backdrop down with the frame.
        PostMessageA(WizardFrame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        d.Check(robot::WaitUntil([] { return IsIconic(MainWindow) != 0; }, 3000),
                "minimise left the main window as it was");
        ShowWindow(MainWindow, SW_RESTORE);
        // The close box asks the Cancel question: No keeps the wizard, Yes ends it.
        PostMessageA(WizardFrame, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.Answer(kQuestion, IDNO);
        d.Check(IsWindow(WizardFrame) && d.StaysAt(1), "the close box closed the frame");
        PostMessageA(WizardFrame, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (d.Answer(kQuestion, IDYES))
            d.Answer(kNotice, IDOK);
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0}));
    EXPECT_TRUE(InstallIncomplete);
    EXPECT_TRUE(IsWindow(WizardFrame));  // the frame stays for the end of the run
}

TEST_F(Navigation, InstallsBeforeTheEndPageWithoutProgressPage)
{
    // The sequence welcome, confirmation, end, with the option set.
    LanguageTexts& texts = Archive.languages[CurrentLanguage < 0 ? 0 : CurrentLanguage].texts;
    const unsigned char sequence[] = {0, 4, 6, PageSequenceEnd};
    std::memcpy(texts.pageSequence, sequence, sizeof sequence);
    texts.moreOptions |= InstallBeforeEndPage;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        for (size_t page = 1; page <= 3; ++page) {
            if (!d.WaitPages(page))
                return;
            robot::Click(d.Button(kNext));
        }
    });
    auto visits = VisitsSoFar();
    ASSERT_EQ(VisitedTypes(), (std::vector<int>{0, 4, 6}));
    EXPECT_FALSE(visits[1].noteInstalled);
    EXPECT_TRUE(visits[2].noteInstalled);
    EXPECT_EQ(visits[2].index, 2);
    EXPECT_EQ(CurrentPageType, -1);
}

TEST_F(Navigation, PreviewShowsOnePageAndAsksNothing)
{
    PreviewMode = true;
    PreviewPage = PageType::DestinationPage;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::Click(d.Button(kCancel));
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{PageType::DestinationPage}));
    EXPECT_EQ(CurrentPageType, PageType::DestinationPage);  // kept in preview mode
    EXPECT_FALSE(InstallIncomplete);
}

}  // namespace

namespace {

// The product installed through the installer's own pages, as a user clicks through them.
TEST(RealPages, InstallTheProduct)
{
    ASSERT_TRUE(LoadProduct("real_pages"));
    DLGPROC real[7] = {WelcomePageProc,     InformationPageProc,  LicencePageProc,
                       DestinationPageProc, ConfirmationPageProc, ProgressPageProc,
                       EndPageProc};
    std::memcpy(PageHandlers, real, sizeof real);
    ASSERT_TRUE(OpenWizard(false));
    std::vector<int> seen;
    Driver d;
    d.RunWizardWith([&](Driver& d) {
        HWND previous = nullptr;
        auto waitPage = [&](int type) {
            bool ok = robot::WaitUntil([&] {
                HWND page = WizardPage;
                return page && page != previous && CurrentPageType == type;
            });
            d.Check(ok, "page " + std::to_string(type) + " did not come");
            if (ok) {
                previous = WizardPage;
                seen.push_back(type);
                robot::Pause(100);
            }
            return ok;
        };
        for (int type : {0, 1, 2, 3, 4}) {
            if (!waitPage(type))
                return;
            if (type == PageType::LicencePage) {
                d.Check(!robot::Enabled(d.Button(kNext)), "Next before agreeing");
                robot::Click(GetDlgItem(WizardPage, 1002));
                d.Check(robot::WaitUntil([&] { return robot::Enabled(d.Button(kNext)); }, 3000),
                        "agreeing does not enable Next");
            }
            robot::Click(d.Button(kNext));
        }
        if (waitPage(PageType::EndPage))
            robot::Click(d.Button(kNext));
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 6}));
    EXPECT_TRUE(NoteInstalled());
    EXPECT_EQ(InstallState, 0);
    EXPECT_FALSE(InstallIncomplete);
    EXPECT_EQ(CurrentPageType, -1);
}

}  // namespace
