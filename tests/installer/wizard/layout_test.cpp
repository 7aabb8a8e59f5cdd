// The wizard's arithmetic, natively: how the page sequence moves, where the frame, the
// controls and the panel pictures go, the etched lines, and the composed texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/archive_format.h"
#include "wizard/layout.h"
#include "wizard/wizard_state.h"

namespace {

using namespace PageType;

// The sequence of every page type, and one without a progress page.
const unsigned char kFull[PageSequenceSize] = {0, 1, 2, 3, 4, 5, 6, 0xFF};
// Welcome, confirmation, end: a Next from index 1 leads straight to the end page with no progress
// page between, and every byte after the end mark is zero.
const unsigned char kNoProgress[PageSequenceSize] = {0, 4, 6, 0xFF};
// Twelve pages and no end mark: the index runs past the bytes.
const unsigned char kUnended[PageSequenceSize] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// One call of StepSequence: the page at index in sequence ended with result, step is what the
// wizard must do next, and indexAfter is where the index must stand afterwards, whether it moved
// or not.
struct StepCase {
    const char* what;
    const unsigned char* sequence;
    int32_t index;  // of the page that ended
    int32_t result;
    bool installBeforeEnd;
    // The cases pass 0, or 16 for a run whose installation has already failed.
    int32_t installState;
    SequenceStep step;
    int32_t indexAfter;
};

// Back at index 3 of kFull gives index 2 and ShowPage, while Back at index 0 cannot go lower and
// shows the same page again. Cancel, and any result it does not know such as 77, ends the wizard
// without moving the index. InstallThenShow comes only from a Next onto the end page with the
// option on and installState 0; from index 5 of kFull it stays ShowPage.
TEST(Sequence, StepsByResult)
{
    const StepCase cases[] = {
        {"next moves on", kFull, 0, ResultNext, false, 0, ShowPage, 1},
        {"next from the end page meets the end mark", kFull, 6, ResultNext, false, 0, EndWizard, 7},
        {"back moves back", kFull, 3, ResultBack, false, 0, ShowPage, 2},
        {"back on the first page stays", kFull, 0, ResultBack, false, 0, ShowPage, 0},
        {"cancel ends", kFull, 2, ResultCancel, false, 0, EndWizard, 2},
        {"an unknown result counts as cancel", kFull, 2, 77, false, 0, EndWizard, 2},
        {"install before the end page without a progress page", kNoProgress, 1, ResultNext, true, 0,
         InstallThenShow, 2},
        {"the option is off", kNoProgress, 1, ResultNext, false, 0, ShowPage, 2},
        {"after a failure the end page only reports it", kNoProgress, 1, ResultNext, true, 16,
         ShowPage, 2},
        {"after the progress page the option has no effect", kFull, 5, ResultNext, true, 0,
         ShowPage, 6},
        {"back to the end page installs nothing", kNoProgress, 2, ResultBack, true, 0, ShowPage, 1},
        {"twelve pages without an end mark end after the last", kUnended, 11, ResultNext, false, 0,
         EndWizard, 12},
    };
    for (const StepCase& c : cases) {
        int32_t index = c.index;
        // shown is the page type at the starting index, passed as the page that just ended.
        int32_t shown = c.sequence[c.index];
        // StepSequence moves the index in place and returns the step, so each case checks both;
        // the message names the case that failed.
        EXPECT_EQ(
            StepSequence(c.sequence, &index, c.result, shown, c.installBeforeEnd, c.installState),
            c.step)
            << c.what;
        EXPECT_EQ(index, c.indexAfter) << c.what;
    }
}

// Compares each field on its own, so a failure names both the field and the case.
void ExpectBox(const Box& box, int32_t x, int32_t y, int32_t width, int32_t height,
               const char* what)
{
    EXPECT_EQ(box.x, x) << what;
    EXPECT_EQ(box.y, y) << what;
    EXPECT_EQ(box.width, width) << what;
    EXPECT_EQ(box.height, height) << what;
}

// ControlBox turns a left, top, right, bottom rectangle into x, y, width and height for a wizard
// of the given size and bar height: 396 - 321 = 75 and 36 - 13 = 23. With FullSizeMarker the box
// reaches the far edges with the corner's offset as its margin there: 474 = 490 - 2 × 8 and 290 =
// 348 - 48 - 2 × 5.
TEST(Placement, ControlRectangles)
{
    // The bar's Next button of a 490 x 348 wizard with a 48-pixel bar.
    ExpectBox(ControlBox(321, 13, 396, 36, 490, 348, 48), 321, 13, 75, 23, "button");
    // Full size keeps its own corner and ignores its bottom.
    ExpectBox(ControlBox(8, 5, FullSizeMarker, 12, 490, 348, 48), 8, 5, 474, 290, "full size");
    // A right edge of 65534 is an ordinary coordinate.
    ExpectBox(ControlBox(0, 0, 65534, 10, 490, 348, 48), 0, 0, 65534, 10, "near the marker");
}

// The frame is centred on centreX, centreY with halves rounded down (512 - 248 = 264, 384 - 187 =
// 197, and for 377, 384 - 188 = 196). It is then kept within 0 to main size minus frame size: 600
// - 496 = 104 and 500 - 375 = 125, and 0 whenever the frame is larger.
TEST(Placement, FrameOverTheBackdrop)
{
    struct {
        const char* what;
        int32_t centreX, centreY, mainWidth, mainHeight, width, height, x, y;
    } cases[] = {
        {"centred on the screen", 512, 384, 1024, 768, 496, 375, 264, 197},
        {"odd sizes: half the size is rounded down", 512, 384, 1024, 768, 497, 377, 264, 196},
        {"a smaller main window: flush with its far edge", 512, 384, 600, 500, 496, 375, 104, 125},
        {"larger than the main window: at 0", 512, 384, 400, 300, 496, 375, 0, 0},
        {"larger than the screen: at 0", 200, 150, 400, 300, 496, 375, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that both outputs are written in every case, clamped ones included.
        int32_t x = -1, y = -1;
        FramePosition(c.centreX, c.centreY, c.mainWidth, c.mainHeight, c.width, c.height, &x, &y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// The band is 490 × 60. The vertical margin is (60 - height) / 2, truncated toward zero: (60 - 45)
// / 2 = 7, and (60 - 61) / 2 = 0. A centred picture takes this margin at the left, or at the right
// when also right-aligned (490 - 40 - 7 = 443). A negative margin (-10 for 80 tall) moves the
// picture up but is not used across, so x stays 490 - 57 = 433.
TEST(Placement, HeaderPicture)
{
    struct {
        const char* what;
        uint32_t flags;
        int32_t pictureWidth, pictureHeight, x, y;
    } cases[] = {
        {"top left", 0, 57, 57, 0, 0},
        {"right, not centred", HeaderPictureRight, 57, 57, 433, 0},
        {"centred: margin 1 at the left", HeaderPictureCentred, 57, 57, 1, 1},
        {"centred and right: margin 1 at the right", HeaderPictureCentred | HeaderPictureRight, 57,
         57, 432, 1},
        {"centred, odd room: rounded down", HeaderPictureCentred | HeaderPictureRight, 40, 45, 443,
         7},
        {"taller than the band: negative y, no margin", HeaderPictureCentred | HeaderPictureRight,
         57, 80, 433, -10},
        {"taller by one: division toward zero gives 0", HeaderPictureCentred, 57, 61, 0, 0},
    };
    for (const auto& c : cases)
        ExpectBox(HeaderPictureBox(c.flags, 490, 60, c.pictureWidth, c.pictureHeight), c.x, c.y,
                  c.pictureWidth, c.pictureHeight, c.what);
}

// The panel is 139 × 300. Uncentred, a larger picture is cut to the panel. Centred, it keeps its
// size and is offset by half the difference, truncated toward zero: (139 - 100) / 2 = 19 and (300
// - 200) / 2 = 50, but (139 - 161) / 2 = -11 and (300 - 316) / 2 = -8.
TEST(Placement, SidePicture)
{
    ExpectBox(SidePictureBox(0, 139, 300, 100, 200), 0, 0, 100, 200, "smaller, top left");
    ExpectBox(SidePictureBox(0, 139, 300, 160, 316), 0, 0, 139, 300, "larger: clipped");
    ExpectBox(SidePictureBox(SidePictureCentred, 139, 300, 100, 200), 19, 50, 100, 200, "centred");
    ExpectBox(SidePictureBox(SidePictureCentred, 139, 300, 161, 316), -11, -8, 161, 316,
              "larger and centred: overflows on both sides");
}

// Each 8-bit component is halved on its own, so 0x01 gives 0x00 and 0x80 gives 0x40. Halving
// 0x01FF80 as a whole number would give 0x00FFC0, carrying a bit into the next component.
TEST(EtchedLines, ShadowIsHalfTheBackground)
{
    EXPECT_EQ(ShadowOf(0xE0E0E0), 0x707070u);
    EXPECT_EQ(ShadowOf(0x01FF80), 0x007F40u);  // each component on its own, rounded down
    EXPECT_EQ(ShadowOf(0xFFFFFF), 0x7F7F7Fu);
    EXPECT_EQ(ShadowOf(0), 0u);
}

// SeparatorLines gives a shadow line on the first row or column of the box and a highlight on the
// last, each as long as the box: columns 137 and 138 for 2 × 300, and rows 58 and 59 for 490 × 2.
TEST(EtchedLines, SeparatorsAndFrames)
{
    // FrameLines fills all four entries; SeparatorLines fills the first two.
    Line lines[4];
    SeparatorLines({137, 0, 2, 300}, lines);  // a side panel's right edge
    ExpectBox(lines[0].box, 137, 0, 1, 300, "vertical shadow");
    ExpectBox(lines[1].box, 138, 0, 1, 300, "vertical highlight");
    EXPECT_FALSE(lines[0].highlight);
    EXPECT_TRUE(lines[1].highlight);

    SeparatorLines({0, 58, 490, 2}, lines);  // a header band's bottom edge
    ExpectBox(lines[0].box, 0, 58, 490, 1, "horizontal shadow");
    ExpectBox(lines[1].box, 0, 59, 490, 1, "horizontal highlight");

    SeparatorLines({0, 0, 3, 10}, lines);  // 3 wide is horizontal: rows, not columns
    ExpectBox(lines[0].box, 0, 0, 3, 1, "3 wide: top row");
    ExpectBox(lines[1].box, 0, 9, 3, 1, "3 wide: bottom row");

    // Shadow on top and left, highlight on bottom and right. For 57 × 40 at (10, 20), the top (56
    // wide) and the left (39 tall) stop one pixel short of the highlight lines. The bottom on row
    // 20 + 40 - 1 = 59 and the right on column 10 + 57 - 1 = 66 run full length.
    FrameLines({10, 20, 57, 40}, lines);
    ExpectBox(lines[0].box, 10, 20, 56, 1, "frame top");
    ExpectBox(lines[1].box, 10, 20, 1, 39, "frame left");
    ExpectBox(lines[2].box, 10, 59, 57, 1, "frame bottom");
    ExpectBox(lines[3].box, 66, 20, 1, 40, "frame right");
    EXPECT_FALSE(lines[0].highlight || lines[1].highlight);
    EXPECT_TRUE(lines[2].highlight && lines[3].highlight);
}

// WrapTitle copies a title as it stands when its first character is '<', and otherwise puts it
// inside <b> and </b>, even when the title is empty.
TEST(TitleTexts, WrappedTitleAndCaption)
{
    char buffer[CaptionBufferSize];
    struct {
        const char* title;
        const char* shown;
    } titles[] = {
        {"Bienvenue", "<b>Bienvenue</b>"},
        {"<i>Notes</i>", "<i>Notes</i>"},
        {"", "<b></b>"},
        {" <b>x</b>", "<b> <b>x</b></b>"},  // only the very first character counts
    };
    for (const auto& t : titles) {
        WrapTitle(buffer, sizeof buffer, t.title);
        EXPECT_STREQ(buffer, t.shown) << t.title;
    }
    // A title too long for the buffer is cut, never overrun.
    std::string longTitle(2000, 'x');
    // The cut result still ends in a NUL at CaptionBufferSize - 1, and the opening tag comes
    // first.
    WrapTitle(buffer, sizeof buffer, longTitle.c_str());
    EXPECT_EQ(std::strlen(buffer), CaptionBufferSize - 1);
    EXPECT_EQ(std::string(buffer, 4), "<b>x");

    // The name and the page title are joined by " - ", and the byte \xe9 passes through unchanged.
    ComposeCaption(buffer, sizeof buffer, "Installation de D\xe9mo", "Licence");
    EXPECT_STREQ(buffer, "Installation de D\xe9mo - Licence");
    ComposeCaption(buffer, sizeof buffer, longTitle.c_str(), "Licence");
    EXPECT_EQ(std::strlen(buffer), CaptionBufferSize - 1);
}

}  // namespace
