// The shell folders of every user and the common ones, never removed, and the removal of
// the shortcuts' folders.
#include <windows.h>
#include <shlobj.h>

#include "core/log.h"
#include "base/shared.h"
#include "removal_parts.h"

// A folder is compared by identity (volume and file index) where the system gives one, so
// that no other spelling of it, no other user's spelling, escapes; by its text elsewhere.
struct FolderIdentity {
    DWORD volume, high, low;
};
FolderIdentity* ShellIdentities;  // MaxShellFolders of them, while a removal runs
uint32_t ShellIdentityCount;
PathList ShellFolderTexts;

namespace {

constexpr uint32_t MaxShellFolders = 512;

// Opens the folder with no access rights; backup semantics are what lets a directory be opened,
// and the reparse-point flag identifies a link itself rather than its target. A zero file index
// counts as no identity, so the caller falls back to the text.
bool IdentityOf(const char* folder, FolderIdentity* id)
{
    HANDLE h = CreateFileA(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok =
        GetFileInformationByHandle(h, &info) && (info.nFileIndexHigh | info.nFileIndexLow) != 0;
    CloseHandle(h);
    id->volume = info.dwVolumeSerialNumber;
    id->high = info.nFileIndexHigh;
    id->low = info.nFileIndexLow;
    return ok;
}

// Ignores an empty path and one that does not fit. Every text is stored without a final "\", so
// "C:\Temp\" from the temporary path and "C:\Temp" from the registry are one entry. An identity is
// added only while the array exists and has room.
void AddShellFolder(const char* folder)
{
    char path[PathSize];
    if (!folder[0] || !CopyText(path, sizeof path, folder))
        return;
    StripBackslash(path);
    PathListAdd(&ShellFolderTexts, path);
    FolderIdentity id;
    if (ShellIdentities && ShellIdentityCount < MaxShellFolders && IdentityOf(path, &id))
        ShellIdentities[ShellIdentityCount++] = id;
}

// `base` and each of the usual folders of a profile below it.
void AddProfileFolders(const char* base)
{
    // The empty entry adds `base` itself. Both the older layout ("Start Menu", "Application Data")
    // and the newer one ("AppData\...") are listed, so either profile is covered.
    static const char* const Below[] = {
        "",
        "\\Desktop",
        "\\Documents",
        "\\My Documents",
        "\\Favorites",
        "\\Start Menu",
        "\\Start Menu\\Programs",
        "\\Start Menu\\Programs\\Startup",
        "\\Application Data",
        "\\Local Settings",
        "\\Local Settings\\Application Data",
        "\\AppData",
        "\\AppData\\Local",
        "\\AppData\\Roaming",
        "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
        "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
        "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
    };
    char path[PathSize];
    // A path that does not fit the buffer is skipped; the others are still added.
    for (const char* below : Below)
        if (CopyText(path, sizeof path, base) && AppendText(path, sizeof path, below))
            AddShellFolder(path);
}

// A text value of `key`, its environment variables expanded; "" when absent.
void ReadFolderValue(HKEY key, const char* name, char* out, uint32_t size)
{
    char raw[PathSize];
    // One byte is kept back for the terminator, which a registry string may lack; it is written at
    // `length` below.
    DWORD type = 0, length = sizeof raw - 1;
    out[0] = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(raw), &length) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    raw[length] = 0;
    DWORD n = ExpandEnvironmentStringsA(raw, out, size);
    // Zero means failure, and a count above `size` is the space the expansion would need; both
    // leave "", which AddShellFolder ignores.
    if (n == 0 || n > size)
        out[0] = 0;
}

// Every loaded user's shell folders, and every profile of the machine with its usual
// folders: a removal run by another user, or by the system account, knows them all.
void AddEveryUsersFolders()
{
    static const char ShellFoldersKey[] =
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    char name[260], key[PathSize], value[PathSize];
    // Walks the loaded user hives; a subkey with no Shell Folders key fails to open and is
    // skipped.
    for (DWORD user = 0;; ++user) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(HKEY_USERS, user, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY folders;
        if (!CopyText(key, sizeof key, name) || !AppendText(key, sizeof key, ShellFoldersKey) ||
            RegOpenKeyExA(HKEY_USERS, key, 0, KEY_QUERY_VALUE, &folders) != ERROR_SUCCESS)
            continue;
        // `name` is reused for the value names, because the subkey name is no longer needed once
        // `key` is built. An enumeration error other than the end skips just that value.
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = sizeof name;
            LONG e = RegEnumValueA(folders, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
            if (e == ERROR_NO_MORE_ITEMS)
                break;
            if (e != ERROR_SUCCESS)
                continue;
            ReadFolderValue(folders, name, value, sizeof value);
            AddShellFolder(value);
        }
        RegCloseKey(folders);
    }
    HKEY profiles;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0, KEY_READ,
                      &profiles) != ERROR_SUCCESS)
        return;
    // `value` keeps ProfilesDirectory through the next loop, which reads into `folder`. For
    // example, "C:\Documents and Settings" with AllUsersProfile "All Users" gives "C:\Documents
    // and Settings\All Users".
    ReadFolderValue(profiles, "ProfilesDirectory", value, sizeof value);
    AddShellFolder(value);
    static const char* const Common[] = {"AllUsersProfile", "Public", "Default",
                                         "DefaultUserProfile"};
    for (const char* common : Common) {
        char folder[PathSize];
        ReadFolderValue(profiles, common, folder, sizeof folder);
        if (folder[0] && !FirstFolderAt(folder)) {  // XP: a name in the profiles folder
            char full[PathSize];
            CopyText(full, sizeof full, value);
            AppendBackslash(full);
            if (AppendText(full, sizeof full, folder))
                CopyText(folder, sizeof folder, full);
        }
        if (folder[0])
            AddProfileFolders(folder);
    }
    // Each subkey of ProfileList is one profile, whose ProfileImagePath is its home folder.
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(profiles, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY profile;
        if (RegOpenKeyExA(profiles, name, 0, KEY_QUERY_VALUE, &profile) != ERROR_SUCCESS)
            continue;
        ReadFolderValue(profile, "ProfileImagePath", value, sizeof value);
        RegCloseKey(profile);
        if (value[0])
            AddProfileFolders(value);
    }
    RegCloseKey(profiles);
}

}  // namespace

