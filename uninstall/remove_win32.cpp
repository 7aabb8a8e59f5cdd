// The removal of what the uninstall data lists, over the file system, the shell's folders
// and the registry: files (latest entries first) with their shared counts, fonts and
// registration undone first, then the folders deepest first, the shortcuts and their
// folders, and the registry keys with the product's Uninstall entry.
//
// What it never does: remove a folder that is not empty (RemoveDirectoryA refuses it, and
// folders are never emptied by us beyond the listed entries); act through a link or
// junction (every folder on the way to an entry is opened, checked and held open while the
// entry goes, so that none can be swapped for a link in between; a link listed itself is
// removed as a link, never followed, and nothing else is done with it); remove a shell
// folder of any user or the common ones, compared by identity, not by spelling; follow a
// registry link; remove another installation's Uninstall entry.
#include <windows.h>
#include <shlobj.h>

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/shared.h"
#include "engine/components.h"
#include "engine/fonts.h"
#include "engine/locked.h"
#include "core/text_format.h"
#include "uninstaller.h"

namespace {

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char NtFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char FontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char TrueTypeSuffix[] = " (TrueType)";
constexpr UINT FontChangeTimeout = 2000;  // ms per window that does not answer
constexpr uint32_t PathSize = 520;

// Progress over the whole run: one step per item of every phase.
uint32_t StepsDone, StepsTotal;

void Step(Removal* r, uint32_t textIndex)
{
    ++StepsDone;
    if (r->unattended)
        return;
    char label[260];
    GetUninstallText(r->data, textIndex, label, sizeof label);
    ProgressStep(label, StepsDone, StepsTotal);
}

void Text(const Removal* r, uint32_t index, char* out, uint32_t size)
{
    GetUninstallText(r->data, index, out, size);
}

// An item that remains, for the summary, and its line in the log: `why` is the line's
// format, with "%s" for the item.
void Keep(Removal* r, const char* item, const char* why)
{
    LogLine(why, item);
    PathListAdd(&r->kept, item);
}

bool IsReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsShellFolder(const char* folder);

// Where the folder on the way to a path starts: after "X:\" or "\\server\share\"; 0 when
// the path has neither form.
uint32_t FirstFolderAt(const char* path)
{
    if (path[0] && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    uint32_t separators = 0;
    for (const char* p = path + 2; *p; p = NextChar(p))
        if (*p == '\\' && ++separators == 2)
            return static_cast<uint32_t>(p - path) + 1;
    return 0;
}

// Deletes a file, or a link listed as one (the link itself), with the folders on the way
// held by the caller; a file's read-only attribute is cleared first. False when it is
// still there.
bool DeletePlainFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) && !IsReparsePoint(attributes);
    if (readOnly)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(path))
        return true;
    if (readOnly)
        SetFileAttributesA(path, attributes);
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}

// A file that cannot go now is deleted at the next restart; either way it is kept now. It
// waits under a new name of its own in its folder, so that a file installed at its name
// before the restart is not the one deleted. A file that cannot even be renamed (held
// open without delete sharing) can only wait under its own name.
void DeleteOrSchedule(Removal* r, const char* path)
{
    if (DeletePlainFile(path)) {
        LogLine("Removed: %s", path);
        return;
    }
    char folder[PathSize], waiting[MAX_PATH];
    const char* scheduled = path;
    CopyText(folder, sizeof folder, path);
    if (CutLastComponent(folder) && GetTempFileNameA(folder, "del", 0, waiting)) {
        if (MoveFileExA(path, waiting, MOVEFILE_REPLACE_EXISTING))
            scheduled = waiting;
        else
            DeleteFileA(waiting);
    }
    if (ScheduleRename(nullptr, scheduled)) {
        PathListAdd(&r->pending, scheduled);
        LogLine("Deleted at the restart: %s", scheduled);
    } else if (scheduled != path) {
        MoveFileExA(waiting, path, 0);  // nothing will delete it: it keeps its own name
    }
    Keep(r, path, "Kept (not deleted now): %s");
}

