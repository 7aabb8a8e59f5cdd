// The uninstall data appended to the uninstaller program, its registration under the
// Uninstall key, and the remembered installation folder.
//
// The uninstaller file:
//   program image (UninstallerBlock)
//   UninstallTextsBlock | end block, flags 0          <- as extracted by the install loop
//   RemoveFilesBlock (replaces that end block)        <- appended by WriteUninstallData
//   RemoveShortcutsBlock (when shortcuts were asked)
//   the language's RegistryListBlock, copied
//   end block, flags UninstallDataAppended (2)
// With the AppendToUninstaller option a later installation replaces the final end block
// by its own blocks and a new end block. Block headers: u16 kind, u16 flags, u32 length.
// Strings are counted: u16 length, then the ANSI bytes, no terminating zero.
//
// What the install loop must provide: EngineRecords (targets and outcomes of the records).
#pragma once

#include <cstdint>

#include "base/shared.h"

// The install loop's knowledge of each record, as these routines read it. The loop sets
// both functions before the first call, in every run mode (the post-restart copy too);
// tests put their own. A null resolveTarget leaves TargetPath empty (records skipped).
struct RecordAccess {
    // ResolveTarget: puts the record's target path into TargetPath ("" = none).
    void (*resolveTarget)(unsigned char* record);
    // The record's outcome (Outcome:: values, components.h).
    int32_t (*outcomeOf)(const unsigned char* record);
};
extern RecordAccess EngineRecords;

// Appends this installation's uninstall data to UninstallerPath (to UninstallDataPath
// when that is set), creates (and records) the shortcuts and writes the Uninstall key.
// Without UninstallerPath only the shortcuts are created. All or nothing: the new blocks
// are written after the data, flushed, and joined to it by one last 8-byte write; on a
// failure the file is cut back to the earlier data. False when a write failed (the file
// is then as it was).
bool WriteUninstallData();

// The file that receives the uninstall data when it is not UninstallerPath itself: the new
// uninstaller, extracted to its temporary file, which takes its place once it holds the
// data. "" otherwise; DeleteHeldFiles deletes it.
extern char UninstallDataPath[];  // PathBufferSize bytes

// True when the shared file at TargetPath was listed by the earlier installation whose data
// the new uninstaller takes over: an installation over itself adds no reference to it.
bool SharedReferenceHeldEarlier();

// Keeps the uninstall data of the uninstaller at `path` as it is before this installation
// (nothing when it has none): a file that this installation leaves as it was (Unchanged)
// is listed only when that data lists it. WriteUninstallData forgets it.
void RememberEarlierData(const char* path);

// Every write of the uninstall data goes through WriteData: the first failure is kept in
// `failed` and the writes after it are skipped. Tests put a failing `write` here.
struct UninstallDataWriter {
    int (*write)(FileHandle file, const void* buffer, uint32_t count);  // WriteExact's contract
    bool failed;
};
extern UninstallDataWriter DataWriter;
bool WriteData(FileHandle file, const void* buffer, uint32_t count);

// The folder and file-name strings of an entry for `target`, pure logic: "." for a file
// directly in `installDir` (which ends with "\"), ".\sub\dir" below it, else the target's
// absolute folder ("E:\" for a drive's root). False when the target has no "\" or a part
// does not fit `size` bytes.
bool SplitEntryPath(const char* target, const char* installDir, char* folder, uint32_t folderSize,
                    char* name, uint32_t nameSize);
// True for "X:\..." and "\\server\share...": a path that names the same place from any
// current drive and folder.
bool IsAbsolutePath(const char* path);
// An absolute target as the system names what it makes there, in place: "." and empty
// components dropped, the final dots and blanks of every name dropped ("doc.\a." is made as
// "doc\a"). False for a path that is not absolute or has a name of dots and blanks ("..").
bool NormalizeTargetPath(char* path);
// Writes one RemoveFilesBlock entry for TargetPath with `flags`. False on a write failure,
// and with nothing written when the entry breaks the rules of archive/entry_rules.h: that
// fails the data as a write failure does (DataWriter.failed).
bool WriteFileEntry(FileHandle file, unsigned char flags);
// Writes a counted string. False on a write failure.
bool WriteCountedString(FileHandle file, const char* text);

// The Uninstall key "Software\Microsoft\Windows\CurrentVersion\Uninstall\<productName>"
// under HKLM with DisplayName and UninstallString (UninstallerPath); when the current
// language asks for it (RegisterUninstall) and names the product.
void WriteUninstallKey();

// The values that the list of programs shows beside the name, written into the open
// Uninstall key from the archive's ProductIdentityBlock; nothing without one.
void WriteIdentityValues(void* key);

// Writes InstallDir (without its trailing "\") to the registry value and the INI key that
// the current language names, as its StoreFolderIn... options ask.
void RecordInstallFolder();

// True when the file at `path` is a complete uninstaller that a later installation with the
// AppendToUninstaller option may extend: the end block that closes its data (the first
// after its program image; its last 8 bytes when the image cannot be walked) has
// UninstallDataAppended in its flags. Otherwise the install loop extracts a fresh uninstaller and
// keeps UninstallerPath, so the new one receives this installation's data and the
// Uninstall key: the product stays uninstallable.
bool CanAppendToUninstaller(const char* path);
