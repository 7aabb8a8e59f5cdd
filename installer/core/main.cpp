// Entry of the setup stub. For now it only starts and ends cleanly; the lifecycle grows here.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
