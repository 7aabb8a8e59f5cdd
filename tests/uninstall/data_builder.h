// Builds uninstall data for the tests, byte by byte as installations append it, so that a
// test can make exactly the data it needs (sound, or damaged in one chosen place).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace udata {

using Bytes = std::vector<unsigned char>;

// Writes the value little-endian, low byte first: 0x1234 appends 0x34, then 0x12.
inline void U16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Also little-endian, one byte for each shift of 8: HKLM's 0x80000002 appends 02 00 00 80.
inline void U32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// A 16-bit length comes first, then the characters with no terminating zero, so "." takes three
// bytes.
inline void Counted(Bytes& b, const std::string& s)
{
    U16(b, uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// Every block starts with an 8-byte header (kind, flags, then the 32-bit content length), so a
// test finds a block's first content byte at the block's start plus 8.
inline void Block(Bytes& b, uint16_t kind, const Bytes& content, uint16_t flags = 0)
{
    U16(b, kind);
    U16(b, flags);
    U32(b, uint32_t(content.size()));
    b.insert(b.end(), content.begin(), content.end());
}
// The end block has no content. Its flags default to UninstallDataAppended, and a test passes 0 to
// build data whose installation never completed.
inline void End(Bytes& b, uint16_t flags = UninstallDataAppended)
{
    Block(b, KindUninstallEnd, {}, flags);
}

// A 16-bit 1 comes first, then the 16-bit count at byte 2, then each text counted.
inline Bytes Texts(const std::vector<std::string>& texts)
{
    Bytes c;
    U16(c, 1);
    U16(c, uint16_t(texts.size()));
    for (const std::string& t : texts)
        Counted(c, t);
    return c;
}

struct File {
    std::string folder, name;
    uint8_t flags;
};
// A 32-bit count, then for each entry the counted folder, the counted name and one flag byte; for
// {".", "a.txt", 0} the name's length starts at byte 7.
inline Bytes Files(const std::vector<File>& files)
{
    Bytes c;
    U32(c, uint32_t(files.size()));
    for (const File& f : files) {
        Counted(c, f.folder);
        Counted(c, f.name);
        c.push_back(f.flags);
    }
    return c;
}

struct Shortcut {
    uint8_t depth;
    std::string folder, name;
};
// Same layout as Files, except that the depth byte comes before the two strings.
inline Bytes Shortcuts(const std::vector<Shortcut>& links)
{
    Bytes c;
    U32(c, uint32_t(links.size()));
    for (const Shortcut& l : links) {
        c.push_back(l.depth);
        Counted(c, l.folder);
        Counted(c, l.name);
    }
    return c;
}

// Only the 32-bit root and the counted path are written for a key.
struct Key {
    uint32_t root;
    std::string key;
};
inline Bytes Keys(const std::vector<Key>& keys)
{
    Bytes c;
    U32(c, uint32_t(keys.size()));
    for (const Key& k : keys) {
        U32(c, k.root);
        Counted(c, k.key);
    }
    return c;
}

// A RestoreValuesBlock entry; `had` set: the value had `before` (of `type`) before; `ours`
// (with ValueIfOurs or ValuePathEntry in `flags`): what the installation wrote.
struct Value {
    uint32_t root;
    std::string key, name;
    unsigned char levels = 0;
    bool had = false;
    uint32_t type = 1;
    std::string before;
    unsigned char flags = 0;
    std::string ours;
};
// After an 8-byte header (signature, version, a 16-bit zero) each entry takes four bytes: root cut
// to its low byte, flags with ValueHadData added when had is set, type and levels. Then come the
// key and the name, each counted and followed by a zero byte, then the earlier data with its
// 32-bit length. ours is written only when flags hold ValueIfOurs or ValuePathEntry.
inline Bytes Values(const std::vector<Value>& values, uint16_t version = RegistryValuesVersion)
{
    Bytes c;
    U32(c, RestoreValuesSignature);
    U16(c, version);
    U16(c, 0);
    for (const Value& v : values) {
        c.push_back(uint8_t(v.root));
        c.push_back(uint8_t(v.flags | (v.had ? ValueHadData : 0)));
        c.push_back(uint8_t(v.type));
        c.push_back(v.levels);
        Counted(c, v.key);
        c.push_back(0);
        Counted(c, v.name);
        c.push_back(0);
        U32(c, uint32_t(v.before.size()));
        c.insert(c.end(), v.before.begin(), v.before.end());
        if (v.flags & (ValueIfOurs | ValuePathEntry)) {
            U32(c, uint32_t(v.ours.size()));
            c.insert(c.end(), v.ours.begin(), v.ours.end());
        }
    }
    return c;
}

// Always twelve bytes; the tests treat an options block of any other size as damaged.
inline Bytes Options(uint32_t a, uint32_t b, uint32_t c)
{
    Bytes o;
    U32(o, a), U32(o, b), U32(o, c);
    return o;
}

// Fifteen texts, as the package builder writes them (English).
inline std::vector<std::string> StandardTexts(const std::string& product)
{
    // Fifteen entries, indexed 0 to 14, with the title at index 0.
    return {product + " Uninstall",
            "Do you really want to remove " + product + " and all of its components?",
            product + " was removed from your computer.",
            "Some items could not be removed. You can remove them yourself.",
            "The following shared file is no longer used by any program:\n%s\n\nDo you want to "
            "remove it?",
            "&Yes",
            "Yes to &all",
            "&No",
            "N&o to all",
            "Removing files...",
            "Removing shortcuts...",
            "Cleaning the registry...",
            "The following file is in use:\n%s\n\nClose the program that uses it, then try again.",
            "OK",
            "Cancel"};
}

}  // namespace udata