// The full name of the font at `path` out of the Fonts key (when its value names this file), the font out of the session,
// and every top-level window told, without waiting on one that does not answer.
void UnregisterFont(const char* path)
{
    char name[FontNameSize];
    ReadFontName(path, name);
    RemoveFontResourceA(path);
    if (name[0] && AppendText(name, sizeof name, TrueTypeSuffix)) {
        HKEY key;
        if (RegOpenKeyA(HKEY_LOCAL_MACHINE, IsNt ? NtFontsKey : FontsKey, &key) == ERROR_SUCCESS) {
            // Only this file's value: a system font of the same name keeps its own.
            char value[MAX_PATH];
            DWORD size = sizeof value - 1;
            if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                                 &size) == ERROR_SUCCESS) {
                value[size < sizeof value ? size : sizeof value - 1] = 0;
                if (FontValueNames(value, path))
                    RegDeleteValueA(key, name);
            }
            RegCloseKey(key);
        }
    }
    DWORD_PTR result;
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, FontChangeTimeout,
                        &result);
}

// ---- shared counts, lowered once per installation ---------------------------------------
// A removal that is interrupted, or run again from the uninstaller put back at its place,
// must not lower the counts of other products' files a second time. Before lowering a
// count, the removal remembers it under a name drawn from the uninstaller's path and the
// uninstall data up to and with the entry: the same when the uninstaller runs again,
// unchanged by installations appended later, another for the same data at another place.
// A count remembered as lowered is only read. The marks go when a removal leaves nothing
// behind, and when an installation writes a new uninstaller's data at that path
// (ForgetLoweredMarks): its reference is counted again.
const char LoweredParentKey[] = "Software\\Uninstall data";
const char* const LoweredKey = LoweredCountsKey;

// The mark of file entry `e`: two FNV-1a hashes of the uninstaller's path (without case)
// and of the data up to the entry's flags byte.
void LoweredMark(const Removal* r, const FileEntry& e, char* out)
{
    const unsigned char* end = reinterpret_cast<const unsigned char*>(e.name) + e.nameLength + 1;
    uint32_t a = 2166136261u, b = 0x9747B28Cu;
    auto mix = [&](unsigned char c) {
        a = (a ^ c) * 16777619u;
        b = (b ^ c) * 0x5BD1E995u;
    };
    for (const char* p = r->self; *p; ++p)
        mix(static_cast<unsigned char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p));
    for (const unsigned char* p = r->data->data; p < end; ++p)
        mix(*p);
    static const char Hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        out[i] = Hex[(a >> (28 - 4 * i)) & 15];
        out[8 + i] = Hex[(b >> (28 - 4 * i)) & 15];
    }
    out[16] = 0;
}

// Remembers that `e` lowers its count; false when it was remembered already.
bool MarkLowered(const Removal* r, const FileEntry& e)
{
    char mark[17];
    LoweredMark(r, e, mark);
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, LoweredKey, &key) != ERROR_SUCCESS)
        return true;  // nothing to remember with: as without the marks
    bool first = RegQueryValueExA(key, mark, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
    if (first)
        RegSetValueExA(key, mark, 0, REG_SZ, reinterpret_cast<const BYTE*>(r->self),
                       TextLength(r->self) + 1);
    RegCloseKey(key);
    return first;
}

// After a removal that left nothing: its marks go, and their keys when no other
// uninstaller's marks remain in them.
void ForgetLowered(const Removal* r)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, LoweredKey, 0, KEY_READ | KEY_WRITE, &key) !=
        ERROR_SUCCESS)
        return;
    for (uint32_t i = 0; i < r->data->fileCount; ++i) {
        FileEntry e;
        GetFileEntry(r->data, i, &e);
        char mark[17];
        LoweredMark(r, e, mark);
        if (e.flags & EntrySharedFile)
            RegDeleteValueA(key, mark);
    }
    DWORD values = 1, subkeys = 1;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (values == 0 && subkeys == 0 &&
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, LoweredKey) == ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, LoweredParentKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        if (values == 0 && subkeys == 0)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, LoweredParentKey);
    }
}

