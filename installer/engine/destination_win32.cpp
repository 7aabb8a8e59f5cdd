// ValidateDestination, CheckSpace, FreeSpaceKB and CreateFolderPath over the file system.
// A folder's existence is tested by making it the current directory, as the page does;
// a successful check thus leaves the destination as the current directory.
#include <windows.h>

#include <cstring>

#include "core/archive.h"
#include "core/globals.h"
#include "core/log.h"
#include "archive/filelist.h"
#include "engine/target.h"
#include "engine/destination.h"
#include "engine/engine_state.h"
#include "core/folder_names.h"
#include "core/user_interface.h"

namespace {

typedef BOOL(WINAPI* FreeSpaceExFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

bool SystemBytesAvailable(const char* path, uint64_t* bytes, bool* supported)
{
    // Looked up by name: the first release of the 95 family lacks it.
    static FreeSpaceExFn query = reinterpret_cast<FreeSpaceExFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    *supported = query != nullptr;
    ULARGE_INTEGER available, total, free;
    if (!query || !query(path, &available, &total, &free))
        return false;
    *bytes = available.QuadPart;
    return true;
}

bool SystemClusters(const char* root, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                    uint32_t* freeClusters)
{
    DWORD spc, bps, freeCount, total;
    if (!GetDiskFreeSpaceA(root, &spc, &bps, &freeCount, &total))
        return false;
    *sectorsPerCluster = spc;
    *bytesPerSector = bps;
    *freeClusters = freeCount;
    return true;
}

bool IsDrivePath(const char* path)
{
    return path[0] && path[1] == ':' && path[2] == '\\';
}

// Tests one folder prefix and creates it when missing; false when it cannot be had.
bool MakeFolder(const char* folder)
{
    if (EnterFolderIfExists(folder))
        return true;
    CreateDirectoryA(folder, nullptr);
    return EnterFolderIfExists(folder);
}

typedef DWORD(WINAPI* GetSecurityInfoFn)(HANDLE, int, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                         PACL*, PSECURITY_DESCRIPTOR*);

// The reparse tags of links carry the name-surrogate bit; other reparse points (a cloud
// file's placeholder, a deduplicated file) are the folder itself. Wine leaves the tag 0.
constexpr DWORD NameSurrogateTag = 0x20000000;

bool SystemFolderIsForeignLink(const char* folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (found.dwReserved0 && !(found.dwReserved0 & NameSurrogateTag)))
        return false;
    // The owner of the link itself, not of what it leads to. Looked up by name: the 95
    // family has no such call (and no links).
    static GetSecurityInfoFn getSecurity =
        reinterpret_cast<GetSecurityInfoFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("advapi32.dll"), "GetSecurityInfo")));
    HANDLE link = CreateFileA(folder, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == INVALID_HANDLE_VALUE)
        return true;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool trusted = getSecurity &&
                   getSecurity(link, 1 /* SE_FILE_OBJECT */, OWNER_SECURITY_INFORMATION, &owner,
                               nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                   owner && IsValidSid(owner) &&
                   IsTrustedOwnerSid(static_cast<const unsigned char*>(owner), GetLengthSid(owner));
    if (descriptor)
        LocalFree(descriptor);
    CloseHandle(link);
    return !trusted;
}

// DestinationUsable, or DestinationInvalid when a level of `folder` (with its final "\")
// is a link that neither the system nor an administrator owns.
int RefuseForeignLink(const char* folder)
{
    char link[PathBufferSize];
    if (!FindForeignLink(folder, link))
        return DestinationUsable;
    LogLine("Destination refused (a link that neither the system nor an administrator owns): "
            "%s",
            link);
    return DestinationInvalid;
}

}  // namespace

bool (*FolderIsForeignLink)(const char* folder) = SystemFolderIsForeignLink;

