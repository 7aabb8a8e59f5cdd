// ShortenPath.
#include "wizard/progress.h"

#include <cstring>

#include "base/shared.h"

void ShortenPath(char* path, uint32_t maximum)
{
    uint32_t length = TextLength(path);
    char* first = FirstBackslash(path);
    char* last = LastBackslash(path);
    if (length <= maximum || !first || last - first < 4)
        return;
    uint32_t lastPart = length - static_cast<uint32_t>(last - path);
    char* head = first;
    for (char* b = FirstBackslash(first + 1); b && b < last; b = FirstBackslash(b + 1)) {
        if (last - b >= 4 && static_cast<uint32_t>(b - path) + lastPart < maximum)
            head = b;
        else
            break;
    }
    // head + "..." + last part never exceeds the original length (the folders dropped
    // hold at least three characters), so the work happens in place.
    uint32_t keep = static_cast<uint32_t>(head - path) + 1;
    std::memmove(path + keep + 3, last, lastPart + 1);
    std::memcpy(path + keep, "...", 3);
}
