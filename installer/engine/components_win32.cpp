// Registration of self-registering components, and the shared-file reference counts.
//
// The guard around a component's registration entry: the entry is foreign code that may
// fault, and a fault must not end the installation. The installer is built by GCC, which
// has no __try/__except, and a vectored handler would see every first-chance exception,
// including those the component raises and handles itself. So the guard installs a
// top-level (unhandled-exception) filter for the duration of the call: it is asked only
// about a fault that no frame of the component handled. The filter then sends the thread
// to a resumption routine, on the part of the stack below the guard that the call used,
// and the exception ends there normally (EXCEPTION_CONTINUE_EXECUTION); the routine jumps
// back into the guard with __builtin_longjmp, which restores the guard's frame and stack
// pointers and nothing else, so the component's frames are dropped unwound. The guard's
// state lives in statics: nothing of it sits in the stack area that the jump abandons.
// What the jump does not restore, the guard puts back itself: on 32-bit Windows the head of
// the thread's exception-handler chain (the first word of the thread information block),
// which a faulting component may leave pointing at a handler record in the abandoned stack
// (the next exception would be dispatched through it), and on both builds the x87 register
// stack, which a component may leave loaded (every later x87 load would then give NaN).
#include <windows.h>

#include "archive/archive_format.h"
#include "core/log.h"
#include "core/globals.h"
#include "base/shared.h"
#include "engine/components.h"
#include "engine/locked.h"
#include "archive/filelist.h"
#include "engine/runafter.h"

