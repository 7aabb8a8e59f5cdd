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
