// The install loop over the file list: PrepareInstall, InstallNextFile, FinishInstall,
// RunInstall and AbortInstall. A file is never written in place: it is decoded into a
// temporary file beside its target (".$$A", ".$$B"...), checked against its record's
// size and checksum, and only then put in place (ReplaceTargetFile) or, when the target is in
// use, left for the next restart (ScheduleRename). Shared files and self-registering
// files are held back and put in place by FinishInstall.
#include <windows.h>

#include <cstring>

#include "core/failures.h"
#include "core/archive.h"
#include "core/decode.h"
#include "core/log.h"
#include "core/globals.h"
#include "core/read_data.h"
#include "core/text_format.h"
#include "core/user_interface.h"
#include "engine/components.h"
#include "engine/data_reader.h"
#include "engine/destination.h"
#include "archive/filelist.h"
#include "engine/fonts.h"
#include "engine/install.h"
#include "engine/locked.h"
#include "engine/runafter.h"
#include "engine/target.h"
#include "engine/uninstall.h"

namespace {
bool FlushToDisk(FileHandle file)
{
    return FlushFileBuffers(file) != 0;
}
}  // namespace

EngineSystemCalls EngineCalls = {DecodeToFile, AllocateRetry, FlushToDisk};

namespace {

// Failure states (indexes of group-7 messages).

constexpr uint32_t QuestionBufferSize = 2048;
constexpr int ProgressFileLabel = 2;
// A file of at most this size may wait for its placement with others (PlacePendingFiles),
// and the waiting files hold at most about this many bytes: flushing a few files together
// costs the file system about what one costs, and a large file is not held back at all.
constexpr uint32_t PendingFileLimit = 256u << 10;
constexpr uint32_t PendingByteLimit = 4u << 20;
// The flushes of a group run on this many threads at once: the file system then commits
// them together rather than one after the other. Measured under Wine on ext4, 1,000 files
// of 2.5 KB in groups of 64: 0.7 to 2.2 s from 8 threads, 3.4 to 6 s from one.
constexpr uint32_t FlushThreads = 8;

unsigned char* NextRecord;         // the record after RecordIndex
unsigned char* UninstallerRecord;  // the uninstaller's record when UninstallDataPath holds it
FileHandle OpenTemp = NO_FILE;     // the temporary file being extracted
bool ExtractedFromChunk;           // the last Extract read a member of a solid chunk

template <typename T> bool Allocate(uint32_t size, T** pointer)
{
    return EngineCalls.allocate(size, reinterpret_cast<void**>(pointer));
}

template <typename T> bool AllocateCleared(uint32_t size, T** pointer)
{
    if (!Allocate(size, pointer))
        return false;
    std::memset(*pointer, 0, size ? size : 1);
    return true;
}

void Fail(int32_t state, const char* detail)
{
    InstallState = state;
    CopyText(ErrorDetail, PathBufferSize, detail ? detail : "");
}

// The target already holds the record's contents: same size, and a checksum that matches
// and is not 0.
bool TargetMatches(const FileRecordView& view, bool requireNonZero)
{
    FileHandle file = OpenExisting(TargetPath, OpenRead);
    if (file == NO_FILE)
        return false;
    bool same = false;
    if (FileSize(file) == view.size) {
        uint32_t sum = FileChecksum(file);
        same = sum == view.checksum && (!requireNonZero || sum != 0);
    }
    CloseFile(file);
    return same;
}

bool Ask(int message, unsigned style)
{
    char* text = nullptr;
    if (!Allocate(QuestionBufferSize, &text))
        return false;
    FormatText(text, QuestionBufferSize, GetText(TextGroupMessages, message), TargetPath);
    bool yes = UiShowMessage(text, style) == AnswerYes;
    FreeAndClear(&text);
    return yes;
}

// The version and language questions for an existing target: true to keep it.
bool KeepExistingVersion(const FileRecordView& view)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(TargetPath, &handle);
    if (!size)
        return false;
    unsigned char* info = nullptr;
    if (!Allocate(size, &info))
        return false;
    bool keep = false;
    if (GetFileVersionInfoA(TargetPath, 0, size, info)) {
        void* value = nullptr;
        UINT length = 0;
        if ((view.flags & CheckVersion) && VerQueryValueA(info, "\\", &value, &length) &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            bool newer = fixed->dwFileVersionMS > view.fileVersionMS ||
                         (fixed->dwFileVersionMS == view.fileVersionMS &&
                          fixed->dwFileVersionLS > view.fileVersionLS);
            if (newer)
                keep = !*GetText(TextGroupMessages, MessageNewerVersion) ||
                       !Ask(MessageNewerVersion, StyleFileQuestion);
        }
        if (!keep && (view.flags & CheckLanguage) &&
            VerQueryValueA(info, "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
            uint16_t language = *static_cast<const uint16_t*>(value);
            if (language != view.languageId)
                keep = !Ask(MessageOtherLanguage, StyleFileQuestion);
        }
    }
    FreeAndClear(&info);
    return keep;
}

// The damaged-file question: true to go on with the extracted file.
bool AcceptDamagedFile()
{
    if (AcceptChecksumErrors)
        return true;
    if (Ask(MessageDamagedFile, StyleQuestion))
        return true;
    Fail(StateDamagedFile, TargetPath);
    return false;
}

// The temporary file beside TargetPath, created new under the first free name (TempPath):
// ".$$A", else ".$$B"... The creation is the test: a name is taken only when nothing of that
// name exists, in one call per file where a test and then a creation took two (under Wine,
// each a round trip to its server). NO_FILE when no name is free or the folder refuses the
// file; TempPath then names the last name tried, which is not ours.
FileHandle CreateTempFile()
{
    if (!MakeTempName(TempPath, PathBufferSize, TargetPath))
        return NO_FILE;
    char* last = TempPath + TextLength(TempPath) - 1;
    for (;;) {
        FileHandle file = CreateNew(TempPath);
        if (file != NO_FILE)
            return file;
        // A file of that name, or a folder (which some systems report as a refusal).
        DWORD error = GetLastError();
        bool taken =
            error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || PathExists(TempPath);
        if (!taken || *last == '~')
            return NO_FILE;
        ++*last;
    }
}

// Gives the open temporary file `file` the target's name (TargetPath) through its handle,
// when no file has that name: one call where MoveFileExA opens the file again by its name
// (under Wine a round trip to its server, which walks the path again). Drive paths on the
// NT family only; false changes nothing, and the move by name follows.
bool RenameOpenFile(FileHandle file)
{
    typedef LONG(WINAPI * SetInformationFile)(HANDLE, void*, void*, ULONG, int);
    const int FileRenameInformation = 10;
    static SetInformationFile setInformation;
    if (!IsNt || TargetPath[1] != ':' || TargetPath[2] != '\\')
        return false;
    if (!setInformation)
        setInformation = reinterpret_cast<SetInformationFile>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
    struct {
        BOOLEAN replaceIfExists;
        HANDLE root;
        ULONG length;
        WCHAR name[4 + TargetPathSize];
    } rename;
    int count = MultiByteToWideChar(CP_ACP, 0, TargetPath, -1, rename.name + 4, TargetPathSize);
    if (!setInformation || count <= 1)
        return false;
    const WCHAR prefix[4] = {'\\', '?', '?', '\\'};
    std::memcpy(rename.name, prefix, sizeof prefix);
    rename.replaceIfExists = FALSE;
    rename.root = nullptr;
    rename.length = static_cast<ULONG>((4 + count - 1) * sizeof(WCHAR));
    struct {
        void* status;
        ULONG_PTR information;
    } io;
    return setInformation(file, &io, &rename, sizeof rename, FileRenameInformation) >= 0;
}

// CreateFolderPath for the target's folder, unless the previous file's folder was the same
// and was made: the files of a folder follow each other in the list, and each level of the
// path costs several calls into the file system (under Wine, round trips to its server).
void MakeTargetFolder()
{
    const char* last = LastBackslash(TargetPath);
    uint32_t length = last ? static_cast<uint32_t>(last - TargetPath) : 0;
    if (length && length < PathBufferSize &&
        std::strncmp(LastFolderMade, TargetPath, length) == 0 && LastFolderMade[length] == 0)
        return;
    LastFolderMade[0] = 0;
    int made = CreateFolderPath(TargetPath);
    if (made == 0 && length && length < PathBufferSize)
        CopyTextPart(LastFolderMade, PathBufferSize, TargetPath, length);
    else if (made == 2)  // nothing is written through a link planted on the way
        Fail(StateAccessDenied, TargetPath);
}

void SetReadOnlyAttribute(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path, (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY);
}

bool OutcomeIn(int32_t outcome, int32_t a, int32_t b, int32_t c = -1, int32_t d = -1)
{
    return outcome == a || outcome == b || outcome == c || outcome == d;
}

// Shared counts and fonts for a record now in place (registration is the caller's).
void AfterPlacement(const FileRecordView& view, int32_t outcome)
{
    using namespace Outcome;
    if (view.destination != DestInstallDir && (view.flags & SharedFile) &&
        OutcomeIn(outcome, Replaced, Installed, PendingRestart, Unchanged) &&
        !SharedReferenceHeldEarlier())
        AddSharedReference();
    if (view.destination == DestFonts && OutcomeIn(outcome, Replaced, Installed))
        InstallFont(TargetPath);
}

// Keeps the temporary file of record `index` for a later placement (HeldTempPaths).
bool HoldTempPath(uint32_t index, const char* name)
{
    uint32_t length = TextLength(TempPath) + 1;
    if (!Allocate(length, &HeldTempPaths[index])) {
        Fail(StateNoMemory, name);
        return false;
    }
    CopyText(HeldTempPaths[index], length, TempPath);
    RecordOutcomes[index] = Outcome::Deferred;
    return true;
}

// A record whose file may wait with others: a plain file of the list, neither in use nor
// held back, nor one whose target the loop looks at (NeverOverwrite), nor a font.
bool MayWait(const FileRecordView& view, bool uninstaller, bool inUse)
{
    return !uninstaller && !inUse && !(view.flags & (NeverOverwrite | SelfRegister | FolderOnly)) &&
           view.destination != DestSharedFile && view.destination != DestFonts &&
           view.size <= PendingFileLimit;
}

void DeleteHeld(uint32_t index)
{
    if (HeldTempPaths && HeldTempPaths[index]) {
        DeleteFileA(HeldTempPaths[index]);
        FreeAndClear(&HeldTempPaths[index]);
    }
}

void ResolveForOthers(unsigned char* record)
{
    ResolveTarget(record);
}

int32_t OutcomeOfRecord(const unsigned char* record)
{
    const unsigned char* r = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, r = NextFileRecord(r))
        if (r == record)
            return OutcomeOfIndex(i);
    return Outcome::None;
}

