// The markup renderer over real rich-edit controls under Wine: texts set with SetMarkupText
// and their character formats read back at positions, the base colours of header and page,
// links clicked with the mouse (the opener is observed through OpenLinkDocument), and
// read-only labels that stay inert unless they carry link targets.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "base/shared.h"
#include "robot.h"
#include "wizard/markup.h"
#include "wizard/markup_parse.h"
#include "wizard/wizard_state.h"

namespace {

// ---- the test window ---------------------------------------------------------------------
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Rich edit controls report link clicks to their parent as WM_NOTIFY, so this host must hand
    // them to HandleLinkNotification or no click would ever reach OpenLinkDocument.
    if (message == WM_NOTIFY)
        return HandleLinkNotification(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeHost(int x = 40, int y = 40)
{
    // The class is registered once per process; if RegisterClassA fails, the flag stays false so
    // the next call tries again, and the window creation below returns null, which SetUp asserts
    // against.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        // A system colour index plus one is how a window class takes a system colour as its
        // background brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "MarkupHost";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        registered = RegisterClassA(&wc) != 0;
    }
    // The host is visible and sized to hold controls at y 10, 90 and 170, so real mouse input sent
    // to the screen can land on them.
    HWND host = CreateWindowExA(0, "MarkupHost", "markup",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, x, y, 560, 300,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return host;
}

// Returns null when the class is not registered; `events` goes to EM_SETEVENTMASK, and 0 means the
// control sends no notifications.
HWND MakeRich(HWND parent, const char* cls, DWORD style, int y, DWORD events)
{
    HWND rich = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 10, y, 520, 60, parent,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!rich)
        return nullptr;
    // As the wizard does, a font of normal weight (the rich edit's own default, the system
    // font, is bold).
    static HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(rich, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // ENM_LINK makes text carrying CFE_LINK send EN_LINK on a click; ENM_SELCHANGE reports
    // selection changes.
    SendMessageA(rich, EM_SETEVENTMASK, 0, events);
    return rich;
}

// Selects the single character [position, position + 1) and reads the selection's format; with one
// character every attribute is uniform. It moves the selection as a side effect.
CHARFORMATA FormatAt(HWND rich, int position)
{
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    SendMessageA(rich, EM_SETSEL, position, position + 1);
    SendMessageA(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
}

// The end is exclusive: TextRange(rich, 0, 18) gives the first 18 characters.
std::string TextRange(HWND rich, int start, int end)
{
    char buffer[256] = {};
    TEXTRANGEA range = {{start, end}, buffer};
    SendMessageA(rich, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return buffer;
}

// The opener, observed.
std::vector<std::pair<std::string, std::string>> Opened;
// Takes the place of the opener for the tests, recording each (target, extension) pair instead of
// opening anything.
void Observe(const char* target, const char* extension)
{
    Opened.push_back({target, extension});
}

// A real left click (the system routes it: a disabled control never sees it) at the centre
// of character `position` of `rich`, or a press at it and a release at `dragTo`.
void MouseClick(HWND rich, int position, int dragTo = -1)
{
    // EM_POSFROMCHAR fills a POINTL with the top left of the character's cell; the offset of (3,
    // 6) moves the point inside the glyph, so the click hits that character and not the gap before
    // it.
    auto screenPoint = [&](int at) {
        POINTL p = {};
        SendMessageA(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), at);
        POINT s = {p.x + 3, p.y + 6};
        ClientToScreen(rich, &s);
        return s;
    };
    // The root window goes to the front first, so that the synthetic input reaches it and not a
    // window lying over it.
    robot::BringToFront(GetAncestor(rich, GA_ROOT));
    POINT down = screenPoint(position);
    POINT up = dragTo < 0 ? down : screenPoint(dragTo);
    SetCursorPos(down.x, down.y);
    // The pauses give Wine time to process each cursor move before the next button event.
    robot::Pause(50);
    INPUT press = {};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &press, sizeof press);
    robot::Pause(50);
    SetCursorPos(up.x, up.y);
    robot::Pause(50);
    // Copying the press keeps its type and fields, so only the flags change; the closing 200 ms
    // pause lets the notification and the opener run before the caller reads Opened.
    INPUT release = press;
    release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &release, sizeof release);
    robot::Pause(200);
}

class Markup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading both libraries registers both window classes used here, RichEdit20A and
        // RICHEDIT.
        ASSERT_TRUE(LoadLibraryA("riched20.dll"));
        ASSERT_TRUE(LoadLibraryA("riched32.dll"));
        RichEdit20Loaded = true;
        Opened.clear();
        // Every link opening in the tests goes to Observe.
        OpenLinkDocument = Observe;
        host = MakeHost();
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        // Resets every global the tests set, so each test starts with no link targets, no page
        // layout and no header band or page, and hence no base colour.
        DiscardLinkTargets();
        DestroyWindow(host);
        Archive.settingsRecord = nullptr;
        Archive.settings.pageLayouts[2] = nullptr;
        CurrentPageType = -1;
        WizardPage = HeaderBand = nullptr;
    }
    HWND host = nullptr;
};

