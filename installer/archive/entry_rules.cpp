// The rules of a valid uninstall entry (see entry_rules.h). Pure logic over counted text:
// no terminating zero is assumed, so the readers can check bytes straight in their block.
#include "archive/entry_rules.h"

#include "core/shared.h"

namespace {

constexpr uint32_t MaxNameLength = 255;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` (length bytes) equals the zero-terminated `word`, without case.
bool SameWord(const char* text, uint32_t length, const char* word)
{
    uint32_t i = 0;
    for (; i < length; ++i)
        if (!word[i] || Lower(text[i]) != Lower(word[i]))
            return false;
    return word[i] == 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The names that open a device in every folder, whatever their extension: the base (up
// to the first ".", its final blanks dropped, as the system reads it) decides.
bool IsDeviceName(const char* name, uint32_t length)
{
    uint32_t base = 0;
    while (base < length && name[base] != '.')
        ++base;
    while (base > 0 && name[base - 1] == ' ')
        --base;
    static const char* const Devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : Devices)
        if (SameWord(name, base, device))
            return true;
    if (base != 4 || !(SameWord(name, 3, "com") || SameWord(name, 3, "lpt")))
        return false;
    // COM1..9 and LPT1..9, also with 0 and with the superscript digits of code page 1252.
    unsigned char n = static_cast<unsigned char>(name[3]);
    return IsDigit(name[3]) || n == 0xB9 || n == 0xB2 || n == 0xB3;
}

// A short 8.3 alias such as "PROGRA~1" or "LISEZM~12.TXT": another spelling of a long
// name, so never the name the installer wrote.
bool IsShortAlias(const char* name, uint32_t length)
{
    uint32_t dot = 0;
    while (dot < length && name[dot] != '.')
        ++dot;
    for (uint32_t i = dot + 1; i < length; ++i)
        if (name[i] == '.')
            return false;
    if (dot > 8 || (dot < length && length - dot - 1 > 3))
        return false;
    uint32_t tilde = 0;
    while (tilde < dot && name[tilde] != '~')
        tilde = NextCharAt(name, tilde, dot);
    if (tilde == 0 || tilde + 1 >= dot)
        return false;
    for (uint32_t i = tilde + 1; i < dot; ++i)
        if (!IsDigit(name[i]))
            return false;
    return true;
}

// Splits `text` at "\" (never the second byte of a double-byte character) and checks every
// component with IsPlainName; an empty component (a leading, doubled or final "\") fails.
bool PlainComponents(const char* text, uint32_t length)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; i = i == length ? i + 1 : NextCharAt(text, i, length)) {
        if (i == length || text[i] == '\\') {
            if (!IsPlainName(text + start, i - start))
                return false;
            start = i + 1;
        }
    }
    return true;
}

uint32_t CountComponents(const char* key, uint32_t length)
{
    uint32_t count = 1;
    for (uint32_t i = 0; i < length; i = NextCharAt(key, i, length))
        count += key[i] == '\\';
    return count;
}

// The keys of the system that no product may remove, nor any key above them. Paths as
// under HKLM or HKCU (HKCR is "Software\Classes", HKU one level higher), in groups: a
// common beginning, then the names that follow it, separated by "|".
const char* const ProtectedKeys[][2] = {
    {"Software\\Microsoft\\Windows\\CurrentVersion\\",
     "Uninstall|SharedDLLs|Run|RunOnce|RunServices|App Paths|Fonts|Policies|"
     "Explorer\\Shell Folders|Explorer\\User Shell Folders|Shell Extensions\\Approved"},
    {"Software\\Microsoft\\Windows NT\\CurrentVersion\\",
     "Fonts|Winlogon|Image File Execution Options"},
    {"Software\\Classes\\",
     "*\\shell|*\\shellex\\ContextMenuHandlers|AllFilesystemObjects\\shellex\\ContextMenuHandlers|"
     "Directory\\shell|Directory\\shellex\\ContextMenuHandlers|Directory\\Background\\shell|"
     "Folder\\shell|Folder\\shellex\\ContextMenuHandlers|Drive\\shell|exefile\\shell|"
     "lnkfile\\shellex|CLSID|Interface|TypeLib|AppID"},
    {"Software\\", "Policies|Wow6432Node"},
};

// `prefix` then `key` is the protected key `group` + `name` (`nameLength` bytes) or a key
// above it.
bool AtOrAbove(const char* prefix, uint32_t prefixLength, const char* key, uint32_t length,
               const char* group, const char* name, uint32_t nameLength)
{
    uint32_t groupLength = 0;
    while (group[groupLength])
        ++groupLength;
    uint32_t total = prefixLength + length, listed = groupLength + nameLength;
    if (total > listed)
        return false;
    for (uint32_t i = 0; i < total; ++i) {
        char c = i < prefixLength ? prefix[i] : key[i - prefixLength];
        char l = i < groupLength ? group[i] : name[i - groupLength];
        if (Lower(c) != Lower(l))
            return false;
    }
    return total == listed ||
           (total < groupLength ? group[total] : name[total - groupLength]) == '\\';
}

bool IsProtected(const char* prefix, uint32_t prefixLength, const char* key, uint32_t length)
{
    // The 32-bit view of a 64-bit system holds the same system keys one level down.
    static const char Wow[] = "Software\\Wow6432Node\\";
    constexpr uint32_t WowLength = sizeof Wow - 1;
    if (prefixLength == 0 && length > WowLength && SameWord(key, WowLength, Wow))
        return IsProtected("Software\\", 9, key + WowLength, length - WowLength);
    for (const auto& group : ProtectedKeys) {
        const char* name = group[1];
        for (const char* end = name;; ++end) {
            if (*end != '|' && *end)
                continue;
            if (AtOrAbove(prefix, prefixLength, key, length, group[0], name,
                          static_cast<uint32_t>(end - name)))
                return true;
            if (!*end)
                break;
            name = end + 1;
        }
    }
    // Below SYSTEM only what lies under a control set's own keys (a service, a driver's
    // settings), never a control set or one of its main keys.
    uint32_t first = 0;
    while (first < length && key[first] != '\\')
        ++first;
    return prefixLength == 0 && SameWord(key, first, "system") && CountComponents(key, length) < 4;
}

}  // namespace

bool IsPlainName(const char* name, uint32_t length)
{
    if (length == 0 || length > MaxNameLength)
        return false;
    uint32_t last = 0;  // where the last character starts
    for (uint32_t i = 0; i < length; i = NextCharAt(name, i, length)) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        last = i;
        // A double-byte character, whatever its second byte (but a zero); a lead byte at the
        // end stands alone, as the system converts it both ways alike ("café" in 932).
        if (IsLeadByte(name[i]) && i + 1 < length && !name[i + 1])
            return false;
        if (b < 32 || b == '\\' || b == '/' || b == ':' || b == '*' || b == '?' || b == '"' ||
            b == '<' || b == '>' || b == '|')
            return false;
    }
    // "." and ".." end in a dot too.
    if (last == length - 1 && (name[last] == '.' || name[last] == ' '))
        return false;
    return !IsDeviceName(name, length) && !IsShortAlias(name, length);
}

bool IsAbsoluteFolder(const char* folder, uint32_t length)
{
    bool drive = length >= 3 && Lower(folder[0]) >= 'a' && Lower(folder[0]) <= 'z' &&
                 folder[1] == ':' && folder[2] == '\\';
    if (drive)
        return length == 3 || PlainComponents(folder + 3, length - 3);
    // "\\server\share..." : "\\?\" and "\\.\" fail as names.
    if (length < 2 || folder[0] != '\\' || folder[1] != '\\')
        return false;
    return CountComponents(folder + 2, length - 2) >= 2 && PlainComponents(folder + 2, length - 2);
}

bool IsBelowFolder(const char* folder, uint32_t length)
{
    if (length == 1 && folder[0] == '.')
        return true;
    return length >= 3 && folder[0] == '.' && folder[1] == '\\' &&
           PlainComponents(folder + 2, length - 2);
}

bool IsEntryFolder(const char* folder, uint32_t length)
{
    return IsBelowFolder(folder, length) || IsAbsoluteFolder(folder, length);
}

KeyVerdict CheckRemovableKey(uint32_t root, const char* key, uint32_t length)
{
    if (root < 0x80000000u || root > 0x80000005u || root == 0x80000004u)
        return KeyBadRoot;
    if (length == 0 || key[0] == '\\' || EndsInBackslash(key, length))
        return KeyBadSpelling;
    for (uint32_t i = 0; i < length; i = NextCharAt(key, i, length))
        if (static_cast<unsigned char>(key[i]) < 32 || (key[i] == '\\' && key[i + 1] == '\\'))
            return KeyBadSpelling;
    bool users = root == 0x80000003u;
    if (CountComponents(key, length) < (users ? 3u : 2u))
        return KeyTooBroad;
    if (root == 0x80000000u)
        return IsProtected("Software\\Classes\\", 17, key, length) ? KeyProtected : KeyOk;
    if (users) {  // HKU\<user>\...: the user's own hive, as HKCU
        uint32_t first = 0;
        while (key[first] != '\\')
            first = NextCharAt(key, first, length);
        key += first + 1;
        length -= first + 1;
    }
    return IsProtected("", 0, key, length) ? KeyProtected : KeyOk;
}

bool IsUninstallEntryKey(const char* key, uint32_t length)
{
    static const char Uninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    constexpr uint32_t UninstallLength = sizeof Uninstall - 1;
    if (length <= UninstallLength || !SameWord(key, UninstallLength, Uninstall))
        return false;
    for (uint32_t i = UninstallLength; i < length; i = NextCharAt(key, i, length))
        if (key[i] == '\\')
            return false;
    return true;
}