// Puts the waiting files into place, in list order. All of them are flushed first, and only
// then does each take its name: a file is on the disk before its name points at it (after
// a power cut the target holds its old bytes or all of the new ones), and the file system
// writes the files of the group out together instead of committing once per file. They
// are records whose calls are over, so they go into place whatever the run meets after them
// (a failure of a later record, a cancel): as if each had been put in place in its call. A
// flush that fails is a write failure (state 19) and a target that cannot be replaced state
// 22, reported in place of a later record's failure; that file and the next ones are then
// deleted, their targets untouched. TargetPath is kept.
struct FlushWork {
    LONG next;
    uint32_t count;
    bool* flushed;
};

DWORD WINAPI FlushSome(void* context)
{
    FlushWork* work = static_cast<FlushWork*>(context);
    for (uint32_t i; (i = uint32_t(InterlockedIncrement(&work->next) - 1)) < work->count;)
        work->flushed[i] = EngineCalls.flush(Pending[i].file);
    return 0;
}

// Flushes the waiting files, from this thread and up to FlushThreads - 1 others (fewer
// when the system gives none: this thread alone still flushes them all).
void FlushPendingFiles(uint32_t count, bool* flushed)
{
    FlushWork work = {0, count, flushed};
    HANDLE threads[FlushThreads - 1];
    uint32_t started = 0;
    while (started < FlushThreads - 1 && started + 1 < count &&
           (threads[started] = CreateThread(nullptr, 0x10000, FlushSome, &work,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)))
        ++started;
    FlushSome(&work);
    if (started)
        WaitForMultipleObjects(started, threads, TRUE, INFINITE);
    while (started)
        CloseHandle(threads[--started]);
}

