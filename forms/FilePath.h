// FilePath.h - the folder part of a path, as the platform's ExtractFilePath computes it.
// No windows.h here: the lead-byte test of the ANSI code page is passed in, so the rule
// compiles natively and is unit-tested with any double-byte code page.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// Tells whether byte starts a double-byte character of the ANSI code page.
using LeadByteTest = bool (*)(unsigned char byte);

// Everything of path up to and including its last "\" or ":". A byte that is the trailing
// byte of a double-byte character is no separator. Empty when path has no separator.
std::string ExtractFilePath(std::string_view path, LeadByteTest isLeadByte);

}  // namespace forms