bool FindForeignLink(const char* path, char* found)
{
    CopyText(found, PathBufferSize, path);
    char* p = found;
    if (p[0] == '\\' && p[1] == '\\') {  // past "\\server\share\"
        p += 2;
        for (int separators = 0; *p && separators < 2; ++p)
            separators += *p == '\\';
    } else if (IsDrivePath(p)) {
        p += 3;
    } else {
        return false;
    }
    for (char* s = p; (s = std::strchr(s, '\\')) != nullptr; ++s) {
        *s = 0;
        if (FolderIsForeignLink(found))
            return true;
        *s = '\\';
    }
    found[0] = 0;
    return false;
}

const FreeSpaceCalls SystemDiskSpace = {SystemBytesAvailable, SystemClusters};
FreeSpaceCalls DiskSpace = SystemDiskSpace;

uint64_t FreeSpaceKB64(const char* path, uint32_t* clusterKB)
{
    if (clusterKB)
        *clusterKB = 1;
    if (!path || !path[0])
        return FreeSpaceUnknown64;
    char copy[PathBufferSize];
    CopyText(copy, sizeof copy, path);
    if (IsDrivePath(copy))
        copy[3] = 0;
    uint64_t result = FreeSpaceUnknown64;
    char queried[PathBufferSize + 1];
    CopyText(queried, sizeof queried, copy);
    if (queried[0] == '\\' && queried[1] == '\\')
        AppendBackslash(queried);
    else
        StripBackslash(queried);
    uint64_t bytes = 0;
    bool supported = false;
    if (DiskSpace.bytesAvailable(queried, &bytes, &supported))
        result = bytes >> 10;
    if (result != FreeSpaceUnknown64 && !clusterKB)
        return result;
    char root[PathBufferSize];
    CopyText(root, sizeof root, copy);
    if (root[0] && root[1] == ':' && !(root[0] == '\\' && root[1] == '\\')) {
        root[2] = '\\';
        root[3] = 0;
    }
    uint32_t spc, bps, freeClusters;
    if (!DiskSpace.clusters(root, &spc, &bps, &freeClusters))
        return result;
    uint64_t clusterBytes = static_cast<uint64_t>(spc) * bps;
    if (result == FreeSpaceUnknown64)
        result = (clusterBytes / 256) * freeClusters / 4;
    if (clusterKB)
        *clusterKB = static_cast<uint32_t>((clusterBytes + 1023) / 1024);
    return result;
}

uint32_t FreeSpaceKB(const char* path, uint32_t* clusterKB)
{
    uint64_t kilobytes = FreeSpaceKB64(path, clusterKB);
    if (kilobytes == FreeSpaceUnknown64)
        return FreeSpaceUnknown;
    return kilobytes >= 0xFFFFFFFEull ? FreeSpaceHuge : static_cast<uint32_t>(kilobytes);
}

int CreateFolderPath(const char* path)
{
    // Checked before a level is made through a link, and again once all are there.
    char link[PathBufferSize];
    if (FindForeignLink(path, link)) {
        LogLine("A link that neither the system nor an administrator owns: %s", link);
        return 2;
    }
    char* copy = nullptr;
    uint32_t length = TextLength(path);
    if (!AllocateRetry(length + 1, &copy))
        return -1;
    CopyText(copy, length + 1, path);
    int result = 0;
    char* last = LastBackslash(copy);
    if (last) {
        last[1] = 0;
        char* p = copy;
        if (p[0] == '\\' && p[1] == '\\')
            p += 2;
        else if (IsDrivePath(p))
            p += 3;
        // The levels end at the backslashes from p on. The deepest one that exists is found
        // first, going up: the files of a folder follow each other, so it is usually the
        // folder itself or its parent, where entering every level from the root cost a
        // call into the file system per level (under Wine, a round trip to its server).
        char* from = p;
        bool levels = false;
        for (char* end = last + 1;;) {
            char* s = nullptr;  // the last "\" before end, found from p on (lead bytes)
            for (char* q = p; q < end; q = NextChar(q))
                if (*q == '\\')
                    s = q;
            if (!s)
                break;
            levels = true;
            *s = 0;
            bool exists = EnterFolderIfExists(copy);
            *s = '\\';
            if (exists) {
                from = s + 1;
                break;
            }
            end = s;
        }
        // Then down again, making each level below it.
        for (char* s = from; (s = FirstBackslash(s)) != nullptr; ++s) {
            *s = 0;
            bool made = MakeFolder(copy);
            *s = '\\';
            if (!made) {
                result = 1;
                break;
            }
        }
        if (!levels) {
            StripBackslash(copy);
            if (!MakeFolder(copy))
                result = 1;
        }
    }
    FreeAndClear(&copy);
    if (result == 0 && FindForeignLink(path, link)) {
        LogLine("A link that neither the system nor an administrator owns: %s", link);
        result = 2;
    }
    return result;
}