void PlacePendingFiles()
{
    using namespace Outcome;
    uint32_t count = PendingCount;
    bool flushed[PendingLimit];
    FlushPendingFiles(count, flushed);
    PendingCount = PendingBytes = 0;
    char current[TargetPathSize];
    CopyText(current, TargetPathSize, TargetPath);
    bool failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = Pending[i].index;
        FileRecordView view;
        ReadFileRecord(Pending[i].record, &view);
        ResolveTarget(Pending[i].record);
        int32_t& outcome = RecordOutcomes[index];
        const char* temp = HeldTempPaths[index];
        if (!failed && !flushed[i]) {
            failed = true;
            Fail(StateWriteFailed, view.strings[StringName]);
        }
        // Flushed, it takes its name while still open when the name is free; else it is
        // closed first and moved by name.
        bool renamed = !failed && RenameOpenFile(Pending[i].file);
        CloseFile(Pending[i].file);
        if (renamed) {
            outcome = Installed;
        } else if (!failed) {
            ReplaceTargetFile(Pending[i].record, temp, &outcome);
            if (outcome == CannotReplace) {
                failed = true;
                Fail(StateAccessDenied, TargetPath);
            }
        }
        if (failed) {
            DeleteHeld(index);
            if (outcome != CannotReplace)
                outcome = None;  // not in place, and no longer waiting
            continue;
        }
        if (view.fileOptions & ReadOnly)
            SetReadOnlyAttribute(outcome == PendingRestart ? temp : TargetPath);
        AfterPlacement(view, outcome);
        FreeAndClear(&HeldTempPaths[index]);
    }
    CopyText(TargetPath, TargetPathSize, current);
}

