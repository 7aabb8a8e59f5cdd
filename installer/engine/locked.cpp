// The pure parts of the locked-file handling: temporary names, the WININIT.INI patch
// that turns a rename line into a delete line, and the RunOnce value names.
#include "engine/locked.h"

#include <cstring>

bool MakeTempName(char* out, uint32_t size, const char* target)
{
    if (!CopyText(out, size, target))
        return false;
    if (char* dot = FindExtension(out))
        *dot = 0;
    return AppendText(out, size, ".$$A");
}

bool PatchDeleteLine(char* text, uint32_t length, const char* shortSource)
{
    uint32_t sourceLength = TextLength(shortSource);
    for (uint32_t i = 0; i + 4 + sourceLength <= length; ++i) {
        if (std::memcmp(text + i, "xyz=", 4) == 0 &&
            std::memcmp(text + i + 4, shortSource, sourceLength) == 0) {
            std::memcpy(text + i, "NUL", 3);
            return true;
        }
    }
    return false;
}

void RunOnceValueName(char* out, uint32_t size, uint32_t number)
{
    char name[] = "QDLaunch000";
    name[8] = static_cast<char>('0' + number / 100 % 10);
    name[9] = static_cast<char>('0' + number / 10 % 10);
    name[10] = static_cast<char>('0' + number % 10);
    CopyText(out, size, name);
}
