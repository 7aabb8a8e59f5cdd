// Little-endian byte buffers (see bytes.h) and the place formatting of failures.
#include "bytes.h"

#include <algorithm>

namespace pkg {

// Gives file:line:column, e.g. "a.txt:12:3"; a column shows only with a positive line, and an
// empty file name shows as "<input>".
std::string SourcePos::str() const
{
    std::string s = file.empty() ? std::string("<input>") : file;
    if (line > 0) {
        s += ":" + std::to_string(line);
        if (column > 0)
            s += ":" + std::to_string(column);
    }
    return s;
}

void ByteWriter::counted(std::string_view s)
{
    // The length goes out as a u16, so 65535 bytes is the most; longer text throws instead of
    // wrapping the count.
    if (s.size() > 0xFFFF)
        throw Failure("text too long for a counted string (" + std::to_string(s.size()) +
                      " bytes)");
    u16(static_cast<std::uint16_t>(s.size()));
    raw(s.data(), s.size());
}

void ByteWriter::fixed(std::string_view s, std::size_t n)
{
    // Longer text is cut to n bytes; shorter text, e.g. 3 bytes in an 8-byte field, gets 5 zero
    // bytes.
    std::size_t k = std::min(s.size(), n);
    raw(s.data(), k);
    zeros(n - k);
}

void ByteReader::need(std::size_t at, std::size_t n) const
{
    // Tested as n > size_ - at after at <= size_, so at + n cannot overflow.
    if (at > size_ || n > size_ - at)
        throw Failure(what_ + ": " + std::to_string(n) + " bytes at offset " + std::to_string(at) +
                      " lie outside its " + std::to_string(size_) + " bytes");
}

std::string ByteReader::cstring(std::size_t at) const
{
    // A copy, so no offset of the caller moves.
    std::size_t p = at;
    return nextCstring(p);
}

std::string ByteReader::nextCstring(std::size_t& at) const
{
    // Ensures memchr searches at least one byte from at.
    need(at, 1);
    const std::uint8_t* end =
        static_cast<const std::uint8_t*>(std::memchr(data_ + at, 0, size_ - at));
    if (!end)
        throw Failure(what_ + ": the text at offset " + std::to_string(at) +
                      " has no terminating NUL");
    std::string s(reinterpret_cast<const char*>(data_ + at), end - (data_ + at));
    // Skips the terminator too: "ab" at offset 4 leaves at at 7.
    at += s.size() + 1;
    return s;
}

std::string ByteReader::fixed(std::size_t at, std::size_t n) const
{
    need(at, n);
    std::size_t k = 0;
    // Stops at the first NUL or after n bytes, so a field filled to its width needs no terminator.
    while (k < n && data_[at + k])
        ++k;
    return std::string(reinterpret_cast<const char*>(data_ + at), k);
}

}  // namespace pkg
