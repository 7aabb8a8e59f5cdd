// The arithmetic of the wizard, kept apart from the windows so that it is tested natively:
// how the page sequence moves after a page, where the frame, the controls and the panel
// pictures go, the colours of etched lines, and the texts composed for titles and captions.
// Pure logic: no windows.h.
#pragma once

#include <cstdint>

// A rectangle as position and size (pixels).
struct Box {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// ---- page sequence ------------------------------------------------------------------------
// What RunWizard does once a page has ended.
enum SequenceStep {
    ShowPage,         // show the page at the (moved) sequence index
    EndWizard,        // Next met the end of the sequence, or a Cancel
    InstallThenShow,  // run the whole installation, then show the end page at the index
};
// Moves `*index` in `sequence` (PageSequenceSize bytes) after a page of `shownType` ended
// with `result` (ResultNext, ResultBack; anything else counts as ResultCancel).
// `installBeforeEnd` is the InstallBeforeEndPage option, `installState` InstallState.
// An index that runs past the sequence's bytes counts as its end.
SequenceStep StepSequence(const unsigned char* sequence, int32_t* index, int32_t result,
                          int32_t shownType, bool installBeforeEnd, int32_t installState);

// ---- placement ------------------------------------------------------------------------------
// A control record's rectangle; right = FullSizeMarker makes it (wizardWidth - 16) by
// (wizardHeight - barHeight - 10) at its own left and top.
Box ControlBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t wizardWidth,
               int32_t wizardHeight, int32_t barHeight);
// Top-left corner of the pop-up frame of outer size width x height over the backdrop: the
// smaller of the screen-centred position and the one flush with the main window's far
// edge, and never negative.
void FramePosition(int32_t screenCentreX, int32_t screenCentreY, int32_t mainWidth,
                   int32_t mainHeight, int32_t width, int32_t height, int32_t* x, int32_t* y);
// Where the header picture is painted (its own size) in a band of clientWidth x
// clientHeight, by the HeaderPictureCentred and HeaderPictureRight bits of `layoutFlags`.
Box HeaderPictureBox(uint32_t layoutFlags, int32_t clientWidth, int32_t clientHeight,
                     int32_t pictureWidth, int32_t pictureHeight);
// The side picture's destination: at the top left, clipped to the panel, or centred at its
// full size with SidePictureCentred.
Box SidePictureBox(uint32_t layoutFlags, int32_t clientWidth, int32_t clientHeight,
                   int32_t pictureWidth, int32_t pictureHeight);

// ---- etched lines ---------------------------------------------------------------------------
// The shadow and highlight of lines drawn on a background `colour` (COLORREF, not -1):
// each component halved, and white.
uint32_t ShadowOf(uint32_t colour);
constexpr uint32_t HighlightWhite = 0xFFFFFF;
// One line of an etched separator or a sunken frame: a filled rectangle in the shadow or
// the highlight colour.
struct Line {
    Box box;
    bool highlight;
};
// The two lines of a separator: vertical (left column shadow, right column highlight) when
// it is exactly 2 pixels wide, else horizontal (top row shadow, bottom row highlight).
void SeparatorLines(const Box& separator, Line lines[2]);
// The four lines of a sunken frame on `box`: shadow along the top (width - 1) and the left
// (height - 1), highlight along the bottom and the right (full length).
void FrameLines(const Box& box, Line lines[4]);

// ---- texts ------------------------------------------------------------------------------------
// The header title: `title` unchanged when it starts with "<", else "<b>" title "</b>".
// Bounded: cut to fit `size` bytes.
void WrapTitle(char* buffer, uint32_t size, const char* title);
// The main window's caption in windowed mode with the page title: name " - " title.
void ComposeCaption(char* buffer, uint32_t size, const char* name, const char* title);
constexpr uint32_t CaptionBufferSize = 1024;
