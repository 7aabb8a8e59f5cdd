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

// Registry keys are decided by what a product may own, never by a list of what to spare:
// a key is removable only when it is one of these (root and key without case):
//   Software\<vendor>[\...]           under HKLM, HKCU and HKU\<user>, also below
//                                     Software\Wow6432Node; not the vendors of the system
//                                     (Microsoft, Classes, Policies, Wow6432Node, WowAA32Node,
//                                     Wine, Clients, RegisteredApplications, ODBC, Description)
//   Software\Microsoft\Windows\CurrentVersion\Uninstall\<name>
//                                     an Uninstall entry (either view, HKLM, HKCU, HKU\<user>)
//   <Vendor.Type>[\...]               a ProgID of the product below HKCR, Software\Classes
//                                     (either view) or HKU\<user>_Classes: a name with a dot
//                                     inside, such as "Carnet.Note", whose first part is not
//                                     one of the system's (Microsoft, Windows, Shell, ...).
//                                     Classes without a dot (exefile, *, Folder, Directory,
//                                     CLSID, Applications, SystemFileAssociations...) and the
//                                     extensions' keys (".txt" and below) are shared
//   SYSTEM\CurrentControlSet\Services\<name>[\...]   a service of the product (HKLM)
// Everything else (HKCC, SYSTEM's other keys, SAM, SECURITY, BCD00000000, Microsoft's keys,
// shared classes) is refused.
enum KeyOwner {
    KeyShared = 0,          // the system's, or shared by products: never removed
    KeyOfProduct = 1,       // Software\<vendor>[\...]
    KeyUninstallEntry = 2,  // removed only when its command is the uninstaller itself
    KeyProgId = 3,          // <Vendor.Type>[\...] below a classes root
    KeyService = 4,         // SYSTEM\CurrentControlSet\Services\<name>[\...]
    KeyFileExtension = 5,   // ".ext" or below: shared by the products that open the type; a
                            // product may set values there, never remove the key
};
// What `key` (length bytes, below `root`) is to a product; KeyShared also for a key that
// is not spelled right (see KeyBadSpelling).
KeyOwner ClassifyKey(uint32_t root, const char* key, uint32_t length);

// Why a registry key may not be removed; KeyOk when it may.
enum KeyVerdict {
    KeyOk = 0,
    KeyBadRoot = 1,      // not HKCR, HKCU, HKLM or HKU (0x80000000..3)
    KeyBadSpelling = 2,  // empty, a control byte, an empty component, a leading or final "\"
    KeyTooBroad = 3,     // a first level below HKLM, HKCU or HKU
    KeyNotOwned = 4,     // none of the keys a product may own (ClassifyKey: KeyShared or
                         // KeyFileExtension)
};
KeyVerdict CheckRemovableKey(uint32_t root, const char* key, uint32_t length);

// CheckRemovableKey(...) == KeyOk: a key that a product may own, create and remove.
bool IsProductOwnedKey(uint32_t root, const char* key, uint32_t length);
