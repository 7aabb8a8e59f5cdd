// A self-registering component for the tests: its entries set and delete a value under
// HKCU\Software\FinishTests\Component (the value name is this DLL's file name), and a
// DLL built with FAULTING_COMPONENT faults inside its registration entry instead.
#include <windows.h>

namespace {

HMODULE Self;

void ValueName(char* name, DWORD size)
{
    char path[MAX_PATH];
    GetModuleFileNameA(Self, path, sizeof path);
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\')
            last = p + 1;
    lstrcpynA(name, last, size);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
#ifdef FAULTING_COMPONENT
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#endif
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\FinishTests\\Component", &key))
        return E_FAIL;
    char name[MAX_PATH];
    ValueName(name, sizeof name);
    DWORD one = 1;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\FinishTests\\Component", &key))
        return S_OK;
    char name[MAX_PATH];
    ValueName(name, sizeof name);
    RegDeleteValueA(key, name);
    RegCloseKey(key);
    return S_OK;
}
