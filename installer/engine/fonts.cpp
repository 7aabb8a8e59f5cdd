// The walk over a TrueType file's naming table that finds the font's full name, over any
// source of bytes. All numbers of the format are big-endian.
#include "engine/fonts.h"

#include "base/shared.h"

namespace {

constexpr uint32_t OffsetTableSize = 12;
constexpr uint32_t TableRecordSize = 16;
constexpr uint32_t MaxTableRecords = 40;
constexpr uint32_t NameHeaderSize = 6;
constexpr uint32_t NameRecordSize = 12;
constexpr uint16_t PlatformMacintosh = 1;
constexpr uint16_t NameFullName = 4;

uint16_t Big16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Big32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

void ReadFontNameFrom(const FontReader* source, char* name)
{
    name[0] = 0;
    unsigned char buffer[OffsetTableSize];
    if (!source->read(source->context, 0, buffer, OffsetTableSize))
        return;
    uint32_t tables = Big16(buffer + 4);
    if (tables > MaxTableRecords)
        tables = MaxTableRecords;

    uint32_t nameTable = 0;
    bool found = false;
    for (uint32_t i = 0; i < tables && !found; ++i) {
        unsigned char record[TableRecordSize];
        if (!source->read(source->context, OffsetTableSize + i * TableRecordSize, record,
                          TableRecordSize))
            return;
        if (record[0] == 'n' && record[1] == 'a' && record[2] == 'm' && record[3] == 'e') {
            nameTable = Big32(record + 8);
            found = true;
        }
    }
    if (!found)
        return;

    unsigned char header[NameHeaderSize];
    if (!source->read(source->context, nameTable, header, NameHeaderSize))
        return;
    uint32_t count = Big16(header + 2);
    uint32_t storage = nameTable + Big16(header + 4);

    for (uint32_t i = 0; i < count; ++i) {
        unsigned char record[NameRecordSize];
        if (!source->read(source->context, nameTable + NameHeaderSize + i * NameRecordSize, record,
                          NameRecordSize))
            return;
        if (Big16(record) != PlatformMacintosh || Big16(record + 6) != NameFullName)
            continue;
        // A name longer than the buffer is cut rather than written past it.
        uint32_t length = Big16(record + 8);
        if (length > FontNameSize - 1)
            length = FontNameSize - 1;
        if (source->read(source->context, storage + Big16(record + 10), name, length))
            name[length] = 0;
        else
            name[0] = 0;
    }
}

bool FontValueNames(const char* value, const char* path)
{
    const char* last = LastBackslash(path);
    return EqualNoCase(value, path) ||
           (!LastBackslash(value) && EqualNoCase(value, last ? last + 1 : path));
}
