// Fuzz target of what the entry and the backdrop read from outside: the command line (any
// bytes) and a backdrop picture record with the window flags that place it. The first
// input byte chooses which; the rest is the input. Checks: the path stays terminated
// inside its buffer, the switches take their allowed values, and every picture position the
// backdrop would draw at stays bounded (the tile loop ends, placed pictures lie in reach).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_records.h"
#include "entry/backdrop_layout.h"
#include "entry/command_line.h"
#include "core/globals.h"
#include "base/shared.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzCommandLine(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    ResetGlobals();
    ParseCommandLine(text.data());
    Require(std::memchr(ProgramPath, 0, PathBufferSize) != nullptr);
    Require(PostRestartLanguage >= 0 && PostRestartLanguage <= 99);
    char buffer[16];
    std::memset(buffer, 0x55, sizeof buffer);
    const char* rest = ParseArgumentPath(text.data(), buffer, 8);
    Require(rest >= text.data() && rest <= text.data() + size);
    Require(std::memchr(buffer, 0, 8) != nullptr && buffer[8] == 0x55);
}

void FuzzPicture(const uint8_t* data, size_t size)
{
    if (size < 12)
        return;
    uint32_t flags = GetU32(data);
    int32_t clientWidth = int32_t(GetU32(data + 4) % 4096);
    int32_t clientHeight = int32_t(GetU32(data + 8) % 4096);
    std::vector<unsigned char> record(data + 12, data + size);
    if (CheckBackdropPicture(record.data(), uint32_t(record.size())) != RecordOk)
        return;
    const unsigned char* header = record.data() + BmpFileHeaderSize;
    int32_t w = GetI32(header + DibHeaderOffset::biWidth);
    int32_t h = GetI32(header + DibHeaderOffset::biHeight);
    Edges client = {0, 0, clientWidth, clientHeight};
    Placement place = PlacePicture(flags, client, w, h);
    if (place.kind == PlaceTiled) {
        // The drawing loop's own steps: it must end, each copy starting inside the client.
        // (The two loops are independent: each is stepped on its own.)
        int64_t rows = 0, columns = 0;
        for (int32_t y = client.top; y < client.bottom; y += h, ++rows)
            Require(y >= 0 && y < clientHeight);
        for (int32_t x = client.left; x < client.right; x += w, ++columns)
            Require(x >= 0 && x < clientWidth);
        Require(rows <= clientHeight && columns <= clientWidth);
    } else if (place.kind == PlaceOnce) {
        Require(place.x >= -w && place.x <= clientWidth);
        Require(place.y >= -h && place.y <= clientHeight);
    }
    // The band colours for this height stay between the two colours, component by component.
    if (clientHeight > 0) {
        uint32_t top = flags, bottom = ~flags & 0xFFFFFF;
        uint32_t colours[8];
        BandColours(top, bottom, clientHeight / 2, clientHeight, colours);
        for (uint32_t colour : colours)
            for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t c = (colour >> shift) & 0xFF, a = (top >> shift) & 0xFF,
                         b = (bottom >> shift) & 0xFF;
                Require(c >= (a < b ? a : b) && c <= (a < b ? b : a));
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FuzzCommandLine(data + 1, size - 1);
    else
        FuzzPicture(data + 1, size - 1);
    return 0;
}
