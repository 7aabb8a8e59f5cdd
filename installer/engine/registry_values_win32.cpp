// The product's registry values: recorded for the uninstaller with what they were, then
// written after the files (see registry_values.h).
#include <windows.h>

#include "archive/archive_state.h"
#include "archive/value_records.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/macros.h"
#include "core/registry_root_win32.h"
#include "engine/registry_values.h"
#include "engine/uninstall.h"

namespace {

// The entry's key as a terminated text (the record's keys are checked to fit).
void KeyText(const RegistryValueEntry& e, char* key, char* name)
{
    CopyTextPart(key, MaxValueKeyLength + 1, e.key, e.keyLength);
    CopyTextPart(name, MaxValueNameLength + 1, e.name, e.nameLength);
}

bool KeyExists(HKEY root, const char* key)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void WriteCounted(FileHandle file, const char* text, uint32_t length)
{
    unsigned char counted[2];
    PutU16(counted, static_cast<uint16_t>(length));
    WriteData(file, counted, 2);
    WriteData(file, text, length);
}

// How many levels of `key`, from itself up, do not exist (never its first component).
unsigned char MissingLevels(HKEY root, char* key)
{
    unsigned char levels = 0;
    char* cut;
    while (!KeyExists(root, key) && (cut = LastBackslash(key)) != nullptr) {
        *cut = 0;
        ++levels;
    }
    return levels;
}

// The value's data now, into *data (allocated; the caller frees it). ValueAbsent when the
// key or the value does not exist; ValueUnreadable when it exists but cannot be read whole
// (its earlier data would be lost: the uninstall data is then not written at all).
enum ValueState { ValueAbsent, ValuePresent, ValueUnreadable };
ValueState ReadValue(HKEY root, const char* key, const char* name, DWORD* type,
                     unsigned char** data, DWORD* size)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return ValueAbsent;
    // Its size first: a value of any length is kept whole (asked again if it grew meanwhile).
    ValueState state = ValueUnreadable;
    for (int tries = 0; tries < 3 && state == ValueUnreadable; ++tries) {
        *size = 0;
        LONG asked = RegQueryValueExA(handle, name, nullptr, type, nullptr, size);
        if (asked == ERROR_FILE_NOT_FOUND)
            state = ValueAbsent;
        if (asked != ERROR_SUCCESS)
            break;
        FreeAndClear(data);
        if (!AllocateRetry(*size + 1, data))
            break;
        if (RegQueryValueExA(handle, name, nullptr, type, *data, size) == ERROR_SUCCESS)
            state = ValuePresent;
    }
    RegCloseKey(handle);
    return state;
}

}  // namespace

void RecordRegistryValues(FileHandle file, const unsigned char* earlier, uint32_t earlierSize)
{
    const unsigned char* record = Archive.registryValues;
    if (!record || file == NO_FILE)
        return;
    uint32_t start = CurrentPosition(file);
    unsigned char header[BlockHeaderSize + ExtensionHeaderSize + 4] = {};
    WriteData(file, header, sizeof header);
    uint32_t count = 0, at = 0;
    RegistryValueEntry e;
    while (NextRegistryValue(record, Archive.registryValuesSize, &at, &e)) {
        char key[MaxValueKeyLength + 1], name[MaxValueNameLength + 1];
        KeyText(e, key, name);
        uint32_t root = 0x80000000u | e.root;
        RestoreValueEntry before;
        unsigned char* data = nullptr;
        if (!FindEarlierRestore(earlier, earlierSize, root, e.key, e.keyLength, e.name,
                                e.nameLength, &before)) {
            DWORD type = 0, size = 0;
            ValueState state = ReadValue(FolderRoot(e.root), key, name, &type, &data, &size);
            if (state == ValueUnreadable)
                DataWriter.failed = true;
            before.flags = state == ValuePresent ? RestoreHadValue : 0;
            before.type = type;
            before.data = data;
            before.dataLength = size;
            before.levels = (e.flags & ValueRemoveKey) ? MissingLevels(FolderRoot(e.root), key) : 0;
        }
        unsigned char fields[4];
        PutU32(fields, root);
        WriteData(file, fields, 4);
        WriteCounted(file, e.key, e.keyLength);
        WriteCounted(file, e.name, e.nameLength);
        fields[0] = before.flags;
        fields[1] = before.levels;
        WriteData(file, fields, 2);
        if (before.flags & RestoreHadValue) {
            unsigned char typed[8];
            PutU32(typed, before.type);
            PutU32(typed + 4, before.dataLength);
            WriteData(file, typed, 8);
            WriteData(file, before.data, before.dataLength);
        }
        FreeAndClear(&data);
        ++count;
    }
    uint32_t end = CurrentPosition(file);
    PutU16(header, KindRestoreValuesBlock);
    PutU32(header + 4, end - start - BlockHeaderSize);
    PutU32(header + BlockHeaderSize, RestoreValuesSignature);
    PutU16(header + BlockHeaderSize + 4, RestoreValuesVersion);
    PutU32(header + BlockHeaderSize + ExtensionHeaderSize, count);
    SeekStart(file, start);
    WriteData(file, header, sizeof header);
    SeekEnd(file, 0);
}

void WriteRegistryValues()
{
    const unsigned char* record = Archive.registryValues;
    uint32_t at = 0;
    RegistryValueEntry e;
    while (record && !PreviewMode &&
           NextRegistryValue(record, Archive.registryValuesSize, &at, &e)) {
        char key[MaxValueKeyLength + 1], name[MaxValueNameLength + 1];
        KeyText(e, key, name);
        HKEY handle;
        if (RegCreateKeyExA(FolderRoot(e.root), key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS) {
            LogLine("Registry: cannot open %s", key);
            continue;
        }
        char* text = nullptr;
        char* value = nullptr;
        const BYTE* data = e.data;
        DWORD size = e.dataLength;
        if (e.type != ValueTypeNumber) {
            // The text with its macros expanded, whatever its length, with its zero.
            if (AllocateRetry(e.dataLength + 1, &text)) {
                CopyTextPart(text, e.dataLength + 1, reinterpret_cast<const char*>(e.data),
                             e.dataLength);
                size = ExpandMacros(nullptr, text, 0) + 1;
                if (AllocateRetry(size, &value))
                    ExpandMacros(value, text, size);
            }
            data = reinterpret_cast<const BYTE*>(value);
        }
        LONG written =
            data ? RegSetValueExA(handle, name, 0, e.type, data, size) : ERROR_OUTOFMEMORY;
        RegCloseKey(handle);
        FreeAndClear(&text);
        FreeAndClear(&value);
        LogLine(written == ERROR_SUCCESS ? "Registry: %s (value written)"
                                         : "Registry: %s (value NOT written)",
                key);
    }
}