// With `lower`, lowers the SharedDLLs count of `path`; without, only reads it (a count this
// installation lowered already). True when other products still count on the file (it
// stays); false when the count has reached 0 (or there was none).
bool StillShared(const char* path, bool lower)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD count = 0, type = 0, size = sizeof count;
    bool shared = false;
    if (RegQueryValueExA(key, path, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
            ERROR_SUCCESS &&
        size == sizeof count && count > (lower ? 1u : 0u)) {
        if (lower) {
            --count;
            RegSetValueExA(key, path, 0, type, reinterpret_cast<const BYTE*>(&count), size);
        }
        shared = true;
    }
    RegCloseKey(key);
    return shared;
}

// After the count reached 0: the value goes with the file; a file kept keeps a count of 0.
void SettleSharedCount(const char* path, bool removed)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return;
    if (removed) {
        RegDeleteValueA(key, path);
    } else {
        DWORD zero = 0;
        RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    }
    RegCloseKey(key);
}

// The shared-file question; unattended (and by default) the file is kept.
bool RemoveSharedFile(Removal* r, const char* path)
{
    if (r->sharedChoice == 1)
        return true;
    if (r->sharedChoice == 2 || r->unattended)
        return false;
    char format[1024], text[1600];
    char answers[4][64];
    Text(r, UninstallTextIndex::SharedQuestion, format, sizeof format);
    FormatText(text, sizeof text, format, path);
    const char* captions[4];
    for (int i = 0; i < 4; ++i) {
        Text(r, UninstallTextIndex::Yes + i, answers[i], sizeof answers[i]);
        captions[i] = answers[i];
    }
    int chosen = AskBox(r->title, text, captions, 4, 2, 2);
    if (chosen == 1)
        r->sharedChoice = 1;
    else if (chosen == 3)
        r->sharedChoice = 2;
    return chosen <= 1;
}

void ReportInUse(Removal* r, const char* path)
{
    if (r->unattended)
        return;
    char format[1024], text[1600], ok[64];
    Text(r, UninstallTextIndex::FileInUse, format, sizeof format);
    FormatText(text, sizeof text, format, path);
    Text(r, UninstallTextIndex::Ok, ok, sizeof ok);
    const char* captions[1] = {ok};
    AskBox(r->title, text, captions, 1, 0, 0);
}

// One file entry, with the folders on the way held.
void RemoveHeldFile(Removal* r, const FileEntry& e, const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;  // a folder entry: the folders' turn comes next
    if (IsReparsePoint(attributes)) {
        DeleteOrSchedule(r, path);  // a link in the file's place: only the link goes
        return;
    }
    if ((e.flags & EntryCheckInUse) && attributes != INVALID_FILE_ATTRIBUTES &&
        IsFileLocked(path)) {
        ReportInUse(r, path);
        Keep(r, path, "Kept (in use): %s");
        return;
    }
    if (e.flags & EntrySharedFile) {
        if (StillShared(path, MarkLowered(r, e))) {
            LogLine("Kept (still shared): %s", path);
            return;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && !RemoveSharedFile(r, path)) {
            SettleSharedCount(path, false);
            Keep(r, path, "Kept (shared, no longer used): %s");
            return;
        }
        SettleSharedCount(path, true);
    }
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;  // already gone
    if (e.flags & EntryFont)
        UnregisterFont(path);
    if (e.flags & EntrySelfRegistered) {
        CopyText(TargetPath, sizeof TargetPath, path);
        CallRegistrationEntry(true);
    }
    DeleteOrSchedule(r, path);
}

