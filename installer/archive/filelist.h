// The file list of one language and the names of the data volumes.
//
// A FileListBlock is a u32 count followed by FileRecords of varying size; each record
// holds fixed fields, an optional versionInfo, optional fileTimes and ten strings. The
// reader checks the whole list once when it loads the block (`CheckFileList`); after that
// records are reached by walking (`NextFileRecord`) and read with `ReadFileRecord`, which
// no longer needs to check anything. The records stay writable: the engine sets
// `NeverOverwrite` and `FontWasPresent` in their flags at run time (`SetFileRecordFlags`).
// Pure logic: no windows.h.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

struct FileRecordView {
    uint32_t recordSize;
    uint16_t role;
    uint16_t iconIndex;
    uint32_t flags;
    uint32_t fileOptions;
    uint32_t destination;
    uint32_t checksum;
    uint32_t size;
    uint32_t streamOffset;
    uint32_t streamLength;
    // versionInfo, when flags has CheckVersion or CheckLanguage (else all 0)
    bool hasVersionInfo;
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
    uint32_t languageId;
    // fileTimes, when flags has HasFileTimes: three FILETIMEs (creation, last access,
    // last write) as 8 little-endian bytes each; null otherwise
    const unsigned char* fileTimes;
    const char* strings[FileRecordStringCount];  // see FileRecordString
};

// Checks a decoded FileListBlock: every record lies inside the block, is large enough for
// its fixed and optional parts, and holds its ten terminated strings. 0 or RecordDamaged.
int CheckFileList(const unsigned char* block, uint32_t size);

// Parses one record that lies inside `available` bytes; 0 or RecordDamaged.
int ParseFileRecord(const unsigned char* record, uint32_t available, FileRecordView* out);
// Reads a record of a checked list (cannot fail).
void ReadFileRecord(const unsigned char* record, FileRecordView* out);

// The record after `record` in a checked list.
unsigned char* NextFileRecord(unsigned char* record);
const unsigned char* NextFileRecord(const unsigned char* record);

uint32_t FileRecordFlags(const unsigned char* record);
void SetFileRecordFlags(unsigned char* record, uint32_t flags);
// String number `which` (FileRecordString) of a checked record.
const char* FileRecordStringOf(const unsigned char* record, int which);
// The RunKind (0..7) held in a record's flags.
inline uint32_t RunKindOf(uint32_t flags)
{
    return (flags & RunKindMask) >> RunKindShift;
}

// The name of data volume `number` (1, 2, ...): `dataFilePath` with its extension (from
// the last "." that no "\" follows) replaced by ".D" and two digits, or that suffix
// appended when there is no extension. False when it does not fit `size` bytes.
bool MakeVolumeName(char* out, uint32_t size, const char* dataFilePath, uint32_t number);