int ValidateDestination()
{
    char folder[PathBufferSize];
    CopyText(folder, sizeof folder, InstallDir);
    StripBackslash(folder);
    if (!folder[0])
        return DestinationInvalid;
    char full[PathBufferSize];
    DWORD n = GetFullPathNameA(folder, sizeof full, full, nullptr);
    if (n && n < sizeof full)
        CopyText(folder, sizeof folder, full);
    StripBackslash(folder);
    // The name the folders are made under, which the uninstall data then lists.
    if (!TrimComponentEnds(folder)) {
        LogLine("Destination refused (a folder name of dots and blanks): \"%s\"", folder);
        return DestinationInvalid;
    }
    AppendBackslash(folder);
    if (RefuseForeignLink(folder) != DestinationUsable)
        return DestinationInvalid;
    StripBackslash(folder);
    if (EnterFolderIfExists(folder)) {
        AppendBackslash(folder);
        CopyText(InstallDir, PathBufferSize, folder);
        return DestinationUsable;
    }
    // A quiet run makes the folder it was given without asking: nobody is there to say yes.
    const char* question = GetText(TextGroupMessages, 6);
    if (*question && !Quiet && UiShowMessage(question, StyleQuestion) != AnswerYes)
        return DestinationDeclined;
    AppendBackslash(folder);
    CopyText(InstallDir, PathBufferSize, folder);
    if (PreviewMode)
        return DestinationUsable;
    if (CreateFolderPath(folder) == 2)
        return DestinationInvalid;
    StripBackslash(folder);
    if (!EnterFolderIfExists(folder))
        return DestinationInvalid;
    LogLine("Destination folder created: %s", folder);
    AppendBackslash(folder);
    CopyText(InstallDir, PathBufferSize, folder);
    return DestinationUsable;
}

bool CheckSpace()
{
    uint32_t clusterKB = 1;
    uint64_t freeKB = FreeSpaceKB64(InstallDir, &clusterKB);
    uint32_t clusterBytes = clusterKB * 1024;
    ReadOnlyExisting = false;
    uint64_t total = 0, largest = 0;
    bool skipCheck = CurrentTexts && (CurrentTexts->options & SkipExistingFileCheck);
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (view.flags & (BesideInstaller | FolderOnly))
            continue;
        uint64_t size = RoundToClusters(view.size, clusterBytes);
        if (size > largest)
            largest = size;
        if (skipCheck && view.destination != DestFonts && !(view.flags & CheckInUseAtUninstall)) {
            total += size;
            continue;
        }
        ResolveTarget(record);
        if (!TargetPath[0])
            continue;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(TargetPath, &found);
        if (search == INVALID_HANDLE_VALUE) {
            total += size;
            continue;
        }
        FindClose(search);
        uint64_t existing = RoundToClusters(
            (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow, clusterBytes);
        if (size > existing)
            total += size - existing;
        if (view.destination == DestFonts)
            SetFileRecordFlags(record, view.flags | FontWasPresent);
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            ReadOnlyExisting = true;
    }
    return SpaceTooSmall(total, largest, freeKB);
}
