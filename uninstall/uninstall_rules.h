// The few path and command-line rules of the uninstaller that need no system call: entry
// paths below its folder, folders cut and ordered for removal, and its command line.
#pragma once

#include <cstdint>

// The full path of an entry: its folder ("." and ".\sub" taken from `base`, the
// uninstaller's folder without a final "\"), then "\" and the name when there is one.
// False when it does not fit `size` bytes.
bool EntryPath(const char* folder, uint32_t folderLength, const char* name, uint32_t nameLength,
               const char* base, char* out, uint32_t size);
// True for "." and ".\..." folder strings.
bool IsRelativeFolder(const char* folder, uint32_t folderLength);

// Cuts the last component off `path` ("C:\a\b" -> "C:\a", "C:\a" -> "C:\"); false when
// nothing is left to cut (a drive root, a share root, or no "\").
bool CutLastComponent(char* path);
// Number of "\" in a path: the deeper of two folders has more.
uint32_t PathDepth(const char* path);

// A growing list of distinct paths (compared without case), for the folders to try.
struct PathList {
    char* text;  // the paths back to back, each NUL-terminated
    uint32_t used, capacity;
    uint32_t count;
    uint32_t* offsets;  // start of each path in `text`
    uint32_t offsetCapacity;
};
// Adds a copy of `path` unless the list holds it already; false when memory runs out.
bool PathListAdd(PathList* list, const char* path);
bool PathListHas(const PathList* list, const char* path);
const char* PathListAt(const PathList* list, uint32_t index);
// Orders the paths deepest first (more "\" first; equal depths keep their order).
void PathListSortDeepestFirst(PathList* list);
void PathListFree(PathList* list);

// The command line after the program's own name: "/S" unattended (also "/Q", "/QUIET",
// "/SILENT", "/VERYSILENT", as administrators type them for other installers); "/L=file"
// the log of the removal; "/D<pid>" and a path mark the copy in the temporary folder that
// finishes the removal of the uninstaller at that path once the process pid has ended.
// Switches in any case, with "/" or "-", quoted as a whole or in part (/L="C:\a b\x.log").
// The first token that is none of these is kept in `notUnderstood`.
struct UninstallCommand {
    bool unattended;
    bool finishCopy;
    bool logGiven;  // even when the file is empty
    uint32_t waitProcess;
    char original[520];
    char logPath[260];
    char notUnderstood[260];  // "" when every token was understood
};
void ParseUninstallCommand(const char* arguments, UninstallCommand* command);
// Skips the program name (quoted or not) and the blanks after it.
const char* SkipProgramName(const char* commandLine);
