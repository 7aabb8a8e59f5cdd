// The registry root key that a FolderRoot... value of the archive names (remembered
// installation folder, uninstall registration). Win32 glue.
#pragma once

#include <windows.h>

#include "archive/archive_format.h"

inline HKEY FolderRoot(uint32_t root)
{
    switch (root) {
    case FolderRootClassesRoot:
        return HKEY_CLASSES_ROOT;
    case FolderRootLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case FolderRootUsers:
        return HKEY_USERS;
    default:
        return HKEY_CURRENT_USER;
    }
}
