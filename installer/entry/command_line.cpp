// The switch scan of the installer's command line. A switch is "-" or "/" and one letter
// (any case); what follows the letter up to the next blank, "-" or "/" belongs to it, so
// "/F/N" is two switches and "/DELETE" is /DEL. The scan stops at the first token that is
// not a switch. The administrators' switches /D= and /L= read their own value, so a path
// with "-" or "/" inside it stays whole; unquoted, the value runs to the next switch or the
// end of the line, blanks included. A switch written in quotes as a whole ("/D=C:\a b") is
// the same switch, its value running to the closing quote.
// The scan notes the first token that is not exactly one of the forms (an unknown letter,
// "/SILENT" read as /S with a path that is not complete, a stray word): the entry refuses a
// quiet run on it, and only logs it otherwise. A quiet switch after the stray word still
// counts, so that a line meant to run quietly never waits for a person.
#include "entry/command_line.h"

#include "core/globals.h"
#include "base/shared.h"
#include "entry/entry_state.h"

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

namespace {

bool IsLetter(char c)
{
    c = Upper(c);
    return c >= 'A' && c <= 'Z';
}

// A switch begins here: its mark and a letter, or a quote and a mark (a switch written in
// quotes as a whole, as deployment tools quote an argument that holds a blank).
bool StartsSwitch(const char* text)
{
    if (*text == '"')
        ++text;
    return IsSwitchMark(text[0]) && IsLetter(text[1]);
}

// The value of an unquoted /D= or /L=: up to the next switch (blanks, then a mark and a
// letter, or a quoted switch) or the end of `text`, the final blanks dropped. So a folder
// with blanks written last and without quotes is read whole, as the peers' setups read it.
const char* ReadOpenValue(const char* text, char* buffer, uint32_t size)
{
    const char* end = text;
    while (*end) {
        if (*end == ' ') {
            const char* next = end;
            while (*next == ' ')
                ++next;
            if (!*next || StartsSwitch(next))
                break;
            end = next;
        } else {
            ++end;
        }
    }
    CopyTextPart(buffer, size, text, uint32_t(end - text));
    return end;
}

// Everything up to the end of `text` (a switch written in quotes holds its value whole).
const char* ReadRest(const char* text, char* buffer)
{
    CopyText(buffer, PathBufferSize, text);
    return text + TextLength(text);
}

// The value of /D= or /L=: quoted, or open (above); inside a switch written in quotes,
// everything up to its end.
const char* ReadValue(const char* text, bool whole, char* buffer)
{
    if (whole)
        return ReadRest(text, buffer);
    if (*text == '"')
        return ParseSwitchValue(text, buffer, PathBufferSize);
    return ReadOpenValue(text, buffer, PathBufferSize);
}

// Whether `text` begins with `word` (upper case), in any case.
bool StartsWithWord(const char* text, const char* word)
{
    while (*word)
        if (Upper(*text++) != *word++)
            return false;
    return true;
}

// The first token not understood is kept, whole, for the log and the refusal.
void NoteNotUnderstood(const char* start, const char* end)
{
    if (!NotUnderstood[0])
        CopyTextPart(NotUnderstood, sizeof NotUnderstood, start, uint32_t(end - start));
}

// One switch: `text` is at its letter; `whole` when it was written in quotes and `text`
// holds only its own characters, so that its value runs to their end. Sets what the switch
// names; returns the end of its token, and whether the token is exactly one of the
// switches' forms in `exact` (the scan itself stays as lenient as it always was).
const char* ReadSwitch(const char* text, bool whole, bool* exact)
{
    char letter = Upper(*text);
    if (*text)
        ++text;
    bool understood = true;
    bool lettersMayFollow = false;  // /DELETE is /DEL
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
            text = ReadValue(text + 1, whole, DestinationSwitch);
            DestinationGiven = true;
        } else if (StartsWithWord(text, "EL")) {
            DeleteSelfAtRestart = true;
            text += 2;
            lettersMayFollow = true;
        } else {
            understood = false;
        }
        break;
    case 'F':
        ForceRegistration = true;
        break;
    case 'L':
        if (*text == '=') {
            text = ReadValue(text + 1, whole, LogPath);
            LogGiven = true;
        } else {
            understood = false;
        }
        break;
    case 'N':
        RunAtExit = false;
        break;
    case 'Q':
        Quiet = true;
        // "/QUIET", as other installers spell it, is the same switch.
        if (StartsWithWord(text, "UIET"))
            text += 4;
        break;
    case 'R':
        understood = *text == ' ' || *text == 0;
        AcceptChecksumErrors = AcceptChecksumErrors || understood;
        break;
    case 'S':
        // The hand-over passes a complete path; "/SILENT" would read the file "ILENT".
        if (whole) {
            while (*text == ' ')
                ++text;
            text = ReadRest(text, ProgramPath);
        } else {
            text = ParseArgumentPath(text, ProgramPath, PathBufferSize);
        }
        understood = IsAbsoluteFolder(ProgramPath);
        break;
    default:
        understood = false;
        break;
    }
    // The rest of the token; a switch mark reached without a blank starts the next one.
    while (*text && *text != ' ' && !IsSwitchMark(*text)) {
        if (!(lettersMayFollow && IsLetter(*text)))
            understood = false;
        ++text;
    }
    *exact = understood;
    return text;
}

// Past one token that is not read: up to the next blank outside quotes.
const char* SkipToken(const char* text)
{
    bool quoted = false;
    while (*text && (quoted || *text != ' ')) {
        if (*text == '"')
            quoted = !quoted;
        ++text;
    }
    return text;
}

// A quiet switch among the tokens after the scan stopped: "/Q", "-q", "/QUIET", quoted too.
bool IsQuietToken(const char* start, const char* end)
{
    if (*start == '"')
        ++start;
    if (end > start && end[-1] == '"')
        --end;
    uint32_t length = uint32_t(end - start);
    return IsSwitchMark(start[0]) && StartsWithWord(start + 1, "Q") &&
           (length == 2 || (length == 6 && StartsWithWord(start + 2, "UIET")));
}

}  // namespace

void ParseCommandLine(const char* text)
{
    if (!text)
        return;
    NotUnderstood[0] = 0;
    bool stopped = false;
    for (;;) {
        while (*text == ' ')
            ++text;
        if (!*text)
            break;
        const char* start = text;
        if (stopped || !(IsSwitchMark(*text) || StartsSwitch(text))) {
            // Not a switch: the scan stops here, as it always has, and what follows has no
            // effect, but for a quiet switch: a quiet run refuses the line instead of
            // waiting for a person.
            text = SkipToken(text);
            NoteNotUnderstood(start, text);
            if (IsQuietToken(start, text))
                Quiet = true;
            stopped = true;
            continue;
        }
        bool exact = false;
        if (*text == '"') {
            // A switch written in quotes: read on its own characters, up to the closing quote.
            const char* close = text + 1;
            while (*close && *close != '"')
                ++close;
            char inner[TargetPathSize];
            CopyTextPart(inner, sizeof inner, text + 2, uint32_t(close - text - 2));
            const char* end = ReadSwitch(inner, true, &exact);
            exact = exact && !*end;
            text = *close ? close + 1 : close;
            if (*text && *text != ' ') {
                exact = false;
                text = SkipToken(text);
            }
        } else {
            text = ReadSwitch(text + 1, false, &exact);
        }
        if (!exact)
            NoteNotUnderstood(start, text);
    }
}
