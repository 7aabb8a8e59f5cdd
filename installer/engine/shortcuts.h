// Start-menu, start-up and desktop shortcuts, written through the shell's link object, and
// their record in the uninstaller's RemoveShortcutsBlock.
//
// The folder descriptions ("#Start Menu#\sub", "#Desktop#", a programs subfolder) are read
// by SplitFolderDescription, and the folders named as the system makes them by TrimComponentEnds
// (core/folder_names.h, which the packager shares); LinkShowCommand is pure logic too
// (shortcuts.cpp); the rest is Win32 (shortcuts_win32.cpp). OLE must be initialised by the
// caller (start-up does it).
#pragma once

#include <cstdint>

#include "core/folder_names.h"
#include "base/shared.h"

// The all-users folder of a base folder (CSIDL_COMMON_PROGRAMS for FolderPrograms...).
int CommonFolder(int baseFolder);

// The SW_ value for a MenuLinkShow / DesktopLinkShow option: 1 minimized without
// activation, 2 maximized, anything else normal.
int LinkShowCommand(uint32_t option);

// Creates every shortcut of the current file list (records whose flags share a bit with
// OsMask and that name a start-menu or desktop shortcut). With an uninstaller file open
// (not NO_FILE) it appends one RemoveShortcutsBlock listing the shortcuts saved, when at
// least one record asks for a shortcut. Targets come from EngineRecords.resolveTarget.
void CreateShortcuts(FileHandle uninstaller);

// One shortcut: `linkName` in the folder that `folderSpec` names (created when missing,
// under the name the system gives it: TrimComponentEnds), pointing at `target`.
// `arguments` and `iconFile` may be empty or null. With an uninstaller file, writes the
// entry (depth, folder, saved link name). True on success. A folder or name that the
// uninstaller would refuse (archive/entry_rules.h) makes nothing and, with an uninstaller
// file, fails the uninstall data (DataWriter.failed).
bool CreateShortcutInFolder(const char* target, const char* folderSpec, const char* linkName,
                            const char* arguments, const char* iconFile, int iconIndex,
                            int showCommand, FileHandle uninstaller);

// Writes one shell link at `linkPath` (a 260-byte buffer; on return it holds the name that
// was really saved: the shell may have chosen another extension, ".pif" for a DOS
// program). Returns the COM result (an HRESULT; negative = failure).
int32_t CreateShellLink(const char* target, char* linkPath, const char* arguments,
                        const char* iconFile, int iconIndex, int showCommand);