// Puts one held file into place (FinishInstall).
void PlaceHeldFile(uint32_t index, unsigned char* record)
{
    using namespace Outcome;
    FileRecordView view;
    ReadFileRecord(record, &view);
    ResolveTarget(record);
    char* held = HeldTempPaths[index];
    if (!TargetPath[0]) {
        DeleteHeld(index);
        return;
    }
    int32_t& outcome = RecordOutcomes[index];
    bool callsEntries =
        (view.flags & SelfRegister) && !(view.fileOptions & (RegistryScript | TypeLibrary));
    if (PathExists(TargetPath) && IsFileLocked(TargetPath)) {
        if (!ScheduleRename(TargetPath, held)) {
            Fail(StateAccessDenied, TargetPath);
            DeleteHeld(index);
            return;
        }
        outcome = PendingRestart;
        RestartNeeded = 1;
    } else {
        if (callsEntries)
            CallRegistrationEntry(true);
        ReplaceTargetFile(record, held, &outcome);
        if (outcome == CannotReplace) {
            Fail(StateAccessDenied, TargetPath);
            if (callsEntries)
                CallRegistrationEntry(false);
            DeleteHeld(index);
            return;
        }
    }
    if (view.fileOptions & ReadOnly)
        SetReadOnlyAttribute(outcome == PendingRestart ? held : TargetPath);
    AfterPlacement(view, outcome);
    if ((view.flags & SelfRegister) && OutcomeIn(outcome, Replaced, Installed, PendingRestart) &&
        !RegisterComponent(record, outcome, held)) {
        Fail(StateAccessDenied, TargetPath);
        DeleteHeld(index);
        return;
    }
    FreeAndClear(&HeldTempPaths[index]);
}

// Extracts the record's stream into the open temporary file. 0, or the failure state
// (already recorded) when it stops; -1 when the user cancelled.
int32_t Extract(const unsigned char* record, const FileRecordView& view, bool uninstaller,
                FileHandle temp, uint32_t* count, uint32_t* checksum)
{
    const char* name = view.strings[StringName];
    if (uninstaller && Archive.uninstaller &&
        WriteExact(temp, Archive.uninstaller, Archive.uninstallerSize)) {
        Fail(StateWriteFailed, name);
        return StateWriteFailed;
    }
    int result;
    ChunkView chunk;
    ExtractedFromChunk =
        !uninstaller && FindChunk(CurrentChunkList(), uint32_t(RecordIndex), &chunk);
    if (ExtractedFromChunk) {
        // A member of a solid chunk: the chunk decoder goes on from the member before.
        result = DecodeChunkMember(chunk, uint32_t(RecordIndex), record, temp, count, checksum);
        if (result < 0) {
            Fail(-result, nullptr);
            return -result;
        }
    } else {
        int seek = SeekStream(view.streamOffset);
        if (seek) {
            Fail(seek, nullptr);
            return seek;
        }
        // A stream of length 0 has not even its method byte: damaged.
        result = view.streamLength == 0
                     ? DecodeCodecError
                     : EngineCalls.decodeToFile(temp, DATA_READER_SOURCE, view.streamLength,
                                                uninstaller ? nullptr : count,
                                                uninstaller ? nullptr : checksum);
    }
    // The user cancelled: at the progress page, or at the disk request of the data reader.
    if (UiCancelled() || InstallState == StateCancelledAtDisk)
        return -1;
    if (result == DecodeOk)
        return 0;
    int32_t state = result == DecodeNoMemory      ? StateNoMemory
                    : result == DecodeReadFailed  ? StateReadFailed
                    : result == DecodeWriteFailed ? StateWriteFailed
                                                  : StateInvalidData;
    Fail(state, name);
    return state;
}

}  // namespace

