// The uninstall data appended to the uninstaller, the Uninstall key, and the remembered
// installation folder.
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/registry_root_win32.h"
#include "core/upgrade.h"
#include "engine/components.h"
#include "archive/entry_rules.h"
#include "archive/filelist.h"
#include "engine/shortcuts.h"
#include "engine/target.h"
#include "engine/uninstall.h"

RecordAccess EngineRecords = {nullptr, nullptr};
UninstallDataWriter DataWriter = {WriteExact, false};

namespace {

// The uninstall data before this installation (the uninstaller file up to its end block),
// for the test of what an earlier installation of the product listed; null when none.
unsigned char* EarlierData;
uint32_t EarlierDataSize;
uint32_t EarlierStart;  // its first block, after the program image

// The stamps of the entries written for this installation, two u32 each (size, sum).
uint32_t* Stamps;
uint32_t StampCount, StampCapacity;

// PE header fields that locate the end of the program image.
constexpr uint32_t DosNewHeaderField = 0x3C;
constexpr uint32_t PeHeadersSize = 24;  // signature and COFF header
constexpr uint32_t SectionHeaderSize = 40;
constexpr uint32_t CertificateEntry32 = 128, CertificateEntry64 = 144;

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

void AddStamp(uint32_t* count, uint32_t size, uint32_t sum)
{
    if (Stamps && StampCount < StampCapacity) {
        Stamps[2 * StampCount] = size;
        Stamps[2 * StampCount + 1] = sum;
        ++StampCount;
    }
    ++*count;
}

// A counted string at `at` of the earlier data, within `end`; moves past it.
bool TakeCounted(uint32_t* at, uint32_t end, const char** text, uint32_t* length)
{
    if (end - *at < 2 || (*length = GetU16(EarlierData + *at)) > end - *at - 2)
        return false;
    *text = reinterpret_cast<const char*>(EarlierData + *at + 2);
    *at += 2 + *length;
    return true;
}

// The stamps that describe the RemoveFilesBlock ending at `at` with `count` entries: the
// FileStampsBlock between it and the next files block; null when there is none.
const unsigned char* StampsAfter(uint32_t at, uint32_t count)
{
    while (at + BlockHeaderSize <= EarlierDataSize) {
        uint16_t kind = GetU16(EarlierData + at);
        uint32_t length = GetU32(EarlierData + at + 4);
        const unsigned char* content = EarlierData + at + BlockHeaderSize;
        if (kind == KindRemoveFilesBlock || length > EarlierDataSize - at - BlockHeaderSize)
            break;
        if (kind == KindFileStampsBlock && length >= StampsHeaderSize &&
            GetU32(content) == StampsSignature && GetU16(content + 4) == StampsVersion &&
            GetU32(content + 8) == count && (length - StampsHeaderSize) / 8 >= count)
            return content + StampsHeaderSize;
        at += BlockHeaderSize + length;
    }
    return nullptr;
}

// The target of an entry written for InstallDir (ending with "") into TempPath.
bool EntryTarget(const char* folder, uint32_t folderLength, const char* name, uint32_t nameLength)
{
    char* out = TempPath;
    out[0] = 0;
    if (folderLength && folder[0] == '.') {
        CopyText(out, PathBufferSize, InstallDir);
        if (folderLength > 2 &&
            !(CopyTextPart(out + TextLength(out), PathBufferSize - TextLength(out), folder + 2,
                           folderLength - 2) &&
              AppendText(out, PathBufferSize, "\\")))
            return false;
    } else if (!CopyTextPart(out, PathBufferSize, folder, folderLength)) {
        return false;
    } else {
        AppendBackslash(out);
    }
    uint32_t used = TextLength(out);
    return CopyTextPart(out + used, PathBufferSize - used, name, nameLength);
}

// Removes the folders of TempPath (below InstallDir) that the removal of its file left
// empty, up to InstallDir.
void RemoveEmptyFolders()
{
    uint32_t dirLength = TextLength(InstallDir);
    char* last;
    while ((last = LastBackslash(TempPath)) &&
           static_cast<uint32_t>(last - TempPath) >= dirLength) {
        *last = 0;
        if (!RemoveDirectoryA(TempPath))
            break;
    }
}

// Lists again, at the end of `file`, the entries of kind `kind` (files or shortcuts) of the
// earlier installations of the product that this one does not list (its entries run from
// `ours` to the end of `file`) and whose target is still there; returns their count.
// A plain file that the new installation no longer has and that is as it was installed
// (size and sum as the earlier stamps tell) is removed instead, with the folders below
// InstallDir that this empties; one changed by the user, unknown, shared, a font or a
// registered component stays listed with its flags, so that the uninstaller removes it.
uint32_t CarryEarlier(FileHandle file, uint32_t ours, uint16_t kind)
{
    uint32_t oursLength = CurrentPosition(file) - ours, count = 0;
    unsigned char* written = nullptr;
    bool files = kind == KindRemoveFilesBlock;
    if (EarlierData && EarlierStart && AllocateRetry(oursLength + 1, &written) &&
        ReadAt(file, ours, written, oursLength)) {
        SeekEnd(file, 0);
        for (uint32_t at = EarlierStart; at + BlockHeaderSize <= EarlierDataSize;) {
            uint32_t length = GetU32(EarlierData + at + 4);
            bool wanted = GetU16(EarlierData + at) == kind;
            at += BlockHeaderSize;
            if (length > EarlierDataSize - at)
                break;
            uint32_t end = at + length;
            uint32_t entries = wanted && length >= 4 ? GetU32(EarlierData + at) : 0;
            const unsigned char* stamps = files ? StampsAfter(end, entries) : nullptr;
            uint32_t p = at + 4;
            for (uint32_t i = 0; i < entries; ++i, stamps = stamps ? stamps + 8 : nullptr) {
                const char *folder, *name;
                uint32_t folderLength, nameLength, entryAt = p;
                p += !files;  // a shortcut's depth
                uint32_t textAt = p;
                if (p >= end || !TakeCounted(&p, end, &folder, &folderLength) ||
                    !TakeCounted(&p, end, &name, &nameLength) || p + files > end)
                    break;
                unsigned char flags = files ? EarlierData[p++] : 0;
                // Listed by this installation already (its folder and name)?
                uint32_t textLength = static_cast<uint32_t>(name - folder) + nameLength + 2;
                bool listed = false;
                for (uint32_t w = 0; !listed && w + textLength <= oursLength; ++w) {
                    uint32_t k = 0;
                    while (k < textLength &&
                           LowerLetter(written[w + k]) == LowerLetter(EarlierData[textAt + k]))
                        ++k;
                    listed = k == textLength;
                }
                // Only what the uninstaller accepts is carried; a target gone needs nothing.
                if (listed || !IsEntryFolder(folder, folderLength) ||
                    (!files && folder[0] == '.') ||
                    (nameLength ? !IsPlainName(name, nameLength) : !files) ||
                    !EntryTarget(folder, folderLength, name, nameLength) ||
                    (nameLength && !PathExists(TempPath)))
                    continue;
                if (nameLength && stamps && GetU32(stamps) != StampUnknown &&
                    !(flags & (EntrySharedFile | EntryFont | EntrySelfRegistered))) {
                    FileHandle old = OpenExisting(TempPath, OpenRead);
                    bool same = old != NO_FILE && FileSize(old) == GetU32(stamps) &&
                                FileChecksum(old) == GetU32(stamps + 4);
                    CloseFile(old);
                    if (same && DeleteFileA(TempPath)) {
                        LogLine("Removed, no longer part of the product: %s", TempPath);
                        if (folder[0] == '.')
                            RemoveEmptyFolders();
                        continue;
                    }
                    if (!same)
                        LogLine("Kept, changed since its installation: %s", TempPath);
                }
                if (WriteData(file, EarlierData + entryAt, p - entryAt))
                    AddStamp(&count, StampUnknown, StampUnknown);
            }
            at = end;
        }
    }
    FreeAndClear(&written);
    SeekEnd(file, 0);
    return count;
}

// Writes the FileStampsBlock of the entries just written.
void WriteStamps(FileHandle file)
{
    if (!Stamps)
        return;
    WriteHeader(file, KindFileStampsBlock, 0, StampsHeaderSize + 8 * StampCount);
    // Little-endian, as the system is.
    uint32_t header[StampsHeaderSize / 4] = {StampsSignature, StampsVersion, StampCount};
    WriteData(file, header, sizeof header);
    WriteData(file, Stamps, 8 * StampCount);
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
                AddStamp(&count, StampUnknown, StampUnknown);
        } else if (Listed(outcome) && !(view.flags & FontWasPresent) &&
                   (outcome != Outcome::Unchanged || UnchangedWasOurs())) {
            // What it holds once in place; a file left as it was is not known.
            bool written = outcome != Outcome::Unchanged;
            if (WriteFileEntry(file, EntryFlags(view)))
                AddStamp(&count, written ? view.size : StampUnknown,
                         written ? view.checksum : StampUnknown);
        }
    }
    if (UninstallDataPath[0])
        count += CarryEarlier(file, start + 4, KindRemoveFilesBlock);
    uint32_t length = CurrentPosition(file) - start;
    SeekStart(file, start);
    unsigned char counted[4];
    PutU32(counted, count);
    WriteData(file, counted, sizeof counted);
    SeekEnd(file, 0);
    return length;
}

}  // namespace

