// The path macros over the running system: the Windows and system folders, the
// CurrentVersion values of the registry, the shell's special folders and the local date.
#include <windows.h>
#include <shlobj.h>

#include "base/shared.h"
#include "core/macros.h"

namespace {

bool WindowsFolder(char* out, uint32_t size)
{
    // 0 means failure, and a value of size or more is the length the buffer would need. So only 0
    // < n < size means the path fit.
    UINT n = GetWindowsDirectoryA(out, size);
    return n > 0 && n < size;
}

bool SystemFolder(char* out, uint32_t size)
{
    UINT n = GetSystemDirectoryA(out, size);
    return n > 0 && n < size;
}

ValueLookup CurrentVersionValue(const char* name, char* out, uint32_t size)
{
    HKEY key;
    // A key that cannot be opened is reported as KeyMissing, apart from a missing value. The
    // #CommonFiles# rule relies on that difference.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return KeyMissing;
    // One byte short: the text always ends inside the buffer.
    DWORD bytes = size - 1;
    // With the buffer zeroed and at most size - 1 bytes read, a terminator always follows the
    // value.
    ZeroMemory(out, size);
    LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        out[0] = 0;
        return ValueMissing;
    }
    return ValueRead;
}

bool ShellFolder(int folder, char* out, uint32_t size)
{
    char path[MAX_PATH];
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, folder, &list) != S_OK || !list)
        return false;
    bool found = SHGetPathFromIDListA(list, path) != FALSE;
    IMalloc* shellAllocator;
    // The item list belongs to the caller and is freed with the shell's allocator.
    if (SHGetMalloc(&shellAllocator) == S_OK) {
        shellAllocator->Free(list);
        shellAllocator->Release();
    }
    return found && CopyText(out, size, path);
}

uint32_t Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Gives one number that keeps date order, with the year above the month above the day.
    return uint32_t(now.wYear) * 10000 + now.wMonth * 100 + now.wDay;
}

}  // namespace

// The order must match the fields of MacroSources.
const MacroSources SystemMacroSources = {WindowsFolder, SystemFolder, CurrentVersionValue,
                                         ShellFolder, Today};

uint32_t ExpandMacros(char* destination, const char* source, uint32_t size)
{
    return ExpandMacrosWith(destination, source, size, &SystemMacroSources);
}

void ResolveMacro(char* buffer)
{
    ResolveMacroWith(buffer, &SystemMacroSources);
}