// ---- formats -----------------------------------------------------------------------------
TEST_F(Markup, FormatsReadBackAtPositionsInBothControlClasses)
{
    // Shown as "Bold it rbr big ln", a line break, then "us g"; in the version 2 control the break
    // is position 18, 'u' is 19, 's' is 20 and 'g' is 22. The final <b> is never closed.
    const char* text = "<b>Bold</b> <i>it</i> <red>r<blue>b</blue>r</red> "
                       "<fontsize=1x2>big</font> <link=x>ln</link>\r\n<U>u</U><s>s</s> "
                       "<green><b>g</green>";
    struct Probe {
        int at;           // position in the version 2 control (CR LF counts once)
        DWORD effects;    // of bold, italic, underline, strike-out, link
        COLORREF colour;  // CLR_INVALID: automatic colour
        LONG height;      // twips; 0: the control's default
    };
    // Only these five effects are compared, since other bits of dwEffects such as CFE_AUTOCOLOR
    // are checked on their own.
    const DWORD E = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK;
    const Probe probes[] = {
        {0, CFE_BOLD, CLR_INVALID, 0},       {4, 0, CLR_INVALID, 0},
        {5, CFE_ITALIC, CLR_INVALID, 0},     {8, 0, RGB(255, 0, 0), 0},
        {9, 0, RGB(255, 0, 0), 0},  // blue inside red: the outer red wins
        {10, 0, RGB(255, 0, 0), 0},          {12, 0, CLR_INVALID, 240},
        {16, CFE_LINK, CLR_INVALID, 0},      {19, CFE_UNDERLINE, CLR_INVALID, 0},
        {20, CFE_STRIKEOUT, CLR_INVALID, 0}, {22, CFE_BOLD, RGB(0, 255, 0), 0},
    };
    for (const char* cls : {"RichEdit20A", "RICHEDIT"}) {
        SCOPED_TRACE(cls);
        HWND rich = MakeRich(host, cls, ES_MULTILINE, 10, 0);
        ASSERT_NE(rich, nullptr);
        SetMarkupText(rich, text);
        // The old control keeps CR LF as two characters, the version 2 control as one.
        int pair = std::string(cls) == "RICHEDIT" ? 1 : 0;
        EXPECT_EQ(TextRange(rich, 0, 18), "Bold it rbr big ln");
        // Position 4 is a plain space, so its height is the one the control takes from WM_SETFONT.
        LONG defaultHeight = FormatAt(rich, 4).yHeight;
        for (const Probe& p : probes) {
            int at = p.at + (p.at > 18 ? pair : 0);
            CHARFORMATA f = FormatAt(rich, at);
            SCOPED_TRACE("position " + std::to_string(at) + " '" + TextRange(rich, at, at + 1) +
                         "'");
            EXPECT_EQ(f.dwEffects & E, p.effects);
            // A probe with CLR_INVALID expects the automatic colour flag instead of a colour
            // value.
            if (p.colour == CLR_INVALID)
                EXPECT_TRUE(f.dwEffects & CFE_AUTOCOLOR);
            else {
                EXPECT_FALSE(f.dwEffects & CFE_AUTOCOLOR);
                EXPECT_EQ(f.crTextColor, p.colour);
            }
            EXPECT_EQ(f.yHeight, p.height ? p.height : defaultHeight);
        }
        // The screenshot is taken only for the version 2 control.
        if (!pair) {
            robot::BringToFront(host);
            robot::SaveScreenshot(host, "markup_formats.png");
        }
        DestroyWindow(rich);
    }
}

TEST_F(Markup, OtherControlsGetThePlainText)
{
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 20, host,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    // The test expects the tags to be stripped from text sent to a plain edit control, while the
    // closing tag that has no opening one stays as text.
    SetMarkupText(edit, "<b>Dossier</b> <link=x>ici</link> </i>");
    EXPECT_EQ(robot::TextOf(edit), "Dossier ici </i>");
    SetMarkupText(nullptr, "<b>nothing</b>");  // a missing control is ignored
}

