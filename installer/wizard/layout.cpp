// The wizard's arithmetic: sequence steps, placement of the frame, controls and pictures,
// etched-line colours and geometry, and the composed title and caption texts.
#include "wizard/layout.h"

#include "archive/archive_format.h"
#include "base/shared.h"
#include "wizard/wizard_state.h"

// Back and Next are the only results that keep the wizard running. Back never moves the index
// below 0, while Next moves it before the new entry is read.
SequenceStep StepSequence(const unsigned char* sequence, int32_t* index, int32_t result,
                          int32_t shownType, bool installBeforeEnd, int32_t installState)
{
    // Back from the first entry keeps the index at 0 and shows that page again instead of ending
    // the wizard.
    if (result == ResultBack) {
        if (*index > 0)
            --*index;
        return ShowPage;
    }
    if (result != ResultNext)
        return EndWizard;
    ++*index;
    // Next from the last byte makes the index PageSequenceSize, which ends the wizard before the
    // array is read past its end.
    if (*index < 0 || *index >= static_cast<int32_t>(PageSequenceSize))
        return EndWizard;
    unsigned char type = sequence[*index];
    if (type == PageSequenceEnd)
        return EndWizard;
    // Without a progress page the installation runs just before the end page; after a
    // progress page (or a failure) the end page simply shows what happened.
    if (type == PageType::EndPage && shownType != PageType::ProgressPage && installBeforeEnd &&
        installState == 0)
        return InstallThenShow;
    return ShowPage;
}

Box ControlBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t wizardWidth,
               int32_t wizardHeight, int32_t barHeight)
{
    // When the marker is set, bottom is ignored; for example, a 500x400 wizard with a 40-pixel bar
    // gives a 484x350 box.
    if (right == FullSizeMarker)
        return {left, top, wizardWidth - 16, wizardHeight - barHeight - 10};
    return {left, top, right - left, bottom - top};
}

void FramePosition(int32_t screenCentreX, int32_t screenCentreY, int32_t mainWidth,
                   int32_t mainHeight, int32_t width, int32_t height, int32_t* x, int32_t* y)
{
    // For example, a screen centre of 640, a main width of 700 and a frame width of 200 give
    // centredX 540 and flushX 500, so x is 500 and the frame stays inside the main window's far
    // edge.
    int32_t centredX = screenCentreX - width / 2, flushX = mainWidth - width;
    int32_t centredY = screenCentreY - height / 2, flushY = mainHeight - height;
    *x = centredX < flushX ? centredX : flushX;
    *y = centredY < flushY ? centredY : flushY;
    if (*x < 0)
        *x = 0;
    if (*y < 0)
        *y = 0;
}

Box HeaderPictureBox(uint32_t layoutFlags, int32_t clientWidth, int32_t clientHeight,
                     int32_t pictureWidth, int32_t pictureHeight)
{
    int32_t y = 0, margin = 0;
    // Without the centred bit, y and the margin stay 0. With it, a 40-pixel picture in a 60-pixel
    // band gets y 10 and a side margin of 10.
    if (layoutFlags & HeaderPictureCentred) {
        // A picture taller than the band starts above it and keeps no side margin.
        y = (clientHeight - pictureHeight) / 2;
        margin = y > 0 ? y : 0;
    }
    // For example, a 500-pixel band, a 100-pixel picture and a margin of 10 give x 390.
    int32_t x = (layoutFlags & HeaderPictureRight) ? clientWidth - pictureWidth - margin : margin;
    return {x, y, pictureWidth, pictureHeight};
}

Box SidePictureBox(uint32_t layoutFlags, int32_t clientWidth, int32_t clientHeight,
                   int32_t pictureWidth, int32_t pictureHeight)
{
    // The centred box is not clipped, so a picture larger than the panel gets negative offsets.
    if (layoutFlags & SidePictureCentred)
        return {(clientWidth - pictureWidth) / 2, (clientHeight - pictureHeight) / 2, pictureWidth,
                pictureHeight};
    return {0, 0, pictureWidth < clientWidth ? pictureWidth : clientWidth,
            pictureHeight < clientHeight ? pictureHeight : clientHeight};
}

uint32_t ShadowOf(uint32_t colour)
{
    // Red sits in the low byte and blue in the third, and each halving truncates: 0x00C0FF80
    // becomes 0x00607F40.
    uint32_t red = (colour & 0xFF) / 2, green = ((colour >> 8) & 0xFF) / 2,
             blue = ((colour >> 16) & 0xFF) / 2;
    return red | (green << 8) | (blue << 16);
}

void SeparatorLines(const Box& s, Line lines[2])
{
    // Any separator exactly 2 wide counts as vertical whatever its height, so a 2x2 box gives two
    // 1x2 columns.
    if (s.width == 2) {
        lines[0] = {{s.x, s.y, 1, s.height}, false};
        lines[1] = {{s.x + 1, s.y, 1, s.height}, true};
    } else {
        lines[0] = {{s.x, s.y, s.width, 1}, false};
        lines[1] = {{s.x, s.y + s.height - 1, s.width, 1}, true};
    }
}

void FrameLines(const Box& b, Line lines[4])
{
    // The shadow lines stop one pixel short, so the top-right and bottom-left corner pixels are
    // painted only by the highlight lines.
    lines[0] = {{b.x, b.y, b.width - 1, 1}, false};
    lines[1] = {{b.x, b.y, 1, b.height - 1}, false};
    lines[2] = {{b.x, b.y + b.height - 1, b.width, 1}, true};
    lines[3] = {{b.x + b.width - 1, b.y, 1, b.height}, true};
}

void WrapTitle(char* buffer, uint32_t size, const char* title)
{
    // A leading "<" is taken as existing markup even when no tag follows it.
    if (title[0] == '<') {
        CopyText(buffer, size, title);
        return;
    }
    CopyText(buffer, size, "<b>");
    AppendText(buffer, size, title);
    AppendText(buffer, size, "</b>");
}

void ComposeCaption(char* buffer, uint32_t size, const char* name, const char* title)
{
    CopyText(buffer, size, name);
    AppendText(buffer, size, " - ");
    AppendText(buffer, size, title);
}
