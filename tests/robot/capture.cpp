// Pictures: copies of the screen for people to look at, written as PNG files.
// Captures copy the screen DC into a DIB section (PrintWindow draws nothing under Wine), so a
// window must be uncovered to be captured faithfully. The PNG is 8-bit RGB, one filter byte
// (none) per row, compressed with zlib.
#include "robot.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace robot {
namespace {

// PNG stores every integer most significant byte first, so 0x00000102 appends the bytes 00 00 01
// 02.
void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    // The length counts the data alone; typeAt marks where the type starts so that the CRC covers
    // type and data but not the length, e.g. the IEND chunk gives length 0 and a CRC over its four
    // type bytes.
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutBigEndian32(out, static_cast<uint32_t>(crc));
}

// Returns "" when the variable is unset (n is 0) or too long for the buffer, where
// GetEnvironmentVariableA returns the size it would need instead of copying.
std::string EnvFolder(const char* name)
{
    char value[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

}  // namespace

// Pixels hold 0xRRGGBB with the top byte cleared at capture, so the color passed must have a zero
// top byte to ever match.
size_t Bitmap::CountNot(uint32_t color) const
{
    size_t n = 0;
    for (uint32_t p : pixels)
        n += p != color;
    return n;
}

// A rectangle of zero or negative size, or a failed GDI step, yields an empty Bitmap.
Bitmap CaptureScreenRect(const RECT& r)
{
    Bitmap picture;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return picture;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // With top-down rows the pixel at (x, y) sits at index y * w + x, the same order the loop
    // below copies.
    bi.bmiHeader.biHeight = -h;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) {
            // GDI may batch the BitBlt, so it is flushed before the DIB bits are read directly.
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            picture.width = w;
            picture.height = h;
            picture.pixels.resize(size_t(w) * size_t(h));
            for (size_t i = 0; i < picture.pixels.size(); ++i)
                picture.pixels[i] = p[i] & 0xFFFFFF;
        }
        // The old bitmap goes back first because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(memory, old);
    }
    if (dib)
        DeleteObject(dib);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

Bitmap CaptureWindow(HWND window)
{
    return CaptureScreenRect(WindowRectOf(window));
}

Bitmap CaptureScreen()
{
    return CaptureScreenRect({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

RECT InkBox(HWND window)
{
    RECT client = ClientRectOf(window);
    // Maps both corners of the client rectangle to screen coordinates for the capture.
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    const Bitmap picture = CaptureScreenRect(client);
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    if (picture.empty())
        return {};
    // The top-left pixel is taken as the background; the box comes back in client coordinates with
    // exclusive right and bottom, e.g. one different pixel at (3, 2) gives {3, 2, 4, 3}, and no
    // different pixel gives an empty RECT.
    const uint32_t background = picture.at(0, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == background)
                continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box.left == LONG_MAX ? RECT{} : box;
}

std::vector<uint8_t> EncodePng(const Bitmap& picture)
{
    if (picture.empty())
        return {};
    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes per pixel, so a 2x1 picture gives 7 raw bytes.
    raw.reserve(size_t(picture.height) * (1 + size_t(picture.width) * 3));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.at(x, y);
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives a buffer large enough for any input, and compress2 shrinks packedSize to
    // the bytes it wrote, in the zlib format that IDAT expects.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(picture.width));
    PutBigEndian32(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, filter 0, no interlace

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

bool WritePng(const Bitmap& picture, const std::string& path)
{
    const std::vector<uint8_t> png = EncodePng(picture);
    if (png.empty())
        return false;
    // Fails on an empty picture, a failed encoding, a file that cannot be opened, a short write or
    // a failed close; the file is closed whenever it was opened.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

std::string ShotPath(const std::string& name)
{
    // RAV_SHOTS wins over RAV_RUN; with neither, the bare name is relative to the current folder,
    // and RAV_RUN=C:\run with "a.png" gives C:\run\a.png.
    std::string folder = EnvFolder("RAV_SHOTS");
    if (folder.empty())
        folder = EnvFolder("RAV_RUN");
    if (folder.empty())
        return name;
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + name;
}

bool SaveScreenshot(HWND window, const std::string& name)
{
    // A null window captures the whole primary screen instead.
    return WritePng(window ? CaptureWindow(window) : CaptureScreen(), ShotPath(name));
}

}  // namespace robot
