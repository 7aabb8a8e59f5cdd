// The product's registry values: the RegistryValuesBlock of the archive (what the
// installation writes) and the RestoreValuesBlock of the uninstall data (what the
// uninstaller puts back or deletes). Both blocks have one form (archive_format.h) and one
// reader here, without windows.h, for the packager, the installer and the uninstaller.
//
// The reader takes counted bytes that may be damaged: each length is checked against the
// block before use, and an entry that breaks a rule stops the walk.
#pragma once

#include <cstdint>

// The longest key and value name accepted: the registry's own limits are far larger, but
// no product needs more and the buffers hold this.
constexpr uint32_t MaxValueKeyLength = 259;
constexpr uint32_t MaxValueNameLength = 259;

// One entry; texts point into the block, not terminated.
struct ValueEntry {
    unsigned char root;   // FolderRootCurrentUser or FolderRootLocalMachine
    unsigned char flags;  // Value...
    unsigned char type;   // archive: what is written; uninstall data: the earlier type
    unsigned char extra;  // archive: the task; uninstall data: the levels created
    const char* key;
    uint32_t keyLength;
    const char* name;
    uint32_t nameLength;
    const unsigned char* data;  // archive: what is written; uninstall data: the earlier data
    uint32_t dataLength;
    const unsigned char* ours;  // uninstall data with ValueIfOurs or ValuePathEntry: what
    uint32_t oursLength;        // the installation wrote
};

// The first entry's offset when `block` (`size` bytes) starts with `signature` and the
// version this reader knows; 0 otherwise.
uint32_t ValueBlockStart(const unsigned char* block, uint32_t size, uint32_t signature);

// Reads the entry at offset *at of a block that ValueBlockStart accepted and moves *at past
// it. False when it does not fit or breaks a rule of its form:
//   - a root other than HKCU or HKLM, a flag unknown to the block;
//   - a key or name too long, a name with a zero byte, a text without its final zero;
//   - a PATH entry with a key, a name or created levels, or without a folder;
//   - archive: a type other than REG_SZ, REG_EXPAND_SZ (a text) and REG_DWORD (4 bytes).
bool ReadValueEntry(const unsigned char* block, uint32_t size, uint32_t* at, ValueEntry* e);

// Whether the entry's key is one the product may hold values under (the entry rules): its
// own key (Software\<maker>...), its own ProgID, or a value of an extension's key with
// ValueIfOurs and without ValueRemoveKey (a shared key, never removed: the extension's
// default, its OpenWithProgids). The packager and the uninstaller decide by it; the
// installer writes what the packager made. (The levels that the installation created are
// removed only while they are keys the product may remove: the uninstaller decides that
// key by key.)
bool IsValueKeyAllowed(const ValueEntry& e);

// True when every entry of the RegistryValuesBlock `record` reads (ReadValueEntry): a
// record that fails is skipped as a whole, nothing of it is written.
bool CheckRegistryValues(const unsigned char* record, uint32_t size);

// The next entry of the RestoreValuesBlocks among the blocks at data + *at .. data + size
// (an uninstaller's data, up to its end block); *in is the entry's offset in the block at
// *at, 0 at first. The entry's bytes run from e->key - 6 to data + *at + 8 + *in. False
// after the last one.
bool NextEarlierValue(const unsigned char* data, uint32_t size, uint32_t* at, uint32_t* in,
                      ValueEntry* e);

// Whether the RestoreValuesBlocks among the blocks at data + start .. data + size (an
// uninstaller's data, up to its end block) list the value of `e` (an archive entry) already:
// the same root, key and name without case; for a PATH entry, the same root and folder
// `ours` (`oursLength` bytes, expanded).
bool ListsValue(const unsigned char* data, uint32_t start, uint32_t size, const ValueEntry& e,
                const unsigned char* ours, uint32_t oursLength);
