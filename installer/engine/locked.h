// Files in use: the lock test, the replacement of a target by its freshly extracted
// temporary file, the rename (or delete) at the next restart, and the installer's copies
// of itself in the temporary folder (now, or after the restart through RunOnce).
#pragma once

#include <cstdint>

#include "base/shared.h"

// True when the file at `path` exists and cannot be opened for writing. A read-only file
// is tested without its attribute, which it gets back afterwards.
bool IsFileLocked(const char* path);

// Puts `tempPath` in place of TargetPath, the record's target, and sets *outcome:
// Replaced or Installed when done, PendingRestart when the target is locked and the
// replacement waits for the restart (RestartNeeded set), CannotReplace otherwise. A
// locked target identical to the new file (the record's size, same bytes) is kept and
// counts as Replaced.
// (Named apart from the system's ReplaceFile, which windows.h turns into a macro for
// ReplaceFileA: that macro would silently make this routine an overload of the kernel's.)
void ReplaceTargetFile(const unsigned char* record, const char* tempPath, int32_t* outcome);

// At the next restart, replaces `target` by `source`, or deletes `source` when `target`
// is null: delayed MoveFileExA on the NT family, WININIT.INI's "Rename" section on the 95
// family (always true there).
bool ScheduleRename(const char* target, const char* source);

// Creates "_inst<n>.exe" (n = 1..998, the first that does not exist; created exclusively)
// in the temporary folder; its path in TempPath. NO_FILE when none could be created.
FileHandle MakeTempProgramFile();

// Copies the program and its archive up to the file data into a temporary program file
// and starts it now ("/S" this program, "/DEL"; `atRestart` false) or registers it as a
// RunOnce value for the next logon ("/B<language+1> /DEL", "/N" when RunAtExit is clear).
// The copy's path is quoted when it holds a blank; the command line is left in TempPath.
// False, with the copy removed, when the copy could not be made, the RunOnce value could
// not be written (no free name included) or the copy did not start.
bool RelaunchFromCopy(int showCommand, bool atRestart);

// ---- pure logic -------------------------------------------------------------------------
// The first temporary name of `target`: its extension (from the last "." that no "\"
// follows) replaced by ".$$A", or ".$$A" appended. False when it does not fit.
bool MakeTempName(char* out, uint32_t size, const char* target);
// In the WININIT.INI text `text` (`length` bytes), turns the first "xyz=<shortSource>"
// into "NUL=<shortSource>". False when it is not there.
bool PatchDeleteLine(char* text, uint32_t length, const char* shortSource);
// The RunOnce value name for counter value `number`: "QDLaunch" and three digits.
void RunOnceValueName(char* out, uint32_t size, uint32_t number);

// Writes `commandLine` as a HKLM RunOnce value under the first free name (QDLaunch000,
// 001...): written, no name free below the limit, or the key or the value failed.
enum RunOnceResult { RunOnceWritten, RunOnceNoFreeName, RunOnceFailed };
RunOnceResult RegisterRunOnce(const char* commandLine);
