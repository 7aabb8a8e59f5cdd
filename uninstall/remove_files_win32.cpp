// The removal of files and listed folders: files deleted or scheduled at the restart, fonts
// unregistered, and the shared-DLL counts lowered once per installation.
#include <windows.h>

#include "archive/archive_format.h"
#include "core/globals.h"
#include "core/log.h"
#include "base/shared.h"
#include "engine/components.h"
#include "engine/fonts.h"
#include "engine/locked.h"
#include "core/text_format.h"
#include "removal_parts.h"

namespace {

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char NtFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char FontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char TrueTypeSuffix[] = " (TrueType)";
constexpr UINT FontChangeTimeout = 2000;  // ms per window that does not answer

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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
