// IsFileLocked, ReplaceTargetFile, ScheduleRename, MakeTempProgramFile and RelaunchFromCopy over
// the file system, the INI files and the registry.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

#include "core/archive.h"
#include "core/globals.h"
#include "engine/components.h"
#include "engine/locked.h"

namespace {

constexpr uint32_t ComparePieceSize = 8192;
constexpr uint32_t WininitSlack = 512;
const char RenameSection[] = "Rename";
const char RunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The write test of the C library: true when `path` may be written, else errno tells.
bool Writable(const char* path)
{
    return _access(path, 2) == 0;
}

bool WriteDeniedByAttribute(const char* path)
{
    return !Writable(path) && errno == EACCES;
}

void SetReadOnly(const char* path, bool on)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    attributes =
        on ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

// A delete that failed because the file is in use or protected (EACCES in C terms).
bool DeniedError(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// True when the files at `a` and `b` both open for reading and hold the same `size` bytes.
bool SameBytes(const char* a, const char* b, uint32_t size)
{
    FileHandle first = OpenExisting(a, OpenRead);
    if (first == NO_FILE)
        return false;
    FileHandle second = OpenExisting(b, OpenRead);
    bool same = second != NO_FILE && FileSize(first) == size;
    unsigned char* pieces = nullptr;
    if (same && size && !AllocateRetry(2 * ComparePieceSize, &pieces))
        same = false;
    for (uint32_t done = 0; same && done < size;) {
        uint32_t piece = size - done < ComparePieceSize ? size - done : ComparePieceSize;
        same = !ReadExact(first, pieces, piece) &&
               !ReadExact(second, pieces + ComparePieceSize, piece) &&
               std::memcmp(pieces, pieces + ComparePieceSize, piece) == 0;
        done += piece;
    }
    FreeAndClear(&pieces);
    CloseFile(second);
    CloseFile(first);
    return same;
}

void ShortName(const char* path, char* shortPath)
{
    DWORD n = GetShortPathNameA(path, shortPath, PathBufferSize);
    if (n == 0 || n >= PathBufferSize)
        CopyText(shortPath, PathBufferSize, path);
}

// The 95 family's delete at restart: a "Rename" line whose key is "NUL". The profile
// routine cannot write a second "NUL" key (it would replace the first), so the line is
// written under a placeholder key and the key is then changed in the file itself.
void ScheduleDeleteInWininit(const char* wininit, const char* shortSource)
{
    WritePrivateProfileStringA(RenameSection, "xyz", shortSource, wininit);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, wininit);
    FileHandle file = OpenExisting(wininit, OpenReadWrite);
    if (file == NO_FILE)
        return;
    uint32_t size = FileSize(file);
    char* text = nullptr;
    if (size != INVALID_FILE_SIZE && AllocateZeroed(size + WininitSlack, &text) &&
        !ReadExact(file, text, size) && PatchDeleteLine(text, size, shortSource)) {
        SeekStart(file, 0);
        WriteExact(file, text, size);
    }
    FreeAndClear(&text);
    CloseFile(file);
}

// The length of the program and its archive up to the file data, by walking the block
// headers from ArchiveStart; 0 on failure.
uint32_t LengthBeforeFileData(FileHandle program)
{
    uint32_t position = ArchiveStart;
    for (;;) {
        unsigned char header[BlockHeaderSize];
        if (SeekStart(program, position) == INVALID_SET_FILE_POINTER ||
            ReadExact(program, header, BlockHeaderSize))
            return 0;
        uint16_t kind = GetU16(header + BlockHeaderOffset::kind);
        uint32_t length = GetU32(header + BlockHeaderOffset::length);
        if (kind == KindFileDataBlock)
            return position + BlockHeaderSize + FileDataSizeFieldSize;
        uint32_t next = position + BlockHeaderSize + length;
        if (next < position)
            return 0;
        position = next;
    }
}

// The copy's command line: its path, in quotation marks when it holds a blank (temporary
// folders often do, "Documents and Settings"), then `switches`. False when it does not fit.
bool CopyCommandLine(char* out, const char* copyPath, const char* switches)
{
    bool blank = false;
    for (const char* p = copyPath; *p; ++p)
        blank = blank || *p == ' ';
    out[0] = 0;
    return (!blank || AppendText(out, PathBufferSize, "\"")) &&
           AppendText(out, PathBufferSize, copyPath) &&
           (!blank || AppendText(out, PathBufferSize, "\"")) &&
           AppendText(out, PathBufferSize, switches);
}

}  // namespace

