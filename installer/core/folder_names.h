// How a shortcut's folder description names its base folder and subfolder, and the name
// the system gives a folder it makes. Pure logic, shared by the installer (which makes the
// folders and lists them for the uninstaller) and the packager (which refuses at build time
// a folder the uninstaller could not remove).
//
// A folder description names a base folder and an optional subfolder:
//   "#Start Menu#[\sub]"  start menu          "#Startup#"        start-up group (whole text)
//   "#Desktop#[\sub]"     desktop folder      anything else      programs menu, whole text
// The depth recorded for the uninstaller is the number of "\" in the subfolder.
#pragma once

#include <cstdint>

// Shell folder numbers (the CSIDL values) of the shortcut base folders.
constexpr int FolderPrograms = 0x02;
constexpr int FolderStartup = 0x07;
constexpr int FolderStartMenu = 0x0b;
constexpr int FolderDesktopDirectory = 0x10;

struct FolderDescription {
    int baseFolder;         // one of the folder numbers above
    const char* subfolder;  // points into the description; "" when none
    uint32_t depth;         // "\" characters in the subfolder
};
// Splits a folder description (the comparisons of the macro part ignore case).
void SplitFolderDescription(const char* desc, FolderDescription* out);

// The name the system gives a folder it creates at `path`, in place: the final dots and
// blanks of every component dropped, as the file system drops them ("Acme Inc.\Acme" is made
// as "Acme Inc\Acme"), so that what is recorded is what exists. False when a component is
// nothing but dots and blanks (".", "..", "..."): a name for another folder or none.
bool TrimComponentEnds(char* path);
