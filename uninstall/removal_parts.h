// What the parts of the removal share: the orchestration (remove_win32.cpp), the files, the
// shell folders, the registry and the folder holds. Included by these parts only.
#pragma once

#include <windows.h>

#include "archive/value_records.h"
#include "uninstaller.h"

constexpr uint32_t PathSize = 520;

// ---- progress and what remains (remove_win32.cpp) ---------------------------------------
// Text `index` of the uninstall data into `out`.
void Text(const Removal* r, uint32_t index, char* out, uint32_t size);
// An item that remains, for the summary, and its line in the log: `why` is the line's
// format, with "%s" for the item.
void Keep(Removal* r, const char* item, const char* why);

// ---- files (remove_files_win32.cpp) ------------------------------------------------------
// A file, or a link listed as one (the link itself), deleted; false when it is still there.
bool DeletePlainFile(const char* path);
// A file deleted now, or at the next restart under a name of its own (then kept).
void DeleteOrSchedule(Removal* r, const char* path);
// After a removal that left nothing: its marks go, and their keys when no other
// uninstaller's marks remain in them.
void ForgetLowered(const Removal* r);
// One file entry: its shared count, font and registration settled, then the file deleted.
void RemoveFileEntry(Removal* r, const FileEntry& e);
// One folder of the list, with the folders on the way held (see RemoveHeldFolder).
void RemoveFolder(Removal* r, const char* folder);

// ---- shell folders (shell_folders_win32.cpp) ---------------------------------------------
// The shell folders of the system and of every user, by identity and by text, while a
// removal runs (collected by CollectShellFolders, freed by EndRemoval).
struct FolderIdentity;
extern FolderIdentity* ShellIdentities;
extern uint32_t ShellIdentityCount;
extern PathList ShellFolderTexts;
void CollectShellFolders();
// True when `folder` is one of the shell folders collected.
bool IsShellFolder(const char* folder);
// The shortcut folder and its parents up to the recorded depth, each while it is empty and
// is no shell folder.
void RemoveShortcutFolders(const ShortcutEntry& e);

// ---- registry (remove_registry_win32.cpp) ------------------------------------------------
// A key entry deleted with its subkeys; an Uninstall entry only when it runs this uninstaller.
void RemoveKeyEntry(Removal* r, const RegistryKeyEntry& e);
// A value of the product put back, or deleted, and the levels of its key made for it.
void RestoreValue(Removal* r, const ValueEntry& e, bool* classes, bool* environment);
// The product's entries under the Uninstall key: those whose command is this uninstaller.
void RemoveUninstallKeys(Removal* r);

// ---- folder holds (folder_holds_win32.cpp) -----------------------------------------------
// True for valid attributes that mark a link or junction.
bool IsReparsePoint(DWORD attributes);
// Where the folder on the way to a path starts: after "X:\" or "\\server\share\"; 0 when
// the path has neither form.
uint32_t FirstFolderAt(const char* path);
