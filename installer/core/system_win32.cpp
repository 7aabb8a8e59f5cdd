// Detection of the running system: OsMask, IsNt and IsNt4 from the version query.
#include <windows.h>

#include "core/globals.h"

void DetectSystem()
{
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;  // 148 bytes
    bool queried = GetVersionExA(&version) != FALSE;
    OsMask = OsMaskFromVersion(queried, version.dwPlatformId, version.dwMajorVersion,
                               version.dwMinorVersion);
    IsNt = queried && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    IsNt4 = IsNt && version.dwMajorVersion == 4;
}
