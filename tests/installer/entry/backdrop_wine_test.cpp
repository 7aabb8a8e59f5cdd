// The main window under Wine, in this process: a real setup program's archive (built from
// backdrop.toml) is read, the window is created as the entry creates it, and the screen is
// captured and measured: the gradient in pattern and row mode, a plain colour, the title
// and its shadow, the picture's six placements, the windowed window's client size, and the
// window procedure's answers. The wizard frame is hidden so the backdrop shows whole.
// Screenshots go to build/shots.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "entry/backdrop.h"
#include "entry/backdrop_layout.h"
#include "core/globals.h"
#include "entry/entry_state.h"
#include "robot.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

// COLORREF (0x00BBGGRR) to the robot's pixel (0x00RRGGBB).
uint32_t Pixel(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00;  // pixels

// The records as the reader left them, put back after each test.
struct Saved {
    Settings settings;
    unsigned char* picture;
    unsigned char* style;
    bool nt4;
};
Saved g_saved;

class Backdrop : public ::testing::Test {
protected:
    // The wizard the main window makes and closes, as the entry hands it over.
    void SetUp() override { WizardOfMainWindow = {FrameProc, CancelByCloseBox, nullptr}; }

    void TearDown() override
    {
        Archive.settings = g_saved.settings;
        Archive.backdropPicture = g_saved.picture;
        Archive.backdropStyle = g_saved.style;
        IsNt4 = g_saved.nt4;
    }

    // The full-screen window painted afresh with the current records, captured.
    static robot::Bitmap Show()
    {
        if (!MainWindow) {
            EXPECT_TRUE(CreateMainWindow());
            if (WizardFrame)
                ShowWindow(WizardFrame, SW_HIDE);
        }
        robot::ParkCursor();
        InvalidateRect(MainWindow, nullptr, FALSE);
        UpdateWindow(MainWindow);
        robot::BringToFront(MainWindow);
        robot::Pause(300);
        return robot::CaptureScreen();
    }

    static void Plain(uint32_t colour)
    {
        Archive.settings.windowFlags &= ~BackdropGradient;
        Archive.settings.backdropColour1 = colour;
    }
};

// The rectangle of pixels of one colour (empty when none).
RECT BoxOf(const robot::Bitmap& shot, uint32_t pixel, const RECT& within)
{
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (shot.at(x, y) == pixel) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.left == LONG_MAX ? RECT{} : box;
}

// Non-background pixels.
RECT BoxNot(const robot::Bitmap& shot, uint32_t background)
{
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.left == LONG_MAX ? RECT{} : box;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

TEST_F(Backdrop, FullScreenWithGradientPictureAndTitle)
{
    ASSERT_EQ(ScreenWidth, 1024);
    ASSERT_EQ(ScreenHeight, 768);
    robot::Bitmap shot = Show();
    robot::WritePng(shot, robot::ShotPath("backdrop_fullscreen.png"));
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    // The picture where the manifest's default puts it (centred), its green corner first.
    EXPECT_EQ(shot.at(493, 370), kGreen);
    EXPECT_EQ(shot.at(530, 397), kRed);
    // The title in white over the black top rows.
    EXPECT_GT(BoxOf(shot, 0xFFFFFF, {0, 0, 1024, 100}).right, 100);
}

// Pattern mode (true-colour screen): bands of 8 rows, each an 8 x 8 tile of eight colours
// of the gradient spread by the dither table; the tile's first stored row is its bottom.
TEST_F(Backdrop, GradientPatternModeDithersEightColoursPerBand)
{
    Archive.backdropPicture = nullptr;
    Archive.backdropStyle = nullptr;
    IsNt4 = false;
    robot::Bitmap shot = Show();
    const Settings& s = Archive.settings;
    ASSERT_EQ(s.backdropColour1, 0x000000u);
    ASSERT_EQ(s.backdropColour2, 0xFFFFFFu);
    int wrong = 0;
    for (int y = 0; y < 768; ++y) {
        uint32_t colours[8];
        BandColours(s.backdropColour1, s.backdropColour2, y & ~7, 768, colours);
        for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 512, 1021, 1022, 1023}) {
            uint32_t expected = Pixel(colours[DitherTable[7 - (y & 7)][x & 7]]);
            if (shot.at(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << shot.at(x, y)
                              << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shot.at(0, 0), 0x000000u);
    EXPECT_EQ(shot.at(5, 384), 0x3F3F3Fu);  // colour 0 of the band at row 384
}

// Row mode (NT 4 here; also 8-bit screens): each row one colour, row 384 a quarter grey.
TEST_F(Backdrop, GradientRowModePaintsEachRowItsColour)
{
    Archive.backdropPicture = nullptr;
    Archive.backdropStyle = nullptr;
    IsNt4 = true;
    robot::Bitmap shot = Show();
    robot::WritePng(shot, robot::ShotPath("backdrop_rows.png"));
    int wrong = 0;
    for (int y = 0; y < 768; ++y) {
        uint32_t expected = Pixel(GradientColour(0x000000, 0xFFFFFF, y, 768));
        for (int x = 0; x < 1024; x += 31)
            if (shot.at(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                              << shot.at(x, y);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shot.at(700, 0), 0x000000u);
    EXPECT_EQ(shot.at(700, 384), 0x3F3F3Fu);
    EXPECT_EQ(shot.at(700, 767), 0xFEFEFEu);
}

TEST_F(Backdrop, EqualColoursAndThePlainFillGiveOneColour)
{
    Archive.backdropPicture = nullptr;
    Archive.backdropStyle = nullptr;
    const uint32_t colour = 0x00206090;
    for (bool nt4 : {false, true}) {
        IsNt4 = nt4;
        Archive.settings.backdropColour1 = Archive.settings.backdropColour2 = colour;
        EXPECT_EQ(Show().CountNot(Pixel(colour)), 0u) << (nt4 ? "row mode" : "pattern mode");
    }
    Plain(0x00103050);
    EXPECT_EQ(Show().CountNot(Pixel(0x00103050)), 0u) << "plain colour";
}

// The title twice: the shadow (black) 4 pixels below the title (white), and 4 to its
// right when left-aligned; right-aligned, both end at the same edge, 14 pixels from the
// screen's right.
TEST_F(Backdrop, TitleAndItsShadow)
{
    Archive.backdropPicture = nullptr;
    Plain(0x00808080);
    ASSERT_NE(Archive.backdropStyle, nullptr);
    const RECT band = {0, 0, 1024, 200};

    robot::Bitmap left = Show();
    robot::WritePng(left, robot::ShotPath("backdrop_title_left.png"));
    RECT title = BoxOf(left, 0xFFFFFF, band), shadow = BoxOf(left, 0x000000, band);
    SCOPED_TRACE("title " + Describe(title) + ", shadow " + Describe(shadow));
    ASSERT_GT(title.right, title.left);
    EXPECT_GE(title.left, 10);
    EXPECT_LE(title.left, 16);
    EXPECT_GE(title.top, 10);
    EXPECT_EQ(shadow.right - title.right, 4);
    EXPECT_EQ(shadow.bottom - title.bottom, 4);
    EXPECT_EQ(shadow.left - title.left, 4);

    // The same record with its alignment word set.
    unsigned char style[BackdropStyleSize];
    std::memcpy(style, g_saved.style, sizeof style);
    style[BackdropStyleOffset::titleRightAligned] = 1;
    Archive.backdropStyle = style;
    robot::Bitmap right = Show();
    robot::WritePng(right, robot::ShotPath("backdrop_title_right.png"));
    RECT rTitle = BoxOf(right, 0xFFFFFF, band), rShadow = BoxOf(right, 0x000000, band);
    SCOPED_TRACE("right-aligned title " + Describe(rTitle) + ", shadow " + Describe(rShadow));
    ASSERT_GT(rTitle.right, rTitle.left);
    EXPECT_LE(rTitle.right, 1024 - 14);
    EXPECT_GE(rTitle.right, 1024 - 14 - 6);
    // One edge for both (a pixel apart at most: the title covers the shadow's upper part,
    // so its box ends where the last glyph's lower part ends).
    EXPECT_NEAR(rShadow.right, rTitle.right, 1);
    EXPECT_EQ(rShadow.bottom - rTitle.bottom, 4);
    EXPECT_EQ(rTitle.top, title.top);
}

// The 40 x 30 picture (green 4 x 4 top-left corner) by each placement flag.
TEST_F(Backdrop, PicturePlacement)
{
    Archive.backdropStyle = nullptr;
    Plain(0x00FF0000);  // blue
    struct Case {
        uint32_t flags;
        RECT box;
    } cases[] = {
        {0, {0, 0, 40, 30}},
        {PictureCentreX, {492, 0, 532, 30}},
        {PictureRight, {984, 0, 1024, 30}},
        {PictureCentreX | PictureRight, {984, 0, 1024, 30}},
        {PictureCentreY, {0, 369, 40, 399}},
        {PictureBottom, {0, 738, 40, 768}},
        {PictureCentreX | PictureCentreY, {492, 369, 532, 399}},
        {PictureRight | PictureBottom, {984, 738, 1024, 768}},
    };
    const uint32_t base = g_saved.settings.windowFlags &
                          ~(PictureStretch | PictureTile | PictureCentreX | PictureRight |
                            PictureCentreY | PictureBottom | BackdropGradient);
    for (const Case& c : cases) {
        Archive.settings.windowFlags = base | c.flags;
        robot::Bitmap shot = Show();
        RECT box = BoxNot(shot, kBlue);
        EXPECT_EQ(Describe(box), Describe(c.box)) << "flags " << std::hex << c.flags;
        EXPECT_EQ(shot.at(c.box.left, c.box.top), kGreen) << "flags " << std::hex << c.flags;
        EXPECT_EQ(shot.at(c.box.right - 1, c.box.bottom - 1), kRed);
    }

    Archive.settings.windowFlags = base | PictureTile | PictureStretch;
    robot::Bitmap tiled = Show();
    robot::WritePng(tiled, robot::ShotPath("backdrop_tiled.png"));
    EXPECT_EQ(tiled.CountNot(kBlue), size_t(1024) * 768) << "tiles leave gaps";
    for (int row = 0; row < 25; row += 6)
        for (int column = 0; column < 25; column += 5)
            EXPECT_EQ(tiled.at(column * 40, row * 30), kGreen) << "tile " << column << ", " << row;

    Archive.settings.windowFlags = base | PictureStretch;
    robot::Bitmap stretched = Show();
    robot::WritePng(stretched, robot::ShotPath("backdrop_stretched.png"));
    EXPECT_EQ(stretched.CountNot(kBlue), size_t(1024) * 768);
    // The corner grows with the picture: 4 of 40 columns, 4 of 30 rows.
    auto greenish = [](uint32_t p) { return ((p >> 8) & 0xFF) > 0x80 && (p >> 16) < 0x80; };
    EXPECT_TRUE(greenish(stretched.at(50, 50)));
    EXPECT_FALSE(greenish(stretched.at(150, 150)));
    EXPECT_EQ(stretched.at(512, 384), kRed);
}

// Windowed: a captioned window whose client area is exactly the wizard's size, left and
// up of the centre by its frame; nothing of the backdrop is painted.
TEST_F(Backdrop, WindowedClientIsTheWizardSize)
{
    if (MainWindow) {
        DestroyWindow(MainWindow);
        MainWindow = WizardFrame = nullptr;
    }
    Archive.settings.windowFlags &= ~FullScreenBackdrop;
    ASSERT_TRUE(CreateMainWindow());
    robot::BringToFront(MainWindow);
    RECT client, outer;
    GetClientRect(MainWindow, &client);
    GetWindowRect(MainWindow, &outer);
    EXPECT_EQ(client.right, Archive.settings.wizardWidth);
    EXPECT_EQ(client.bottom, Archive.settings.wizardHeight);
    RECT grown = {0, 0, Archive.settings.wizardWidth, Archive.settings.wizardHeight};
    AdjustWindowRectEx(&grown, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
    Edges expected =
        WindowedMainRect({grown.left, grown.top, grown.right, grown.bottom}, 1024, 768);
    EXPECT_EQ(outer.left, expected.left);
    EXPECT_EQ(outer.top, expected.top);
    EXPECT_EQ(GetWindowLongA(MainWindow, GWL_STYLE) & 0x00CF0000, 0x00CA0000);
    EXPECT_EQ(GetParent(WizardFrame), MainWindow) << "the frame is the window's child";
    robot::SaveScreenshot(MainWindow, "backdrop_windowed.png");
    DestroyWindow(MainWindow);
    MainWindow = WizardFrame = nullptr;
}

// The window procedure: the instance query answers the hash only for wParam 1 and
// lParam 2; the close command becomes the wizard's Cancel and leaves the window open.
LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(wParam) + 1);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Backdrop, WindowProcedureAnswers)
{
    Archive.backdropPicture = nullptr;
    Show();
    ProgramPathHash = 0x12345678;
    EXPECT_EQ(SendMessageA(MainWindow, WM_APP + 1, 1, 2), LRESULT(0x12345678));
    EXPECT_EQ(SendMessageA(MainWindow, WM_APP + 1, 1, 3), 0);
    EXPECT_EQ(SendMessageA(MainWindow, WM_APP + 1, 0, 2), 0);

    PageResult = 0;
    ButtonBar = nullptr;
    SendMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(PageResult, ResultCancel);
    EXPECT_TRUE(IsWindow(MainWindow));

    WNDCLASSA type = {};
    type.lpfnWndProc = BarProc;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "EntryTestBar";
    RegisterClassA(&type);
    ButtonBar = CreateWindowExA(0, "EntryTestBar", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                type.hInstance, nullptr);
    ASSERT_NE(ButtonBar, nullptr);
    PageResult = 0;
    SendMessageA(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    robot::Pause(100);
    EXPECT_EQ(GetWindowLongPtrA(ButtonBar, GWLP_USERDATA), LONG_PTR(IDCANCEL) + 1);
    EXPECT_EQ(PageResult, 0);
    EXPECT_TRUE(IsWindow(MainWindow));
    DestroyWindow(ButtonBar);
    ButtonBar = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ResetGlobals();
    ProgramInstance = GetModuleHandleA(nullptr);
    std::string setup = robot::BinFile("entry_backdrop.exe");
    std::strncpy(ProgramPath, setup.c_str(), PathBufferSize - 1);
    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (!ReadArchive() || !RegisterMainClass()) {
        std::printf("cannot read %s or register the window class\n", setup.c_str());
        return 1;
    }
    g_saved = {Archive.settings, Archive.backdropPicture, Archive.backdropStyle, IsNt4};
    int result = RUN_ALL_TESTS();
    if (MainWindow)
        DestroyWindow(MainWindow);
    FreeArchive();
    return result;
}
