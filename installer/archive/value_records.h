// The product's registry values: the RegistryValuesBlock of the archive (what the
// installation writes) and the RestoreValuesBlock of the uninstall data (what the
// uninstaller puts back or deletes), read and checked here once, without windows.h, for
// the packager, the installer and the uninstaller alike (formats in archive_format.h).
//
// Every reader takes counted bytes that may be damaged: each length is checked against
// the block before use, and an entry that breaks a rule stops the walk.
#pragma once

#include <cstdint>

// The longest key and value name accepted: the registry's own limits are far larger, but
// no product needs more and the readers' buffers hold this.
constexpr uint32_t MaxValueKeyLength = 259;
constexpr uint32_t MaxValueNameLength = 259;

// A key a product may hold values under: HKCU or HKLM (root handle 0x80000001 or
// 0x80000002), a key the uninstaller may remove (CheckRemovableKey), and at least two
// levels below Software ("Software\<maker>\<product>..."), the maker not one of the
// system's own keys there (Classes, Microsoft, Policies, Wow6432Node).
bool IsProductValueKey(uint32_t root, const char* key, uint32_t length);

// One entry of a RegistryValuesBlock; texts point into the record, not terminated.
struct RegistryValueEntry {
    unsigned char root;   // FolderRootCurrentUser or FolderRootLocalMachine
    unsigned char flags;  // ValueRemoveKey
    unsigned char type;   // ValueTypeText, ValueTypeExpandText or ValueTypeNumber
    unsigned char task;   // 0: always written
    const char* key;
    uint32_t keyLength;
    const char* name;
    uint32_t nameLength;
    const unsigned char* data;  // a text without zero bytes, or 4 bytes
    uint32_t dataLength;
};

// True for a record of RegistryValuesSignature, of RegistryValuesVersion or later, whose
// every entry is sound (a known root and type, a product key, names without zero bytes,
// data of its type's form). A record that fails is skipped as a whole: nothing of it is
// written.
bool CheckRegistryValues(const unsigned char* record, uint32_t size);
// The entry at offset *at of a checked record (start with *at = 0: the header is passed
// over); moves *at past it. False after the last entry.
bool NextRegistryValue(const unsigned char* record, uint32_t size, uint32_t* at,
                       RegistryValueEntry* entry);

// One entry of a RestoreValuesBlock.
struct RestoreValueEntry {
    uint32_t root;  // predefined key handle
    const char* key;
    uint32_t keyLength;
    const char* name;
    uint32_t nameLength;
    unsigned char flags;   // RestoreHadValue
    unsigned char levels;  // levels of the key the installation created, from the key up
    uint32_t type;         // with RestoreHadValue: the earlier type and data
    const unsigned char* data;
    uint32_t dataLength;
};

// Reads the RestoreValuesBlock entry at offset *at of the block's content (`size` bytes)
// and moves *at past it. False when it does not fit or breaks a rule: a key that is not a
// product key (IsProductValueKey), a name with a zero byte or too long, more created
// levels than the key has below its first component.
bool ReadRestoreValue(const unsigned char* content, uint32_t size, uint32_t* at,
                      RestoreValueEntry* entry);
// The entry count of a RestoreValuesBlock whose header (signature, a version it knows,
// the count) is sound; the first entry then lies at *first. False otherwise.
bool RestoreValuesHeader(const unsigned char* content, uint32_t size, uint32_t* count,
                         uint32_t* first);

// The first entry for the value `root`, `key`, `name` (letters of either case) in the
// RestoreValuesBlocks found in `data` (an uninstaller file up to its end block): what the
// value was before the product's first installation, which an upgrade records again
// instead of the value the earlier installation wrote. False when no block lists it.
bool FindEarlierRestore(const unsigned char* data, uint32_t size, uint32_t root, const char* key,
                        uint32_t keyLength, const char* name, uint32_t nameLength,
                        RestoreValueEntry* found);
