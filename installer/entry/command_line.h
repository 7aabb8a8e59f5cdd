// The installer's command line: the switch scan that sets the switch globals, and the
// reading of one path argument. Pure logic (no windows.h): unit-tested and fuzzed natively.
#pragma once

#include <cstdint>

// Sets RunAtExit, PostRestartLanguage, DeleteSelfAtRestart, ForceRegistration,
// AcceptChecksumErrors and (with /S) ProgramPath from `text`, and the administrators'
// switches: /Q Quiet, /D=folder DestinationSwitch, /L=file LogPath (with DestinationGiven
// and LogGiven set even when the value is empty); a null text sets nothing. The first token
// that is not exactly one of the switches' forms goes to NotUnderstood (entry_state.h).
void ParseCommandLine(const char* text);

// Reads one path argument (after blanks; in double quotes up to the closing quote, else up
// to the next blank) into `buffer` of `size` bytes, always terminated; characters that do
// not fit are skipped. Returns the position in `text` after the argument.
const char* ParseArgumentPath(const char* text, char* buffer, uint32_t size);

// ParseArgumentPath without the leading blanks: the value of a "/X=" switch, which is
// empty when a blank or the end follows the "=".
const char* ParseSwitchValue(const char* text, char* buffer, uint32_t size);

// A folder given on the command line must be complete: a drive and its root ("C:\...")
// or a network share ("\\server\..."). Pure logic.
bool IsAbsoluteFolder(const char* path);

// What follows the program's own name in the process's full command line, blanks skipped:
// the text a WinMain receives. The name ends at the first blank outside double quotes.
const char* SkipProgramName(const char* line);
