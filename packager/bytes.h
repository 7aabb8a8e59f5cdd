// Little-endian byte buffers: what every record writer appends to, and the matching readers
// that inspect and verify use on untrusted archive bytes (every read is bounds-checked).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace pkg {

using Bytes = std::vector<std::uint8_t>;

// Little-endian fields at `at` of bytes already checked to hold them.
inline std::uint16_t le16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

class ByteWriter {
public:
    Bytes& bytes() { return out_; }
    const Bytes& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void raw(const void* p, std::size_t n)
    {
        auto b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void raw(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // The text and its terminating NUL.
    void cstring(std::string_view s)
    {
        raw(s.data(), s.size());
        u8(0);
    }
    // u16 length, then the bytes without terminator (the uninstall data's counted string).
    void counted(std::string_view s);
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // A fixed-width field: the text, cut or NUL-padded to n bytes.
    void fixed(std::string_view s, std::size_t n);

    void patchU16(std::size_t at, std::uint16_t v)
    {
        out_[at] = v & 0xFF;
        out_[at + 1] = v >> 8;
    }
    void patchU32(std::size_t at, std::uint32_t v)
    {
        patchU16(at, v & 0xFFFF);
        patchU16(at + 2, v >> 16);
    }

private:
    Bytes out_;
};

// Bounds-checked reads from a record; a read past the end throws Failure naming what.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size, std::string what)
        : data_(data), size_(size), what_(std::move(what))
    {
    }
    ByteReader(const Bytes& b, std::string what) : ByteReader(b.data(), b.size(), std::move(what))
    {
    }

    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_; }
    const std::string& what() const { return what_; }

    std::uint8_t u8(std::size_t at) const
    {
        need(at, 1);
        return data_[at];
    }
    std::uint16_t u16(std::size_t at) const
    {
        need(at, 2);
        return static_cast<std::uint16_t>(data_[at] | data_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const
    {
        need(at, 4);
        return static_cast<std::uint32_t>(data_[at]) |
               static_cast<std::uint32_t>(data_[at + 1]) << 8 |
               static_cast<std::uint32_t>(data_[at + 2]) << 16 |
               static_cast<std::uint32_t>(data_[at + 3]) << 24;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    // The NUL-terminated text at `at`; throws when no NUL ends it inside the record.
    std::string cstring(std::size_t at) const;
    // Like cstring, and moves `at` past the terminator.
    std::string nextCstring(std::size_t& at) const;
    // A fixed-width, NUL-padded text field.
    std::string fixed(std::size_t at, std::size_t n) const;
    void need(std::size_t at, std::size_t n) const;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::string what_;
};

}  // namespace pkg
