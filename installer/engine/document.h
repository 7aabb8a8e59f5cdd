// Opening a document or an address with the program registered for it: the shell's "open"
// verb, with a fallback through the class key's open command.
#pragma once

#include <cstdint>

constexpr uint32_t DocumentCommandSize = 520;

// Opens `target`; `extension` (".txt") names the file type for the fallback.
void OpenDocument(const char* target, const char* extension);

// The fallback's command line, pure logic: `command` (the registered open command) cut at
// its first quoted "%1" (the opening quote removed too) or else its first %1, then " " and
// the target. False when it does not fit `size` bytes (nothing is run then).
bool BuildOpenCommand(char* out, uint32_t size, const char* command, const char* target);
