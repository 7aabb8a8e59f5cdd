// The Uninstall entry that an earlier installation of the product left.
#include <windows.h>

#include <cstring>

#include "archive/archive_records.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/upgrade.h"

namespace {

void ReadText(HKEY key, const char* name, char* out, DWORD size)
{
    DWORD type = 0;
    std::memset(out, 0, size);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        out[0] = 0;
    out[size ? size - 1 : 0] = 0;
}

}  // namespace

void FindEarlierInstallation()
{
    // Cleared first, so every early return leaves found false and both texts "".
    std::memset(&Earlier, 0, sizeof Earlier);
    char name[PathBufferSize + 64];
    HKEY key;
    // The id is tested before UninstallKeyName, which would otherwise fall back to the product
    // name.
    if (!ProductIdOf(Archive.identity)[0] || !UninstallKeyName(name, sizeof name) ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    Earlier.found = true;
    ReadText(key, "InstallLocation", Earlier.location, sizeof Earlier.location);
    ReadText(key, "DisplayVersion", Earlier.version, sizeof Earlier.version);
    RegCloseKey(key);
    // The version logged may be "" when the entry has none.
    LogLine("Installed already: version %s", Earlier.version);
}
