// The backdrop's arithmetic: gradient rows, the dither pattern of a band, the picture's
// place by the window flags, and the windowed main window's rectangle.
#include <gtest/gtest.h>

#include "archive/archive_format.h"
#include "entry/backdrop_layout.h"

namespace {

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

TEST(Gradient, RowColoursFollowTheSquareOfTheRow)
{
    struct Case {
        uint32_t top, bottom;
        int32_t y, height;
        uint32_t expected;
    } cases[] = {
        {Black, White, 0, 768, Black},
        {Black, White, 384, 768, Rgb(63, 63, 63)},  // (1/2)^2 of 255, truncated
        {Black, White, 767, 768, Rgb(254, 254, 254)},
        {Black, White, 768, 768, White},
        {White, Black, 384, 768, Rgb(192, 192, 192)},  // 255 - 63: truncated toward zero
        {Rgb(10, 200, 30), Rgb(250, 0, 30), 384, 768, Rgb(70, 150, 30)},
        {Rgb(1, 2, 3), Rgb(1, 2, 3), 500, 768, Rgb(1, 2, 3)},
        // A screen taller than 32-bit products allow: still a smooth gradient.
        {Black, White, 3999, 4000, Rgb(254, 254, 254)},
        {Black, White, 2000, 4000, Rgb(63, 63, 63)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientColour(c.top, c.bottom, c.y, c.height), c.expected)
            << "row " << c.y << " of " << c.height;
}

TEST(Gradient, BandColoursStepEightRowsAndStopAtTheBottom)
{
    uint32_t colours[8];
    BandColours(Black, White, 760, 768, colours);
    EXPECT_EQ(colours[0], GradientColour(Black, White, 760, 768));
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(colours[k], White) << "colour " << k << " lies past the last row";
    BandColours(Black, White, 0, 768, colours);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(colours[k], GradientColour(Black, White, 8 * k, 768));
}

TEST(Gradient, EqualColoursGiveOnePlainPattern)
{
    uint32_t colours[8];
    BandColours(Rgb(40, 80, 120), Rgb(40, 80, 120), 64, 768, colours);
    unsigned char pixels[PatternPixelBytes];
    FillDitherPattern(colours, pixels);
    for (uint32_t i = 0; i < PatternPixelBytes; i += 3) {
        EXPECT_EQ(pixels[i], 120);
        EXPECT_EQ(pixels[i + 1], 80);
        EXPECT_EQ(pixels[i + 2], 40);
    }
}

TEST(Gradient, PatternStoresTableRowZeroFirstInBlueGreenRed)
{
    uint32_t colours[8];
    for (uint32_t k = 0; k < 8; ++k)
        colours[k] = Rgb(k, 0x10 + k, 0x20 + k);
    unsigned char pixels[PatternPixelBytes];
    FillDitherPattern(colours, pixels);
    auto numberAt = [&](int storedRow, int column) {
        const unsigned char* p = pixels + (storedRow * 8 + column) * 3;
        EXPECT_EQ(p[0], 0x20 + p[2]);  // blue first, red last
        EXPECT_EQ(p[1], 0x10 + p[2]);
        return int(p[2]);
    };
    // Rows 0 and 7 of the dither table, stored first and last.
    const int first[8] = {0, 3, 1, 4, 2, 5, 3, 6};
    const int last[8] = {5, 2, 4, 1, 3, 0, 2, 7};
    for (int q = 0; q < 8; ++q) {
        EXPECT_EQ(numberAt(0, q), first[q]) << "column " << q;
        EXPECT_EQ(numberAt(7, q), last[q]) << "column " << q;
    }
    // Each colour appears exactly eight times in the tile.
    int uses[8] = {};
    for (int r = 0; r < 8; ++r)
        for (int q = 0; q < 8; ++q)
            ++uses[numberAt(r, q)];
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(uses[k], 8) << "colour " << k;
}

TEST(Picture, PlacementByTheWindowFlags)
{
    const Edges client = {0, 0, 1024, 768};
    struct Case {
        uint32_t flags;
        PlacementKind kind;
        int32_t x, y;
    } cases[] = {
        {0, PlaceOnce, 0, 0},
        {PictureCentreX, PlaceOnce, 412, 0},
        {PictureRight, PlaceOnce, 824, 0},
        {PictureCentreX | PictureRight, PlaceOnce, 824, 0},
        {PictureCentreY, PlaceOnce, 0, 334},
        {PictureBottom, PlaceOnce, 0, 668},
        {PictureCentreX | PictureCentreY, PlaceOnce, 412, 334},
        {PictureRight | PictureBottom, PlaceOnce, 824, 668},
        {PictureStretch, PlaceStretched, 0, 0},
        {PictureTile | PictureStretch, PlaceTiled, 0, 0},
        {PictureTile | PictureRight, PlaceTiled, 0, 0},
    };
    for (const Case& c : cases) {
        Placement p = PlacePicture(c.flags, client, 200, 100);
        EXPECT_EQ(p.kind, c.kind) << "flags " << std::hex << c.flags;
        if (p.kind == PlaceOnce) {
            EXPECT_EQ(p.x, c.x) << "flags " << std::hex << c.flags;
            EXPECT_EQ(p.y, c.y) << "flags " << std::hex << c.flags;
        }
    }
    // A picture larger than the client area, centred, overhangs on both sides equally
    // (the halves truncated toward zero).
    Placement big = PlacePicture(PictureCentreX | PictureCentreY, client, 1281, 1025);
    EXPECT_EQ(big.x, -128);
    EXPECT_EQ(big.y, -128);
}

TEST(MainWindow, WindowedRectangleCentresTheFramedWizard)
{
    // A 490 x 348 wizard grown by a 3-pixel border and a 19-pixel caption.
    const Edges grown = {-3, -22, 493, 351};
    struct Case {
        int32_t screenWidth, screenHeight;
        Edges expected;
    } cases[] = {
        {1024, 768, {261, 175, 757, 548}},  // dx 264, dy 197: left and top of the centre
        {1025, 768, {261, 175, 757, 548}},  // half of 529 truncated
        {400, 300, {-3, -22, 493, 351}},    // larger than the screen: not pushed further
        {497, 800, {-3, 191, 493, 564}},
    };
    for (const Case& c : cases) {
        Edges outer = WindowedMainRect(grown, c.screenWidth, c.screenHeight);
        EXPECT_EQ(outer.left, c.expected.left) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(outer.top, c.expected.top) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(outer.right - outer.left, 496);
        EXPECT_EQ(outer.bottom - outer.top, 373);
    }
}

}  // namespace
