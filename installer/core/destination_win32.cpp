// A language's initial destination folder: the default of the archive, or the folder an
// earlier installation remembered in the registry or an INI file, with the letter case
// stored on disk and the macros expanded.
#include <windows.h>

#include <cstring>

#include "core/archive.h"
#include "core/globals.h"
#include "core/upgrade.h"
#include "core/registry_root_win32.h"
#include "core/macros.h"

namespace {

// Reads the remembered folder's registry value into `candidate` (empty on failure).
void ReadRegistryCandidate(const LanguageTexts* texts, char* candidate)
{
    HKEY key;
    if (RegOpenKeyExA(FolderRoot(texts->folderRegistryRoot), texts->folderRegistryKey, 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return;
    // One byte short of the buffer, so a value stored without its terminating zero still
    // ends inside it; a value too long for the buffer leaves nothing.
    DWORD size = PathBufferSize - 1;
    std::memset(candidate, 0, PathBufferSize);
    if (RegQueryValueExA(key, texts->folderRegistryValue, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(candidate), &size) != ERROR_SUCCESS)
        candidate[0] = 0;
    RegCloseKey(key);
}

}  // namespace

void InitialDestination(const LanguageTexts* texts)
{
    char* candidate = TempPath;
    candidate[0] = 0;
    bool parentMode = false;
    if (texts->defaultFolder) {
        if (EqualNoCase(texts->defaultFolder, PARENT_FOLDER_WORD))
            parentMode = true;
        else
            CopyText(InstallDir, PathBufferSize, texts->defaultFolder);
    }
    if (texts->folderRegistryKey)
        ReadRegistryCandidate(texts, candidate);
    if (!candidate[0] && texts->folderIniFile && texts->folderIniSection && texts->folderIniKey)
        GetPrivateProfileStringA(texts->folderIniSection, texts->folderIniKey, InstallDir,
                                 candidate, PathBufferSize, texts->folderIniFile);
    if (candidate[0]) {
        if (!EnterFolderIfExists(candidate)) {
            // A remembered file: use its folder.
            char* slash = LastBackslash(candidate);
            if (slash && std::strchr(slash + 1, '.')) {
                *slash = 0;
                if (!EnterFolderIfExists(candidate))
                    candidate[0] = 0;
            } else {
                candidate[0] = 0;
            }
        }
        if (candidate[0]) {
            if (parentMode) {
                char* slash = LastBackslash(candidate);
                if (slash)
                    *slash = 0;
            }
            CopyText(InstallDir, PathBufferSize, candidate);
            if (InstallDir[0])
                MatchFolderCase(InstallDir);
        }
    }
    CopyText(TempPath, PathBufferSize, InstallDir);
    ExpandMacros(InstallDir, TempPath, PathBufferSize);
    // The product installed already: its folder first, so that the installation replaces
    // it and leaves one entry.
    FindEarlierInstallation();
    if (Earlier.location[0])
        CopyText(InstallDir, PathBufferSize, Earlier.location);
}

void MatchFolderCase(char* path)
{
    char result[PathBufferSize];
    result[0] = 0;
    const char* p = path;
    if (p[0] && p[1] == ':') {
        CopyTextPart(result, sizeof result, p, 2);
        p += 2;
    }
    while (*p == '\\')
        ++p;
    WIN32_FIND_DATAA found;
    for (;;) {
        const char* slash = FirstBackslash(p);
        uint32_t partStart = TextLength(result) + 1;
        uint32_t partLength = slash ? uint32_t(slash - p) : TextLength(p);
        if (partStart + partLength >= sizeof result)
            return;
        AppendText(result, sizeof result, "\\");
        CopyTextPart(result + partStart, sizeof result - partStart, p, partLength);
        if (!slash) {
            StripBackslash(result);
            char* last = LastBackslash(result);
            partStart = last ? uint32_t(last - result) + 1 : 0;
        }
        HANDLE search = FindFirstFileA(result, &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        FindClose(search);
        result[partStart] = 0;
        if (!AppendText(result, sizeof result, found.cFileName))
            return;
        if (!slash)
            break;
        p = slash + 1;
    }
    CopyText(path, PathBufferSize, result);
}
