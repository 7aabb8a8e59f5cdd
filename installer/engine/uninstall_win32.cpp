// The uninstall data appended to the uninstaller, the Uninstall key, and the remembered
// installation folder.
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/registry_root_win32.h"
#include "engine/components.h"
#include "archive/entry_rules.h"
#include "archive/filelist.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"

RecordAccess EngineRecords = {nullptr, nullptr};
UninstallDataWriter DataWriter = {WriteExact, false};

namespace {

// The uninstall data before this installation (the uninstaller file up to its end block),
// for the test of what an earlier installation of the product listed; null when none.
unsigned char* EarlierData;
uint32_t EarlierDataSize;

// PE header fields that locate the end of the program image.
constexpr uint32_t DosNewHeaderField = 0x3C;
constexpr uint32_t PeHeadersSize = 24;  // signature and COFF header
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t CertificateEntry32 = 128, CertificateEntry64 = 144;

const char UninstallKeyPrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void WriteHeader(FileHandle file, uint16_t kind, uint16_t flags, uint32_t length)
{
    unsigned char header[BlockHeaderSize];
    PutU16(header, kind);
    PutU16(header + 2, flags);
    PutU32(header + 4, length);
    WriteData(file, header, sizeof header);
}

bool ReadAt(FileHandle file, uint32_t at, void* buffer, uint32_t count)
{
    return SeekStart(file, at) == at && ReadExact(file, buffer, count) == 0;
}

uint32_t Larger(uint32_t a, uint32_t b)
{
    return a > b ? a : b;
}

// The first byte after the program image (its sections' raw data and a certificate table),
// where the uninstaller starts reading its data; 0 when the headers are not a PE image's.
uint32_t ImageEnd(FileHandle file)
{
    unsigned char b[SectionHeaderSize];
    if (!ReadAt(file, 0, b, 2) || b[0] != 'M' || b[1] != 'Z' ||
        !ReadAt(file, DosNewHeaderField, b, 4))
        return 0;
    uint32_t pe = GetU32(b);
    if (!ReadAt(file, pe, b, PeHeadersSize + 2) || GetU32(b) != 0x4550)
        return 0;
    uint32_t sections = GetU16(b + 6), optionalSize = GetU16(b + 20);
    uint32_t optional = pe + PeHeadersSize;
    uint32_t certificate = GetU16(b + 24) == 0x20b ? CertificateEntry64 : CertificateEntry32;
    uint32_t table = optional + optionalSize;
    uint32_t end = table + sections * SectionHeaderSize;
    for (uint32_t i = 0; i < sections; ++i) {
        if (!ReadAt(file, table + i * SectionHeaderSize, b, SectionHeaderSize))
            return 0;
        if (GetU32(b + 16))
            end = Larger(end, GetU32(b + 20) + GetU32(b + 16));
    }
    if (optionalSize >= certificate + 8 && ReadAt(file, optional + certificate, b, 8) &&
        GetU32(b + 4))
        end = Larger(end, GetU32(b) + GetU32(b + 4));
    return end;
}

// The end block that closes the uninstall data, as the uninstaller reads it: the first one
// after the program image. What follows it (the remains of an append that never completed)
// is not data. A file whose image cannot be walked is taken by its last 8 bytes.
bool FindEndBlock(FileHandle file, uint32_t* at, uint16_t* flags)
{
    uint32_t size = FileSize(file);
    if (size == 0xFFFFFFFF || size < BlockHeaderSize)
        return false;
    unsigned char header[BlockHeaderSize];
    uint32_t position = ImageEnd(file);
    while (position && position <= size - BlockHeaderSize &&
           ReadAt(file, position, header, BlockHeaderSize)) {
        uint32_t length = GetU32(header + 4);
        if (GetU16(header) == KindUninstallEnd) {
            if (length)
                break;
            *at = position;
            *flags = GetU16(header + 2);
            return true;
        }
        if (length > size - position - BlockHeaderSize)
            break;
        position += BlockHeaderSize + length;
    }
    position = size - BlockHeaderSize;
    if (!ReadAt(file, position, header, BlockHeaderSize) || GetU16(header) != KindUninstallEnd ||
        GetU32(header + 4))
        return false;
    *at = position;
    *flags = GetU16(header + 2);
    return true;
}

unsigned char LowerLetter(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// True when the earlier uninstall data holds the entry of `folder` and `name` (letters of
// either case): a file an earlier installation of the product wrote.
bool ListedEarlier(const char* folder, const char* name)
{
    unsigned char entry[2 * TargetPathSize + 4];
    uint32_t folderLength = TextLength(folder), nameLength = TextLength(name);
    PutU16(entry, static_cast<uint16_t>(folderLength));
    std::memcpy(entry + 2, folder, folderLength);
    PutU16(entry + 2 + folderLength, static_cast<uint16_t>(nameLength));
    std::memcpy(entry + 4 + folderLength, name, nameLength);
    uint32_t length = folderLength + nameLength + 4;
    for (uint32_t at = 0; EarlierData && at + length <= EarlierDataSize; ++at) {
        uint32_t i = 0;
        while (i < length && LowerLetter(EarlierData[at + i]) == LowerLetter(entry[i]))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

// A file left as it was is listed only when an earlier installation of this product wrote
// it: what was on the machine before the product stays after it.
// The entry strings of TargetPath, for the file the system made there (NormalizeTargetPath).
bool EntryOfTarget(char* folder, char* name)
{
    char target[TargetPathSize];
    CopyText(target, sizeof target, TargetPath);
    return NormalizeTargetPath(target) &&
           SplitEntryPath(target, InstallDir, folder, TargetPathSize, name, TargetPathSize);
}

bool UnchangedWasOurs()
{
    char folder[TargetPathSize];
    char name[TargetPathSize];
    return EntryOfTarget(folder, name) && ListedEarlier(folder, name);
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

// Writes the contents of the RemoveFilesBlock (count and entries) at the position of
// `file`; returns their length.
uint32_t WriteRemoveFiles(FileHandle file)
{
    uint32_t start = CurrentPosition(file);
    unsigned char zero[4] = {0, 0, 0, 0};
    WriteData(file, zero, sizeof zero);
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
        } else if (Listed(outcome) && !(view.flags & FontWasPresent) &&
                   (outcome != Outcome::Unchanged || UnchangedWasOurs())) {
            if (WriteFileEntry(file, EntryFlags(view)))
                ++count;
        }
    }
    uint32_t length = CurrentPosition(file) - start;
    SeekStart(file, start);
    unsigned char counted[4];
    PutU32(counted, count);
    WriteData(file, counted, sizeof counted);
    SeekEnd(file, 0);
    return length;
}

}  // namespace

bool WriteData(FileHandle file, const void* buffer, uint32_t count)
{
    if (!DataWriter.failed && DataWriter.write(file, buffer, count) != 0)
        DataWriter.failed = true;
    return !DataWriter.failed;
}

bool WriteCountedString(FileHandle file, const char* text)
{
    uint32_t length = TextLength(text);
    if (length > 0xFFFF)
        length = 0xFFFF;
    unsigned char counted[2];
    PutU16(counted, static_cast<uint16_t>(length));
    return WriteData(file, counted, sizeof counted) &&
           (length == 0 || WriteData(file, text, length));
}

bool WriteFileEntry(FileHandle file, unsigned char flags)
{
    char folder[TargetPathSize];
    char name[TargetPathSize];
    // What the uninstaller would take as damaged data is never written (entry_rules.h):
    // the data fails instead, rather than list less than was installed.
    if (!EntryOfTarget(folder, name) || !IsEntryFolder(folder, TextLength(folder)) ||
        (name[0] && !IsPlainName(name, TextLength(name)))) {
        LogLine("Uninstall entry refused (not a path the uninstaller can remove): %s", TargetPath);
        DataWriter.failed = true;
        return false;
    }
    return WriteCountedString(file, folder) && WriteCountedString(file, name) &&
           WriteData(file, &flags, 1);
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
    WriteIdentityValues(key);
    RegCloseKey(key);
    LogLine("Registry: HKEY_LOCAL_MACHINE\\%s (DisplayName, UninstallString)", keyName);
}

bool WriteUninstallData()
{
    if (!UninstallerPath[0]) {
        CreateShortcuts(NO_FILE);
        return true;
    }
    // The data goes into the file that will be in place: the new uninstaller when it waits
    // for the restart. A file without an end block is not an uninstaller of ours and is
    // left untouched.
    FileHandle file =
        OpenExisting(UninstallDataPath[0] ? UninstallDataPath : UninstallerPath, OpenReadWrite);
    uint32_t end = 0;
    uint16_t endFlags = 0;
    if (file != NO_FILE && !FindEndBlock(file, &end, &endFlags)) {
        CloseFile(file);
        file = NO_FILE;
    }
    AppendBackslash(InstallDir);
    DataWriter.failed = false;
    uint32_t body = end + BlockHeaderSize;
    uint32_t filesLength = 0;
    if (file != NO_FILE) {
        // The new blocks go after the end block, which meanwhile still closes the data that
        // the uninstaller reads; the remains of an append that never completed go first.
        if (SeekStart(file, body) != body || !SetEndOfFile(file))
            DataWriter.failed = true;
        filesLength = WriteRemoveFiles(file);
    }
    CreateShortcuts(file);
    WriteUninstallKey();
    FreeAndClear(&EarlierData);
    if (file == NO_FILE)
        return true;
    uint32_t listSize = 0;
    const unsigned char* list = CurrentRegistryList(&listSize);
    if (list && listSize)
        WriteData(file, list, listSize);
    WriteHeader(file, KindUninstallEnd, UninstallDataAppended, 0);
    // Once all of it is on the disk, one small write makes it part of the data: the files
    // block's header in place of the old end block. Any failure cuts the file back, and
    // the earlier installations' data reads as before.
    bool done = !DataWriter.failed && FlushFileBuffers(file) && SeekStart(file, end) == end;
    if (done) {
        WriteHeader(file, KindRemoveFilesBlock, 0, filesLength);
        done = !DataWriter.failed && FlushFileBuffers(file);
    }
    if (!done) {
        DataWriter.failed = false;
        SeekStart(file, end);
        WriteHeader(file, KindUninstallEnd, endFlags, 0);
        SeekStart(file, body);
        SetEndOfFile(file);
    }
    CloseFile(file);
    if (done)
        LogLine("Uninstall data written to %s", UninstallerPath);
    else
        LogLine("Uninstall data could not be written to %s", UninstallerPath);
    return done;
}

void RememberEarlierData(const char* path)
{
    FreeAndClear(&EarlierData);
    EarlierDataSize = 0;
    FileHandle file = OpenExisting(path, OpenRead);
    uint32_t end = 0;
    uint16_t flags = 0;
    if (file != NO_FILE && FindEndBlock(file, &end, &flags) && (flags & UninstallDataAppended) &&
        AllocateRetry(end ? end : 1, &EarlierData)) {
        if (ReadAt(file, 0, EarlierData, end))
            EarlierDataSize = end;
        else
            FreeAndClear(&EarlierData);
    }
    CloseFile(file);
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
    uint32_t end = 0;
    uint16_t flags = 0;
    bool complete = FindEndBlock(file, &end, &flags) && (flags & UninstallDataAppended);
    CloseFile(file);
    return complete;
}
