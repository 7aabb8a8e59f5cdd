// The uninstaller's Win32 parts and how they meet: the windows (questions, progress,
// summary), the removal of what the data lists, and the hand-over to a copy of the program
// in the temporary folder that removes the uninstaller itself once it has ended.
#pragma once

#include <cstdint>

#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

// ---- windows (ui_win32.cpp) -------------------------------------------------------------
// A modal box with `text` and up to four buttons captioned `answers` (their "&" marks the
// access key); returns the index of the button pressed. Closing the box (Esc, the close
// button) answers `cancelIndex`. Owned by the progress window while that is open.
int AskBox(const char* title, const char* text, const char* const* answers, int count,
           int defaultIndex, int cancelIndex);
// The progress window: a label and a bar. ProgressStep also lets waiting messages through.
void OpenProgress(const char* title);
void ProgressStep(const char* label, uint32_t done, uint32_t total);
void CloseProgress();

// ---- links on the way (folder_holds_win32.cpp) ------------------------------------------
// The folders on the way to a path (below its drive or share root, down to its parent),
// each opened without following a link, checked not to be a link or junction, and held
// open without delete sharing, so that none can be renamed or swapped for a link until
// they are released. What is done at the path meanwhile cannot be led elsewhere.
constexpr uint32_t MaxHeldFolders = 64;
struct HeldFolders {
    void* handles[MaxHeldFolders];
    uint32_t count;
};
enum HoldResult {
    HoldOk = 0,       // held (on Windows 9x, which has no links, nothing needs holding)
    HoldMissing = 1,  // a folder on the way does not exist: the path is gone already
    HoldRefused = 2,  // a link on the way, a path that is not absolute, or no access
};
HoldResult HoldFoldersOnTheWay(const char* path, HeldFolders* held);
// The test of each folder held, on its attributes as opened: true for a link. A seam for
// the tests, on systems that make no links.
extern bool (*FolderIsLink)(const char* folder, unsigned long attributes);
void ReleaseFolders(HeldFolders* held);

// ---- removal (remove_win32.cpp) ---------------------------------------------------------
struct Removal {
    const UninstallData* data;
    char self[520];        // the uninstaller's path (the original, not the copy)
    char base[520];        // its folder, without a final "\": what "." stands for
    bool unattended;       // no window; every question takes its default
    int sharedChoice;      // 0 ask, 1 yes to all, 2 no to all
    PathList kept;         // what remained, for the summary (one line each)
    PathList pending;      // deleted at the next restart
    PathList leftForCopy;  // folders that only the uninstaller itself still fills
    char title[260];       // text 0, the windows' caption
};

// Sets up `removal` for the uninstaller at `self`.
void BeginRemoval(Removal* removal, const UninstallData* data, const char* self, bool unattended);
// Removes files, folders, shortcuts and registry keys, as the data lists them, with the
// questions and the progress window (unless unattended). Returns the number of items kept.
uint32_t RemoveListed(Removal* removal);
void EndRemoval(Removal* removal);

// A file deleted, or renamed and scheduled for deletion at the next restart (then kept).
void DeleteOrScheduleFile(Removal* removal, const char* path);
// A folder removed when it is empty, no link lies on its way and it is no shell folder.
void RemoveEmptyFolder(const char* folder);

// The folders to try for a removal, deepest first: folder entries, and the folders of the
// entries below the uninstaller's folder up to that folder itself.
bool CollectFolders(const Removal* removal, PathList* folders);

// ---- the copy that removes the uninstaller (self_win32.cpp) -----------------------------
// Copies the whole program file (image and data) into the temporary folder and starts the
// copy with "/D<this process>" and the uninstaller's path. False when that fails.
bool StartRemovalCopy(const unsigned char* file, uint32_t size, const char* self);
// In the copy (its own program file `file`, `size` bytes): makes sure that it is a genuine
// copy (see self_win32.cpp), waits for the process of the inherited `handle` to end,
// deletes `original` (at the next restart when it cannot), then removes the folders that
// only it filled, and schedules the copy's own deletion at the next restart. False, with
// nothing removed, when the hand-off is not genuine.
bool FinishSelfRemoval(const UninstallData* data, const unsigned char* file, uint32_t size,
                       const char* original, uint32_t handle);
