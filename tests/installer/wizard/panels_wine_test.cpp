// The wizard's panels under Wine, in both window modes: the frame's place and size, the
// pictures and etched lines checked pixel by pixel, screenshots (build/shots), the controls
// made from records (skipped kinds, full size, the wizard font, the rich-text label that
// shows no caret and looks enabled when disabled), and the restart question.
#include "wizard_support.h"

#include <richedit.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace wiz;

// Colours as the screen gives them back (0x00RRGGBB).
constexpr uint32_t kRed = 0xC80000, kGreen = 0x00A000, kBlue = 0x0000C8, kWhite = 0xFFFFFF;
constexpr uint32_t kSideGrey = 0xE0E0E0, kSideShadow = 0x707070;  // side_colour and half
constexpr uint32_t kWhiteShadow = 0x7F7F7F;                       // under a white band
constexpr uint32_t kBarGrey = 0xD0D0D0, kBarShadow = 0x686868;
constexpr uint32_t kMauve = 0xC0C0FF, kMauveShadow = 0x60607F;  // destination header

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

// Expected colours at points of a captured picture.
struct Spot {
    int x, y;
    uint32_t colour;
    const char* what;
};

void CheckSpots(Driver& d, const robot::Bitmap& picture, const char* panel,
                std::initializer_list<Spot> spots)
{
    if (picture.empty()) {
        d.Check(false, std::string("no capture of the ") + panel);
        return;
    }
    for (const Spot& s : spots) {
        uint32_t got = picture.at(s.x, s.y) & 0xFFFFFF;
        d.Check(got == s.colour, std::string(panel) + ": " + s.what + " at " + std::to_string(s.x) +
                                     "," + std::to_string(s.y) + " is " + Hex(got) + ", not " +
                                     Hex(s.colour));
    }
}

std::string ModeName(bool fullScreen)
{
    return fullScreen ? "fullscreen" : "windowed";
}

class Panels : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(LoadProduct("panels")); }
    void TearDown() override { CloseWizard(); }
};

