// The system-independent shared routines: checksum, memory, bounded texts and path
// backslashes. Memory comes from the C runtime heap; on Windows that heap is compacted
// (msvcrt's _heapmin) before the one retry.
#include "base/shared.h"

#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <malloc.h>
#endif

// Each step depends only on the running value and one byte, so a sum can be continued across
// pieces by passing the previous result as `start`. For example, start 0 over bytes 1, 2 gives 1,
// then rotate(1) = 2 plus 2 = 4.
uint32_t RollingSum(uint32_t start, const void* bytes, uint32_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t value = start;
    for (uint32_t i = 0; i < count; ++i)
        value = ((value << 1) | (value >> 31)) + p[i];
    return value;
}

static void CompactHeap()
{
#if defined(_WIN32)
    _heapmin();
#endif
}

bool AllocateRetry(uint32_t size, void** pointer)
{
    // A zero-size request becomes one byte. Otherwise malloc(0) could return null, which would
    // read as a failure.
    size_t bytes = size ? size : 1;
    void* block = std::malloc(bytes);
    if (!block) {
        CompactHeap();
        block = std::malloc(bytes);
    }
    *pointer = block;
    return block != nullptr;
}

bool AllocateZeroed(uint32_t size, void** pointer)
{
    if (!AllocateRetry(size, pointer))
        return false;
    // Clears exactly the bytes AllocateRetry asked for, including the single byte of a zero-size
    // request.
    std::memset(*pointer, 0, size ? size : 1);
    return true;
}

void FreeAndClear(void** pointer)
{
    if (*pointer) {
        std::free(*pointer);
        *pointer = nullptr;
    }
}

uint32_t TextLength(const char* text)
{
    return static_cast<uint32_t>(std::strlen(text));
}

bool CopyTextPart(char* destination, uint32_t size, const char* source, uint32_t count)
{
    if (size == 0)
        return false;
    uint32_t i = 0;
    // Stops at `count`, at the source's terminator, or when only the terminator's byte is left.
    // For example, with size 4 and "abcdef", "abc" is copied and i is 3; source[3] is 'd' and i is
    // not count, so the result is false.
    while (i < count && source[i] && i + 1 < size) {
        destination[i] = source[i];
        ++i;
    }
    destination[i] = 0;
    return i == count || source[i] == 0;
}

bool CopyText(char* destination, uint32_t size, const char* source)
{
    // The largest count never limits the copy, so only the source's terminator or `size` ends it.
    return CopyTextPart(destination, size, source, 0xFFFFFFFFu);
}

bool AppendText(char* destination, uint32_t size, const char* source)
{
    uint32_t used = 0;
    // If no terminator lies within `size`, nothing is written and the call reports a cut.
    while (used < size && destination[used])
        ++used;
    if (used >= size)
        return false;
    return CopyText(destination + used, size - used, source);
}

static char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    // `second` is true on the trail byte of a double-byte character. That byte is compared
    // unfolded, because a trail byte in the 'A'..'Z' range is not a letter.
    for (bool second = false;; ++a, ++b) {
        if ((second ? *a : LowerAscii(*a)) != (second ? *b : LowerAscii(*b)))
            return false;
        // The bytes are equal here, so a zero in `a` means both texts end together.
        if (!*a)
            return true;
        // `!second` keeps a trail byte that happens to have a lead-byte value from starting
        // another pair.
        second = !second && IsLeadByte(*a);
    }
}

uint8_t LeadBytes[32];

bool IsLeadByte(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    // Byte value b is bit b & 7 of entry b >> 3. For example, 0x94 is bit 4 of entry 18.
    return (LeadBytes[b >> 3] >> (b & 7)) & 1;
}

const char* NextChar(const char* p)
{
    return p + (IsLeadByte(*p) && p[1] ? 2 : 1);
}

uint32_t NextCharAt(const char* text, uint32_t i, uint32_t length)
{
    return i + (IsLeadByte(text[i]) && i + 1 < length ? 2 : 1);
}

void SetLeadBytes(unsigned char first, unsigned char last)
{
    // A call with a nonzero `first` adds to the marks already set, so a code page's several ranges
    // take several calls. `b` is 32-bit, so `last` = 255 still ends the loop.
    if (first == 0)
        std::memset(LeadBytes, 0, sizeof LeadBytes);
    for (uint32_t b = first; first && b <= last; ++b)
        LeadBytes[b >> 3] = static_cast<uint8_t>(LeadBytes[b >> 3] | 1 << (b & 7));
}

bool EndsInBackslash(const char* text, uint32_t length)
{
    uint32_t last = length;
    // Walks from the start so that `last` is a character's first byte. Testing text[length - 1]
    // directly would take a 0x5C trail byte for "\". An empty text leaves `last` equal to
    // `length`, giving false.
    for (uint32_t i = 0; i < length; i = NextCharAt(text, i, length))
        last = i;
    return last < length && text[last] == '\\';
}

const char* FirstBackslash(const char* text)
{
    for (; *text; text = NextChar(text))
        if (*text == '\\')
            return text;
    return nullptr;
}

char* FirstBackslash(char* text)
{
    return const_cast<char*>(FirstBackslash(static_cast<const char*>(text)));
}

char* LastBackslash(char* text)
{
    return const_cast<char*>(LastBackslash(static_cast<const char*>(text)));
}

const char* LastBackslash(const char* text)
{
    const char* last = nullptr;
    for (; *text; text = NextChar(text))
        if (*text == '\\')
            last = text;
    return last;
}

const char* FindExtension(const char* path)
{
    const char* dot = nullptr;
    for (; *path; path = NextChar(path))
        if (*path == '.' || *path == '\\')
            dot = *path == '.' ? path : nullptr;
    return dot;
}

char* FindExtension(char* path)
{
    return const_cast<char*>(FindExtension(static_cast<const char*>(path)));
}

uint64_t DivideWide(uint64_t dividend, uint32_t divisor, uint32_t* remainder)
{
    // Long division, one bit at a time; the running remainder stays below 2 * divisor.
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    if (remainder)
        *remainder = static_cast<uint32_t>(rest);
    return quotient;
}

uint32_t FormatDecimal(char* destination, uint32_t size, uint32_t value)
{
    char digits[10];
    uint32_t n = 0;
    do {
        // The digits are stored in reverse; 4294967295 has ten, which fills the array. The
        // do-while makes 0 yield "0".
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    if (size == 0)
        return 0;
    uint32_t written = 0;
    // A short buffer keeps the leading digits: 305 with size 3 becomes "30", and the call returns
    // 2.
    while (n && written + 1 < size)
        destination[written++] = digits[--n];
    destination[written] = 0;
    return written;
}

void AppendBackslash(char* path)
{
    uint32_t length = TextLength(path);
    // The new terminator lands at length + 1, which must stay inside the 260-byte buffer.
    if (length && !EndsInBackslash(path, length) && length + 1 < 260) {
        path[length] = '\\';
        path[length + 1] = 0;
    }
}

void StripBackslash(char* path)
{
    uint32_t length = TextLength(path);
    // For example, "C:\a\" (length 5) becomes "C:\a", while "C:\" (length 3) is left alone.
    if (length > 3 && EndsInBackslash(path, length))
        path[length - 1] = 0;
}