int32_t OutcomeOfIndex(uint32_t index)
{
    return RecordOutcomes && index < RecordSlots ? RecordOutcomes[index] : Outcome::None;
}

void ConnectEngineRecords()
{
    EngineRecords.resolveTarget = ResolveForOthers;
    EngineRecords.outcomeOf = OutcomeOfRecord;
    PlaceWaitingFiles = PlacePendingFiles;
}

void FreeInstallRecords()
{
    DeleteHeldFiles();
    FreeAndClear(&HeldTempPaths);
    FreeAndClear(&RecordOutcomes);
    RecordSlots = 0;
}

bool PrepareInstall()
{
    ConnectEngineRecords();
    InstallState = 0;
    RecordIndex = -1;
    NextRecord = FileRecords;
    VolumeNumber = 0;
    ScreenSaverRecord = -1;
    LastFolderMade[0] = 0;
    UninstallDataPath[0] = 0;
    FreeInstallRecords();
    uint32_t slots = FileCount ? FileCount : 1;
    if (!AllocateCleared(slots * sizeof(int32_t), &RecordOutcomes) ||
        !AllocateCleared(slots * sizeof(char*), &HeldTempPaths)) {
        FreeInstallRecords();
        Fail(StateNoMemory, nullptr);
        return false;
    }
    RecordSlots = slots;

    if (!destinationChecked) {
        // Nobody typed this folder (the archive's default, a remembered one): a relative one
        // ("#Program Files/App", its closing "#" lost) would install beside whatever the
        // current directory is, so only a complete path is taken, as with /D=.
        int valid = DestinationInvalid;
        if (IsAbsolutePath(InstallDir))
            valid = ValidateDestination();
        else
            LogLine("Destination refused (not a complete folder path): \"%s\"", InstallDir);
        if (valid) {
            InstallState = valid;
            return false;
        }
        if (CheckSpace()) {
            InstallState = StateDiskTooSmall;
            return false;
        }
        destinationChecked = true;
    }

    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (view.flags & (BesideInstaller | FolderOnly))
            continue;
        bool inUse = ResolveTarget(record);
        if (view.role & RoleUninstaller) {
            RememberEarlierData(TargetPath);
            continue;
        }
        if (InstallState)
            return false;
        if (!TargetPath[0] || ((view.flags & NeverOverwrite) && PathExists(TargetPath)))
            continue;
        if (inUse && TargetMatches(view, true))
            continue;
        if ((view.flags & (CheckVersion | CheckLanguage)) && KeepExistingVersion(view))
            SetFileRecordFlags(record, view.flags | NeverOverwrite);
    }

    DataVolume = OpenExisting(DataFilePath, OpenRead);
    if (DataVolume == NO_FILE) {
        DataVolume = nullptr;
        Fail(StateCannotOpenData, DataFilePath);
        return false;
    }
    SeekStart(DataVolume, FileDataStart);
    CloseChunkReader();
    VolumeLength = VolumeBytesLeft = FileDataSize;
    EarlierVolumesSize = 0;
    DispatchCountdown = DispatchInterval;
    DataReaderRead = ReadFromVolumes;
    installing = true;
    return true;
}

