// The system-independent rules of the shortcuts: the show state of a shortcut (the folder
// descriptions are read in core/folder_names.cpp).
#include "engine/shortcuts.h"

int LinkShowCommand(uint32_t option)
{
    switch (option) {
    case 1:
        return 7;  // SW_SHOWMINNOACTIVE
    case 2:
        return 3;  // SW_SHOWMAXIMIZED
    default:
        return 1;  // SW_SHOWNORMAL
    }
}

int CommonFolder(int baseFolder)
{
    switch (baseFolder) {
    case FolderPrograms:
        return 0x17;  // CSIDL_COMMON_PROGRAMS
    case FolderStartup:
        return 0x18;  // CSIDL_COMMON_STARTUP
    case FolderStartMenu:
        return 0x16;  // CSIDL_COMMON_STARTMENU
    default:
        return 0x19;  // CSIDL_COMMON_DESKTOPDIRECTORY
    }
}
