// The installer's command line: the switch scan that sets the switch globals, and the
// reading of one path argument. Pure logic (no windows.h): unit-tested and fuzzed natively.
#pragma once

#include <cstdint>

// Sets RunAtExit, PostRestartLanguage, DeleteSelfAtRestart, ForceRegistration,
// AcceptChecksumErrors and (with /S) ProgramPath from `text`; a null text sets nothing.
void ParseCommandLine(const char* text);

// Reads one path argument (after blanks; in double quotes up to the closing quote, else up
// to the next blank) into `buffer` of `size` bytes, always terminated; characters that do
// not fit are skipped. Returns the position in `text` after the argument.
const char* ParseArgumentPath(const char* text, char* buffer, uint32_t size);

// What follows the program's own name in the process's full command line, blanks skipped:
// the text a WinMain receives. The name ends at the first blank outside double quotes.
const char* SkipProgramName(const char* line);
