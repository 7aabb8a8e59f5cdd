// The uninstall data behind the uninstaller's own program image, read without windows.h:
// where the image ends (from its PE headers), the walk over the blocks up to the end block,
// the check of every block, entry and string before use, and the lookups the removal
// works from (entries in file order, texts of the first list). The uninstaller's path and
// command-line rules are its own (uninstall/uninstall_rules.h).
//
// The data, as installations append it (block headers: u16 kind, u16 flags, u32 length):
//   UninstallTextsBlock          u16 lists; per list u16 count, counted strings
//   RemoveFilesBlock             u32 count; per entry folder, name (counted), flags byte
//   RemoveShortcutsBlock         u32 count; per entry depth byte, folder, name (counted)
//   RemoveRegistryKeysBlock      u32 count; per entry u32 root handle, key (counted)
//   UninstallOptionsBlock        three u32
//   RestoreValuesBlock           registry values to put back or delete (value_records.h)
//   ... (a later installation adds its own files, shortcuts and keys blocks)
//   end block                    flags 2 once an installation has appended its data
// A counted string is a u16 length and that many bytes, without a terminating zero.
#pragma once

#include <cstdint>

#include "archive/value_records.h"

// Why the data cannot be used. Every status but DataOk means that nothing may be removed.
enum UninstallDataStatus {
    DataOk = 0,
    DataMissing = 1,       // no block behind the program image
    DataDamaged = 2,       // a header, length, count or string that does not fit its block
    DataNotInstalled = 3,  // well formed, but no installation completed its data
};

// The first byte after the program image `file` (the PE sections' raw data and a
// certificate table, whichever ends last). False when the headers are not those of a
// PE image or point past `size`.
bool FindImageEnd(const unsigned char* file, uint32_t size, uint32_t* end);

struct FileEntry {
    const char* folder;  // ".", ".\sub..." (below the uninstaller's folder) or absolute
    uint32_t folderLength;
    const char* name;  // last component; empty for a folder entry
    uint32_t nameLength;
    unsigned char flags;  // EntrySharedFile, EntryFont, EntrySelfRegistered, EntryCheckInUse
};

struct ShortcutEntry {
    unsigned char depth;  // count of "\" in the subfolder part of the shortcut's folder
    const char* folder;   // absolute
    uint32_t folderLength;
    const char* name;
    uint32_t nameLength;
};

struct RegistryKeyEntry {
    uint32_t root;  // predefined key handle, 0x80000000..0x80000006
    const char* key;
    uint32_t keyLength;
};

// The checked data: offsets of every entry (into `data`) in the order of the file, over
// all blocks of all installations.
struct UninstallData {
    const unsigned char* data;
    uint32_t size;               // up to and with the end block
    const unsigned char* texts;  // content of the first UninstallTextsBlock
    uint32_t textsSize;
    uint32_t installations;  // RemoveFilesBlock count
    uint32_t fileCount, shortcutCount, keyCount;
    uint32_t* fileOffsets;
    uint32_t* shortcutOffsets;
    uint32_t* keyOffsets;
    uint32_t valueCount;     // RestoreValuesBlock entries
    uint32_t* valueOffsets;  // two for each: its block's content from `data`, it in the block
};

// Checks the blocks at `data` (`size` bytes, from the first block after the image) up to
// the first end block, and fills `out`. Unknown block kinds, lengths or counts past their
// block, strings that are not plain path parts, bytes left over in a block: DataDamaged.
// On DataOk the caller frees `out` with FreeUninstallData.
UninstallDataStatus ReadUninstallData(const unsigned char* data, uint32_t size, UninstallData* out);
void FreeUninstallData(UninstallData* data);

// Entries by index, in file order (index below the matching count).
void GetFileEntry(const UninstallData* data, uint32_t index, FileEntry* entry);
void GetShortcutEntry(const UninstallData* data, uint32_t index, ShortcutEntry* entry);
void GetRegistryKeyEntry(const UninstallData* data, uint32_t index, RegistryKeyEntry* entry);
void GetRestoreValue(const UninstallData* data, uint32_t index, ValueEntry* entry);

// Text `index` of the first list of the texts block into `out` (always terminated); ""
// when absent.
void GetUninstallText(const UninstallData* data, uint32_t index, char* out, uint32_t size);

// ---- block by block (the packager's inspect and verify) --------------------------------
// A bounded reader over one block's content.
struct UninstallCursor {
    const unsigned char* at;
    uint32_t left;
};

struct UninstallBlock {
    uint16_t kind;
    uint16_t flags;
    uint32_t length;
    UninstallCursor content;
};

// The block at *offset of `data` (`size` bytes), moving *offset past it; false when no whole
// block (header and content) starts there.
bool NextUninstallBlock(const unsigned char* data, uint32_t size, uint32_t* offset,
                        UninstallBlock* block);

// Readers of a block's content in order, each false when what it reads does not fit; the
// entries are read and checked as ReadUninstallData reads and checks them (false for an
// entry that breaks the entry rules, entry_rules.h). A counted text is not terminated.
bool TakeUninstallU8(UninstallCursor* cursor, unsigned char* value);
bool TakeUninstallU16(UninstallCursor* cursor, uint16_t* value);
bool TakeUninstallU32(UninstallCursor* cursor, uint32_t* value);
bool TakeUninstallText(UninstallCursor* cursor, const char** text, uint32_t* length);
bool TakeFileEntry(UninstallCursor* cursor, FileEntry* entry);
bool TakeShortcutEntry(UninstallCursor* cursor, ShortcutEntry* entry);
bool TakeRegistryKeyEntry(UninstallCursor* cursor, RegistryKeyEntry* entry);

// Indexes of the uninstaller's texts.
namespace UninstallTextIndex {
constexpr uint32_t Title = 0;
constexpr uint32_t Question = 1;
constexpr uint32_t Success = 2;
constexpr uint32_t ItemsRemained = 3;
constexpr uint32_t SharedQuestion = 4;  // "%s" = the file
constexpr uint32_t Yes = 5;
constexpr uint32_t YesToAll = 6;
constexpr uint32_t No = 7;
constexpr uint32_t NoToAll = 8;
constexpr uint32_t RemovingFiles = 9;
constexpr uint32_t RemovingShortcuts = 10;
constexpr uint32_t CleaningRegistry = 11;
constexpr uint32_t FileInUse = 12;  // "%s" = the file
constexpr uint32_t Ok = 13;
constexpr uint32_t Cancel = 14;
}
