// What a valid entry of the uninstall data is: a plain name, a folder, a registry key
// below a root. Decided here once, without windows.h, and used by the three that must
// agree: the packager refuses what fails here, the installer never writes it, and the
// uninstaller takes data that holds it as damaged.
//
// Names and folders are ANSI text, compared without case where case does not matter.
// Every rule refuses what the file system would read as something else than it says:
// "..", streams ("a:b"), devices ("NUL.txt"), names the system trims ("a." and "a "),
// short 8.3 aliases ("PROGRA~1"), "\\?\" and "\\.\" prefixes, empty components.
#pragma once

#include <cstdint>

// A name of one file or folder: not empty, at most 255 bytes, no control byte, none of
// \ / : * ? " < > |, not "." or "..", not ending in "." or " ", not a device name (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension), not a
// short 8.3 alias (a base of at most 8 with "~" and digits, an extension of at most 3).
bool IsPlainName(const char* name, uint32_t length);

// An absolute folder: "X:\" (a drive root), "X:\a\b", or "\\server\share\a"; every
// component a plain name, no trailing "\" but on a drive root.
bool IsAbsoluteFolder(const char* folder, uint32_t length);

// A folder below the uninstaller's own: "." or ".\a\b" with plain names.
bool IsBelowFolder(const char* folder, uint32_t length);

// The folder string of a file entry: below the uninstaller's folder, or absolute.
bool IsEntryFolder(const char* folder, uint32_t length);

// Why a registry key may not be removed; KeyOk when it may.
enum KeyVerdict {
    KeyOk = 0,
    KeyBadRoot = 1,      // not HKCR, HKCU, HKLM, HKU or HKCC (0x80000000..3, 5)
    KeyBadSpelling = 2,  // empty, a control byte, an empty component, a leading or final "\"
    KeyTooBroad = 3,     // fewer than two components below the root (three below HKU)
    KeyProtected = 4,    // a key of the system, or a key above one (see the list)
};
KeyVerdict CheckRemovableKey(uint32_t root, const char* key, uint32_t length);

// True for "Software\Microsoft\Windows\CurrentVersion\Uninstall\<name>" (one component
// below the Uninstall key, under any root): an Uninstall entry, which the uninstaller
// removes only when its command is the uninstaller itself.
bool IsUninstallEntryKey(const char* key, uint32_t length);