// Empties the texts and identities and reallocates the array before collecting, so each call
// starts afresh. The known folders come first, then the temporary folder, then every user's and
// profile's folders.
void CollectShellFolders()
{
    static const int Folders[] = {
        CSIDL_DESKTOP,
        CSIDL_PROGRAMS,
        CSIDL_PERSONAL,
        CSIDL_FAVORITES,
        CSIDL_STARTUP,
        CSIDL_RECENT,
        CSIDL_SENDTO,
        CSIDL_STARTMENU,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_NETHOOD,
        CSIDL_FONTS,
        CSIDL_TEMPLATES,
        CSIDL_COMMON_STARTMENU,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_COMMON_STARTUP,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_APPDATA,
        CSIDL_PRINTHOOD,
        CSIDL_LOCAL_APPDATA,
        CSIDL_COMMON_FAVORITES,
        CSIDL_COMMON_APPDATA,
        CSIDL_WINDOWS,
        CSIDL_SYSTEM,
        CSIDL_PROGRAM_FILES,
        CSIDL_PROFILE,
        CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_COMMON_TEMPLATES,
        CSIDL_COMMON_DOCUMENTS,
        CSIDL_COMMON_ADMINTOOLS,
        CSIDL_ADMINTOOLS,
    };
    ShellIdentityCount = 0;
    PathListFree(&ShellFolderTexts);
    FreeAndClear(&ShellIdentities);
    AllocateRetry(MaxShellFolders * sizeof(FolderIdentity), &ShellIdentities);
    for (int csidl : Folders) {
        LPITEMIDLIST items = nullptr;
        char path[MAX_PATH];
        // The call fails for folders this system does not have, and those are skipped; the item
        // list is freed whether or not a path came from it.
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
            if (SHGetPathFromIDListA(items, path))
                AddShellFolder(path);
            CoTaskMemFree(items);
        }
    }
    char path[PathSize];
    if (GetTempPathA(sizeof path, path))
        AddShellFolder(path);
    AddEveryUsersFolders();
}

// Identity is tried first, so that a short name, another drive letter or another user's spelling
// of a shell folder still matches. Otherwise the text must equal a stored one, case aside, with no
// final "\".
bool IsShellFolder(const char* folder)
{
    FolderIdentity id;
    if (IdentityOf(folder, &id)) {
        for (uint32_t i = 0; i < ShellIdentityCount; ++i)
            if (ShellIdentities[i].volume == id.volume && ShellIdentities[i].high == id.high &&
                ShellIdentities[i].low == id.low)
                return true;
    }
    return PathListHas(&ShellFolderTexts, folder);
}

// Climbs from the shortcut's folder through `e.depth` parents. For example,
// "...\Programs\Vendor\App" with depth 1 tries App, then Vendor. The climb stops at the first
// folder that stays.
void RemoveShortcutFolders(const ShortcutEntry& e)
{
    char folder[PathSize];
    if (!CopyTextPart(folder, sizeof folder, e.folder, e.folderLength))
        return;
    for (uint32_t level = 0; level <= e.depth; ++level) {
        HeldFolders held;
        // The folder is missing or the way to it is refused, so neither it nor any parent is
        // touched.
        if (HoldFoldersOnTheWay(folder, &held) != HoldOk)
            return;
        DWORD attributes = GetFileAttributesA(folder);
        // Not empty (other products' shortcuts), a shell folder, or gone: it stays.
        bool removed = attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsShellFolder(folder) &&
                       RemoveDirectoryA(folder);
        ReleaseFolders(&held);
        if (removed)
            LogLine("Removed: %s", folder);
        // The climb also stops after removing a reparse point, and at a root, where nothing is
        // left to cut.
        if (!removed || IsReparsePoint(attributes) || !CutLastComponent(folder))
            return;
    }
}
