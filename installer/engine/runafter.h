// Actions after the installation: the file records that ask to be run or opened
// (RunKind 1 to 4), the program starter, and the screen saver's hand-over.
//
// When a record's action runs (afterInstall = 1 at the end of a normal run, 0 in the copy
// started after a restart):
//   kind 1, 2   after install: unless AfterRestart while a restart is needed
//               after restart: only records with AfterRestart
//   kind 3      after install: unless a restart is needed; after restart: always
//   kind 4      programs as kind 3; documents: always
#pragma once

#include <cstdint>

// Which records: 0 programs and documents, 1 programs only, 2 documents only.
constexpr int RunProgramsAndDocuments = 0;
constexpr int RunProgramsOnly = 1;
constexpr int RunDocumentsOnly = 2;

// The rule above, pure logic: whether a record with `flags` runs for this call.
bool ShouldRunAction(uint32_t flags, uint32_t kind, int which, bool afterInstall,
                     bool restartNeeded);

// Runs or opens the records of the current file list of `kind` (nothing in PreviewMode).
void RunAfterActions(uint32_t kind, int which, bool afterInstall);

// Starts `path` (quoted) with `arguments` (may be empty or null) from the program's own
// folder; with `wait`, returns when the program has ended. True when it was started.
bool RunProgram(const char* path, const char* arguments, bool wait);

// Hands the screen saver at `path` to the display settings.
void InstallScreenSaver(const char* path);
// Its command line, pure logic: "rundll32 desk.cpl,InstallScreenSaver <path>", the path
// not quoted (the control panel takes the rest of the line). False when it does not fit.
bool ScreenSaverCommand(char* out, uint32_t size, const char* path);
