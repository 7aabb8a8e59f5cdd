// The rules of the path macros: splitting a text at its "#" pairs, the meaning of each
// macro and its fallbacks, and the bounds of the work buffer.
#include "core/macros.h"

#include <cstring>

#include "core/globals.h"
#include "base/shared.h"

namespace {

// Appended to ProgramFilesDir when the CurrentVersion key exists but has no CommonFilesDir value.
const char CurrentVersionFallbackSuffix[] = "\\Common Files";
// Used on the 95 family when the shell has no AppData folder; LocalUnderProfile is used on NT when
// it has no LocalAppData folder.
const char AppDataUnderWindows[] = "\\Application Data";
const char LocalUnderProfile[] = "\\Local Settings\\Application Data";
const char DriveRootFallback[] = "c:\\";

// A text growing inside a fixed buffer; appends are cut at the buffer's end.
struct Work {
    char* text;
    uint32_t size;
    uint32_t length;
    // Set once an append has been cut. It ends the expansion loop.
    bool full;
    void Append(const char* from, uint32_t count)
    {
        // One byte is kept for the terminator, so length must stay below size. Example: size 10
        // and length 7 give room 2. An append of 5 then copies 2, sets full, and leaves length 9
        // with text[9] = 0.
        uint32_t room = size - 1 - length;
        if (count > room) {
            count = room;
            full = true;
        }
        std::memcpy(text + length, from, count);
        length += count;
        text[length] = 0;
    }
};

// A folder that has no fallback: empty when the look-up fails.
bool FolderOrEmpty(bool (*lookUp)(char*, uint32_t), char* result)
{
    // Always true, so the caller keeps the empty result instead of the macro text.
    if (!lookUp(result, MacroResultSize))
        result[0] = 0;
    return true;
}

// Result of the Windows folder followed by "\Application Data".
void AppDataUnderWindowsFolder(char* result, const MacroSources* system)
{
    // When the look-up fails, the result is "\Application Data" alone.
    FolderOrEmpty(system->windowsFolder, result);
    AppendText(result, MacroResultSize, AppDataUnderWindows);
}

// Fills `result`; false when the macro text is to stay as it is.
bool Resolve(const char* macro, char* result, const MacroSources* system, bool* known)
{
    *known = true;
    // known stays true for every macro below and is cleared only at the final fall-through.
    result[0] = 0;
    if (EqualNoCase(macro, "#Windows#"))
        return FolderOrEmpty(system->windowsFolder, result);
    if (EqualNoCase(macro, "#System#"))
        return FolderOrEmpty(system->systemFolder, result);
    if (EqualNoCase(macro, "#Program Files#"))
        return system->currentVersionValue("ProgramFilesDir", result, MacroResultSize) == ValueRead;
    if (EqualNoCase(macro, "#CommonFiles#")) {
        ValueLookup found = system->currentVersionValue("CommonFilesDir", result, MacroResultSize);
        if (found == ValueRead)
            return true;
        // A missing key means ProgramFilesDir cannot be read either. When only CommonFilesDir is
        // missing, "C:\Program Files" becomes "C:\Program Files\Common Files".
        if (found == KeyMissing ||
            system->currentVersionValue("ProgramFilesDir", result, MacroResultSize) != ValueRead)
            return false;
        AppendText(result, MacroResultSize, CurrentVersionFallbackSuffix);
        return true;
    }
    if (EqualNoCase(macro, "#MyDocuments#"))
        return system->shellFolder(FolderPersonal, result, MacroResultSize);
    if (EqualNoCase(macro, "#AppData#")) {
        if (system->shellFolder(FolderAppData, result, MacroResultSize))
            return true;
        // On NT a missing AppData leaves the macro text. On the 95 family the Windows folder plus
        // "\Application Data" is used.
        if (IsNt)
            return false;
        AppDataUnderWindowsFolder(result, system);
        return true;
    }
    if (EqualNoCase(macro, "#LocalAppData#")) {
        if (system->shellFolder(FolderLocalAppData, result, MacroResultSize))
            return true;
        if (system->shellFolder(FolderAppData, result, MacroResultSize)) {
            if (IsNt) {
                char* cut = LastBackslash(result);
                if (cut) {
                    *cut = 0;
                    AppendText(result, MacroResultSize, LocalUnderProfile);
                } else {
                    CopyText(result, MacroResultSize, DriveRootFallback);
                }
            }
            return true;
        }
        if (IsNt)
            return false;
        AppDataUnderWindowsFolder(result, system);
        return true;
    }
    if (EqualNoCase(macro, "#UserDir#")) {
        if (system->shellFolder(FolderProfile, result, MacroResultSize))
            return true;
        // On the 95 family the Windows folder stands in for the user folder. On NT the user folder
        // is the parent of AppData.
        if (!IsNt)
            return FolderOrEmpty(system->windowsFolder, result);
        if (!system->shellFolder(FolderAppData, result, MacroResultSize))
            return false;
        char* cut = LastBackslash(result);
        if (cut)
            *cut = 0;
        else
            CopyText(result, MacroResultSize, DriveRootFallback);
        return true;
    }
    if (EqualNoCase(macro, "#InstallDir#")) {
        CopyText(result, MacroResultSize, InstallDir);
        return true;
    }
    if (EqualNoCase(macro, "#SourceDir#")) {
        // Keeps ProgramPath up to and including its last "\": "D:\setup\x.exe" gives "D:\setup\".
        // With no "\", the result stays empty.
        const char* cut = LastBackslash(ProgramPath);
        if (cut)
            CopyTextPart(result, MacroResultSize, ProgramPath, uint32_t(cut - ProgramPath) + 1);
        return true;
    }
    if (EqualNoCase(macro, "#Date#")) {
        FormatDecimal(result, MacroResultSize, system->today());
        return true;
    }
    *known = false;
    return true;
}

}  // namespace