TEST_P(Panels, PicturesLinesAndPlaces)
{
    const bool fullScreen = GetParam();
    Pages.mask[3] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(fullScreen));
    // The frame: a client area of 490 x 348; over the backdrop centred on the screen,
    // in windowed mode at the main window's client origin.
    RECT client = robot::ClientRectOf(WizardFrame);
    EXPECT_EQ(client.right, 490);
    EXPECT_EQ(client.bottom, 348);
    RECT outer = robot::WindowRectOf(WizardFrame);
    if (fullScreen) {
        EXPECT_NEAR((outer.left + outer.right) / 2, ScreenCentreX, 1);
        EXPECT_NEAR((outer.top + outer.bottom) / 2, ScreenCentreY, 1);
    } else {
        EXPECT_EQ(robot::RectInParent(WizardFrame).left, 0);
        EXPECT_EQ(robot::RectInParent(WizardFrame).top, 0);
    }
    RECT bar = robot::RectInParent(ButtonBar);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.top, 300);
    EXPECT_EQ(bar.right, 490);
    EXPECT_EQ(bar.bottom, 348);

    const std::string mode = ModeName(fullScreen);
    Driver d;
    d.RunWizardWith([&](Driver& d) {
        robot::ParkCursor();
        // Welcome: the side panel, 139 x 300, grey, the 100 x 200 picture centred at
        // (19, 50) with a sunken frame, an etched line along its right edge.
        if (!d.WaitPages(1))
            return;
        robot::BringToFront(fullScreen ? WizardFrame : MainWindow);
        robot::WaitPainted(WizardFrame);
        CheckSpots(d, robot::CaptureWindow(SidePanel), "side panel",
                   {{5, 5, kSideGrey, "background"},
                    {18, 100, kSideGrey, "left of the picture"},
                    {19, 50, kSideShadow, "frame top-left"},
                    {60, 50, kSideShadow, "frame top"},
                    {19, 150, kSideShadow, "frame left"},
                    {60, 249, kWhite, "frame bottom"},
                    {118, 150, kWhite, "frame right"},
                    {60, 60, kGreen, "the picture's top rows"},
                    {60, 200, kBlue, "the picture's lower rows"},
                    {119, 150, kSideGrey, "right of the picture"},
                    {60, 250, kSideGrey, "below the picture"},
                    {137, 10, kSideShadow, "edge shadow"},
                    {138, 290, kWhite, "edge highlight"},
                    {136, 10, kSideGrey, "beside the edge"}});
        robot::SaveScreenshot(fullScreen ? nullptr : MainWindow, "wizard_welcome_" + mode + ".png");

        // The bar: grey with an etched line along its top.
        CheckSpots(d, robot::CaptureWindow(ButtonBar), "button bar",
                   {{5, 0, kBarShadow, "edge shadow"},
                    {5, 1, kWhite, "edge highlight"},
                    {5, 20, kBarGrey, "background"}});

        robot::Click(d.Button(kNext));
        if (!d.WaitPages(2))
            return;
        robot::Click(d.Button(kNext));
        // Licence: a white 60-pixel band, the red 57 x 57 picture at the right, centred
        // (432, 1), an etched line along the bottom.
        if (!d.WaitPages(3))
            return;
        robot::WaitPainted(WizardFrame);
        CheckSpots(d, robot::CaptureWindow(HeaderBand), "header band",
                   {{5, 5, kWhite, "background"},
                    {431, 30, kWhite, "left of the picture"},
                    {432, 1, kRed, "picture top-left"},
                    {488, 57, kRed, "picture bottom-right"},
                    {489, 30, kWhite, "right of the picture"},
                    {460, 0, kWhite, "above the picture"},
                    {5, 58, kWhiteShadow, "edge shadow"},
                    {460, 58, kWhiteShadow, "edge shadow under the picture"},
                    {5, 59, kWhite, "edge highlight"}});
        robot::SaveScreenshot(fullScreen ? nullptr : MainWindow, "wizard_header_" + mode + ".png");

        robot::Click(d.Button(kNext));
        // Destination: the picture framed on a mauve band.
        if (!d.WaitPages(4))
            return;
        robot::WaitPainted(WizardFrame);
        CheckSpots(d, robot::CaptureWindow(HeaderBand), "framed header band",
                   {{5, 5, kMauve, "background"},
                    {432, 1, kMauveShadow, "frame top-left"},
                    {470, 1, kMauveShadow, "frame top"},
                    {432, 40, kMauveShadow, "frame left"},
                    {470, 57, kWhite, "frame bottom"},
                    {488, 20, kWhite, "frame right"},
                    {460, 30, kRed, "picture inside the frame"},
                    {5, 58, kMauveShadow, "edge shadow"},
                    {5, 59, kWhite, "edge highlight"}});
        robot::SaveScreenshot(fullScreen ? nullptr : MainWindow,
                              "wizard_framed_header_" + mode + ".png");
        robot::Click(d.Button(kCancel));
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_P(Panels, RestartQuestion)
{
    const bool fullScreen = GetParam();
    ASSERT_TRUE(OpenWizard(fullScreen));
    const std::string mode = ModeName(fullScreen);
    for (int answer : {IDOK, IDCANCEL}) {
        INT_PTR ended = 0;
        Driver d;
        d.Run(
            [&](Driver& d) {
                HWND question = nullptr;
                robot::WaitUntil([&] {
                    for (HWND w : robot::TopWindows(
                             {.cls = "#32770", .title = kName, .pid = GetCurrentProcessId()}))
                        if (w != WizardFrame)
                            question = w;
                    return question != nullptr;
                });
                d.Check(question != nullptr, "no restart question");
                if (!question)
                    return;
                HWND restart = GetDlgItem(question, IDOK), later = GetDlgItem(question, IDCANCEL);
                HWND text = GetDlgItem(question, IDC_RESTART_TEXT);
                d.Check(robot::TextOf(restart) == GetText(8, 6),
                        "restart caption " + robot::TextOf(restart));
                d.Check(robot::TextOf(later) == GetText(8, 2),
                        "later caption " + robot::TextOf(later));
                std::string shown = robot::TextOf(text);
                d.Check(shown.find("red\xe9marrez") != std::string::npos, "text " + shown);
                // Every control has the wizard font.
                robot::FontInfo font = robot::FontOf(restart);
                d.Check(font.known && std::string(font.face.lfFaceName) == "Arial" &&
                            font.face.lfHeight == -11,
                        "the buttons lack the wizard font");
                if (answer == IDOK) {
                    robot::BringToFront(question);
                    robot::SaveScreenshot(fullScreen ? nullptr : question,
                                          "restart_question_" + mode + ".png");
                    robot::Click(restart);
                } else {
                    robot::PressKey(later, VK_ESCAPE);
                }
            },
            [&] {
                ended = DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_RESTART), WizardFrame,
                                        RestartQuestionProc, 0);
            });
        EXPECT_EQ(ended, answer);
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Panels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return ModeName(info.param);
                         });

