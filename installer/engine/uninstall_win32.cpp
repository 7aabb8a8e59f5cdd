// The uninstall data appended to the uninstaller, the Uninstall key, and the remembered
// installation folder.
#include <windows.h>

#include "core/log.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/registry_root_win32.h"
#include "engine/components.h"
#include "archive/filelist.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"

RecordAccess EngineRecords = {nullptr, nullptr};

namespace {

const char UninstallKeyPrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void WriteHeader(FileHandle file, uint16_t kind, uint16_t flags, uint32_t length)
{
    unsigned char header[BlockHeaderSize];
    PutU16(header, kind);
    PutU16(header + 2, flags);
    PutU32(header + 4, length);
    WriteExact(file, header, sizeof header);
}

// The last 8 bytes of an open file, when they are an end block; its flags in *flags.
bool EndsWithEndBlock(FileHandle file, uint16_t* flags)
{
    uint32_t size = FileSize(file);
    unsigned char tail[BlockHeaderSize];
    if (size == 0xFFFFFFFF || size < BlockHeaderSize ||
        SeekStart(file, size - BlockHeaderSize) == 0xFFFFFFFF ||
        ReadExact(file, tail, sizeof tail) != 0)
        return false;
    *flags = GetU16(tail + 2);
    return GetU16(tail) == KindUninstallEnd && GetU32(tail + 4) == 0;
}

bool Listed(int32_t outcome)
{
    return outcome == Outcome::Replaced || outcome == Outcome::Installed ||
           outcome == Outcome::PendingRestart || outcome == Outcome::Unchanged;
}

// The flags byte of a RemoveFilesBlock entry for an installed record.
unsigned char EntryFlags(const FileRecordView& view)
{
    unsigned char flags = 0;
    if (view.destination != DestInstallDir && (view.flags & SharedFile))
        flags |= EntrySharedFile;
    if (view.flags & CheckInUseAtUninstall)
        flags |= EntryCheckInUse;
    if (view.destination == DestFonts)
        flags |= EntryFont;
    if ((view.flags & SelfRegister) && !(view.fileOptions & (RegistryScript | TypeLibrary)))
        flags |= EntrySelfRegistered;
    return flags;
}

// Appends the RemoveFilesBlock at the end of `file`, in place of its final end block.
void WriteRemoveFiles(FileHandle file)
{
    uint32_t start = SeekEnd(file, 0);
    unsigned char zero[4] = {0, 0, 0, 0};
    WriteExact(file, zero, sizeof zero);
    uint32_t count = 0;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        TargetPath[0] = 0;
        if (EngineRecords.resolveTarget)
            EngineRecords.resolveTarget(record);
        if (!TargetPath[0])
            continue;
        FileRecordView view;
        ReadFileRecord(record, &view);
        int32_t outcome = EngineRecords.outcomeOf ? EngineRecords.outcomeOf(record) : 0;
        if (view.flags & FolderOnly) {
            if (WriteFileEntry(file, 0))
                ++count;
        } else if (Listed(outcome) && !(view.flags & FontWasPresent)) {
            if (WriteFileEntry(file, EntryFlags(view)))
                ++count;
        }
    }
    uint32_t length = CurrentPosition(file) - start;
    SeekStart(file, start - BlockHeaderSize);
    WriteHeader(file, KindRemoveFilesBlock, 0, length);
    unsigned char counted[4];
    PutU32(counted, count);
    WriteExact(file, counted, sizeof counted);
    SeekEnd(file, 0);
}

}  // namespace

bool WriteCountedString(FileHandle file, const char* text)
{
    uint32_t length = TextLength(text);
    if (length > 0xFFFF)
        length = 0xFFFF;
    unsigned char counted[2];
    PutU16(counted, static_cast<uint16_t>(length));
    return WriteExact(file, counted, sizeof counted) == 0 &&
           (length == 0 || WriteExact(file, text, length) == 0);
}

bool WriteFileEntry(FileHandle file, unsigned char flags)
{
    char folder[TargetPathSize];
    char name[TargetPathSize];
    if (!SplitEntryPath(TargetPath, InstallDir, folder, sizeof folder, name, sizeof name))
        return false;
    return WriteCountedString(file, folder) && WriteCountedString(file, name) &&
           WriteExact(file, &flags, 1) == 0;
}

void WriteUninstallKey()
{
    if (!CurrentTexts || !(CurrentTexts->options & RegisterUninstall))
        return;
    const char* product = CurrentTexts->productName;
    if (!product || !product[0])
        return;
    char keyName[PathBufferSize + 64];
    CopyText(keyName, sizeof keyName, UninstallKeyPrefix);
    if (!AppendText(keyName, sizeof keyName, product))
        return;
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, keyName, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(product),
                   TextLength(product));
    RegSetValueExA(key, "UninstallString", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(UninstallerPath), TextLength(UninstallerPath));
    RegCloseKey(key);
    LogLine("Registry: HKEY_LOCAL_MACHINE\\%s (DisplayName, UninstallString)", keyName);
}

void WriteUninstallData()
{
    if (!UninstallerPath[0]) {
        CreateShortcuts(NO_FILE);
        return;
    }
    // The data replaces the end block that closes the file; a file that does not end with
    // one is not an uninstaller of ours and is left untouched.
    FileHandle file = OpenExisting(UninstallerPath, OpenReadWrite);
    uint16_t endFlags = 0;
    if (file != NO_FILE && !EndsWithEndBlock(file, &endFlags)) {
        CloseFile(file);
        file = NO_FILE;
    }
    AppendBackslash(InstallDir);
    if (file != NO_FILE)
        WriteRemoveFiles(file);
    CreateShortcuts(file);
    WriteUninstallKey();
    if (file == NO_FILE)
        return;
    uint32_t listSize = 0;
    const unsigned char* list = CurrentRegistryList(&listSize);
    if (list && listSize)
        WriteExact(file, list, listSize);
    WriteHeader(file, KindUninstallEnd, UninstallDataAppended, 0);
    CloseFile(file);
    LogLine("Uninstall data written to %s", UninstallerPath);
}

void RecordInstallFolder()
{
    StripBackslash(InstallDir);
    const LanguageTexts* texts = CurrentTexts;
    if (texts && (texts->options & StoreFolderInRegistry) && texts->folderRegistryKey) {
        HKEY key;
        if (RegCreateKeyA(FolderRoot(texts->folderRegistryRoot), texts->folderRegistryKey, &key) ==
            ERROR_SUCCESS) {
            RegSetValueExA(key, texts->folderRegistryValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(InstallDir), TextLength(InstallDir) + 1);
            RegCloseKey(key);
            LogLine("Registry: folder remembered under %s", texts->folderRegistryKey);
        }
    }
    if (texts && (texts->options & StoreFolderInIni) && texts->folderIniFile &&
        texts->folderIniSection && texts->folderIniKey) {
        WritePrivateProfileStringA(texts->folderIniSection, texts->folderIniKey, InstallDir,
                                   texts->folderIniFile);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, texts->folderIniFile);
        LogLine("Folder remembered in %s", texts->folderIniFile);
    }
    AppendBackslash(InstallDir);
}

bool CanAppendToUninstaller(const char* path)
{
    FileHandle file = OpenExisting(path, OpenRead);
    if (file == NO_FILE)
        return false;
    uint16_t flags = 0;
    bool complete = EndsWithEndBlock(file, &flags) && (flags & UninstallDataAppended);
    CloseFile(file);
    return complete;
}