namespace {

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

uint32_t OwnRunOnceCounter = 0;

typedef HRESULT(STDAPICALLTYPE* RegistrationEntry)();

void* GuardJump[5];  // __builtin_setjmp buffer
char* GuardFrame;    // frame address of the guard
RegistrationEntry GuardedEntry;
DWORD GuardThread;  // the thread that runs the entry
LPTOP_LEVEL_EXCEPTION_FILTER OuterFilter;
volatile bool GuardFaulted;
#ifndef _WIN64
void* GuardHandlerChain;  // fs:[0] before the call
#endif

// Where a faulting entry resumes: straight back into the guard.
__attribute__((noinline, noreturn)) void ResumeAfterFault()
{
    __builtin_longjmp(GuardJump, 1);
}

LONG WINAPI RegistrationFaultFilter(EXCEPTION_POINTERS* fault)
{
    // A thread that the component started faults on a stack of its own: not ours to end.
    if (GetCurrentThreadId() != GuardThread)
        return OuterFilter ? OuterFilter(fault) : EXCEPTION_CONTINUE_SEARCH;
    // Below the guard's frame, 16-byte aligned, as just after a call.
    uintptr_t stack = (reinterpret_cast<uintptr_t>(GuardFrame) - 1024) & ~uintptr_t(15);
#ifdef _WIN64
    fault->ContextRecord->Rsp = stack - 8;
    fault->ContextRecord->Rip = reinterpret_cast<DWORD64>(&ResumeAfterFault);
#else
    fault->ContextRecord->Esp = static_cast<DWORD>(stack - 4);
    fault->ContextRecord->Eip = reinterpret_cast<DWORD>(&ResumeAfterFault);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Calls GuardedEntry; false when it faulted.
__attribute__((noinline)) bool CallGuarded()
{
    GuardFaulted = false;
    GuardFrame = static_cast<char*>(__builtin_frame_address(0));
    GuardThread = GetCurrentThreadId();
    OuterFilter = SetUnhandledExceptionFilter(RegistrationFaultFilter);
#ifndef _WIN64
    __asm__ volatile("movl %%fs:0, %0" : "=r"(GuardHandlerChain));
#endif
    if (__builtin_setjmp(GuardJump) == 0) {
        GuardedEntry();
    } else {
        GuardFaulted = true;
        __asm__ volatile("fninit");
    }
#ifndef _WIN64
    __asm__ volatile("movl %0, %%fs:0" : : "r"(GuardHandlerChain) : "memory");
#endif
    SetUnhandledExceptionFilter(OuterFilter);
    return !GuardFaulted;
}

// "<command> "<TargetPath>"" as a RunOnce value under the first free name. False when the
// key cannot be opened or the value cannot be written; with no name free nothing is
// written and nothing is unregistered, which is not a failure.
bool WriteRunOnceCommand(const char* command, bool unregisterOld)
{
    char line[TargetPathSize + 40];
    CopyText(line, sizeof line, command);
    AppendText(line, sizeof line, " \"");
    AppendText(line, sizeof line, TargetPath);
    AppendText(line, sizeof line, "\"");
    RunOnceResult result = RegisterRunOnce(line);
    if (result == RunOnceWritten && unregisterOld)
        CallRegistrationEntry(true);
    return result != RunOnceFailed;
}

// Runs `tool` with `option` and the quoted `path`, and waits for it.
void RunTool(const char* tool, const char* option, const char* path)
{
    char arguments[TargetPathSize + 20];
    CopyText(arguments, sizeof arguments, option);
    AppendText(arguments, sizeof arguments, " \"");
    AppendText(arguments, sizeof arguments, path);
    AppendText(arguments, sizeof arguments, "\"");
    RunProgram(tool, arguments, true);
}

}  // namespace

uint32_t* RunOnceCounter = &OwnRunOnceCounter;

bool CallRegistrationEntry(bool unregister)
{
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(TargetPath);
    bool called = false;
    if (reinterpret_cast<uintptr_t>(library) >= 32) {
        GuardedEntry = reinterpret_cast<RegistrationEntry>(reinterpret_cast<void*>(
            GetProcAddress(library, unregister ? "DllUnregisterServer" : "DllRegisterServer")));
        if (GuardedEntry)
            called = CallGuarded();
        FreeLibrary(library);
    }
    SetErrorMode(previousMode);
    return called;
}

bool RegisterComponent(const unsigned char* record, int32_t outcome, const char* heldTempPath)
{
    uint32_t options = GetU32(record + FileRecordOffset::fileOptions);
    bool pending = outcome == Outcome::PendingRestart;
    LogLine(pending ? "Component registered at the restart: %s" : "Component registered: %s",
            TargetPath);
    if (options & RegistryScript) {
        RunTool("regedit", "-s", pending && heldTempPath ? heldTempPath : TargetPath);
        return true;
    }
    const char* command = "regsvr32 /s";
    if (options & TypeLibrary) {
        if (!pending) {
            RunTool("regtlib", "-q", TargetPath);
            return true;
        }
        command = "regtlib -q";
    }
    if (pending)
        return WriteRunOnceCommand(command, !(options & TypeLibrary));
    if (outcome == Outcome::Replaced || outcome == Outcome::Installed)
        CallRegistrationEntry(false);
    return true;
}

void AddSharedReference()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof count;
    if (RegQueryValueExA(key, TargetPath, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
        ERROR_SUCCESS) {
        ++count;
        RegSetValueExA(key, TargetPath, 0, type, reinterpret_cast<const BYTE*>(&count), size);
    } else {
        count = 1;
        RegSetValueExA(key, TargetPath, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                       sizeof count);
    }
    RegCloseKey(key);
}

void ForgetLoweredMarks(const char* uninstaller)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, LoweredCountsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &key) != ERROR_SUCCESS)
        return;
    char name[64], value[PathBufferSize + 1];
    for (DWORD index = 0;;) {
        DWORD nameSize = sizeof name, size = sizeof value - 1, type = 0;
        LONG found = RegEnumValueA(key, index, name, &nameSize, nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &size);
        if (found == ERROR_NO_MORE_ITEMS || (found != ERROR_SUCCESS && found != ERROR_MORE_DATA))
            break;
        value[found == ERROR_SUCCESS ? size : 0] = 0;
        if (found == ERROR_SUCCESS && type == REG_SZ && lstrcmpiA(value, uninstaller) == 0 &&
            RegDeleteValueA(key, name) == ERROR_SUCCESS)
            continue;
        ++index;
    }
    RegCloseKey(key);
}
