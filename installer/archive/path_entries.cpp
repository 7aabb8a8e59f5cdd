// The PATH value's edits (see path_entries.h).
#include "archive/path_entries.h"

#include <cstring>

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A folder without its final "\" (a drive root "C:\" keeps it).
uint32_t Trimmed(const char* folder, uint32_t length)
{
    if (length > 1 && folder[length - 1] == '\\' && !(length == 3 && folder[1] == ':'))
        --length;
    return length;
}

bool SameFolder(const char* a, uint32_t aLength, const char* b, uint32_t bLength)
{
    aLength = Trimmed(a, aLength);
    bLength = Trimmed(b, bLength);
    if (aLength != bLength || aLength == 0)
        return false;
    for (uint32_t i = 0; i < aLength; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The offset of the first entry equal to `folder`, or `length` when none; *end its end.
uint32_t FindEntry(const char* list, uint32_t length, const char* folder, uint32_t folderLength,
                   uint32_t* end)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length && list[i] != ';')
            continue;
        if (SameFolder(list + start, i - start, folder, folderLength)) {
            *end = i;
            return start;
        }
        start = i + 1;
    }
    return length;
}

}  // namespace

bool PathHasEntry(const char* list, uint32_t length, const char* folder, uint32_t folderLength)
{
    uint32_t end;
    return FindEntry(list, length, folder, folderLength, &end) < length;
}

uint32_t PathAddEntry(const char* list, uint32_t length, const char* folder, uint32_t folderLength,
                      char* out)
{
    // A list that ends with ";" keeps ending with one ("a;" -> "a;ours;"), so that the
    // removal gives back the same bytes.
    std::memcpy(out, list, length);
    uint32_t at = length;
    bool finalSeparator = at && out[at - 1] == ';';
    if (at && !finalSeparator)
        out[at++] = ';';
    std::memcpy(out + at, folder, folderLength);
    at += folderLength;
    if (finalSeparator)
        out[at++] = ';';
    return at;
}

uint32_t PathRemoveEntry(char* list, uint32_t length, const char* folder, uint32_t folderLength)
{
    uint32_t end;
    uint32_t start = FindEntry(list, length, folder, folderLength, &end);
    if (start >= length)
        return length;
    // "a;ours;b" -> "a;b", "ours;b" -> "b", "a;ours" -> "a", "ours" -> "".
    if (end < length)
        ++end;  // the ";" after it
    else if (start > 0)
        --start;  // the last entry: the ";" before it
    std::memmove(list + start, list + end, length - end);
    return length - (end - start);
}