void RemoveFileEntry(Removal* r, const FileEntry& e)
{
    char path[PathSize];
    if (!EntryPath(e.folder, e.folderLength, e.name, e.nameLength, r->base, path, sizeof path)) {
        Keep(r, "?", "Kept (path too long): %s");
        return;
    }
    if (EqualNoCase(path, r->self))
        return;  // the uninstaller goes last, through its copy
    HeldFolders held;
    HoldResult hold = HoldFoldersOnTheWay(path, &held);
    if (hold == HoldRefused) {
        Keep(r, path, "Kept (link or no access on the way): %s");  // never through a link
        return;
    }
    if (hold == HoldMissing) {
        // Its folder is gone, and the file with it: only its shared count is settled. Nothing
        // is looked up, unregistered or deleted through a folder that may be made meanwhile.
        if ((e.flags & EntrySharedFile) && !StillShared(path, MarkLowered(r, e)))
            SettleSharedCount(path, true);
        return;
    }
    RemoveHeldFile(r, e, path);
    ReleaseFolders(&held);
}

// What fills `folder`: *empty when nothing; true when everything in it waits, either for
// the copy that removes the uninstaller (the uninstaller itself, folders left for the
// copy) or for the restart (*restart then set when something does).
bool OnlyWaiting(const Removal* r, const char* folder, bool* empty, bool* restart)
{
    char pattern[PathSize];
    CopyText(pattern, sizeof pattern, folder);
    AppendBackslash(pattern);
    uint32_t prefix = TextLength(pattern);
    *empty = true;
    *restart = false;
    if (!AppendText(pattern, sizeof pattern, "*"))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool only = true;
    do {
        const char* n = found.cFileName;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        *empty = false;
        pattern[prefix] = 0;
        AppendText(pattern, sizeof pattern, n);
        if (PathListHas(&r->pending, pattern))
            *restart = true;
        else if (!EqualNoCase(pattern, r->self) && !PathListHas(&r->leftForCopy, pattern))
            only = false;
    } while (only && FindNextFileA(search, &found));
    FindClose(search);
    return only;
}

// One folder of the list, with the folders on the way held: removed when empty; left for
// the copy when only the uninstaller fills it; deleted at the restart when only waiting
// items fill it.
void RemoveHeldFolder(Removal* r, const char* folder)
{
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (IsReparsePoint(attributes)) {  // the link goes, never what it leads to
        if (!RemoveDirectoryA(folder))
            Keep(r, folder, "Kept (not deleted now): %s");
        return;
    }
    if (IsShellFolder(folder)) {
        LogLine("Kept (a shell folder): %s", folder);
        return;
    }
    if (RemoveDirectoryA(folder)) {
        LogLine("Removed: %s", folder);
        return;
    }
    bool empty = false, restart = false;
    if (OnlyWaiting(r, folder, &empty, &restart) && !empty) {
        if (!restart) {
            PathListAdd(&r->leftForCopy, folder);
            LogLine("Removed by the copy: %s", folder);
            return;
        }
        // Deleted at the restart, after what fills it (delayed deletions run in order).
        if (IsNt && ScheduleRename(nullptr, folder)) {
            PathListAdd(&r->pending, folder);
            LogLine("Deleted at the restart: %s", folder);
        }
    }
    Keep(r, folder, "Kept (not empty): %s");
}

void RemoveFolder(Removal* r, const char* folder)
{
    HeldFolders held;
    HoldResult hold = HoldFoldersOnTheWay(folder, &held);
    if (hold == HoldRefused)
        Keep(r, folder, "Kept (link or no access on the way): %s");
    if (hold != HoldOk)
        return;
    RemoveHeldFolder(r, folder);
    ReleaseFolders(&held);
}

// ---- shell folders: the folders of the system and of every user, never removed --------
// A folder is compared by identity (volume and file index) where the system gives one, so
// that no other spelling of it, no other user's spelling, escapes; by its text elsewhere.
struct FolderIdentity {
    DWORD volume, high, low;
};
constexpr uint32_t MaxShellFolders = 512;
FolderIdentity* ShellIdentities;  // MaxShellFolders of them, while a removal runs
uint32_t ShellIdentityCount;
PathList ShellFolderTexts;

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
    for (const char* below : Below)
        if (CopyText(path, sizeof path, base) && AppendText(path, sizeof path, below))
            AddShellFolder(path);
}

