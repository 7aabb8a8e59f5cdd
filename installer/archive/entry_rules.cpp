// The rules of a valid uninstall entry (see entry_rules.h). Pure logic over counted text:
// no terminating zero is assumed, so the readers can check bytes straight in their block.
#include "archive/entry_rules.h"

#include "base/shared.h"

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

// `text` (length bytes) is one of the names of `list`, separated by "|", without case.
bool InList(const char* text, uint32_t length, const char* list)
{
    for (const char* name = list;; ++list) {
        if (*list && *list != '|')
            continue;
        uint32_t i = 0;
        while (i < length && name + i < list && Lower(text[i]) == Lower(name[i]))
            ++i;
        if (i == length && name + i == list)
            return true;
        if (!*list)
            return false;
        name = list + 1;
    }
}

// The length of the first component of `key`: up to its first "\" (never the second byte of
// a double-byte character).
uint32_t FirstLength(const char* key, uint32_t length)
{
    uint32_t n = 0;
    while (n < length && key[n] != '\\')
        n = NextCharAt(key, n, length);
    return n;
}

// When the first component of *key is `word`: steps past it and its "\", true.
bool Take(const char** key, uint32_t* length, const char* word)
{
    uint32_t n = FirstLength(*key, *length);
    if (!SameWord(*key, n, word))
        return false;
    n += n < *length;
    *key += n;
    *length -= n;
    return true;
}

// Below a classes root: a ProgID "Vendor.Type" (a dot inside, no empty part, a first part
// not the system's) and what lies below it.
KeyOwner ClassOwner(const char* key, uint32_t length)
{
    uint32_t n = FirstLength(key, length), dot = 0;
    if (n && key[0] == '.')
        return KeyFileExtension;
    while (dot < n && key[dot] != '.')
        ++dot;
    if (dot == 0 || dot + 1 >= n || key[n - 1] == '.' ||
        InList(key, dot,
               "Microsoft|Windows|Shell|WScript|Scripting|Msi|MSXML2|ADODB|Word|Excel|"
               "PowerPoint|Outlook|Access|Paint|Wine|Internet"))
        return KeyShared;
    for (uint32_t i = dot; i + 1 < n; ++i)
        if (key[i] == '.' && key[i + 1] == '.')
            return KeyShared;
    return KeyProgId;
}

// Below HKLM, HKCU or a user of HKU: the product's Software\<vendor>, its Uninstall entry,
// its classes; the same again below Software\Wow6432Node, the 32-bit view.
KeyOwner SoftwareOwner(const char* key, uint32_t length)
{
    if (!Take(&key, &length, "Software") || !length)
        return KeyShared;
    const char* view = key;
    uint32_t viewLength = length;
    if (Take(&view, &viewLength, "Wow6432Node")) {
        key = view;
        length = viewLength;
    }
    if (!length)
        return KeyShared;
    if (Take(&key, &length, "Classes"))
        return length ? ClassOwner(key, length) : KeyShared;
    if (Take(&key, &length, "Microsoft"))
        return Take(&key, &length, "Windows") && Take(&key, &length, "CurrentVersion") &&
                       Take(&key, &length, "Uninstall") && length &&
                       FirstLength(key, length) == length
                   ? KeyUninstallEntry
                   : KeyShared;
    return InList(key, FirstLength(key, length),
                  "Policies|Wow6432Node|WowAA32Node|Wine|Clients|RegisteredApplications|ODBC|"
                  "Description")
               ? KeyShared
               : KeyOfProduct;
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

namespace {

// The verdict on a key to remove, and in *owner what it is to a product.
KeyVerdict Decide(uint32_t root, const char* key, uint32_t length, KeyOwner* owner)
{
    *owner = KeyShared;
    if (root < 0x80000000u || root > 0x80000003u)
        return KeyBadRoot;
    if (length == 0 || key[0] == '\\' || EndsInBackslash(key, length))
        return KeyBadSpelling;
    for (uint32_t i = 0; i < length; i = NextCharAt(key, i, length))
        if (static_cast<unsigned char>(key[i]) < 32 || (key[i] == '\\' && key[i + 1] == '\\'))
            return KeyBadSpelling;
    if (root != 0x80000000u && CountComponents(key, length) < 2)
        return KeyTooBroad;
    if (root == 0x80000000u) {
        *owner = ClassOwner(key, length);
    } else if (root == 0x80000003u) {  // HKU\<user>: as HKCU; HKU\<user>_Classes: as HKCR
        uint32_t user = FirstLength(key, length);
        bool classes = user > 8 && SameWord(key + user - 8, 8, "_classes");
        key += user + 1;
        length -= user + 1;
        *owner = classes ? ClassOwner(key, length) : SoftwareOwner(key, length);
    } else {
        *owner = SoftwareOwner(key, length);
        if (root == 0x80000002u && Take(&key, &length, "SYSTEM") &&
            Take(&key, &length, "CurrentControlSet") && Take(&key, &length, "Services") && length)
            *owner = KeyService;
    }
    return *owner == KeyShared || *owner == KeyFileExtension ? KeyNotOwned : KeyOk;
}

}  // namespace

KeyVerdict CheckRemovableKey(uint32_t root, const char* key, uint32_t length)
{
    KeyOwner owner;
    return Decide(root, key, length, &owner);
}

KeyOwner ClassifyKey(uint32_t root, const char* key, uint32_t length)
{
    KeyOwner owner;
    Decide(root, key, length, &owner);
    return owner;
}

bool IsProductOwnedKey(uint32_t root, const char* key, uint32_t length)
{
    return CheckRemovableKey(root, key, length) == KeyOk;
}
