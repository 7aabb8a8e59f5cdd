// The removal in the registry: the product's keys, never through a registry link, its values
// put back, and its own Uninstall entries.
#include <windows.h>

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "core/log.h"
#include "base/shared.h"
#include "engine/registry_values.h"
#include "removal_parts.h"

namespace {

const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

HKEY PredefinedKey(uint32_t root)
{
    // Predefined handles are 32-bit values sign-extended to the pointer's width.
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
}

// The key of an open handle deleted, itself (a link is deleted as a link); where the system
// has no such call (Windows 9x), by its name under `parent`.
bool DeleteOpenedKey(HKEY key, HKEY parent, const char* name)
{
    typedef LONG(WINAPI * DeleteByHandle)(HANDLE);
    static DeleteByHandle deleteKey = reinterpret_cast<DeleteByHandle>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    if (deleteKey)
        return deleteKey(key) == 0;
    return RegDeleteKeyA(parent, name) == ERROR_SUCCESS;
}

// Deletes `name` under `parent` with all its subkeys, never through a registry link: each
// key is opened as itself, and a link is deleted as a link. True when it is gone. A subkey
// that cannot go (one whose name the ANSI code page cannot spell, enumerated as "?" and
// then not found, or one without access) is passed over and makes its parents remain:
// the walk always ends.
bool DeleteKeyTree(HKEY parent, const char* name, int depth)
{
    HKEY key;
    LONG opened =
        RegOpenKeyExA(parent, name, REG_OPTION_OPEN_LINK, KEY_READ | KEY_WRITE | DELETE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return depth == 0;  // the entry's key gone already; a subkey enumerated but not found
    if (opened != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    bool link = RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) ==
                    ERROR_SUCCESS &&
                type == REG_LINK;
    bool gone = depth < 64;
    char child[260];
    for (DWORD index = 0;;) {
        if (link || depth >= 64)
            break;
        DWORD size = sizeof child;
        LONG found = RegEnumKeyExA(key, index, child, &size, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            break;
        if (found == ERROR_SUCCESS && DeleteKeyTree(key, child, depth + 1))
            continue;  // the next subkey has come to the same index
        gone = false;
        ++index;
        if (found != ERROR_SUCCESS && found != ERROR_MORE_DATA)
            break;
    }
    gone = gone && DeleteOpenedKey(key, parent, name);
    RegCloseKey(key);
    return gone;
}

// True when the Uninstall entry `name` under `list` runs this uninstaller: its command is
// the uninstaller's path, possibly in quotation marks.
bool CommandIsSelf(const Removal* r, HKEY list, const char* name)
{
    char command[PathSize] = "";
    HKEY product;
    if (RegOpenKeyExA(list, name, 0, KEY_QUERY_VALUE, &product) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, length = sizeof command - 1;
    if (RegQueryValueExA(product, "UninstallString", nullptr, &type,
                         reinterpret_cast<BYTE*>(command), &length) != ERROR_SUCCESS ||
        type != REG_SZ)
        length = 0;
    command[length] = 0;
    RegCloseKey(product);
    char* path = command;
    uint32_t n = TextLength(path);
    if (n >= 2 && path[0] == '"' && path[n - 1] == '"') {
        path[n - 1] = 0;
        ++path;
    }
    return path[0] && EqualNoCase(path, r->self);
}

void KeepKey(Removal* r, const char* key)
{
    char item[PathSize + 8] = "HKEY\\";
    AppendText(item, sizeof item, key);
    Keep(r, item, "Kept (not deleted now): %s");
}

}  // namespace

void RemoveKeyEntry(Removal* r, const RegistryKeyEntry& e)
{
    char key[PathSize];
    if (!CopyTextPart(key, sizeof key, e.key, e.keyLength))
        return;
    if (ClassifyKey(e.root, e.key, e.keyLength) == KeyUninstallEntry) {
        // In either view and under any root. Another installation of the product (elsewhere, or later) owns the entry now.
        char* name = LastBackslash(key);
        *name = 0;
        HKEY list;
        if (RegOpenKeyExA(PredefinedKey(e.root), key, 0, KEY_READ, &list) != ERROR_SUCCESS)
            return;
        bool ours = CommandIsSelf(r, list, name + 1);
        RegCloseKey(list);
        *name = '\\';
        if (!ours) {
            LogLine("Kept (another installation's): %s", key);
            return;
        }
    }
    if (!DeleteKeyTree(PredefinedKey(e.root), key, 0))
        KeepKey(r, key);
    else
        LogLine("Removed: %s", key);
}

namespace {

// The key `key` deleted when it holds neither values nor subkeys.
bool DeleteEmptyKey(HKEY root, const char* key)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    return subkeys == 0 && values == 0 && RegDeleteKeyA(root, key) == ERROR_SUCCESS;
}

}  // namespace

// A value of the product: its earlier data put back, or deleted when it had none; then the
// levels of its key that the installation created, from the key up, while they are empty
// and the product's to remove.
// A value that others may change (ValueIfOurs) is put back only while it holds what the
// installation wrote; a PATH folder leaves the list, every other entry stays in its place.
void RestoreValue(Removal* r, const ValueEntry& e, bool* classes, bool* environment)
{
    const char *name, *named;
    char key[MaxValueKeyLength + 1];
    ValueNames(e, &named, &name);
    CopyText(key, sizeof key, named);
    HKEY root = PredefinedKey(0x80000000u | e.root), handle;
    if (e.flags & ValuePathEntry) {
        *environment = true;
        if (!RemovePathEntry(root, key, reinterpret_cast<const char*>(e.ours),
                             !(e.flags & ValueHadData)))
            KeepKey(r, key);
        return;
    }
    if (e.flags & ValueIfOurs) {
        *classes = true;
        DWORD type, size;
        unsigned char* now;
        bool ours = QueryValue(root, key, name, &type, &now, &size) == ValuePresent &&
                    size == e.oursLength && !memcmp(now, e.ours, size);
        FreeAndClear(&now);
        if (!ours) {
            LogLine("Kept (another program's since): %s", key);
            return;
        }
    }
    if (RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;  // gone with its key already
    LONG done = e.flags & ValueHadData
                    ? RegSetValueExA(handle, name, 0, e.type, e.data, e.dataLength)
                    : RegDeleteValueA(handle, name);
    RegCloseKey(handle);
    if (done != ERROR_SUCCESS && done != ERROR_FILE_NOT_FOUND)
        KeepKey(r, key);
    // Never a key the product may not remove (HKCU\Software\Classes that the installation
    // made for a ProgID stays).
    for (uint32_t level = 0;
         level < e.extra && IsProductOwnedKey(0x80000000u | e.root, key, TextLength(key)) &&
         DeleteEmptyKey(root, key);
         ++level)
        *LastBackslash(key) = 0;
}

void RemoveUninstallKeys(Removal* r)
{
    HKEY list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_READ | KEY_WRITE, &list) !=
        ERROR_SUCCESS)
        return;
    char name[260];
    DWORD index = 0;
    while (true) {
        DWORD size = sizeof name;
        LONG found = RegEnumKeyExA(list, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS || (found != ERROR_SUCCESS && found != ERROR_MORE_DATA))
            break;
        if (found == ERROR_SUCCESS && CommandIsSelf(r, list, name) &&
            DeleteKeyTree(list, name, 0)) {
            LogLine("Removed: Uninstall\\%s", name);
            continue;
        }
        if (found == ERROR_SUCCESS && CommandIsSelf(r, list, name))
            Keep(r, name, "Kept (not deleted now): %s");
        ++index;
    }
    RegCloseKey(list);
}
