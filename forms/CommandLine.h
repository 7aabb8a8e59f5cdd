// CommandLine.h - how the platform splits a process command line into the arguments that
// ParamStr hands out. No windows.h here: compiled natively for the unit tests.
//
// Rules: blanks (the space and every control character) separate arguments; a double quote
// switches "quoted" mode on or off and is itself removed, so a stretch in quotes, blanks
// included, belongs to the argument it touches. `""` alone is an empty argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace forms {

// Every argument of commandLine in order, the program's own name (the first token) included.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace forms
