// The removal of what the uninstall data lists, over the file system, the shell's folders
// and the registry: files (latest entries first) with their shared counts, fonts and
// registration undone first, then the folders deepest first, the shortcuts and their
// folders, and the registry keys with the product's Uninstall key.
//
// What it never does: remove a folder that is not empty (RemoveDirectoryA refuses it, and
// folders are never emptied by us beyond the listed entries), follow a link or junction (a
// reparse point is removed as an entry itself, and nothing is reached through one), or
// remove a shell folder such as the desktop or the programs menu, which a shortcut placed
// directly in it records with the same depth as one subfolder.
#include <windows.h>
#include <shlobj.h>

#include "archive/archive_format.h"
#include "core/globals.h"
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

void Keep(Removal* r, const char* item)
{
    PathListAdd(&r->kept, item);
}

bool IsReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// True when a folder between `base` (exclusive) and `path`'s folder is a link or junction,
// so that `path` is reached through it.
bool ReachedThroughLink(const char* base, const char* path)
{
    char part[PathSize];
    if (!CopyText(part, sizeof part, path))
        return true;
    uint32_t baseLength = TextLength(base);
    while (CutLastComponent(part) && TextLength(part) > baseLength)
        if (IsReparsePoint(GetFileAttributesA(part)))
            return true;
    return false;
}

// Deletes a file (its read-only attribute cleared first). False when it is still there.
bool DeletePlainFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(path))
        return true;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path, attributes);
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}