void ResolveMacroWith(char* buffer, const MacroSources* system)
{
    char macro[MacroResultSize];
    char result[MacroResultSize];
    // A bounded copy, so a macro text longer than the buffer is cut and then matches no known
    // name.
    CopyText(macro, sizeof macro, buffer);
    bool known;
    if (!Resolve(macro, result, system, &known))
        return;  // the macro text stays
    if (!known) {
        buffer[0] = 0;
        return;
    }
    uint32_t length = TextLength(result);
    // Drops one final "\" unless the result is a drive root. "C:\" keeps it; "D:\setup\" becomes
    // "D:\setup", so a following "\sub" gives a single separator.
    if (length > 3 && EndsInBackslash(result, length))
        result[length - 1] = 0;
    CopyText(buffer, MacroResultSize, result);
}

uint32_t ExpandMacrosWith(char* destination, const char* source, uint32_t size,
                          const MacroSources* system)
{
    Work work = {nullptr, MacroWorkSize, 0, false};
    // Without a work buffer the source is copied unexpanded, and its own length is returned.
    if (!AllocateRetry(MacroWorkSize, &work.text)) {
        if (destination)
            CopyText(destination, size, source);
        return TextLength(source);
    }
    work.text[0] = 0;
    const char* p = source;
    while (!work.full) {
        const char* open = std::strchr(p, '#');
        if (!open) {
            work.Append(p, TextLength(p));
            break;
        }
        work.Append(p, uint32_t(open - p));
        const char* close = std::strchr(open + 1, '#');
        if (!close) {
            work.Append(open, TextLength(open));
            break;
        }
        uint32_t macroLength = uint32_t(close - open) + 1;
        // Each macro is resolved in place at the end of the work text. The room needed is the
        // larger of the macro text plus its terminator and MacroResultSize, the most
        // ResolveMacroWith writes. With too little room the text ends before this macro.
        uint32_t need = macroLength + 1 > MacroResultSize ? macroLength + 1 : MacroResultSize;
        if (work.size - work.length < need) {
            // No room left to resolve in place: the text ends here.
            work.full = true;
            break;
        }
        char* at = work.text + work.length;
        std::memcpy(at, open, macroLength);
        at[macroLength] = 0;
        // The result overwrites the copied macro text, and length grows by the result's length. An
        // unknown macro adds nothing.
        ResolveMacroWith(at, system);
        work.length += TextLength(at);
        p = close + 1;
    }
    // This is the length after any cut by the work buffer. It is returned even when the
    // destination is null (measuring) or smaller.
    uint32_t length = work.length;
    if (destination && size) {
        destination[0] = 0;
        if (length)
            CopyText(destination, size, work.text);
    }
    FreeAndClear(&work.text);
    return length;
}
