// The quiet run (/Q) and the installation log's view of the user interface.
//   RunQuietly passes the wizard's pages without a window, as a user who keeps every
//   proposed value passes them, and answers the engine's questions with their safe defaults.
//   LogUserInterface wraps the current user interface table so that what the user sees or
//   is asked, and what became of each file, also goes to the installation log.
// No windows.h.
#pragma once

// Points the user interface table at the quiet answers (then wraps it for the log):
// a notice is taken as read; a request for a further disk is refused, so a missing volume
// stops the run; every question is answered No: a newer file or one in another language
// on the machine is kept, damaged data stops the run (unless /R, which decides before any
// question). Nothing is shown, nothing waits for a person.
void ConnectQuiet();

// The installation of a quiet run: the destination and space checks, the install loop and
// the end page's rules (a file that could not be replaced, the archive's restart text).
// Leaves InstallState, InstallIncomplete and RestartNeeded as the wizard would.
void RunQuietly();

// When the log is open: wraps the table that ConnectWizard or ConnectQuiet filled, so that
// every message, question and answer, and each file's outcome, is written to the log.
void LogUserInterface();

// Writes to the log what became of the handled records not told yet, in list order, as far
// as their outcomes are final: a plain file that waits to be put in place with the next ones
// is told once it is (at the next progress, the end page, or the end of the run).
void LogPlacedFiles();

// Whether some record of the current list could not be replaced (the end page's test).
bool AnyRecordCannotBeReplaced();
