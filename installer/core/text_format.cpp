// FormatText: "%s", "%d" and "%%" substitution into a bounded buffer.
#include "core/text_format.h"

#include "base/shared.h"

namespace {

// Appends one character; false when the buffer is full (the text stays terminated).
bool Put(char* out, uint32_t size, uint32_t* used, char c)
{
    // The check leaves one byte for the terminator: with size 4 at most three characters fit, and
    // the terminator is rewritten after each one so the text stays terminated when a later Put
    // fails.
    if (*used + 1 >= size)
        return false;
    out[(*used)++] = c;
    out[*used] = 0;
    return true;
}

bool PutAll(char* out, uint32_t size, uint32_t* used, const char* text)
{
    // A null text puts nothing; a text that does not fit stops at its first character too many,
    // keeping what went in before it.
    for (; text && *text; ++text)
        if (!Put(out, size, used, *text))
            return false;
    return true;
}

}  // namespace

bool FormatText(char* out, uint32_t size, const char* format, const char* text, int32_t number)
{
    if (size == 0)
        return false;
    uint32_t used = 0;
    out[0] = 0;
    for (const char* p = format; *p; ++p) {
        bool ok;
        // Reading p[1] is in bounds even on the last character, where it is the terminator, so a
        // lone "%" at the end falls through and is copied as it stands.
        if (p[0] == '%' && p[1] == 's') {
            ok = PutAll(out, size, &used, text);
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            char digits[12];
            uint32_t magnitude = static_cast<uint32_t>(number);
            char* d = digits;
            if (number < 0) {
                *d++ = '-';
                // Negating in unsigned arithmetic covers the lowest int32_t: -2147483648 gives a
                // magnitude of 2147483648, which fits, and digits has room for a sign, ten digits
                // and a terminator.
                magnitude = 0u - magnitude;
            }
            FormatDecimal(d, 11, magnitude);
            ok = PutAll(out, size, &used, digits);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            ok = Put(out, size, &used, '%');
            ++p;
        } else {
            ok = Put(out, size, &used, *p);
        }
        if (!ok)
            return false;
    }
    return true;
}

bool HasTextArgument(const char* format)
{
    for (const char* p = format; p && *p; ++p)
        if (p[0] == '%' && p[1] == 's')
            return true;
    return false;
}
