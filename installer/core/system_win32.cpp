// Detection of the running system: OsMask, IsNt and IsNt4 from the version query, the lead
// bytes of the ANSI code page.
#include <windows.h>

#include "core/globals.h"
#include "base/shared.h"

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
    for (uint32_t b = 0x81; b < 0x100; ++b)
        if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)))
            SetLeadBytes(static_cast<unsigned char>(b), static_cast<unsigned char>(b));
}