// Writes `commandLine` as a RunOnce value under the first free name.
RunOnceResult RegisterRunOnce(const char* commandLine)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RunOnceKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return RunOnceFailed;
    RunOnceResult result = RunOnceNoFreeName;
    while (*RunOnceCounter < RunOnceLimit) {
        char name[16];
        RunOnceValueName(name, sizeof name, (*RunOnceCounter)++);
        if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            result =
                RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(commandLine),
                               TextLength(commandLine)) == ERROR_SUCCESS
                    ? RunOnceWritten
                    : RunOnceFailed;
            break;
        }
    }
    RegCloseKey(key);
    return result;
}

bool IsFileLocked(const char* path)
{
    if (Writable(path))
        return !FileOpens(path, OpenReadWrite);
    if (errno != EACCES)
        return false;  // no such file
    SetReadOnly(path, false);
    if (WriteDeniedByAttribute(path))
        return true;  // still denied: the attribute stays cleared
    bool opens = FileOpens(path, OpenReadWrite);
    SetReadOnly(path, true);
    return !opens;
}

void ReplaceTargetFile(const unsigned char* record, const char* tempPath, int32_t* outcome)
{
    *outcome = Outcome::CannotReplace;
    if (IsNt) {
        // A target that does not exist yet (a first installation) takes the new file in a
        // move that replaces nothing: one lookup of a missing name, where a test of its
        // attributes, a test of its existence and the move took three (under Wine, each
        // reads the whole folder to find that the name is missing).
        if (MoveFileExA(tempPath, TargetPath, MOVEFILE_WRITE_THROUGH)) {
            *outcome = Outcome::Installed;
            return;
        }
    }
    bool readOnly = WriteDeniedByAttribute(TargetPath);
    if (IsNt) {
        // One step: the old file keeps its name until the new one takes it, so a delete
        // that stays pending (the target open with delete sharing) or the end of this
        // process between two calls can never leave the target missing.
        bool existed = PathExists(TargetPath);
        if (readOnly)
            SetReadOnly(TargetPath, false);
        if (MoveFileExA(tempPath, TargetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (readOnly)
                SetReadOnly(TargetPath, true);
            *outcome = existed ? Outcome::Replaced : Outcome::Installed;
            return;
        }
        if (readOnly)
            SetReadOnly(TargetPath, true);
        // Whatever stopped the move, the new file is kept for the restart.
    } else if (readOnly) {
        // The 95 family has no replacing move: delete, then rename.
        SetReadOnly(TargetPath, false);
        if (DeleteFileA(TargetPath)) {
            if (MoveFileA(tempPath, TargetPath)) {
                SetReadOnly(TargetPath, true);
                *outcome = Outcome::Replaced;
            }
            return;
        }
    } else if (DeleteFileA(TargetPath)) {
        if (MoveFileA(tempPath, TargetPath))
            *outcome = Outcome::Replaced;
        return;
    } else if (!DeniedError(GetLastError())) {
        if (MoveFileA(tempPath, TargetPath))
            *outcome = Outcome::Installed;
        return;
    }
    // The target is held (or protected): the same bytes count as replaced, other bytes
    // wait for the restart.
    uint32_t size = GetU32(record + FileRecordOffset::size);
    if (SameBytes(TargetPath, tempPath, size)) {
        DeleteFileA(tempPath);
        *outcome = Outcome::Replaced;
    } else if (ScheduleRename(TargetPath, tempPath)) {
        RestartNeeded = 1;
        *outcome = Outcome::PendingRestart;
    }
}

bool ScheduleRename(const char* target, const char* source)
{
    if (target)
        SetReadOnly(target, false);
    if (IsNt) {
        if (target)
            return MoveFileExA(source, target,
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
        return MoveFileExA(source, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    }
    char shortSource[PathBufferSize];
    char wininit[PathBufferSize];
    ShortName(source, shortSource);
    GetWindowsDirectoryA(wininit, PathBufferSize);
    AppendText(wininit, PathBufferSize, "\\WININIT.INI");
    if (target) {
        char shortTarget[PathBufferSize];
        ShortName(target, shortTarget);
        WritePrivateProfileStringA(RenameSection, shortTarget, shortSource, wininit);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, wininit);
        return true;
    }
    ScheduleDeleteInWininit(wininit, shortSource);
    return true;
}

FileHandle MakeTempProgramFile()
{
    char folder[PathBufferSize];
    DWORD n = GetTempPathA(PathBufferSize, folder);
    if (n == 0 || n >= PathBufferSize)
        return NO_FILE;
    AppendBackslash(folder);
    for (uint32_t number = 1; number <= 998; ++number) {
        char digits[12];
        FormatDecimal(digits, sizeof digits, number);
        CopyText(TempPath, PathBufferSize, folder);
        AppendText(TempPath, PathBufferSize, "_inst");
        AppendText(TempPath, PathBufferSize, digits);
        if (!AppendText(TempPath, PathBufferSize, ".exe"))
            return NO_FILE;
        // Created only when no file of that name exists, in one step: a name that another
        // program takes between a test and the creation is never overwritten.
        FileHandle created = CreateFileA(TempPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != NO_FILE)
            return created;
    }
    return NO_FILE;
}

// A signed program's certificate table follows its archive, beyond what the copy holds: the
// copy's entry for it is cleared so that it points past no end. Always true.
static bool DropCertificateEntry(unsigned char* image, uint32_t length)
{
    if (length > 0x200 && GetU32(image + 0x3C) < length - 0x100) {
        uint32_t pe = GetU32(image + 0x3C);
        unsigned char* entry = image + pe + 24 + (image[pe + 25] == 2 ? 112 : 96) + 4 * 8;
        std::memset(entry, 0, 8);
    }
    return true;
}

bool RelaunchFromCopy(int showCommand, bool atRestart)
{
    FileHandle copy = MakeTempProgramFile();
    if (copy == NO_FILE)
        return false;
    FileHandle program = OpenExisting(ProgramPath, OpenRead);
    uint32_t length = 0;
    if (program != NO_FILE)
        length = atRestart ? FileDataStart : LengthBeforeFileData(program);
    unsigned char* image = nullptr;
    bool copied = length && AllocateRetry(length, &image) &&
                  SeekStart(program, 0) != INVALID_SET_FILE_POINTER &&
                  !ReadExact(program, image, length) && DropCertificateEntry(image, length) &&
                  !WriteExact(copy, image, length);
    FreeAndClear(&image);
    CloseFile(program);
    CloseFile(copy);
    char copyPath[PathBufferSize];
    CopyText(copyPath, sizeof copyPath, TempPath);
    if (copied) {
        char switches[PathBufferSize];
        char digits[16];
        if (atRestart) {
            FormatDecimal(digits, sizeof digits, static_cast<uint32_t>(CurrentLanguage + 1));
            CopyText(switches, sizeof switches, " /B");
            copied = AppendText(switches, sizeof switches, digits) &&
                     AppendText(switches, sizeof switches, " /DEL") &&
                     (RunAtExit || AppendText(switches, sizeof switches, " /N"));
        } else {
            CopyText(switches, sizeof switches, " /S\"");
            copied = AppendText(switches, sizeof switches, ProgramPath) &&
                     AppendText(switches, sizeof switches, "\" /DEL");
        }
        copied = copied && CopyCommandLine(TempPath, copyPath, switches);
    }
    // An incomplete copy, a command line cut short, a RunOnce value that could not be
    // written and a copy that did not start all leave nothing behind in the temporary folder.
    if (!copied || (atRestart ? RegisterRunOnce(TempPath) != RunOnceWritten
                              : WinExec(TempPath, static_cast<UINT>(showCommand)) <= 31)) {
        DeleteFileA(copyPath);
        return false;
    }
    return true;
}
