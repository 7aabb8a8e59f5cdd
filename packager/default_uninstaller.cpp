// Where the built uninstaller is found: the same places, in the same order, as the stub.
#include "default_uninstaller.h"

#include <cstdlib>
#include <filesystem>

#ifndef PACKAGER_WIN32_UNINSTALLER
// Without a definition from the build, the Windows build's path is empty, and isFile rejects an
// empty path, so the last fallback then yields an empty result.
#define PACKAGER_WIN32_UNINSTALLER ""
#endif

namespace fs = std::filesystem;

namespace pkg {
namespace {

// Holds the path given to setDefaultUninstaller for the rest of the process; a function-local
// static, so it exists before its first use.
std::string& chosen()
{
    static std::string path;
    return path;
}

bool isFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

void setDefaultUninstaller(const std::string& path)
{
    chosen() = path;
}

std::string defaultUninstallerPath()
{
    std::error_code ec;
    // A named path is returned made absolute and normalised without checking that it exists; the
    // environment variable is returned as it is, also unchecked.
    if (!chosen().empty())
        return fs::absolute(chosen(), ec).lexically_normal().string();
    if (const char* env = std::getenv("PACKAGER_UNINSTALLER"); env && *env)
        return env;
    // Where /proc/self/exe cannot be read, ec is set and the lookup falls through to the Windows
    // build's path.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && isFile((self.parent_path() / "uninstall.exe").string()))
        return (self.parent_path() / "uninstall.exe").string();
    return isFile(PACKAGER_WIN32_UNINSTALLER) ? PACKAGER_WIN32_UNINSTALLER : std::string();
}

}  // namespace pkg
