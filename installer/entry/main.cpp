// Entry of the setup stub: the whole run lives in RunInstaller (lifecycle_win32.cpp).
#include <windows.h>

#include "entry/lifecycle.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    return RunInstaller(instance, commandLine, showCommand);
}
