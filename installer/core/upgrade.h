// The product's Uninstall entry as a later installation finds it: the key's name (the
// product's id when the archive gives one, the language's product name otherwise), the
// folder and the version that the earlier installation left in it, and the test of a
// downgrade. UninstallKeyName and CompareVersions are pure logic (upgrade.cpp); the
// registry is read in upgrade_win32.cpp.
#pragma once

#include <cstdint>

// The key of the Uninstall entries, under HKEY_LOCAL_MACHINE.
constexpr char UninstallListKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\<name>" under HKEY_LOCAL_MACHINE,
// named by the archive's product id, else by the current language's product name. False
// (and "") when there is neither or it does not fit `size` bytes.
bool UninstallKeyName(char* out, uint32_t size);

// Compares two versions part by part ("1.10" after "1.9"; "1.0" equals "1"): the leading
// digits of each part as a number, then the rest of the part as text. <0, 0 or >0.
int CompareVersions(const char* a, const char* b);

// What the Uninstall entry named by the product's id holds, read once the language is
// known (only for an archive that gives an id: an entry named after a product name may
// belong to another product of that name).
struct EarlierInstallation {
    bool found;          // the entry exists
    char location[260];  // InstallLocation, "" when absent
    char version[64];    // DisplayVersion, "" when absent
};
extern EarlierInstallation Earlier;
void FindEarlierInstallation();

// True when the entry holds a newer version than this setup's and the archive does not
// allow downgrades.
bool DowngradeRefused();
