// UTF-8 <-> code page 1252 through iconv (see text_encoding.h).
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace pkg {
namespace {

// One iconv conversion descriptor per direction and thread; iconv keeps no state between
// whole-string conversions once reset.
struct Converter {
    iconv_t cd;
    // A failed iconv_open returns (iconv_t)-1 and the constructor then throws, so the destructor
    // never runs on a descriptor that was not opened.
    Converter(const char* to, const char* from) : cd(iconv_open(to, from))
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Failure(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd); }
    // Copying is deleted because each object closes its descriptor once in its destructor; a copy
    // would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// The code point of the UTF-8 sequence at s (for messages), or -1 when it is malformed.
long decodeOne(std::string_view s)
{
    if (s.empty())
        return -1;
    unsigned char c = s[0];
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4, while a continuation byte or 0xF8 and above gives 0 (malformed); for 0xE2,
    // c >> 4 is 14, so n is 3.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || s.size() < static_cast<size_t>(n))
        return -1;
    // 0x7F >> n masks the payload bits of the lead byte, and each continuation byte shifts in six
    // more: E2 82 AC gives 2, then 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
    long cp = n == 1 ? c : c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        unsigned char d = s[i];
        if ((d & 0xC0) != 0x80)
            return -1;
        cp = cp << 6 | (d & 0x3F);
    }
    return cp;
}

// Characters (not bytes) before byte offset `bytes`, counted 1-based for messages.
std::size_t characterIndex(std::string_view s, std::size_t bytes)
{
    // Counting starts at 1 and adds one for each byte before the offset that is not a continuation
    // byte (10xxxxxx); for "aé!" and offset 3 it counts 'a' and the lead byte of é and returns 3,
    // the position of '!'.
    std::size_t n = 1;
    for (std::size_t i = 0; i < bytes && i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

std::string toCp1252(std::string_view utf8, const SourcePos& where)
{
    // NUL is searched for before any conversion, because code page 1252 has a NUL byte and iconv
    // would convert it without error.
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (utf8[i] == '\0')
            throw Failure(where, "the text holds a NUL character (character " +
                                     std::to_string(characterIndex(utf8, i)) +
                                     "); archive texts end at a NUL");
    // An empty text returns before this thread's converter is opened.
    if (utf8.empty())
        return {};
    thread_local Converter conv("CP1252", "UTF-8");
    // Passing null buffers resets the descriptor's state, so a conversion that failed earlier on
    // this thread cannot affect this one.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);

    std::string out(utf8.size(), '\0');  // code page 1252 never needs more bytes than UTF-8
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    if (iconv(conv.cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
        // inLeft is what iconv did not consume, so `at` is the byte offset of the sequence it
        // stopped on.
        std::size_t at = utf8.size() - inLeft;
        long cp = decodeOne(utf8.substr(at));
        char code[16];
        std::snprintf(code, sizeof code, "U+%04lX", cp < 0 ? 0L : cp);
        std::string pos =
            " (character " + std::to_string(characterIndex(utf8, at)) + " of the text)";
        // An unreadable sequence, or EINVAL (the text ends inside a sequence), is reported as
        // malformed UTF-8; otherwise the character is well formed but has no code page 1252 byte,
        // as with U+4E2D.
        if (cp < 0 || errno == EINVAL)
            throw Failure(where, "the text is not valid UTF-8" + pos);
        // The UTF-8 length follows from the code point, so the message quotes exactly that
        // character's bytes, for example 3 bytes for U+4E2D.
        std::string ch(utf8.substr(at, cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4));
        throw Failure(
            where, "the character '" + ch + "' (" + code +
                       ") does not exist in code page 1252, the code page of archive texts" + pos);
    }
    // outLeft is the unused tail of the buffer, and removing it leaves one byte per converted
    // character.
    out.resize(out.size() - outLeft);
    return out;
}

std::string fromCp1252(std::string_view ansi)
{
    thread_local Converter conv("UTF-8", "CP1252");
    std::string out;
    out.reserve(ansi.size() * 2);
    // ASCII bytes are copied unchanged; every other byte is converted on its own after a reset, so
    // one unassigned byte becomes U+FFFD (EF BF BD) without affecting the bytes around it.
    for (char c : ansi) {
        unsigned char b = c;
        if (b < 0x80) {
            out += c;
            continue;
        }
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
        char buf[8];
        char* in = &c;
        std::size_t inLeft = 1;
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        if (iconv(conv.cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1))
            out += "\xEF\xBF\xBD";
        else
            out.append(buf, sizeof buf - outLeft);
    }
    return out;
}

std::string normaliseLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR always becomes one LF, and an LF right after it is skipped: "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace pkg
