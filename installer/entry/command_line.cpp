// The switch scan of the installer's command line. A switch is "-" or "/" and one letter
// (any case); what follows the letter up to the next blank, "-" or "/" belongs to it, so
// "/F/N" is two switches and "/DELETE" is /DEL. The scan stops at the first token that is
// not a switch. The administrators' switches /D= and /L= read their own value, so a path
// with "-" or "/" inside it stays whole.
#include "entry/command_line.h"

#include "core/globals.h"

namespace {

bool IsSwitchMark(char c)
{
    return c == '-' || c == '/';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const char* SkipProgramName(const char* line)
{
    bool quoted = false;
    while (*line && (quoted || static_cast<unsigned char>(*line) > ' ')) {
        if (*line == '"')
            quoted = !quoted;
        ++line;
    }
    while (*line && static_cast<unsigned char>(*line) <= ' ')
        ++line;
    return line;
}

const char* ParseArgumentPath(const char* text, char* buffer, uint32_t size)
{
    while (*text == ' ')
        ++text;
    return ParseSwitchValue(text, buffer, size);
}

const char* ParseSwitchValue(const char* text, char* buffer, uint32_t size)
{
    uint32_t stored = 0;
    bool quoted = *text == '"';
    if (quoted)
        ++text;
    while (*text && (quoted ? *text != '"' : *text != ' ')) {
        if (size && stored + 1 < size)
            buffer[stored++] = *text;
        ++text;
    }
    if (quoted && *text == '"')
        ++text;
    if (size)
        buffer[stored] = 0;
    return text;
}

bool IsAbsoluteFolder(const char* path)
{
    char drive = Upper(path[0]);
    if (drive >= 'A' && drive <= 'Z' && path[1] == ':' && path[2] == '\\')
        return true;
    return path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '\\';
}

void ParseCommandLine(const char* text)
{
    if (!text)
        return;
    while (*text == ' ')
        ++text;
    while (IsSwitchMark(*text)) {
        ++text;
        char letter = Upper(*text);
        if (*text)
            ++text;
        switch (letter) {
        case 'B': {
            int32_t value = 0;
            if (IsDigit(*text)) {
                value = *text++ - '0';
                if (IsDigit(*text))
                    value = value * 10 + (*text++ - '0');
            }
            PostRestartLanguage = value;
            break;
        }
        case 'D':
            if (*text == '=') {
                text = ParseSwitchValue(text + 1, DestinationSwitch, PathBufferSize);
                DestinationGiven = true;
            } else if (Upper(text[0]) == 'E' && Upper(text[1]) == 'L') {
                DeleteSelfAtRestart = true;
            }
            break;
        case 'F':
            ForceRegistration = true;
            break;
        case 'L':
            if (*text == '=') {
                text = ParseSwitchValue(text + 1, LogPath, PathBufferSize);
                LogGiven = true;
            }
            break;
        case 'N':
            RunAtExit = false;
            break;
        case 'Q':
            Quiet = true;
            break;
        case 'R':
            if (*text == ' ' || *text == 0)
                AcceptChecksumErrors = true;
            break;
        case 'S':
            text = ParseArgumentPath(text, ProgramPath, PathBufferSize);
            break;
        default:
            break;
        }
        // The rest of the token; a switch mark reached without a blank starts the next one.
        while (*text && *text != ' ' && !IsSwitchMark(*text))
            ++text;
        while (*text == ' ')
            ++text;
    }
}
