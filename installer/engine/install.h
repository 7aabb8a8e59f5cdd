// The install loop: PrepareInstall once, InstallNextFile one record per call between
// window messages, FinishInstall at the end (held files, uninstall data, shortcuts, the
// remembered folder, the first run-after actions); RunInstall runs the three in a row
// when the wizard has no progress page; AbortInstall ends a run that the user cancelled.
// Record outcomes are the Outcome:: values (components.h), kept in RecordOutcomes.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"  // installing, destinationChecked, the record outcomes

// Checks the destination and the space (unless done), looks at existing files (same
// contents, version and language questions) and opens the file data. False, with
// InstallState set, when the installation cannot start.
bool PrepareInstall();
// Handles the next record; false when the run is over (last record done, or a failure
// with InstallState set, or a cancel).
bool InstallNextFile();
// Puts the held files into place and makes the final writes; asks the user interface to
// move on to the end page (outside preview mode).
void FinishInstall();
// PrepareInstall, then InstallNextFile with the pending messages dispatched after each
// call, then FinishInstall.
void RunInstall();
// Puts the files that wait for their placement into place (they belong to records already
// handled), closes the data, deletes every held temporary file, clears `installing`.
void AbortInstall();
// The placement of the waiting files, for AbortInstall: set by ConnectEngineRecords, so that
// programs that only read the archive do not link the install loop.
extern void (*PlaceWaitingFiles)();
// Closes and deletes the temporary file being extracted, for the end of the Windows
// session, when the extraction cannot unwind before the process ends.
void DropExtraction();

// The outcome of record `index` of the current list (Outcome::None when unknown).
int32_t OutcomeOfIndex(uint32_t index);
// Points the uninstall and shortcut routines at ResolveTarget and the outcomes
// (EngineRecords); PrepareInstall does it, a run without it (after a restart) calls it.
void ConnectEngineRecords();
// Deletes the file of every heldTempPath and frees the paths.
void DeleteHeldFiles();
// Frees the per-record outcomes and held paths (the end of the run).
void FreeInstallRecords();

// The calls through which the install loop writes the extracted data (the decoding of a
// stream into the open temporary file, the flush of that file to the disk) and allocates
// its memory. Tests put failing versions here to reach the write, flush and memory
// failures; they put the originals back.
typedef void* FileHandle;
struct EngineSystemCalls {
    int (*decodeToFile)(FileHandle output, FileHandle source, uint32_t codedLength, uint32_t* count,
                        uint32_t* checksum);
    bool (*allocate)(uint32_t size, void** pointer);  // AllocateRetry's contract
    bool (*flush)(FileHandle file);                   // true when the file is on the disk
};
extern EngineSystemCalls EngineCalls;

// The progress after record `index` (0-based) of `count`: (index + 1) * 100 / count.
uint32_t ProgressAfter(uint32_t index, uint32_t count);
