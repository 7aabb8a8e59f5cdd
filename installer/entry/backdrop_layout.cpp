// The backdrop's arithmetic: gradient colours, the dither pattern of a band, the picture's
// place and the windowed main window's rectangle.
#include "entry/backdrop_layout.h"

#include "archive/archive_format.h"
#include "base/shared.h"

const unsigned char DitherTable[8][8] = {
    {0, 3, 1, 4, 2, 5, 3, 6}, {7, 4, 6, 3, 5, 2, 4, 1}, {2, 5, 3, 6, 4, 7, 5, 0},
    {1, 6, 0, 5, 7, 4, 6, 3}, {4, 7, 5, 0, 6, 1, 7, 2}, {3, 0, 2, 7, 1, 6, 0, 5},
    {6, 1, 7, 2, 0, 3, 1, 4}, {5, 2, 4, 1, 3, 0, 2, 7},
};

uint32_t GradientColour(uint32_t top, uint32_t bottom, int32_t y, int32_t height)
{
    // 64-bit products: difference * y^2 overflows 32 bits once a screen is taller than
    // about 2,900 rows. The division is DivideWide's, by a 32-bit divisor: both terms lose
    // their low 16 bits for a height of 65,536 rows or more.
    uint64_t squareY = uint64_t(int64_t(y) * y);
    uint64_t squareH = uint64_t(int64_t(height) * height);
    int scale = squareH > 0xFFFFFFFFull ? 16 : 0;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t from = int32_t((top >> shift) & 0xFF);
        int32_t to = int32_t((bottom >> shift) & 0xFF);
        int32_t difference = to > from ? to - from : from - to;
        // Truncates toward zero, as a signed division would.
        int32_t step =
            int32_t(DivideWide((difference * squareY) >> scale, uint32_t(squareH >> scale)));
        result |= (uint32_t(to > from ? from + step : from - step) & 0xFF) << shift;
    }
    return result;
}

void BandColours(uint32_t top, uint32_t bottom, int32_t y, int32_t height, uint32_t out[8])
{
    for (int k = 0; k < 8; ++k) {
        int32_t row = y + 8 * k;
        out[k] = GradientColour(top, bottom, row < height ? row : height, height);
    }
}

void FillDitherPattern(const uint32_t colours[8], unsigned char pixels[PatternPixelBytes])
{
    unsigned char* p = pixels;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            uint32_t colour = colours[DitherTable[row][column]];
            *p++ = static_cast<unsigned char>(colour >> 16);  // blue
            *p++ = static_cast<unsigned char>(colour >> 8);   // green
            *p++ = static_cast<unsigned char>(colour);        // red
        }
}

Placement PlacePicture(uint32_t windowFlags, const Edges& client, int32_t width, int32_t height)
{
    Placement place = {PlaceOnce, client.left, client.top};
    if (windowFlags & PictureTile) {
        place.kind = PlaceTiled;
    } else if (windowFlags & PictureStretch) {
        place.kind = PlaceStretched;
    } else {
        if (windowFlags & PictureCentreX)
            place.x = (client.right - width - client.left) / 2;
        if (windowFlags & PictureRight)
            place.x = client.right - width;
        if (windowFlags & PictureCentreY)
            place.y = (client.bottom - client.top - height) / 2;
        if (windowFlags & PictureBottom)
            place.y = client.bottom - height;
    }
    return place;
}

Edges WindowedMainRect(const Edges& grown, int32_t screenWidth, int32_t screenHeight)
{
    int32_t width = grown.right - grown.left;
    int32_t height = grown.bottom - grown.top;
    int32_t dx = (screenWidth - width) / 2;
    int32_t dy = (screenHeight - height) / 2;
    if (dx < 0)
        dx = 0;
    if (dy < 0)
        dy = 0;
    Edges outer = {grown.left + dx, grown.top + dy, 0, 0};
    outer.right = outer.left + width;
    outer.bottom = outer.top + height;
    return outer;
}
