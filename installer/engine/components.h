// Components that register themselves: registry scripts (regedit), type libraries
// (regtlib), self-registering DLLs and controls (their DllRegisterServer entry, or
// "regsvr32 /s" at the next logon when the file waits for a restart); and the system's
// shared-file reference counts (SharedDLLs).
#pragma once

#include <cstdint>

// Record outcomes as the install loop sets them (its values, repeated here by number so
// that these routines do not depend on the loop's own declarations).
namespace Outcome {
constexpr int32_t None = 0;
constexpr int32_t Replaced = 23;
constexpr int32_t Installed = 25;
constexpr int32_t CannotReplace = 27;
constexpr int32_t PendingRestart = 500;
constexpr int32_t Unchanged = 501;
constexpr int32_t Deferred = 502;
}

// The RunOnce values "QDLaunch000" to "QDLaunch099" are numbered by one process-wide
// counter shared with the restart relaunch; it only grows. The install loop may point
// this at its own counter; by default it is a counter of this file.
extern uint32_t* RunOnceCounter;
constexpr uint32_t RunOnceLimit = 100;

// Registers the component of `record` whose target is in TargetPath, as its outcome asks:
// Replaced/Installed register at once; PendingRestart writes a RunOnce command (and
// unregisters the old file still in place); other outcomes do nothing. `heldTempPath` is
// the record's held temporary file (the new content of a registry script waiting for the
// restart), or null. Returns false only when the RunOnce key cannot be opened or written.
bool RegisterComponent(const unsigned char* record, int32_t outcome, const char* heldTempPath);

// Loads TargetPath and calls its DllRegisterServer (`unregister` false) or
// DllUnregisterServer (true). A fault raised inside the entry is caught and ignored, as is
// the entry's result. False when the library or the entry is missing, or it faulted.
bool CallRegistrationEntry(bool unregister);

// Adds one to the SharedDLLs count of TargetPath (creates it as 1, and the SharedDLLs key
// when the system has none yet).
void AddSharedReference();

// The uninstaller remembers there, by a value named after the uninstaller and its entry
// (its data the uninstaller's path), each count it lowered, so that a removal run again
// never lowers one twice.
constexpr char LoweredCountsKey[] = "Software\\Uninstall data\\Lowered shared counts";

// Forgets the counts that the uninstaller at `uninstaller` remembers as lowered: called
// when that uninstaller receives the data of a new installation without an earlier one,
// whose references are then counted again.
void ForgetLoweredMarks(const char* uninstaller);