// Patches control record `index` of a page's body list in the loaded settings.
void PatchBodyRecord(int pageType, uint32_t index, uint16_t kind, int32_t right)
{
    PageLayout layout;
    ReadPageLayout(Archive.settings.pageLayouts[pageType], &layout);
    unsigned char* record =
        const_cast<unsigned char*>(layout.bodyControls) + index * ControlRecordSize;
    if (kind)
        PutU16(record + ControlRecordOffset::kind, kind);
    if (right)
        PutU32(record + ControlRecordOffset::right, uint32_t(right));
}

TEST(Controls, MadeFromRecords)
{
    ASSERT_TRUE(LoadProduct("controls"));
    // Welcome: 1000 of an unknown kind (skipped), 1001 full size; 1002 and 1003 as they are.
    PatchBodyRecord(PageType::WelcomePage, 0, 9, 0);
    PatchBodyRecord(PageType::WelcomePage, 1, 0, FullSizeMarker);
    Pages.mask[0] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        HWND page = VisitsSoFar()[0].page;
        d.Check(GetDlgItem(page, 1000) == nullptr, "a control of kind 9 was made");
        HWND full = GetDlgItem(page, 1001), label = GetDlgItem(page, 1002);
        d.Check(full && label && GetDlgItem(page, 1003),
                "controls after the skipped one are missing");
        if (!full || !label)
            return;
        RECT r = robot::RectInParent(full);
        d.Check(r.left == 16 && r.top == 80 && r.right - r.left == 474 && r.bottom - r.top == 290,
                "the full-size control is " + std::to_string(r.right - r.left) + " x " +
                    std::to_string(r.bottom - r.top));
        std::string cls = robot::ClassOf(label);
        d.Check(cls == (RichEdit20Loaded ? "RichEdit20A" : "RICHEDIT"),
                "rich text of class " + cls);
        // Rich text answers no WM_GETFONT: the font shows in its default character format.
        CHARFORMATA format{};
        format.cbSize = sizeof format;
        SendMessageA(label, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
        d.Check(std::string(format.szFaceName) == "Arial",
                std::string("label font ") + format.szFaceName);

        // A label (no EditableLook) shows no caret when clicked.
        robot::WaitPainted(WizardFrame);
        robot::ClickAt(label, 5, 5);
        robot::Pause(300);
        d.Check(d.CaretWindow() != label, "the label shows a caret");

        // Disabled, it looks exactly as when enabled.
        auto capture = [&](BOOL enabled) {
            EnableWindow(label, enabled);
            RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            robot::WaitPainted(label);
            return robot::CaptureWindow(label);
        };
        bool wasEnabled = robot::Enabled(label);
        robot::Bitmap disabled = capture(FALSE), enabled = capture(TRUE);
        EnableWindow(label, wasEnabled);
        d.Check(!enabled.empty() && enabled.CountNot(kWhite) > 0, "the label shows no text");
        d.Check(disabled.pixels == enabled.pixels, "a disabled label looks different");
        robot::Click(d.Button(kCancel));
    });
}

TEST(Controls, EditableRichTextTakesTheFocus)
{
    ASSERT_TRUE(LoadProduct("editable"));
    Pages.mask[1] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::Click(d.Button(kNext));
        if (!d.WaitPages(2))
            return;
        // The information page's text (EditableLook) keeps its selection and its caret.
        HWND text = GetDlgItem(VisitsSoFar()[1].page, 1000);
        d.Check(text != nullptr, "no information text");
        if (!text)
            return;
        d.Check((SendMessageA(text, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE) == 0,
                "the editable text asks for selection changes");
        robot::WaitPainted(WizardFrame);
        robot::ClickAt(text, 5, 5);
        d.Check(robot::WaitUntil([&] { return d.CaretWindow() == text; }, 3000),
                "the editable text shows no caret");
        robot::Click(d.Button(kCancel));
    });
}

}  // namespace

namespace {

// A page type without a layout record: no panels, no controls, the whole body.
TEST(Controls, PageWithoutLayout)
{
    ASSERT_TRUE(LoadProduct("no_layout"));
    Archive.settings.pageLayouts[PageType::InformationPage] = nullptr;
    Pages.mask[1] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(false));
    Driver d;
    d.RunWizardWith([](Driver& d) {
        if (!d.WaitPages(1))
            return;
        robot::Click(d.Button(kNext));
        if (!d.WaitPages(2))
            return;
        HWND page = VisitsSoFar()[1].page;
        RECT r = robot::RectInParent(page);
        d.Check(r.left == 0 && r.top == 0 && r.right == 490 && r.bottom == 300,
                "the page without layout is not the whole body");
        d.Check(!robot::Visible(HeaderBand) && !robot::Visible(SidePanel), "a panel shows");
        d.Check(GetWindow(page, GW_CHILD) == nullptr, "the page has controls");
        robot::Click(d.Button(kCancel));
    });
    EXPECT_EQ(VisitedTypes(), (std::vector<int>{0, 1}));
}

}  // namespace