// A file that cannot go now is deleted at the next restart; either way it is kept now.
void DeleteOrSchedule(Removal* r, const char* path)
{
    if (DeletePlainFile(path))
        return;
    if (ScheduleRename(nullptr, path))
        PathListAdd(&r->pending, path);
    Keep(r, path);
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

// Lowers the SharedDLLs count of `path`. True when other products still count on the file
// (it stays); false when the count has reached 0 (or there was none).
bool StillShared(const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD count = 0, type = 0, size = sizeof count;
    bool shared = false;
    if (RegQueryValueExA(key, path, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
            ERROR_SUCCESS &&
        size == sizeof count && count > 1) {
        --count;
        RegSetValueExA(key, path, 0, type, reinterpret_cast<const BYTE*>(&count), size);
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

void RemoveFileEntry(Removal* r, const FileEntry& e)
{
    char path[PathSize];
    if (!EntryPath(e.folder, e.folderLength, e.name, e.nameLength, r->base, path, sizeof path)) {
        Keep(r, "?");
        return;
    }
    if (IsRelativeFolder(e.folder, e.folderLength) && ReachedThroughLink(r->base, path)) {
        Keep(r, path);  // not followed
        return;
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;  // a folder entry: the folders' turn comes next
    if (EqualNoCase(path, r->self))
        return;  // the uninstaller goes last, through its copy
    if ((e.flags & EntryCheckInUse) && attributes != INVALID_FILE_ATTRIBUTES &&
        IsFileLocked(path)) {
        ReportInUse(r, path);
        Keep(r, path);
        return;
    }
    if (e.flags & EntrySharedFile) {
        if (StillShared(path))
            return;
        if (attributes != INVALID_FILE_ATTRIBUTES && !RemoveSharedFile(r, path)) {
            SettleSharedCount(path, false);
            Keep(r, path);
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

// One folder of the list, deepest first: removed when empty; left for the copy when only
// the uninstaller fills it; deleted at the restart when only waiting items fill it.
void RemoveFolder(Removal* r, const char* folder)
{
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (IsReparsePoint(attributes)) {  // the link goes, never what it leads to
        if (!RemoveDirectoryA(folder))
            Keep(r, folder);
        return;
    }
    if (RemoveDirectoryA(folder))
        return;
    bool empty = false, restart = false;
    if (OnlyWaiting(r, folder, &empty, &restart) && !empty) {
        if (!restart) {
            PathListAdd(&r->leftForCopy, folder);
            return;
        }
        // Deleted at the restart, after what fills it (delayed deletions run in order).
        if (IsNt && ScheduleRename(nullptr, folder))
            PathListAdd(&r->pending, folder);
    }
    Keep(r, folder);
}

// The shell folders that a shortcut may lie in directly: never removed.
bool IsShellFolder(const char* folder)
{
    static const int Folders[] = {CSIDL_PROGRAMS,        CSIDL_STARTMENU,
                                  CSIDL_STARTUP,         CSIDL_DESKTOPDIRECTORY,
                                  CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTMENU,
                                  CSIDL_COMMON_STARTUP,  CSIDL_COMMON_DESKTOPDIRECTORY,
                                  CSIDL_DESKTOP};
    for (int csidl : Folders) {
        LPITEMIDLIST items = nullptr;
        char path[MAX_PATH];
        bool same = false;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
            if (SHGetPathFromIDListA(items, path)) {
                StripBackslash(path);
                same = EqualNoCase(path, folder);
            }
            CoTaskMemFree(items);
        }
        if (same)
            return true;
    }
    return false;
}

// The shortcut folder and its parents up to the recorded depth, each while it is empty.
void RemoveShortcutFolders(const ShortcutEntry& e)
{
    char folder[PathSize];
    if (!CopyTextPart(folder, sizeof folder, e.folder, e.folderLength))
        return;
    for (uint32_t level = 0; level <= e.depth; ++level) {
        if (IsShellFolder(folder))
            return;
        DWORD attributes = GetFileAttributesA(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        if (!RemoveDirectoryA(folder))  // not empty (other products' shortcuts): stays
            return;
        if (!CutLastComponent(folder))
            return;
    }
}

HKEY PredefinedKey(uint32_t root)
{
    // Predefined handles are 32-bit values sign-extended to the pointer's width.
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
}

// Deletes `name` under `parent` with all its subkeys. True when it is gone.
bool DeleteKeyTree(HKEY parent, const char* name, int depth)
{
    HKEY key;
    LONG opened = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    char child[260];
    bool ok = depth < 64;
    while (ok) {
        DWORD size = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        ok = DeleteKeyTree(key, child, depth + 1);
    }
    RegCloseKey(key);
    return ok && RegDeleteKeyA(parent, name) == ERROR_SUCCESS;
}

void RemoveKeyEntry(Removal* r, const RegistryKeyEntry& e)
{
    char key[PathSize];
    if (!CopyTextPart(key, sizeof key, e.key, e.keyLength))
        return;
    if (!DeleteKeyTree(PredefinedKey(e.root), key, 0)) {
        char item[PathSize + 8] = "HKEY\\";
        AppendText(item, sizeof item, key);
        Keep(r, item);
    }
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
        if (RegEnumKeyExA(list, index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        char command[PathSize] = "";
        HKEY product;
        if (RegOpenKeyExA(list, name, 0, KEY_QUERY_VALUE, &product) == ERROR_SUCCESS) {
            DWORD type = 0, length = sizeof command - 1;
            if (RegQueryValueExA(product, "UninstallString", nullptr, &type,
                                 reinterpret_cast<BYTE*>(command), &length) != ERROR_SUCCESS ||
                type != REG_SZ)
                length = 0;
            command[length] = 0;
            RegCloseKey(product);
        }
        // The command is the path, possibly in quotation marks.
        char* path = command;
        uint32_t n = TextLength(path);
        if (n >= 2 && path[0] == '"' && path[n - 1] == '"') {
            path[n - 1] = 0;
            ++path;
        }
        if (path[0] && EqualNoCase(path, r->self)) {
            if (!DeleteKeyTree(list, name, 0)) {
                Keep(r, name);
                ++index;
            }
        } else {
            ++index;
        }
    }
    RegCloseKey(list);
}

}  // namespace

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
        if (!DeletePlainFile(path))
            Keep(r, path);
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
    if (!r->unattended)
        CloseProgress();
    return r->kept.count;
}

void EndRemoval(Removal* r)
{
    PathListFree(&r->kept);
    PathListFree(&r->pending);
    PathListFree(&r->leftForCopy);
}
