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

#include "archive/entry_rules.h"
#include "core/globals.h"
#include "core/log.h"
#include "base/shared.h"
#include "engine/registry_values.h"
#include "removal_parts.h"

namespace {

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

}  // namespace

void Text(const Removal* r, uint32_t index, char* out, uint32_t size)
{
    GetUninstallText(r->data, index, out, size);
}

void Keep(Removal* r, const char* item, const char* why)
{
    LogLine(why, item);
    PathListAdd(&r->kept, item);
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
    StepsTotal = d->fileCount + folders.count + d->shortcutCount + d->valueCount + d->keyCount + 1;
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

    bool classes = false, environment = false;
    for (uint32_t i = d->valueCount; i-- > 0;) {  // latest first: an upgrade's before its base
        ValueEntry e;
        GetRestoreValue(d, i, &e);
        Step(r, UninstallTextIndex::CleaningRegistry);
        RestoreValue(r, e, &classes, &environment);
    }
    AnnounceValues(classes, environment);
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