TEST_F(Markup, BaseColourOfHeaderBandAndPage)
{
    // The layout stores the body colour and the header colour at their offsets; with
    // CurrentPageType 2, pageLayouts[2] is the layout used, and settingsRecord only has to be
    // non-null.
    unsigned char layout[PageLayoutHeaderSize] = {};
    PutU32(layout + PageLayoutOffset::bodyTextColour, RGB(1, 2, 3));
    PutU32(layout + PageLayoutOffset::headerTextColour, RGB(4, 5, 6));
    unsigned char settings = 0;
    Archive.settingsRecord = &settings;
    Archive.settings.pageLayouts[2] = layout;
    CurrentPageType = 2;
    HWND band = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 560, 80, host,
                                nullptr, nullptr, nullptr);
    HWND page = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 80, 560, 200, host,
                                nullptr, nullptr, nullptr);
    HeaderBand = band;
    WizardPage = page;
    const struct {
        HWND parent;
        COLORREF base;
    } cases[] = {{band, RGB(4, 5, 6)}, {page, RGB(1, 2, 3)}, {host, CLR_INVALID}};
    for (const auto& c : cases) {
        HWND rich = MakeRich(c.parent, "RichEdit20A", 0, 0, 0);
        SetMarkupText(rich, "ab<red>c</red>");
        CHARFORMATA f = FormatAt(rich, 1);
        if (c.base == CLR_INVALID)
            EXPECT_TRUE(f.dwEffects & CFE_AUTOCOLOR);
        else
            EXPECT_EQ(f.crTextColor, c.base);
        EXPECT_EQ(FormatAt(rich, 2).crTextColor, RGB(255, 0, 0));
    }
}

// ---- links -------------------------------------------------------------------------------
TEST_F(Markup, ClickedLinksOpenTheirTargetOrTheirOwnText)
{
    // Fills #InstallDir#, so the first target becomes "C:\Programmes\Appli\lisezmoi.txt".
    CopyText(InstallDir, sizeof InstallDir, "C:\\Programmes\\Appli");
    HWND rich =
        MakeRich(host, "RichEdit20A", ES_MULTILINE | ES_READONLY, 10, ENM_LINK | ENM_SELCHANGE);
    SetMarkupText(rich, "Lire <link=#InstallDir#\\lisezmoi.txt>ceci</link>, "
                        "<link=>www.example.org</link>, <link=>sans extension</link>.\r\n"
                        "<link=#InstallDir#\\notes>notes</link>");
    EXPECT_TRUE(IsWindowEnabled(rich));  // it has targets
    const struct {
        int at;
        const char* target;
        const char* extension;
    } clicks[] = {
        {6, "C:\\Programmes\\Appli\\lisezmoi.txt", ".txt"},
        {12, "www.example.org", ".org"},
        {30, "sans extension", ".htm"},
        {46, "C:\\Programmes\\Appli\\notes", ".htm"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.target);
        Opened.clear();
        MouseClick(rich, c.at);
        ASSERT_EQ(Opened.size(), 1u);
        EXPECT_EQ(Opened[0].first, c.target);
        EXPECT_EQ(Opened[0].second, c.extension);
    }
    // Once the targets are discarded (a new page), a link opens its own text.
    DiscardLinkTargets();
    Opened.clear();
    MouseClick(rich, 6);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].first, "ceci");
}

TEST_F(Markup, LabelWithoutTargetsIsInertAndScrollingTextStaysLive)
{
    const DWORD events = ENM_LINK | ENM_SELCHANGE;
    HWND label = MakeRich(host, "RichEdit20A", ES_MULTILINE | ES_READONLY, 10, events);
    HWND scrolling = MakeRich(host, "RichEdit20A",
                              ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL, 90, events);
    HWND linked = MakeRich(host, "RichEdit20A", ES_MULTILINE | ES_READONLY, 170, events);
    for (HWND rich : {label, scrolling, linked})
        SendMessageA(rich, EM_AUTOURLDETECT, TRUE, 0);
    SetMarkupText(label, "Voir <link=>http://example.org/</link> ou http://example.com/ !");
    SetMarkupText(scrolling, "Voir <link=>http://example.org/</link> ou http://example.com/ !");
    SetMarkupText(linked, "Voir <link=x.txt>ceci</link> et un texte.");
    // The label has no targets and no scroll bar, so it is disabled; the scrolling text stays
    // enabled even though its only link has an empty target.
    EXPECT_FALSE(IsWindowEnabled(label));
    EXPECT_TRUE(IsWindowEnabled(scrolling));
    EXPECT_TRUE(IsWindowEnabled(linked));

    // The label takes no focus, no selection and no link click.
    SetFocus(host);
    // Position 7 falls inside the first address, which spans 5 to 23; the second click is a drag
    // from 1 to 4.
    MouseClick(label, 7);
    MouseClick(label, 1, 4);
    EXPECT_NE(GetFocus(), label);
    CHARRANGE selection = {};
    SendMessageA(label, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(selection.cpMin, selection.cpMax);
    EXPECT_TRUE(Opened.empty());

    // In the scrolling text, a selection made with the mouse is dropped and hidden, and both
    // the empty-target link and the detected address open.
    MouseClick(scrolling, 1, 4);
    SendMessageA(scrolling, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(selection.cpMin, selection.cpMax);
    MouseClick(scrolling, 8);
    // Position 33 lies inside the second address, which spans 28 to 46.
    MouseClick(scrolling, 33);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[0].first, "http://example.org/");
    EXPECT_EQ(Opened[1].first, "http://example.com/");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
