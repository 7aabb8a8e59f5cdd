// The uninstaller a product ships when its manifest's [uninstaller] names no `program`:
// the uninstall.exe of this project's Windows build.
#pragma once

#include <string>

namespace pkg {

// Names the uninstaller to use instead (the build command's --uninstaller).
void setDefaultUninstaller(const std::string& path);
// The path of that uninstaller: the one named with setDefaultUninstaller, else
// $PACKAGER_UNINSTALLER, else uninstall.exe beside this program, else the Windows build's;
// empty when none of them exists.
std::string defaultUninstallerPath();

}  // namespace pkg
