// ResolveTarget, FileChecksum and the data reader's positioning over the volumes
// (SeekStream, OpenNextVolume).
#include <windows.h>

#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "engine/data_reader.h"
#include "archive/filelist.h"
#include "engine/install.h"
#include "engine/locked.h"
#include "core/macros.h"
#include "engine/target.h"
#include "engine/uninstall.h"

namespace {

constexpr int FolderFonts = 0x14;
constexpr int FolderDesktopDirectory = 0x10;
constexpr uint32_t ChecksumPieceSize = 16384;

// The shared-file folder that the version API proposes for `name`; *inUse when it
// reports the installed file in use. The system folder when it names none.
void SharedFileFolder(const char* name, char* folder, bool* inUse)
{
    *inUse = false;
    folder[0] = 0;
    char* windowsDir = nullptr;
    char* appDir = nullptr;
    char* current = nullptr;
    char* destination = nullptr;
    if (AllocateZeroed(PathBufferSize, &windowsDir) && AllocateZeroed(PathBufferSize, &appDir) &&
        AllocateZeroed(PathBufferSize, &current) && AllocateZeroed(PathBufferSize, &destination)) {
        GetWindowsDirectoryA(windowsDir, PathBufferSize);
        CopyText(appDir, PathBufferSize, InstallDir);
        StripBackslash(appDir);
        UINT currentLength = PathBufferSize, destinationLength = PathBufferSize;
        DWORD result = VerFindFileA(VFFF_ISSHAREDFILE, const_cast<char*>(name), windowsDir, appDir,
                                    current, &currentLength, destination, &destinationLength);
        if (result & VFF_FILEINUSE)
            *inUse = true;
        CopyText(folder, PathBufferSize, destination);
    }
    FreeAndClear(&destination);
    FreeAndClear(&current);
    FreeAndClear(&appDir);
    FreeAndClear(&windowsDir);
    if (!folder[0])
        GetSystemDirectoryA(folder, PathBufferSize);
}

const char* LastComponent(const char* name)
{
    const char* slash = LastBackslash(name);
    return slash ? slash + 1 : name;
}

}  // namespace

bool ResolveTarget(unsigned char* record)
{
    FileRecordView view;
    ReadFileRecord(record, &view);
    const char* name = view.strings[StringName];
    CopyText(TargetPath, TargetPathSize, InstallDir);
    if (view.flags & BesideInstaller) {
        CopyText(TargetPath, TargetPathSize, ProgramPath);
        char* slash = LastBackslash(TargetPath);
        if (slash)
            slash[1] = 0;
        else
            TargetPath[0] = 0;
        AppendText(TargetPath, TargetPathSize, name);
        return false;
    }
    bool whole = false;
    bool sharedInUse = false;
    switch (view.destination) {
    case DestInstallDir:
        whole = true;
        break;
    case DestWindows:
        GetWindowsDirectoryA(TargetPath, PathBufferSize);
        break;
    case DestSharedFile:
        SharedFileFolder(LastComponent(name), TargetPath, &sharedInUse);
        break;
    case DestFonts:
        if (!SystemMacroSources.shellFolder(FolderFonts, TargetPath, PathBufferSize))
            TargetPath[0] = 0;
        break;
    case DestDesktop:
        if (!SystemMacroSources.shellFolder(FolderDesktopDirectory, TargetPath, PathBufferSize))
            TargetPath[0] = 0;
        break;
    case DestCustomFolder:
        ExpandMacros(TargetPath, view.strings[StringCustomFolder], PathBufferSize);
        break;
    case DestDocuments:
    case DestAppData:
        if (!SystemMacroSources.shellFolder(view.destination == DestDocuments ? FolderPersonal
                                                                              : FolderAppData,
                                            TargetPath, PathBufferSize))
            TargetPath[0] = 0;
        whole = true;
        break;
    default:
        break;
    }
    // Without a folder there is no target: a bare name would land in the current
    // directory, or at a drive's root after the "\".
    if (!TargetPath[0])
        return false;
    // Only an absolute folder is a place to install to: one that a macro left relative (an
    // unknown macro kept as text gives "\V\x") would put the file on the current drive,
    // and the uninstaller refuses such an entry. The record fails.
    if (!IsAbsolutePath(TargetPath)) {
        InstallState = StateInvalidFolder;
        CopyText(ErrorDetail, PathBufferSize, TargetPath);
        TargetPath[0] = 0;
        return false;
    }
    uint32_t length = TextLength(TargetPath);
    if (!EndsInBackslash(TargetPath, length))
        AppendText(TargetPath, TargetPathSize, "\\");
    AppendText(TargetPath, TargetPathSize, whole ? name : LastComponent(name));
    if (view.destination == DestSharedFile)
        return sharedInUse || IsFileLocked(TargetPath);
    if (view.destination == DestFonts)
        return IsFileLocked(TargetPath);
    return false;
}

uint32_t FileChecksum(FileHandle file)
{
    unsigned char* piece = nullptr;
    if (!AllocateRetry(ChecksumPieceSize, &piece))
        return 0;
    uint32_t sum = 0;
    DWORD got = 0;
    while (ReadFile(file, piece, ChecksumPieceSize, &got, nullptr) && got)
        sum = RollingSum(sum, piece, got);
    FreeAndClear(&piece);
    return sum;
}

int SeekStream(uint32_t offset)
{
    // Records with the same contents may share one stream, so a stream can lie in a
    // volume already left behind: start again from the program file's own data.
    if (offset < EarlierVolumesSize) {
        CloseFile(DataVolume);
        DataVolume = OpenExisting(DataFilePath, OpenRead);
        if (DataVolume == NO_FILE)
            DataVolume = nullptr;
        VolumeNumber = 0;
        EarlierVolumesSize = 0;
        VolumeLength = VolumeBytesLeft = FileDataSize;
    }
    while (offset >= EarlierVolumesSize + VolumeLength) {
        VolumeBytesLeft = 0;
        if (!OpenNextVolume()) {
            // Only a refused disk request is a cancel; a volume too short for its length
            // word fails the read like a missing one.
            return DeleteSelfAtRestart && InstallState == StateCancelledAtDisk
                       ? StateCancelledAtDisk
                       : 0;
        }
    }
    uint32_t inVolume = offset - EarlierVolumesSize;
    uint32_t position = inVolume + VolumeSizeFieldSize + (VolumeNumber == 0 ? FileDataSizePos : 0);
    SeekStart(DataVolume, position);
    VolumeBytesLeft = VolumeLength - inVolume;
    return 0;
}