bool InstallNextFile()
{
    using namespace Outcome;
    unsigned char* record;
    FileRecordView view;
    bool uninstaller, inUse;
    for (;;) {
        TempPath[0] = 0;
        if (RecordIndex + 1 >= static_cast<int32_t>(FileCount) || !RecordOutcomes) {
            PlacePendingFiles();
            return false;
        }
        ++RecordIndex;
        record = NextRecord;
        NextRecord = NextFileRecord(record);
        ReadFileRecord(record, &view);
        uninstaller = (view.role & RoleUninstaller) != 0;
        RecordOutcomes[RecordIndex] = None;
        inUse = ResolveTarget(record);
        if (InstallState)
            return false;
        if (!TargetPath[0])
            continue;
        if (uninstaller) {
            CopyText(UninstallerPath, PathBufferSize, TargetPath);
            // A complete uninstaller of an earlier installation stays: the uninstall data
            // of this one is appended to it at the end.
            if (CurrentTexts && (CurrentTexts->options & AppendToUninstaller) &&
                CanAppendToUninstaller(TargetPath))
                continue;
        }
        break;
    }
    uint32_t index = static_cast<uint32_t>(RecordIndex);
    int32_t& outcome = RecordOutcomes[index];
    uint32_t progress = ProgressAfter(index, FileCount);
    if ((view.flags & BesideInstaller) || !(view.flags & OsMask)) {
        UiSetProgress(progress);
        return true;
    }
    // The waiting files go first when this record cannot wait with them: whatever it does
    // (a test of its target, a registration, a font) then sees them in place.
    bool mayWait = MayWait(view, uninstaller, inUse);
    if (!mayWait) {
        PlacePendingFiles();
        if (InstallState)
            return false;
    }
    if (view.flags & FolderOnly) {
        if (CreateFolderPath(TargetPath) == 2) {
            Fail(StateAccessDenied, TargetPath);
            return false;
        }
        UiSetProgress(progress);
        return true;
    }

    // Existence by attributes: a file that another program holds open for writing exists
    // all the same, and NeverOverwrite keeps it.
    bool write = true;
    if ((view.flags & NeverOverwrite) && PathExists(TargetPath))
        write = false;
    else if (inUse && TargetMatches(view, false))
        write = false;
    InstallState = 0;

    FileHandle& temp = OpenTemp;
    if (!write) {
        outcome = Unchanged;
    } else {
        if (*GetText(PageType::ProgressPage, ProgressFileLabel))
            UiSetProgressFile(TargetPath);
        MakeTargetFolder();
        if (InstallState) {
            TempPath[0] = 0;
            goto stop;
        }
        // The temporary name is one that does not exist, so the file is created new: never
        // a file that appeared meanwhile truncated, and no truncation at all, which made
        // the file system write a large file out while it was closed (up to 130 ms
        // measured for 100 MB under Wine on ext4, with the window frozen meanwhile).
        if ((temp = CreateTempFile()) == NO_FILE) {
            Fail(StateCannotCreateTemp, TempPath);
            TempPath[0] = 0;  // not ours: the stop must not delete it
            goto stop;
        }
        uint32_t count = 0, checksum = 0;
        if (Extract(record, view, uninstaller, temp, &count, &checksum))
            goto stop;
        if (!uninstaller && (view.flags & HasFileTimes) && view.fileTimes) {
            FILETIME times[3];
            for (int t = 0; t < 3; ++t) {
                times[t].dwLowDateTime = GetU32(view.fileTimes + 8 * t);
                times[t].dwHighDateTime = GetU32(view.fileTimes + 8 * t + 4);
            }
            SetFileTime(temp, &times[0], &times[1], &times[2]);
        }
        if (!uninstaller && (count != view.size || checksum != view.checksum)) {
            // A solid chunk's members have no check of their own in the coded data: the
            // record's checksum is it, and a mismatch is damaged data, as a zlib stream's
            // failed check is.
            if (ExtractedFromChunk) {
                Fail(StateInvalidData, view.strings[StringName]);
                goto stop;
            }
            if (!AcceptDamagedFile())
                goto stop;
        }
        // The run may have been ended while the question was shown (the window closed, the
        // session ending): the file goes as a cancelled extraction goes.
        if (!installing)
            goto stop;
        if (mayWait) {
            // It waits, open, and is flushed and put in place with the next ones.
            if (!HoldTempPath(index, view.strings[StringName]))
                goto stop;
            Pending[PendingCount++] = {index, record, temp};
            temp = NO_FILE;
            PendingBytes += view.size;
            if (PendingCount == PendingLimit || PendingBytes >= PendingByteLimit) {
                PlacePendingFiles();
                if (InstallState)
                    return false;
            }
            goto placed;
        }
        // On the disk before it takes the target's name: after a power cut the target
        // then holds either its old bytes or all of the new ones.
        if (!EngineCalls.flush(temp)) {
            Fail(StateWriteFailed, view.strings[StringName]);
            goto stop;
        }
        CloseFile(temp);
        temp = NO_FILE;

        if (view.destination == DestFonts && PathExists(TargetPath)) {
            RemoveFont(TargetPath);
            inUse = IsFileLocked(TargetPath);
        }
        if (uninstaller) {
            // The new uninstaller waits beside the old one: it receives the uninstall data
            // and only then takes its place (FinishInstall). Until then the old uninstaller
            // with the earlier installation's data stays whole, whenever the run ends.
            CopyText(UninstallDataPath, PathBufferSize, TempPath);
            UninstallerRecord = record;
        } else if (view.destination == DestSharedFile || (view.flags & SelfRegister)) {
            if (!HoldTempPath(index, view.strings[StringName]))
                goto stop;
        } else {
            if (inUse) {
                if (ScheduleRename(TargetPath, TempPath)) {
                    outcome = PendingRestart;
                    RestartNeeded = 1;
                } else {
                    outcome = CannotReplace;
                }
            } else {
                ReplaceTargetFile(record, TempPath, &outcome);
            }
            if (outcome == CannotReplace) {
                Fail(StateAccessDenied, TargetPath);
                goto stop;
            }
            if (view.fileOptions & ReadOnly)
                SetReadOnlyAttribute(outcome == PendingRestart ? TempPath : TargetPath);
        }
    }

placed:
    TempPath[0] = 0;
    if (uninstaller)
        outcome = None;
    AfterPlacement(view, outcome);
    if ((view.flags & SelfRegister) && (OutcomeIn(outcome, Replaced, Installed, PendingRestart) ||
                                        (outcome == Unchanged && ForceRegistration)))
        RegisterComponent(record, outcome, nullptr);
    if (view.flags & ScreenSaver)
        ScreenSaverRecord = RecordIndex;
    UiSetProgress(progress);
    return true;

stop:
    CloseFile(temp);
    temp = NO_FILE;
    if (TempPath[0])
        DeleteFileA(TempPath);
    return false;
}