bool SharedReferenceHeldEarlier()
{
    // The fresh uninstaller lists the earlier installation's entries with this one's, once:
    // a shared file that installation listed already holds the reference of both.
    return UninstallDataPath[0] && UnchangedWasOurs();
}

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

namespace {

void SetText(HKEY key, const char* name, const char* text)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), TextLength(text) + 1);
}

}  // namespace

void WriteUninstallKey()
{
    if (!CurrentTexts || !(CurrentTexts->options & RegisterUninstall))
        return;
    const char* product = CurrentTexts->productName;
    char keyName[PathBufferSize + 64];
    if (!product || !product[0] || !UninstallKeyName(keyName, sizeof keyName))
        return;
    HKEY key;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, keyName, &key) != ERROR_SUCCESS)
        return;
    // The uninstaller's path quoted (its folder may hold blanks), as deployment tools run it.
    char command[PathBufferSize + 8];
    CopyText(command, sizeof command, "\"");
    AppendText(command, sizeof command, UninstallerPath);
    AppendText(command, sizeof command, "\"");
    SetText(key, "DisplayName", product);
    SetText(key, "UninstallString", command);
    AppendText(command, sizeof command, " /S");
    SetText(key, "QuietUninstallString", command);
    StripBackslash(InstallDir);
    SetText(key, "InstallLocation", InstallDir);
    AppendBackslash(InstallDir);
    WriteIdentityValues(key);
    RegCloseKey(key);
    LogLine("Registry: HKEY_LOCAL_MACHINE\\%s (DisplayName, UninstallString)", keyName);
}

