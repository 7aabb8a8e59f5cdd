// The product's registry values: recorded for the uninstaller with what they were, then
// written after the files (see registry_values.h).
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "archive/archive_state.h"
#include "archive/path_entries.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/macros.h"
#include "core/registry_root_win32.h"
#include "engine/registry_values.h"
#include "engine/uninstall.h"

namespace {

bool KeyExists(HKEY root, const char* key)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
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

// What an archive entry writes: its number, or its text with the macros expanded, with its
// zero (then allocated: the caller frees what is not e.data).
bool EntryData(const ValueEntry& e, unsigned char** out, DWORD* size)
{
    const char* text = reinterpret_cast<const char*>(e.data);
    *out = const_cast<unsigned char*>(e.data);
    *size = e.dataLength;
    if (e.type == ValueTypeNumber)
        return true;
    *size = ExpandMacros(nullptr, text, 0) + 1;
    return AllocateRetry(*size, out) &&
           (ExpandMacros(reinterpret_cast<char*>(*out), text, *size), true);
}

void WriteLength(FileHandle file, const void* data, uint32_t length)
{
    WriteData(file, &length, 4);
    WriteData(file, data, length);
}

}  // namespace

void ValueNames(const ValueEntry& e, const char** key, const char** name)
{
    *key = e.key;
    *name = e.name;
    if (e.flags & ValuePathEntry) {
        *key = e.root == FolderRootLocalMachine
                   ? "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"
                   : "Environment";
        *name = "Path";
    }
}

ValueState QueryValue(HKEY root, const char* key, const char* name, DWORD* type,
                      unsigned char** data, DWORD* size)
{
    HKEY handle;
    *data = nullptr;
    *size = 0;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return ValueAbsent;
    // Its size first: a value of any length is kept whole (one that grows meanwhile is
    // unreadable).
    ValueState state = ValueUnreadable;
    LONG asked = RegQueryValueExA(handle, name, nullptr, type, nullptr, size);
    if (asked == ERROR_FILE_NOT_FOUND)
        state = ValueAbsent;
    if (asked == ERROR_SUCCESS && AllocateZeroed(*size + 2, data) &&
        RegQueryValueExA(handle, name, nullptr, type, *data, size) == ERROR_SUCCESS)
        state = ValuePresent;
    RegCloseKey(handle);
    return state;
}

bool RemovePathEntry(HKEY root, const char* key, const char* folder, bool created)
{
    DWORD type = REG_EXPAND_SZ, size;
    unsigned char* data;
    ValueState state = QueryValue(root, key, "Path", &type, &data, &size);
    char* list = reinterpret_cast<char*>(data);
    uint32_t length = list ? TextLength(list) : 0;
    uint32_t left = PathRemoveEntry(list, length, folder, TextLength(folder));
    // Nothing to do without the entry; a value of another type never holds it.
    bool done = state != ValueUnreadable;
    HKEY handle;
    if (done && left != length) {
        list[left] = 0;
        done = (type == REG_SZ || type == REG_EXPAND_SZ) &&
               RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS;
        if (done) {
            done = (!left && created
                        ? RegDeleteValueA(handle, "Path")
                        : RegSetValueExA(handle, "Path", 0, type, data, left + 1)) == ERROR_SUCCESS;
            RegCloseKey(handle);
        }
    }
    FreeAndClear(&data);
    return done;
}

void AnnounceValues(bool classes, bool environment)
{
    if (classes)
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    if (environment)
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG, 2000,
                            nullptr);
}

