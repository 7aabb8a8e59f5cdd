// Font registration: the session's font table, the system's Fonts key and the
// WM_FONTCHANGE broadcast.
#include <windows.h>

#include "core/log.h"
#include "core/globals.h"
#include "base/shared.h"
#include "engine/fonts.h"

namespace {

const char NtFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char FontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char TrueTypeSuffix[] = " (TrueType)";

bool ReadAt(void* context, uint32_t offset, void* buffer, uint32_t count)
{
    FileHandle file = static_cast<FileHandle>(context);
    return SeekStart(file, offset) == offset && ReadExact(file, buffer, count) == 0;
}

// The registry value name of a font: its full name and " (TrueType)"; false when the
// file has no full name.
bool FontValueName(const char* path, char* name)
{
    ReadFontName(path, name);
    return name[0] && AppendText(name, FontNameSize, TrueTypeSuffix);
}

HKEY OpenFontsKey()
{
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, IsNt ? NtFontsKey : FontsKey, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Every top-level window hears of the change; one that does not answer (a hung program)
// is given up on, so it cannot hang the installation.
constexpr UINT FontChangeTimeout = 2000;  // milliseconds per window

// The value `name` of `key` names another font file than `path`.
bool ValueNamesOtherFile(HKEY key, const char* name, const char* path)
{
    char value[PathBufferSize];
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        return false;
    value[size < sizeof value ? size : sizeof value - 1] = 0;
    return !FontValueNames(value, path);
}

void AnnounceFontChange()
{
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, FontChangeTimeout,
                        nullptr);
}

}  // namespace

void ReadFontName(const char* path, char* name)
{
    name[0] = 0;
    FileHandle file = OpenExisting(path, OpenRead);
    if (file == NO_FILE)
        return;
    FontReader reader = {file, ReadAt};
    ReadFontNameFrom(&reader, name);
    CloseFile(file);
}

void InstallFont(const char* path)
{
    char name[FontNameSize];
    bool named = FontValueName(path, name);
    AddFontResourceA(path);
    LogLine("Font registered: %s", path);
    if (named) {
        if (HKEY key = OpenFontsKey()) {
            const char* last = LastBackslash(path);
            const char* fileName = last ? last + 1 : path;
            if (!ValueNamesOtherFile(key, name, path))
                RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName),
                               TextLength(fileName));
            RegCloseKey(key);
        }
    }
    AnnounceFontChange();
}

void RemoveFont(const char* path)
{
    char name[FontNameSize];
    bool named = FontValueName(path, name);
    RemoveFontResourceA(path);
    if (named) {
        if (HKEY key = OpenFontsKey()) {
            if (!ValueNamesOtherFile(key, name, path))
                RegDeleteValueA(key, name);
            RegCloseKey(key);
        }
    }
    AnnounceFontChange();
}