namespace {

// After the data could not be written: the Uninstall entries whose command is this
// uninstaller (those of earlier installations here) go, since its data does not list what
// this run installed.
void ForgetUninstallKeys()
{
    char name[PathBufferSize], command[PathBufferSize + 2];
    CopyText(name, sizeof name, UninstallListKey);
    HKEY list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ | KEY_WRITE, &list) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;;) {
        DWORD size = sizeof name;
        LONG found = RegEnumKeyExA(list, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS || (found != ERROR_SUCCESS && found != ERROR_MORE_DATA))
            break;
        DWORD length = sizeof command - 1;
        HKEY entry;
        bool ours = false;
        if (found == ERROR_SUCCESS &&
            RegOpenKeyExA(list, name, 0, KEY_QUERY_VALUE, &entry) == ERROR_SUCCESS) {
            if (RegQueryValueExA(entry, "UninstallString", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(command), &length) == ERROR_SUCCESS) {
                command[length] = 0;
                char* path = command;
                uint32_t n = TextLength(path);
                if (n >= 2 && path[0] == '"' && path[n - 1] == '"') {
                    path[n - 1] = 0;
                    ++path;
                }
                ours = lstrcmpiA(path, UninstallerPath) == 0;
            }
            RegCloseKey(entry);
        }
        if (ours && RegDeleteKeyA(list, name) == ERROR_SUCCESS) {
            LogLine("Registry: Uninstall entry %s removed", name);
            continue;
        }
        ++index;
    }
    RegCloseKey(list);
}

}  // namespace

