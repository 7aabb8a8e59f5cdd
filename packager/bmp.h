// Reading BMP files into the packed DIBs that the archive holds: the picture's 40-byte
// BITMAPINFOHEADER, its colour table and its rows bottom-up, which is the form the installer
// paints without conversion.
#pragma once

#include <string>

#include "model.h"

namespace pkg {

// Reads an uncompressed BMP of 1, 4, 8 or 24 bits per pixel (a BITMAPINFOHEADER or one of
// its longer successors; top-down rows are turned bottom-up). Throws Failure at `where`
// saying what is wrong with the file.
Picture readBmpFile(const std::string& path, const SourcePos& where);

// Builds a packed 8-bit DIB from a palette of 256 RGB colours and one palette index per pixel,
// rows top-down as drawn.
Picture makeDib8(int width, int height, const std::uint8_t (&palette)[256][3],
                 const std::vector<std::uint8_t>& pixels, const std::string& origin);

}  // namespace pkg