// A text value of `key`, its environment variables expanded; "" when absent.
void ReadFolderValue(HKEY key, const char* name, char* out, uint32_t size)
{
    char raw[PathSize];
    DWORD type = 0, length = sizeof raw - 1;
    out[0] = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(raw), &length) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    raw[length] = 0;
    DWORD n = ExpandEnvironmentStringsA(raw, out, size);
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
    for (DWORD user = 0;; ++user) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(HKEY_USERS, user, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY folders;
        if (!CopyText(key, sizeof key, name) || !AppendText(key, sizeof key, ShellFoldersKey) ||
            RegOpenKeyExA(HKEY_USERS, key, 0, KEY_QUERY_VALUE, &folders) != ERROR_SUCCESS)
            continue;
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

// The shortcut folder and its parents up to the recorded depth, each while it is empty and
// is no shell folder.
void RemoveShortcutFolders(const ShortcutEntry& e)
{
    char folder[PathSize];
    if (!CopyTextPart(folder, sizeof folder, e.folder, e.folderLength))
        return;
    for (uint32_t level = 0; level <= e.depth; ++level) {
        HeldFolders held;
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
        if (!removed || IsReparsePoint(attributes) || !CutLastComponent(folder))
            return;
    }
}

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

// The product's entries under the Uninstall key: those whose command is this uninstaller.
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

}  // namespace

namespace {
bool AttributesSayLink(const char*, unsigned long attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
}  // namespace

bool (*FolderIsLink)(const char* folder, unsigned long attributes) = AttributesSayLink;

HoldResult HoldFoldersOnTheWay(const char* path, HeldFolders* held)
{
    held->count = 0;
    uint32_t at = FirstFolderAt(path);
    if (at == 0)
        return HoldRefused;
    if (!IsNt)
        return HoldOk;
    char folder[PathSize];
    for (uint32_t i = at; path[i]; i = static_cast<uint32_t>(NextChar(path + i) - path)) {
        if (path[i] != '\\')
            continue;
        if (held->count == MaxHeldFolders || !CopyTextPart(folder, sizeof folder, path, i)) {
            ReleaseFolders(held);
            return HoldRefused;
        }
        // Read access takes part in the sharing checks: while it is open, nobody can open
        // the folder to rename or delete it.
        HANDLE h = CreateFileA(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        DWORD error = GetLastError();
        BY_HANDLE_FILE_INFORMATION info;
        if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info) ||
            FolderIsLink(folder, info.dwFileAttributes) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            ReleaseFolders(held);
            bool missing = h == INVALID_HANDLE_VALUE &&
                           (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
            return missing ? HoldMissing : HoldRefused;
        }
        held->handles[held->count++] = h;
    }
    return HoldOk;
}

void ReleaseFolders(HeldFolders* held)
{
    for (uint32_t i = 0; i < held->count; ++i)
        CloseHandle(held->handles[i]);
    held->count = 0;
}

void DeleteOrScheduleFile(Removal* r, const char* path)
{
    HeldFolders held;
    if (HoldFoldersOnTheWay(path, &held) == HoldOk)
        DeleteOrSchedule(r, path);
    ReleaseFolders(&held);
}

void RemoveEmptyFolder(const char* folder)
{
    HeldFolders held;
    if (HoldFoldersOnTheWay(folder, &held) == HoldOk && !IsShellFolder(folder))
        RemoveDirectoryA(folder);
    ReleaseFolders(&held);
}

void BeginRemoval(Removal* r, const UninstallData* data, const char* self, bool unattended)
{
    Removal empty = {};
    *r = empty;
    r->data = data;
    r->unattended = unattended;
    CopyText(r->self, sizeof r->self, self);
    CopyText(r->base, sizeof r->base, self);
    if (!CutLastComponent(r->base))
        r->base[0] = 0;
    StripBackslash(r->base);
    if (TextLength(r->base) == 2)  // a drive root is "C:\"; "." then stands for "C:"
        AppendText(r->base, sizeof r->base, "\\");
    GetUninstallText(data, UninstallTextIndex::Title, r->title, sizeof r->title);
    DetectSystem();
    CollectShellFolders();
}

bool CollectFolders(const Removal* r, PathList* folders)
{
    for (uint32_t i = r->data->fileCount; i-- > 0;) {
        FileEntry e;
        GetFileEntry(r->data, i, &e);
        char path[PathSize];
        if (!EntryPath(e.folder, e.folderLength, e.name, e.nameLength, r->base, path, sizeof path))
            continue;
        DWORD attributes = GetFileAttributesA(path);
        if (e.flags == 0 && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) && !PathListAdd(folders, path))
            return false;
        if (!IsRelativeFolder(e.folder, e.folderLength))
            continue;
        // The entry's folder and each folder above it, up to the uninstaller's own.
        if (!EntryPath(e.folder, e.folderLength, "", 0, r->base, path, sizeof path))
            continue;
        uint32_t baseLength = TextLength(r->base);
        do {
            char parent[PathSize];
            CopyText(parent, sizeof parent, path);
            if (CutLastComponent(parent) && !PathListAdd(folders, path))  // never a root
                return false;
        } while (TextLength(path) > baseLength && CutLastComponent(path) &&
                 TextLength(path) >= baseLength);
    }
    PathListSortDeepestFirst(folders);
    return true;
}

