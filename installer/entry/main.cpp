// Entry of the setup stub. The stub starts here, not through the C runtime's start-up code:
// msvcrt.dll initialises itself when it is loaded, and that start-up code (argument vectors,
// TLS callbacks, runtime relocations, math error hooks, an exception filter, its messages)
// cost about 10 KB of a stub that must stay small and uses none of it. The whole run lives
// in RunInstaller (lifecycle_win32.cpp).
#include <windows.h>

#include <stdlib.h>

#include "entry/command_line.h"
#include "entry/lifecycle.h"

// The C runtime's constructor runner (libgcc): global constructors still run, and their
// destructors are registered with atexit, so exit() below runs them.
extern "C" void __main(void);

// Tells msvcrt.dll that this is a GUI program, as the start-up code did: its abnormal
// termination (abort) is then reported in a message box, not on a standard error nobody sees.
extern "C" void __cdecl __set_app_type(int type);
constexpr int kGuiApp = 2;

// msvcrt.dll's atexit is meant for the start-up code, which supplies the function itself (the
// import library holds it as data only, so a call would land in the import table). Without
// that code the stub supplies it, over msvcrt's own exit table, which exit() runs.
extern "C" int __cdecl atexit(void(__cdecl* function)(void))
{
    return _onexit(reinterpret_cast<_onexit_t>(function)) ? 0 : -1;
}

// The linker's default entry name for a GUI program; only the linker refers to it, so it is
// kept visible through link-time optimisation. Windows enters it with a stack that is only
// 4-byte aligned on x86; the attribute realigns it for the code the compiler assumes.
extern "C"
    __attribute__((used, externally_visible))
#if defined(__i386__)
    __attribute__((force_align_arg_pointer))
#endif
    void
    WinMainCRTStartup(void)
{
    __set_app_type(kGuiApp);
    __main();
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    const int showCommand =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    exit(RunInstaller(GetModuleHandleA(nullptr), SkipProgramName(GetCommandLineA()), showCommand));
}