void DropExtraction()
{
    CloseFile(OpenTemp);
    OpenTemp = NO_FILE;
    if (TempPath[0])
        DeleteFileA(TempPath);
    TempPath[0] = 0;
}

void FinishInstall()
{
    PlacePendingFiles();  // those of the records before a failure too
    if (InstallState || !installing) {
        DeleteHeldFiles();
    } else if (HeldTempPaths) {
        unsigned char* record = FileRecords;
        for (uint32_t i = 0; i < FileCount && i < RecordSlots;
             ++i, record = NextFileRecord(record)) {
            if (!HeldTempPaths[i])
                continue;
            if (InstallState)
                DeleteHeld(i);
            else
                PlaceHeldFile(i, record);
        }
    }
    CloseChunkReader();
    CloseFile(DataVolume);
    DataVolume = nullptr;
    if (InstallState == 0) {
        // Data that could not be written would leave this installation beyond removal.
        if (!WriteUninstallData()) {
            Fail(StateWriteFailed, UninstallerPath);
        } else if (UninstallDataPath[0]) {
            // The new uninstaller, with its data, in place of the old one (or at the
            // restart when the old one is held).
            int32_t outcome;
            CopyText(TargetPath, TargetPathSize, UninstallerPath);
            ReplaceTargetFile(UninstallerRecord, UninstallDataPath, &outcome);
            if (outcome == Outcome::CannotReplace)
                Fail(StateAccessDenied, TargetPath);
            else
                UninstallDataPath[0] = 0;
        }
        DeleteHeldFiles();
        if (!PreviewMode && !InstallState)
            RecordInstallFolder();
        if (!InstallState)
            RunAfterActions(1, RunProgramsAndDocuments, true);
    }
    if (!PreviewMode)
        UiMoveToEndPage();
    installing = false;
}

void RunInstall()
{
    if (!PrepareInstall())
        return;
    while (!UiCancelled() && InstallNextFile()) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // A confirmed cancel ends the run here: nothing of an installation the user stopped is
    // recorded (uninstall data, key, folder, actions), as on the progress page.
    if (UiCancelled() && !InstallState) {
        AbortInstall();
        return;
    }
    FinishInstall();
}
