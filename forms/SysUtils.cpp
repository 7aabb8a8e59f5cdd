// SysUtils.cpp - process and file routines over Win32 (see SysUtils.h).
#include "SysUtils.h"

#include <windows.h>

#include "CommandLine.h"
#include "FilePath.h"

namespace forms {
namespace {

bool AnsiLeadByte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != FALSE;
}

const std::vector<std::string>& Arguments()
{
    // The static is built on the first call only and reused, so the command line is split once.
    static const std::vector<std::string> arguments = SplitCommandLine(GetCommandLineA());
    return arguments;
}

}  // namespace

int ParamCount()
{
    const auto count = static_cast<int>(Arguments().size());
    // The first token is the program's own name and is not counted; an empty split gives 0, not
    // -1.
    return count > 0 ? count - 1 : 0;
}

std::string ParamStr(int index)
{
    if (index == 0) {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
        // A truncated path makes the call return the full buffer size; that case gives an empty
        // string instead of a cut path.
        return std::string(path, length < sizeof path ? length : 0);
    }
    // Checking against ParamCount keeps the vector index within range.
    if (index < 0 || index > ParamCount())
        return {};
    return Arguments()[static_cast<std::size_t>(index)];
}

std::string ExtractFilePath(const std::string& path)
{
    return ExtractFilePath(path, AnsiLeadByte);
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES, which has the directory bit set, so it is
    // tested first.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace forms
