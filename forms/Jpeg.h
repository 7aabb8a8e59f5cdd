// Jpeg.h - TJpegImage: a JPEG picture decoded with libjpeg into the layout of a 24-bit
// bottom-up device-independent bitmap, ready for StretchDIBits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace forms {

class TJpegImage {
public:
    // Decodes a baseline or progressive JPEG (grey or colour); false when data is no JPEG
    // that libjpeg can read, the image then being empty.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // Decodes the RCDATA resource name of the running program.
    bool LoadFromResource(const char* name);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0; }
    // Rows bottom-up, 3 bytes per pixel in blue, green, red order, each row padded to 4 bytes.
    const std::vector<std::uint8_t>& Bits() const { return bits_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bits_;
};

}  // namespace forms
