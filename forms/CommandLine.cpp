// CommandLine.cpp - command-line splitting (see CommandLine.h).
#include "CommandLine.h"

namespace forms {
namespace {

// Every byte from 0 to 32 counts as blank, so the space, tab and line breaks all are; the byte is
// read unsigned, so bytes above 127 never count as blanks.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (i < n) {
        while (i < n && IsBlank(commandLine[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        // Inside quotes a blank does not end the argument; for example `a" b"c` gives the single
        // argument `a bc`, and `""` alone pushes an empty string.
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                argument += commandLine[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace forms