uint32_t RemoveListed(Removal* r)
{
    const UninstallData* d = r->data;
    PathList folders = {};
    CollectFolders(r, &folders);
    StepsDone = 0;
    StepsTotal = d->fileCount + folders.count + d->shortcutCount + d->keyCount + 1;
    if (!r->unattended)
        OpenProgress(r->title);

    for (uint32_t i = d->fileCount; i-- > 0;) {  // latest entries first
        FileEntry e;
        GetFileEntry(d, i, &e);
        Step(r, UninstallTextIndex::RemovingFiles);
        RemoveFileEntry(r, e);
    }
    for (uint32_t i = 0; i < folders.count; ++i) {
        Step(r, UninstallTextIndex::RemovingFiles);
        RemoveFolder(r, PathListAt(&folders, i));
    }
    PathListFree(&folders);

    for (uint32_t i = d->shortcutCount; i-- > 0;) {
        ShortcutEntry e;
        GetShortcutEntry(d, i, &e);
        Step(r, UninstallTextIndex::RemovingShortcuts);
        char path[PathSize];
        if (!EntryPath(e.folder, e.folderLength, e.name, e.nameLength, r->base, path, sizeof path))
            continue;
        HeldFolders held;
        HoldResult hold = HoldFoldersOnTheWay(path, &held);
        if (hold == HoldRefused || (hold == HoldOk && !DeletePlainFile(path)))
            Keep(r, path, "Kept (not deleted now): %s");
        else if (hold == HoldOk)
            LogLine("Removed: %s", path);
        ReleaseFolders(&held);
    }
    for (uint32_t i = d->shortcutCount; i-- > 0;) {
        ShortcutEntry e;
        GetShortcutEntry(d, i, &e);
        RemoveShortcutFolders(e);
    }

    for (uint32_t i = d->keyCount; i-- > 0;) {
        RegistryKeyEntry e;
        GetRegistryKeyEntry(d, i, &e);
        Step(r, UninstallTextIndex::CleaningRegistry);
        RemoveKeyEntry(r, e);
    }
    Step(r, UninstallTextIndex::CleaningRegistry);
    RemoveUninstallKeys(r);
    if (r->kept.count == 0)
        ForgetLowered(r);
    if (!r->unattended)
        CloseProgress();
    return r->kept.count;
}

void EndRemoval(Removal* r)
{
    PathListFree(&r->kept);
    PathListFree(&r->pending);
    PathListFree(&r->leftForCopy);
    PathListFree(&ShellFolderTexts);
    FreeAndClear(&ShellIdentities);
    ShellIdentityCount = 0;
}
