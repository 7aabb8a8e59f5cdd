// The registry values' records (see value_records.h). Pure logic over counted bytes.
#include "archive/value_records.h"

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "core/shared.h"

namespace {

constexpr uint32_t HandleCurrentUser = 0x80000001u, HandleLocalMachine = 0x80000002u;

// A counted string at *at of `size` bytes; false when it does not fit.
bool Counted(const unsigned char* base, uint32_t size, uint32_t* at, const char** text,
             uint32_t* length)
{
    if (size - *at < 2)
        return false;
    uint32_t n = GetU16(base + *at);
    if (n > size - *at - 2)
        return false;
    *text = reinterpret_cast<const char*>(base + *at + 2);
    *length = n;
    *at += 2 + n;
    return true;
}

bool HasZero(const void* text, uint32_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(text);
    for (uint32_t i = 0; i < length; ++i)
        if (!p[i])
            return true;
    return false;
}

bool SoundName(const char* name, uint32_t length)
{
    return length <= MaxValueNameLength && !HasZero(name, length);
}

// The length of the first component of `key` ("Software" of "Software\Acme\Lumen").
uint32_t FirstComponent(const char* key, uint32_t length)
{
    uint32_t n = 0;
    while (n < length && key[n] != '\\')
        ++n;
    return n;
}

// `text` (length bytes) is `word` (lower case), letters of either case.
bool SameText(const char* text, uint32_t length, const char* word)
{
    if (length != TextLength(word))
        return false;
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] != word[i] &&
            !((text[i] | 0x20) == word[i] && word[i] >= 'a' && word[i] <= 'z'))
            return false;
    return true;
}

}  // namespace

bool IsProductValueKey(uint32_t root, const char* key, uint32_t length)
{
    // A product's own key (the rules of what a product may own), under the machine's or the
    // user's root, and below its maker's key: "Software\<maker>" alone holds its products.
    if ((root != HandleCurrentUser && root != HandleLocalMachine) || length > MaxValueKeyLength ||
        CheckRemovableKey(root, key, length) != KeyOk ||
        ClassifyKey(root, key, length) != KeyOfProduct)
        return false;
    uint32_t first = FirstComponent(key, length);
    if (!SameText(key, first, "software") || first == length)
        return false;
    const char* maker = key + first + 1;
    uint32_t rest = length - first - 1;
    // The 32-bit view is the system's to choose: its spelling is not a maker.
    uint32_t makerLength = FirstComponent(maker, rest);
    return makerLength < rest && !SameText(maker, makerLength, "wow6432node");
}

bool NextRegistryValue(const unsigned char* record, uint32_t size, uint32_t* at,
                       RegistryValueEntry* e)
{
    if (*at < ExtensionHeaderSize)
        *at = ExtensionHeaderSize;
    if (*at >= size || size - *at < 4)
        return false;
    const unsigned char* p = record + *at;
    e->root = p[0];
    e->flags = p[1];
    e->type = p[2];
    e->task = p[3];
    *at += 4;
    const char* data;
    return Counted(record, size, at, &e->key, &e->keyLength) &&
           Counted(record, size, at, &e->name, &e->nameLength) &&
           Counted(record, size, at, &data, &e->dataLength) &&
           (e->data = reinterpret_cast<const unsigned char*>(data), true);
}

bool CheckRegistryValues(const unsigned char* record, uint32_t size)
{
    if (size < ExtensionHeaderSize || GetU32(record) != RegistryValuesSignature ||
        GetU16(record + 4) < RegistryValuesVersion)
        return false;
    uint32_t at = ExtensionHeaderSize;
    while (at < size) {
        RegistryValueEntry e;
        if (!NextRegistryValue(record, size, &at, &e))
            return false;
        bool number = e.type == ValueTypeNumber;
        bool text = e.type == ValueTypeText || e.type == ValueTypeExpandText;
        if ((e.root != FolderRootCurrentUser && e.root != FolderRootLocalMachine) ||
            !IsProductValueKey(0x80000000u | e.root, e.key, e.keyLength) ||
            !SoundName(e.name, e.nameLength) || !(number || text) ||
            (number && e.dataLength != 4) || (text && HasZero(e.data, e.dataLength)))
            return false;
    }
    return true;
}

bool RestoreValuesHeader(const unsigned char* content, uint32_t size, uint32_t* count,
                         uint32_t* first)
{
    if (size < ExtensionHeaderSize + 4 || GetU32(content) != RestoreValuesSignature ||
        GetU16(content + 4) != RestoreValuesVersion)
        return false;
    *count = GetU32(content + ExtensionHeaderSize);
    *first = ExtensionHeaderSize + 4;
    // Every entry takes at least 10 bytes: a count past that is damage.
    return *count <= (size - *first) / 10;
}

bool ReadRestoreValue(const unsigned char* content, uint32_t size, uint32_t* at,
                      RestoreValueEntry* e)
{
    if (*at > size || size - *at < 4)
        return false;
    e->root = GetU32(content + *at);
    *at += 4;
    if (!Counted(content, size, at, &e->key, &e->keyLength) ||
        !Counted(content, size, at, &e->name, &e->nameLength) || size - *at < 2)
        return false;
    e->flags = content[*at];
    e->levels = content[*at + 1];
    *at += 2;
    e->type = 0;
    e->data = nullptr;
    e->dataLength = 0;
    if (e->flags & RestoreHadValue) {
        if (size - *at < 8)
            return false;
        e->type = GetU32(content + *at);
        e->dataLength = GetU32(content + *at + 4);
        *at += 8;
        if (e->dataLength > size - *at)
            return false;
        e->data = content + *at;
        *at += e->dataLength;
    }
    // The created levels stop below the first component: "Software" itself never goes.
    uint32_t below = 0;
    for (uint32_t i = 0; i < e->keyLength; ++i)
        below += e->key[i] == '\\';
    return (e->flags & ~RestoreHadValue) == 0 && e->levels <= below &&
           IsProductValueKey(e->root, e->key, e->keyLength) && SoundName(e->name, e->nameLength);
}

namespace {

bool SameCounted(const char* a, uint32_t aLength, const char* b, uint32_t bLength)
{
    if (aLength != bLength)
        return false;
    for (uint32_t i = 0; i < aLength; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

bool FindEarlierRestore(const unsigned char* data, uint32_t size, uint32_t root, const char* key,
                        uint32_t keyLength, const char* name, uint32_t nameLength,
                        RestoreValueEntry* found)
{
    for (uint32_t i = 0; data && size >= BlockHeaderSize && i <= size - BlockHeaderSize; ++i) {
        if (GetU16(data + i) != KindRestoreValuesBlock)
            continue;
        uint32_t length = GetU32(data + i + BlockHeaderOffset::length);
        const unsigned char* content = data + i + BlockHeaderSize;
        uint32_t count, at;
        if (length > size - i - BlockHeaderSize ||
            !RestoreValuesHeader(content, length, &count, &at))
            continue;
        for (uint32_t n = 0; n < count && ReadRestoreValue(content, length, &at, found); ++n)
            if (found->root == root && SameCounted(found->key, found->keyLength, key, keyLength) &&
                SameCounted(found->name, found->nameLength, name, nameLength))
                return true;
    }
    return false;
}
