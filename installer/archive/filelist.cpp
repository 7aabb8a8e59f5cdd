// Walking and reading the file list, and naming the data volumes.
#include "archive/filelist.h"

#include <cstring>

#include "archive/archive_records.h"
#include "base/shared.h"

namespace {

// Bytes between a record's fixed part and its strings, set by the two layout bits in its flags.
// ParseFileRecord and FileRecordStringOf both use it, so they agree on where the strings start.
uint32_t OptionalPartSize(uint32_t flags)
{
    return ((flags & HasVersionInfo) ? VersionInfoSize : 0) +
           ((flags & HasFileTimes) ? FileTimesSize : 0);
}

}  // namespace

int ParseFileRecord(const unsigned char* record, uint32_t available, FileRecordView* out)
{
    // The fixed part must fit before recordSize and flags can be read from it.
    if (available < FileRecordFixedSize)
        return RecordDamaged;
    uint32_t recordSize = GetU32(record + FileRecordOffset::recordSize);
    uint32_t flags = GetU32(record + FileRecordOffset::flags);
    // Given a damaged size, stringsAt can exceed recordSize. The check below refuses that before
    // any string is scanned.
    uint32_t stringsAt = FileRecordFixedSize + OptionalPartSize(flags);
    // The ten strings need at least one byte each.
    if (recordSize > available || recordSize < stringsAt + FileRecordStringCount)
        return RecordDamaged;
    uint32_t pos = stringsAt;
    for (uint32_t i = 0; i < FileRecordStringCount; ++i) {
        // Each search stops at recordSize. So pos never passes it, and a final string without its
        // zero, or no bytes left for the next string, returns null.
        const void* end = std::memchr(record + pos, 0, recordSize - pos);
        if (!end)
            return RecordDamaged;
        pos = uint32_t(static_cast<const unsigned char*>(end) - record) + 1;
    }
    ReadFileRecord(record, out);
    return RecordOk;
}

void ReadFileRecord(const unsigned char* record, FileRecordView* out)
{
    // Zeroing first leaves hasVersionInfo false, the version fields 0 and fileTimes null whenever
    // their flag bit is clear.
    std::memset(out, 0, sizeof *out);
    out->recordSize = GetU32(record + FileRecordOffset::recordSize);
    out->role = GetU16(record + FileRecordOffset::role);
    out->iconIndex = GetU16(record + FileRecordOffset::iconIndex);
    out->flags = GetU32(record + FileRecordOffset::flags);
    out->fileOptions = GetU32(record + FileRecordOffset::fileOptions);
    out->destination = GetU32(record + FileRecordOffset::destination);
    out->checksum = GetU32(record + FileRecordOffset::checksum);
    out->size = GetU32(record + FileRecordOffset::size);
    out->streamOffset = GetU32(record + FileRecordOffset::streamOffset);
    out->streamLength = GetU32(record + FileRecordOffset::streamLength);
    uint32_t pos = FileRecordOffset::optional;
    if (out->flags & HasVersionInfo) {
        out->hasVersionInfo = true;
        out->fileVersionMS = GetU32(record + pos + VersionInfoOffset::fileVersionMS);
        out->fileVersionLS = GetU32(record + pos + VersionInfoOffset::fileVersionLS);
        out->languageId = GetU32(record + pos + VersionInfoOffset::languageId);
        pos += VersionInfoSize;
    }
    if (out->flags & HasFileTimes) {
        out->fileTimes = record + pos;
        pos += FileTimesSize;
    }
    const char* text = reinterpret_cast<const char*>(record + pos);
    for (uint32_t i = 0; i < FileRecordStringCount; ++i) {
        out->strings[i] = text;
        // With no bounds here, this walk relies on ParseFileRecord having found ten terminated
        // strings in this record.
        text += TextLength(text) + 1;
    }
}

int CheckFileList(const unsigned char* block, uint32_t size)
{
    if (!block || size < 4)
        return RecordDamaged;
    // An empty list (count 0) passes with just these 4 bytes. Bytes after the last record are not
    // looked at.
    uint32_t count = GetU32(block);
    uint32_t pos = 4;
    FileRecordView view;
    for (uint32_t i = 0; i < count; ++i) {
        if (ParseFileRecord(block + pos, size - pos, &view) != RecordOk)
            return RecordDamaged;
        // ParseFileRecord ensured recordSize <= size - pos, so pos stays within the block.
        pos += view.recordSize;
    }
    return RecordOk;
}

unsigned char* NextFileRecord(unsigned char* record)
{
    return record + GetU32(record + FileRecordOffset::recordSize);
}

const unsigned char* NextFileRecord(const unsigned char* record)
{
    return record + GetU32(record + FileRecordOffset::recordSize);
}

uint32_t FileRecordFlags(const unsigned char* record)
{
    return GetU32(record + FileRecordOffset::flags);
}

void SetFileRecordFlags(unsigned char* record, uint32_t flags)
{
    // The optional parts are laid out by the bits that were there at load; only run-time
    // bits may change.
    const uint32_t layoutBits = HasVersionInfo | HasFileTimes;
    uint32_t old = GetU32(record + FileRecordOffset::flags);
    // Example: the old flags hold HasVersionInfo and the caller passes flags without it. The bit
    // is kept, so the strings are still found past the versionInfo.
    PutU32(record + FileRecordOffset::flags, (flags & ~layoutBits) | (old & layoutBits));
}

const char* FileRecordStringOf(const unsigned char* record, int which)
{
    uint32_t flags = GetU32(record + FileRecordOffset::flags);
    const char* text =
        reinterpret_cast<const char*>(record + FileRecordFixedSize + OptionalPartSize(flags));
    // which 0 is the first string; each step skips one string and its terminating zero.
    for (int i = 0; i < which; ++i)
        text += TextLength(text) + 1;
    return text;
}

bool MakeVolumeName(char* out, uint32_t size, const char* dataFilePath, uint32_t number)
{
    if (!CopyText(out, size, dataFilePath))
        return false;
    // The extension is cut off first, so "C:\d\setup.dat" with number 3 becomes "C:\d\setup.D03".
    if (char* dot = FindExtension(out))
        *dot = 0;
    char suffix[8] = {'.', 'D', char('0' + (number / 10) % 10), char('0' + number % 10), 0};
    if (number >= 100) {  // "%2.2d" widens beyond two digits
        // Cutting the suffix to ".D" lets the full decimal number follow. For example, 100 gives
        // "setup.D100".
        suffix[2] = 0;
        char digits[11];
        FormatDecimal(digits, sizeof digits, number);
        return AppendText(out, size, suffix) && AppendText(out, size, digits);
    }
    return AppendText(out, size, suffix);
}