namespace {

// What a panel or page answers to a colour request: its brush and colours, or the
// system's answer when its colours are -1.
struct ColourAnswer {
    bool ownBrush;        // neither nothing nor one of the system's brushes
    uint32_t background;  // as SetBkColor left it (COLORREF)
    uint32_t text;        // as SetTextColor left it; 0x123456 when untouched
};

ColourAnswer AskColour(HWND window, UINT message)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, 0x123456);
    SetBkColor(dc, 0x654321);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, reinterpret_cast<WPARAM>(dc), 0, SMTO_BLOCK, 5000,
                        &result);
    HBRUSH brush = reinterpret_cast<HBRUSH>(result);
    ColourAnswer answer = {brush && brush != GetSysColorBrush(COLOR_BTNFACE) &&
                               brush != GetSysColorBrush(COLOR_WINDOW),
                           GetBkColor(dc), GetTextColor(dc)};
    DeleteDC(dc);
    return answer;
}

TEST(Controls, ColourAnswers)
{
    ASSERT_TRUE(LoadProduct("colours"));
    const unsigned char sequence[] = {0, 1, 3, 4, PageSequenceEnd};
    std::memcpy(Archive.languages[0].texts.pageSequence, sequence, sizeof sequence);
    Pages.mask[4] |= CancelUnconfirmed;
    ASSERT_TRUE(OpenWizard(false));
    std::vector<std::pair<std::string, ColourAnswer>> answers;
    Driver d;
    d.RunWizardWith([&](Driver& d) {
        for (size_t page = 1; page <= 4; ++page) {
            if (!d.WaitPages(page))
                return;
            HWND body = VisitsSoFar().back().page;
            std::string name = std::to_string(VisitsSoFar().back().type);
            answers.push_back({name + " static", AskColour(body, WM_CTLCOLORSTATIC)});
            answers.push_back({name + " edit", AskColour(body, WM_CTLCOLOREDIT)});
            if (robot::Visible(HeaderBand))
                answers.push_back({name + " header", AskColour(HeaderBand, WM_CTLCOLORSTATIC)});
            if (robot::Visible(SidePanel))
                answers.push_back({name + " side", AskColour(SidePanel, WM_CTLCOLORDLG)});
            answers.push_back({name + " bar", AskColour(ButtonBar, WM_CTLCOLORBTN)});
            robot::Click(d.Button(page == 4 ? kCancel : kNext));
        }
    });
    // The system's answers (own brush false) set the system's colours: not compared.
    const uint32_t untouched = 0x123456, any = 0xFFFFFFFF;
    struct {
        const char* what;
        bool ownBrush;
        uint32_t background, text;
    } expected[] = {
        {"0 static", true, 0xFFFFFF, 0x000000},  // white body, black text
        {"0 edit", true, 0x654321, 0x000000},    // edit colour -1: only the text colour
        {"0 side", true, 0xE0E0E0, untouched},   // the side panel sets no text colour
        {"0 bar", true, 0xD0D0D0, untouched},
        {"1 static", false, any, any},  // all -1: the system answers
        {"1 edit", false, any, any},
        {"1 bar", true, 0xD0D0D0, untouched},
        {"3 static", false, any, any},
        {"3 edit", false, any, any},
        {"3 header", true, 0xFFC0C0, 0x000000},  // mauve band, black text
        {"3 bar", true, 0xD0D0D0, untouched},
        {"4 static", true, 0xE0FFFF, untouched},  // a body colour without a text colour
        {"4 edit", false, any, any},
        {"4 header", true, 0xFFFFFF, 0x000000},
        {"4 bar", true, 0xD0D0D0, untouched},
    };
    ASSERT_EQ(answers.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < answers.size(); ++i) {
        const auto& [name, got] = answers[i];
        EXPECT_EQ(name, expected[i].what);
        EXPECT_EQ(got.ownBrush, expected[i].ownBrush) << name;
        if (expected[i].background != any)
            EXPECT_EQ(got.background, expected[i].background) << name;
        if (expected[i].text != any)
            EXPECT_EQ(got.text, expected[i].text) << name;
    }
}

}  // namespace