namespace {

// Records (`file`) or writes (NO_FILE) the values: the same decision both times, so that
// the uninstall data lists exactly what is written.
void PassValues(FileHandle file, const unsigned char* earlier, uint32_t start, uint32_t size)
{
    const unsigned char* record = Archive.registryValues;
    uint32_t at = ExtensionHeaderSize;
    ValueEntry e;
    bool classes = false, environment = false;
    while (record && at < Archive.registryValuesSize &&
           ReadValueEntry(record, Archive.registryValuesSize, &at, &e)) {
        const char *key, *name;
        ValueNames(e, &key, &name);
        HKEY root = FolderRoot(e.root), handle = nullptr;
        unsigned char *ours, *before;
        DWORD oursSize, type = 0, beforeSize;
        bool path = e.flags & ValuePathEntry;
        bool made = EntryData(e, &ours, &oursSize);
        ValueState state = QueryValue(root, key, name, &type, &before, &beforeSize);
        bool present = state == ValuePresent;
        // A folder in the PATH already, another program's value (an extension's default; an
        // empty text names none): nothing to write.
        bool kept =
            made && (path ? PathHasEntry(reinterpret_cast<char*>(before),
                                         before ? TextLength(reinterpret_cast<char*>(before)) : 0,
                                         reinterpret_cast<char*>(ours), oursSize - 1)
                          : (e.flags & ValueIfAbsent) && present && beforeSize > 1 &&
                                (beforeSize != oursSize || std::memcmp(before, ours, oursSize)));
        if (file != NO_FILE) {
            if (!made || state == ValueUnreadable)
                DataWriter.failed = true;
            if (made && !kept && !ListsValue(earlier, start, size, e, ours, oursSize)) {
                unsigned char fields[4] = {
                    e.root, static_cast<unsigned char>(e.flags | (present ? ValueHadData : 0)),
                    static_cast<unsigned char>(type), 0};
                char levels[MaxValueKeyLength + 1];
                if ((e.flags & ValueRemoveKey) && CopyText(levels, sizeof levels, key))
                    fields[3] = MissingLevels(root, levels);
                WriteData(file, fields, 4);
                // The key and the name, counted, lie side by side in the archive's entry.
                WriteData(file, e.key - 2, e.keyLength + e.nameLength + 6);
                WriteLength(file, before, present && !path ? beforeSize : 0);
                if (e.flags & (ValueIfOurs | ValuePathEntry))
                    WriteLength(file, ours, oursSize);
            }
        } else if (!PreviewMode) {
            // A PATH: the folder added at the end of the value, which keeps its type.
            const unsigned char* data = ours;
            DWORD size = oursSize, written = path && present ? type : e.type;
            unsigned char* list = nullptr;
            if (path) {
                uint32_t length = before ? TextLength(reinterpret_cast<char*>(before)) : 0;
                made = made && (written == REG_SZ || written == REG_EXPAND_SZ) &&
                       AllocateZeroed(length + oursSize + 1, &list);
                if (made)
                    size = PathAddEntry(reinterpret_cast<char*>(before), length,
                                        reinterpret_cast<char*>(ours), oursSize - 1,
                                        reinterpret_cast<char*>(list)) +
                           1;
                data = list;
            }
            written = made && !kept &&
                      RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                      nullptr) == ERROR_SUCCESS &&
                      RegSetValueExA(handle, name, 0, written, data, size) == ERROR_SUCCESS;
            RegCloseKey(handle);
            FreeAndClear(&list);
            environment |= path;
            classes |= (e.flags & ValueIfOurs) != 0;
            LogLine(written ? "Registry: %s (value written)"
                    : kept  ? "Registry: %s (value kept)"
                            : "Registry: %s (value NOT written)",
                    key);
        }
        if (ours != e.data)
            FreeAndClear(&ours);
        FreeAndClear(&before);
    }
    if (file == NO_FILE)
        AnnounceValues(classes, environment);
}

}  // namespace

void RecordRegistryValues(FileHandle file, const unsigned char* earlier, uint32_t start,
                          uint32_t size, bool carry)
{
    if (file == NO_FILE || (!Archive.registryValues && !carry))
        return;
    uint32_t blockAt = CurrentPosition(file);
    unsigned char header[BlockHeaderSize + ExtensionHeaderSize] = {};
    WriteData(file, header, sizeof header);
    // A fresh uninstaller lists first what the earlier one would have put back.
    uint32_t from = start, in = 0;
    ValueEntry e;
    while (carry && NextEarlierValue(earlier, size, &from, &in, &e)) {
        const unsigned char* entry = reinterpret_cast<const unsigned char*>(e.key) - 6;
        WriteData(file, entry,
                  static_cast<uint32_t>(earlier + from + BlockHeaderSize + in - entry));
    }
    PassValues(file, earlier, start, size);
    uint32_t end = CurrentPosition(file);
    SeekStart(file, blockAt);
    if (end == blockAt + sizeof header) {
        SetEndOfFile(file);  // nothing to put back
        return;
    }
    PutU16(header, KindRestoreValuesBlock);
    PutU32(header + 4, end - blockAt - BlockHeaderSize);
    PutU32(header + BlockHeaderSize, RestoreValuesSignature);
    PutU16(header + BlockHeaderSize + 4, RegistryValuesVersion);
    WriteData(file, header, sizeof header);
    SeekEnd(file, 0);
}

void WriteRegistryValues()
{
    PassValues(NO_FILE, nullptr, 0, 0);
}