bool WriteUninstallData()
{
    if (!UninstallerPath[0]) {
        CreateShortcuts(NO_FILE);
        return true;
    }
    // The data goes into the file that will be in place: the new uninstaller when it waits
    // for the restart. A file without an end block is not an uninstaller of ours and is
    // left untouched.
    const char* path = UninstallDataPath[0] ? UninstallDataPath : UninstallerPath;
    FileHandle file = OpenExisting(path, OpenReadWrite);
    bool held = file == NO_FILE && PathExists(path);
    uint32_t end = 0;
    uint16_t endFlags = 0;
    if (file != NO_FILE && !FindEndBlock(file, &end, &endFlags)) {
        CloseFile(file);
        file = NO_FILE;
    }
    AppendBackslash(InstallDir);
    if (held) {
        // Our uninstaller, held (running, or open in a scanner): without this installation's
        // data it could never remove what the run installs, so the run fails, and nothing
        // points at the data that does not list it.
        FreeAndClear(&EarlierData);
        ForgetUninstallKeys();
        LogLine("Uninstall data could not be written to %s", UninstallerPath);
        return false;
    }
    DataWriter.failed = false;
    uint32_t body = end + BlockHeaderSize;
    uint32_t filesLength = 0;
    if (file != NO_FILE) {
        // The new blocks go after the end block, which meanwhile still closes the data that
        // the uninstaller reads; the remains of an append that never completed go first.
        if (SeekStart(file, body) != body || !SetEndOfFile(file))
            DataWriter.failed = true;
        // The stamps go to a fresh uninstaller of this archive, which knows them (an
        // uninstaller extended in place may be older). An entry takes at least 5 bytes:
        // the earlier data holds no more than that many.
        StampCount = 0;
        StampCapacity = FileCount + EarlierDataSize / 5 + 1;
        if (!UninstallDataPath[0] || !AllocateRetry(StampCapacity * 8, &Stamps))
            Stamps = nullptr;
        filesLength = WriteRemoveFiles(file);
        WriteStamps(file);
        FreeAndClear(&Stamps);
    }
    uint32_t shortcutsAt = file != NO_FILE ? CurrentPosition(file) : 0;
    CreateShortcuts(file);
    if (file != NO_FILE && UninstallDataPath[0]) {
        // The earlier shortcuts not made again, in a block of their own.
        uint32_t block = CurrentPosition(file);
        WriteHeader(file, KindRemoveShortcutsBlock, 0, 0);
        WriteData(file, &block, 4);
        uint32_t carried = CarryEarlier(file, shortcutsAt, KindRemoveShortcutsBlock);
        uint32_t blockEnd = CurrentPosition(file);
        SeekStart(file, block);
        if (carried) {
            WriteHeader(file, KindRemoveShortcutsBlock, 0, blockEnd - block - BlockHeaderSize);
            WriteData(file, &carried, 4);
            SeekEnd(file, 0);
        } else {
            SetEndOfFile(file);
        }
    }
    FreeAndClear(&EarlierData);
    if (file == NO_FILE) {
        WriteUninstallKey();
        return true;
    }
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
    // The Uninstall key only once the data it points at lists this installation.
    if (done) {
        WriteUninstallKey();
        if (!(endFlags & UninstallDataAppended))
            ForgetLoweredMarks(UninstallerPath);
        LogLine("Uninstall data written to %s", UninstallerPath);
    } else {
        ForgetUninstallKeys();
        LogLine("Uninstall data could not be written to %s", UninstallerPath);
    }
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
        if (ReadAt(file, 0, EarlierData, end)) {
            EarlierDataSize = end;
            EarlierStart = ImageEnd(file);
        } else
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
