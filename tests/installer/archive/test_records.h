// A small writer of archive records and whole setup files for the tests: it lays bytes
// out by the offsets of the format header, independently of the reader's code paths, so
// tests can build exactly the record they need (valid, or damaged in one chosen place).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_format.h"

using Bytes = std::vector<unsigned char>;

// Writes little-endian and grows the buffer when the write runs past its end. Any gap is filled
// with zeros, so callers can write fields in any order.
inline void Put16(Bytes& b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// Writing at b.size() grows the buffer by exactly the value's width.
inline void Append16(Bytes& b, uint16_t v)
{
    Put16(b, b.size(), v);
}
inline void Append32(Bytes& b, uint32_t v)
{
    Put32(b, b.size(), v);
}
// Adds the terminating zero after the characters.
inline void AppendText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
inline void AppendBytes(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// A text group: u16 count, then the strings.
inline Bytes TextGroup(const std::vector<std::string>& texts)
{
    // The count is cut to 16 bits, so at most 65535 strings can be stated.
    Bytes g;
    Append16(g, uint16_t(texts.size()));
    for (const auto& t : texts)
        AppendText(g, t);
    return g;
}

// A LanguageTextsBlock. Texts are laid out after the header and 8 spare bytes.
struct TextsSpec {
    uint16_t options = 0;
    uint32_t moreOptions = 0;
    std::string productName = "Produit";
    uint32_t registryRoot = FolderRootCurrentUser;
    // A null text leaves its offset field at 0, which marks the text as absent.
    const char* registryKey = nullptr;
    const char* registryValue = nullptr;
    const char* defaultFolder = nullptr;
    const char* iniFile = nullptr;
    const char* iniSection = nullptr;
    const char* iniKey = nullptr;
    // Bytes past PageSequenceSize are dropped; unfilled bytes stay 0.
    std::vector<unsigned char> pageSequence = {0, 3, 5, 6, PageSequenceEnd};
    // Pairs of a group number and its strings, written in this order after the fixed texts.
    std::vector<std::pair<int, std::vector<std::string>>> groups;
};

inline Bytes LanguageTextsRecord(const TextsSpec& desc)
{
    // Eight spare zero bytes follow the header, so every text offset written is at least
    // LanguageTextsHeaderSize + 8.
    Bytes r(LanguageTextsHeaderSize + 8, 0);
    Put16(r, LanguageTextsOffset::options, desc.options);
    Put32(r, LanguageTextsOffset::moreOptions, desc.moreOptions);
    Put32(r, LanguageTextsOffset::folderRegistryRoot, desc.registryRoot);
    // Records the buffer's current end as the field's offset, then appends the text there.
    auto text = [&](uint32_t field, const char* t) {
        if (!t)
            return;
        Put32(r, field, uint32_t(r.size()));
        AppendText(r, t);
    };
    text(LanguageTextsOffset::productName, desc.productName.c_str());
    text(LanguageTextsOffset::folderRegistryKey, desc.registryKey);
    text(LanguageTextsOffset::folderRegistryValue, desc.registryValue);
    text(LanguageTextsOffset::defaultFolder, desc.defaultFolder);
    text(LanguageTextsOffset::folderIniFile, desc.iniFile);
    text(LanguageTextsOffset::folderIniSection, desc.iniSection);
    text(LanguageTextsOffset::folderIniKey, desc.iniKey);
    for (size_t i = 0; i < desc.pageSequence.size() && i < PageSequenceSize; ++i)
        r[LanguageTextsOffset::pageSequence + i] = desc.pageSequence[i];
    for (const auto& [group, texts] : desc.groups) {
        // Group offsets sit 4 bytes apart from textGroups; groups not listed keep offset 0.
        Put32(r, LanguageTextsOffset::textGroups + 4 * group, uint32_t(r.size()));
        AppendBytes(r, TextGroup(texts));
    }
    return r;
}

// A control record.
inline Bytes ControlRecordBytes(uint16_t kind, uint16_t id, int32_t left, int32_t top,
                                int32_t right, int32_t bottom)
{
    Bytes c(ControlRecordSize, 0);
    Put16(c, ControlRecordOffset::kind, kind);
    Put16(c, ControlRecordOffset::id, id);
    Put32(c, ControlRecordOffset::style, 0x50000000);
    Put32(c, ControlRecordOffset::left, uint32_t(left));
    Put32(c, ControlRecordOffset::top, uint32_t(top));
    Put32(c, ControlRecordOffset::right, uint32_t(right));
    Put32(c, ControlRecordOffset::bottom, uint32_t(bottom));
    return c;
}

// A SettingsBlock: 490 x 348 wizard, three bar buttons, layouts for `layoutSlots` with
// one body and one header control each.
inline Bytes SettingsRecord(std::vector<int> layoutSlots = {0, 3, 5, 6})
{
    // Layout: the fixed header, then the three bar controls right after it, then one layout per
    // slot in the order given.
    Bytes r(SettingsHeaderSize, 0);
    Put32(r, SettingsOffset::windowFlags, FullScreenBackdrop | BackdropGradient);
    Put32(r, SettingsOffset::wizardWidth, 490);
    Put32(r, SettingsOffset::wizardHeight, 348);
    Put32(r, SettingsOffset::wizardFlags, BarTopEdge);
    Put32(r, SettingsOffset::wizardFont, uint32_t(-11));
    // The face name sits 28 bytes into the font field. The damage test fills 32 bytes there to
    // leave it without a terminator.
    std::memcpy(&r[SettingsOffset::wizardFont + 28], "Arial", 6);
    Put32(r, SettingsOffset::barColour, 0xFFFFFFFF);
    Put32(r, SettingsOffset::barHeight, 48);
    Put32(r, SettingsOffset::barControlCount, 3);
    Put32(r, SettingsOffset::barControlsOffset, uint32_t(r.size()));
    AppendBytes(r, ControlRecordBytes(ControlPushButton, 1045, 237, 13, 312, 36));
    AppendBytes(r, ControlRecordBytes(ControlPushButton, 1, 321, 13, 396, 36));
    AppendBytes(r, ControlRecordBytes(ControlPushButton, 2, 405, 13, 480, 36));
    for (int slot : layoutSlots) {
        // The slot's offset is the buffer end before its layout is appended. Slots not listed stay
        // 0 and load as null.
        uint32_t at = uint32_t(r.size());
        Put32(r, SettingsOffset::pageLayoutOffsets + 4 * slot, at);
        Bytes layout(PageLayoutHeaderSize, 0);
        Put32(layout, PageLayoutOffset::layoutFlags, 0xB20);
        Put32(layout, PageLayoutOffset::bodyColour, 0xFFFFFF);
        Put32(layout, PageLayoutOffset::headerHeight, 60);
        Put32(layout, PageLayoutOffset::headerPicture, 2);
        Put16(layout, PageLayoutOffset::bodyCount, 1);
        Put16(layout, PageLayoutOffset::headerCount, 1);
        // Control offsets count from the layout's start: the body control follows the layout
        // header, and the header control follows the body control.
        Put32(layout, PageLayoutOffset::bodyOffset, PageLayoutHeaderSize);
        Put32(layout, PageLayoutOffset::headerOffset, PageLayoutHeaderSize + ControlRecordSize);
        AppendBytes(layout, ControlRecordBytes(ControlRichText, 1000, 10, 10, 65535, 0));
        AppendBytes(layout, ControlRecordBytes(ControlRichText, 1046, 5, 5, 400, 25));
        AppendBytes(r, layout);
    }
    return r;
}

// A packed DIB of width x height at `bits` per pixel (colour table for 8 bits or fewer).
inline Bytes Dib(int32_t width, int32_t height, uint16_t bits, uint8_t fill = 0x11)
{
    Bytes d(DibHeaderSize, 0);
    Put32(d, DibHeaderOffset::biSize, DibHeaderSize);
    Put32(d, DibHeaderOffset::biWidth, uint32_t(width));
    Put32(d, DibHeaderOffset::biHeight, uint32_t(height));
    Put16(d, DibHeaderOffset::biPlanes, 1);
    Put16(d, DibHeaderOffset::biBitCount, bits);
    // The colour table holds 2^bits entries of 4 bytes; 8 bits gives 1024.
    if (bits <= 8)
        d.resize(d.size() + (size_t(4) << bits), 0x40);
    // Each row is rounded up to a multiple of 4 bytes. For example, width 10 at 24 bits is 240
    // bits, so (240 + 31) / 32 = 8 words, or 32 bytes.
    size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    d.resize(d.size() + stride * size_t(height), fill);
    return d;
}

// A BMP file (backdrop picture).
inline Bytes BmpFile(int32_t width, int32_t height, uint8_t fill)
{
    Bytes b(BmpFileHeaderSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    AppendBytes(b, Dib(width, height, 24, fill));
    // The file size at offset 2 is set after the DIB is appended, so it covers the whole file.
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

// A WizardPictureBlock of the given pictures (an empty Bytes gives offset 0).
inline Bytes WizardPictures(const std::vector<Bytes>& pictures)
{
    // Layout: a u32 count, a table of u32 offsets counted from the block start, then the pictures.
    Bytes r;
    Append32(r, uint32_t(pictures.size()));
    size_t table = r.size();
    r.resize(r.size() + 4 * pictures.size(), 0);
    for (size_t k = 0; k < pictures.size(); ++k) {
        if (pictures[k].empty())
            continue;
        Put32(r, table + 4 * k, uint32_t(r.size()));
        AppendBytes(r, pictures[k]);
    }
    return r;
}

inline Bytes ScreenSizes(const std::vector<std::pair<int32_t, int32_t>>& sizes)
{
    Bytes r;
    Append32(r, uint32_t(sizes.size()));
    // Each entry is a u32 width and a u32 height, 8 bytes per entry.
    for (auto [w, h] : sizes) {
        Append32(r, uint32_t(w));
        Append32(r, uint32_t(h));
    }
    return r;
}

inline Bytes BackdropStyle()
{
    Bytes r(BackdropStyleSize, 0);
    Put32(r, BackdropStyleOffset::titleColour, 0xFFFFFF);
    std::memcpy(&r[BackdropStyleOffset::titleFont + 28], "Arial", 6);
    return r;
}

// One FileRecord.
struct FileSpec {
    uint32_t flags = AllSystems;
    uint32_t destination = DestInstallDir;
    uint32_t size = 0;
    uint32_t checksum = 0;
    uint32_t streamOffset = 0;
    // The coded length defaults to 1, not 0.
    uint32_t streamLength = 1;
    std::vector<std::string> strings = {"file.txt"};
};

inline Bytes FileRecordBytes(const FileSpec& f)
{
    Bytes r(FileRecordFixedSize, 0);
    Put32(r, FileRecordOffset::flags, f.flags);
    Put32(r, FileRecordOffset::destination, f.destination);
    Put32(r, FileRecordOffset::checksum, f.checksum);
    Put32(r, FileRecordOffset::size, f.size);
    Put32(r, FileRecordOffset::streamOffset, f.streamOffset);
    Put32(r, FileRecordOffset::streamLength, f.streamLength);
    // The optional parts come right after the fixed part, in the order version info then file
    // times, and only when their flags are set.
    if (f.flags & HasVersionInfo)
        r.resize(r.size() + VersionInfoSize, 0);
    if (f.flags & HasFileTimes)
        r.resize(r.size() + FileTimesSize, 0);
    // Always writes FileRecordStringCount strings; strings not given are written as empty.
    for (uint32_t i = 0; i < FileRecordStringCount; ++i)
        AppendText(r, i < f.strings.size() ? f.strings[i] : "");
    // Written last, so recordSize covers the optional parts and every string.
    Put32(r, FileRecordOffset::recordSize, uint32_t(r.size()));
    return r;
}

inline Bytes FileList(const std::vector<FileSpec>& files)
{
    Bytes r;
    Append32(r, uint32_t(files.size()));
    for (const auto& f : files)
        AppendBytes(r, FileRecordBytes(f));
    return r;
}

// Appends one block (header and payload) to an archive under construction.
inline void AppendBlock(Bytes& out, uint16_t kind, const unsigned char* payload, uint32_t length,
                        uint16_t flags = 0)
{
    // Header: kind, flags, then payload length, 8 bytes in all. The payload is copied only when
    // the length is non-zero.
    Append16(out, kind);
    Append16(out, flags);
    Append32(out, length);
    if (length)
        out.insert(out.end(), payload, payload + length);
}
