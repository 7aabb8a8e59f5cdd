// The painting helpers that the backdrop and the wizard's panels share: the palette of an
// 8-bit picture and a solid fill.
#include "core/paint.h"

#include "base/shared.h"

HPALETTE MakePicturePalette(HDC dc, const BITMAPINFOHEADER* picture)
{
    if (!picture || picture->biBitCount != 8)
        return nullptr;
    // LOGPALETTE holds one entry of its own: 4 + 256 * 4 = 1028 bytes in all.
    const uint32_t size = sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY);
    LOGPALETTE* palette = nullptr;
    if (!AllocateZeroed(size, &palette))
        return nullptr;
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    // The colour table follows the header; a picture may use fewer than 256 colours, and
    // its header then says how many (biClrUsed), the rest of the palette stays black.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(
        reinterpret_cast<const uint8_t*>(picture) + picture->biSize);
    uint32_t colours = picture->biClrUsed && picture->biClrUsed < 256 ? picture->biClrUsed : 256;
    for (uint32_t i = 0; i < 256; ++i) {
        PALETTEENTRY& entry = palette->palPalEntry[i];
        if (i < colours) {
            entry.peRed = table[i].rgbRed;
            entry.peGreen = table[i].rgbGreen;
            entry.peBlue = table[i].rgbBlue;
        }
        entry.peFlags = (i < 10 || i >= 246) ? PC_NOCOLLAPSE : 0;
    }
    // On a palette device the twenty static colours stay where the system keeps them.
    if (dc && GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) == 8 &&
        (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        GetSystemPaletteEntries(dc, 0, 10, palette->palPalEntry);
        GetSystemPaletteEntries(dc, 246, 10, palette->palPalEntry + 246);
    }
    HPALETTE result = CreatePalette(palette);
    FreeAndClear(&palette);
    return result;
}

void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour)
{
    RECT area = {x, y, x + width, y + height};
    SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}
