// The folders on the way to a path held open, each checked not to be a link, so that what
// the removal does at the path cannot be led elsewhere.
#include <windows.h>

#include "core/globals.h"
#include "base/shared.h"
#include "removal_parts.h"

bool IsReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

uint32_t FirstFolderAt(const char* path)
{
    if (path[0] && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    uint32_t separators = 0;
    for (const char* p = path + 2; *p; p = NextChar(p))
        if (*p == '\\' && ++separators == 2)
            return static_cast<uint32_t>(p - path) + 1;
    return 0;
}

namespace {
bool AttributesSayLink(const char*, unsigned long attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
}  // namespace

bool (*FolderIsLink)(const char* folder, unsigned long attributes) = AttributesSayLink;

HoldResult HoldFoldersOnTheWay(const char* path, HeldFolders* held)
{
    held->count = 0;
    uint32_t at = FirstFolderAt(path);
    if (at == 0)
        return HoldRefused;
    if (!IsNt)
        return HoldOk;
    char folder[PathSize];
    for (uint32_t i = at; path[i]; i = static_cast<uint32_t>(NextChar(path + i) - path)) {
        if (path[i] != '\\')
            continue;
        if (held->count == MaxHeldFolders || !CopyTextPart(folder, sizeof folder, path, i)) {
            ReleaseFolders(held);
            return HoldRefused;
        }
        // Read access takes part in the sharing checks: while it is open, nobody can open
        // the folder to rename or delete it.
        HANDLE h = CreateFileA(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        DWORD error = GetLastError();
        BY_HANDLE_FILE_INFORMATION info;
        if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info) ||
            FolderIsLink(folder, info.dwFileAttributes) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            ReleaseFolders(held);
            bool missing = h == INVALID_HANDLE_VALUE &&
                           (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
            return missing ? HoldMissing : HoldRefused;
        }
        held->handles[held->count++] = h;
    }
    return HoldOk;
}

void ReleaseFolders(HeldFolders* held)
{
    for (uint32_t i = 0; i < held->count; ++i)
        CloseHandle(held->handles[i]);
    held->count = 0;
}
