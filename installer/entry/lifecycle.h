// The installer's run from start to exit: start-up (single instance, system detection,
// libraries), shut-down, the restart of the system, and the entry's road through the run
// modes (normal, hand-over from removable media, post-restart, preview).
#pragma once

#include <windows.h>

// Takes the program path and its hash, asks a running instance of the same file (which is
// then brought to the front: false), detects the system, starts OLE, the common controls
// and a rich-edit library, and clears the work buffers. True when this instance runs.
bool StartUp(HINSTANCE instance);
// Releases what StartUp took. Called once on every road out after a successful StartUp.
void ShutDown();
// Restarts the system: with the shutdown privilege enabled on the NT family, directly on
// the 95 family. Nothing happens on NT when the process token cannot be opened.
void RestartSystem();
// The whole run: returns the exit code (0, -1, -2, or the failure's message index).
int RunInstaller(HINSTANCE instance, const char* commandLine, int showCommand);
