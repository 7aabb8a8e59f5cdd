// BMP files to packed DIBs (see bmp.h).
#include "bmp.h"

#include <fstream>
#include <iterator>

namespace pkg {
namespace {

// BI_RGB, the compression value of uncompressed rows; it is the only one read and the one written.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::int32_t kMaxSide = 16384;

// Rows are padded to a multiple of four bytes: width 3 at 24 bits is 72 bits, and (72 + 31) / 32 =
// 3 words, which is 12 bytes.
std::size_t rowStride(std::int32_t width, std::uint16_t bits)
{
    return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

// The output header has the fields of the short form whatever header the input had; the longer
// headers' extra fields are not carried over.
void dibHeader(ByteWriter& out, std::int32_t width, std::int32_t height, std::uint16_t bits,
               std::uint32_t imageSize, std::uint32_t clrUsed)
{
    out.u32(DibHeaderSize);
    out.i32(width);
    out.i32(height);
    out.u16(1);  // planes
    out.u16(bits);
    out.u32(kBiRgb);
    out.u32(imageSize);
    out.i32(2835);  // 72 dots per inch, both ways
    out.i32(2835);
    out.u32(clrUsed);
    out.u32(0);  // all colours important
}

}  // namespace

Picture readBmpFile(const std::string& path, const SourcePos& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(where, "cannot open the picture '" + path + "'");
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bad = [&](const std::string& why) {
        return Failure(where, "picture '" + path + "': " + why);
    };
    if (file.size() < BmpFileHeaderSize + DibHeaderSize || file[0] != 'B' || file[1] != 'M')
        throw bad("not a BMP file (it must start with \"BM\")");
    ByteReader r(file, path);
    // Offset 10 of the file header holds where the pixel rows start, counted from the file's first
    // byte.
    std::uint32_t pixelsAt = r.u32(10);
    std::uint32_t headerSize = r.u32(BmpFileHeaderSize + DibHeaderOffset::biSize);
    // Only these header lengths are accepted; every field read here lies within the first 40 bytes
    // they share.
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        throw bad("unsupported BMP header of " + std::to_string(headerSize) + " bytes");
    std::size_t h = BmpFileHeaderSize;
    std::int32_t width = r.i32(h + DibHeaderOffset::biWidth);
    std::int32_t height = r.i32(h + DibHeaderOffset::biHeight);
    std::uint16_t bits = r.u16(h + DibHeaderOffset::biBitCount);
    std::uint32_t compression = r.u32(h + DibHeaderOffset::biCompression);
    std::uint32_t clrUsed = r.u32(h + DibHeaderOffset::biClrUsed);
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw bad("unsupported size " + std::to_string(width) + " x " + std::to_string(height));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        throw bad(std::to_string(bits) + " bits per pixel; use 1, 4, 8 or 24");
    if (compression != kBiRgb)
        throw bad("compressed BMP; save it uncompressed");
    // A zero clrUsed means the full table for the depth, so 4 bits gives 16 entries. 24-bit
    // pictures have no table.
    std::uint32_t colours = bits <= 8 ? (clrUsed ? clrUsed : 1u << bits) : 0;
    if (bits <= 8 && colours > (1u << bits))
        throw bad("colour table larger than the bit depth allows");

    std::size_t stride = rowStride(width, bits);
    std::size_t imageSize = stride * height;
    // The colour table follows the input's header of whatever length, which skips the extra fields
    // of the longer headers.
    std::size_t tableAt = h + headerSize;
    r.need(tableAt, colours * ColourTableEntrySize);
    if (pixelsAt < tableAt + colours * ColourTableEntrySize)
        throw bad("pixel rows overlap the colour table");
    r.need(pixelsAt, imageSize);

    Picture p;
    p.width = width;
    p.height = height;
    p.bitCount = bits;
    p.origin = path;
    ByteWriter out;
    dibHeader(out, width, height, bits, static_cast<std::uint32_t>(imageSize),
              bits <= 8 ? colours : 0);
    out.raw(file.data() + tableAt, colours * ColourTableEntrySize);
    // The output is bottom-up: a top-down input of height 3 gives its stored rows 2, 1, 0 in that
    // order.
    for (std::int32_t row = 0; row < height; ++row) {
        std::int32_t from = topDown ? height - 1 - row : row;
        out.raw(file.data() + pixelsAt + from * stride, stride);
    }
    p.dib = std::move(out.bytes());
    return p;
}

Picture makeDib8(int width, int height, const std::uint8_t (&palette)[256][3],
                 const std::vector<std::uint8_t>& pixels, const std::string& origin)
{
    std::size_t stride = rowStride(width, 8);
    ByteWriter out;
    dibHeader(out, width, height, 8, static_cast<std::uint32_t>(stride * height), 256);
    // The palette is given as RGB and written as blue, green, red and a zero byte per entry, as
    // DIBs store colours.
    for (const auto& c : palette) {
        out.u8(c[2]);
        out.u8(c[1]);
        out.u8(c[0]);
        out.u8(0);
    }
    // `pixels` holds width × height indices top-down with no padding. The last row goes first and
    // each row is padded with zeros: width 5 gives stride 8 and three zero bytes.
    for (int row = height - 1; row >= 0; --row) {
        out.raw(pixels.data() + static_cast<std::size_t>(row) * width, width);
        out.zeros(stride - width);
    }
    Picture p;
    p.dib = std::move(out.bytes());
    p.width = width;
    p.height = height;
    p.bitCount = 8;
    p.origin = origin;
    return p;
}

}  // namespace pkg
