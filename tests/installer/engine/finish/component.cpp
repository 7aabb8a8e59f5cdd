// A self-registering component for the tests: its entries set and delete a value under
// HKCU\Software\FinishTests\Component (the value name is this DLL's file name), and a
// DLL built with FAULTING_COMPONENT faults inside its registration entry instead. Built
// with UNTIDY_FAULT as well, it first leaves state behind that the fault abandons: a
// handler record of its own linked into the thread's exception-handler chain (32-bit only,
// where the chain lives on the stack) and a full x87 register stack.
#include <windows.h>

namespace {

#ifdef UNTIDY_FAULT
#ifndef _WIN64
struct HandlerRecord {
    HandlerRecord* next;
    void* handler;
};

// Looks at nothing and lets the search go on, as a component's own handler would for a
// fault that is not its business.
extern "C" EXCEPTION_DISPOSITION __cdecl PassOn(EXCEPTION_RECORD*, void*, CONTEXT*, void*)
{
    return ExceptionContinueSearch;
}
#endif

__attribute__((noinline)) void FaultLeavingState()
{
#ifndef _WIN64
    HandlerRecord record;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(record.next));
    record.handler = reinterpret_cast<void*>(&PassOn);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&record) : "memory");
#endif
    __asm__ volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
#endif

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
#ifdef UNTIDY_FAULT
    FaultLeavingState();
#endif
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
