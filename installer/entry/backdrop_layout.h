// The arithmetic of the backdrop window, apart from its drawing: the gradient's row
// colours, the 8 x 8 dither pattern of a gradient band, where the picture goes, and where
// the windowed main window sits. Pure logic (no windows.h): unit-tested natively.
#pragma once

#include <cstdint>

// A rectangle by its edges, as Win32 has it (left, top, right, bottom; right and bottom excluded).
struct Edges {
    int32_t left, top, right, bottom;
};

// The dither table of the gradient pattern: entry (row, column) is the number 0..7 of the
// band colour that pixel takes; row 0 is the first stored (bottom) row of the tile.
extern const unsigned char DitherTable[8][8];

// The colour (0x00BBGGRR) of pixel row y of a gradient from `top` to `bottom` over a
// client height of `height`: each component moves by (difference) * y^2 / height^2.
// `height` must be positive.
uint32_t GradientColour(uint32_t top, uint32_t bottom, int32_t y, int32_t height);

// The 192 pixel bytes (8 rows of 8 pixels, blue-green-red, first row stored first) of the
// pattern of one band whose eight colours are `colours`.
constexpr uint32_t PatternPixelBytes = 192;
void FillDitherPattern(const uint32_t colours[8], unsigned char pixels[PatternPixelBytes]);
// The eight colours of the band that starts at row y: colour k is the gradient's colour at
// row min(y + 8k, height).
void BandColours(uint32_t top, uint32_t bottom, int32_t y, int32_t height, uint32_t out[8]);

// How the backdrop picture of `width` x `height` is drawn into `client` by the window flags.
enum PlacementKind { PlaceTiled, PlaceStretched, PlaceOnce };
struct Placement {
    PlacementKind kind;
    int32_t x, y;  // PlaceOnce: where its top-left corner goes
};
Placement PlacePicture(uint32_t windowFlags, const Edges& client, int32_t width, int32_t height);

// The windowed main window: `grown` is (0, 0, wizard width, wizard height) grown by the
// frame and caption (its left and top negative). The window's outer rectangle, centred on
// the screen as far as it fits, never left of or above the screen's corner.
Edges WindowedMainRect(const Edges& grown, int32_t screenWidth, int32_t screenHeight);
