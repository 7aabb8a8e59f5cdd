// The registry values' blocks (see value_records.h). Pure logic over counted bytes.
#include "archive/value_records.h"

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "base/shared.h"
#include "archive/path_entries.h"

namespace {

// A counted text (u16 length, its bytes and a zero) or, with `wide`, counted data (u32
// length, then its bytes) at *at.
bool Take(const unsigned char* base, uint32_t size, uint32_t* at, const void* text,
          uint32_t* length, bool wide = false)
{
    // `head` is the size of the length field. `tail` is 1 only for a u16 text, whose zero follows
    // its bytes. Example: "ab" is 02 00 61 62 00, giving length 2 and moving *at by 5. Three bytes
    // of data are 03 00 00 00 plus those bytes, moving *at by 7.
    uint32_t head = wide ? 4 : 2, tail = !wide;
    // Callers keep *at at most `size`, so this difference cannot wrap.
    if (size - *at < head + tail)
        return false;
    uint32_t n = wide ? GetU32(base + *at) : GetU16(base + *at);
    // The length must leave room for the zero, and that byte must actually be zero.
    if (n > size - *at - head - tail || (tail && base[*at + head + n]))
        return false;
    *static_cast<const unsigned char**>(const_cast<void*>(text)) = base + *at + head;
    *length = n;
    *at += head + n + tail;
    return true;
}

}  // namespace

uint32_t ValueBlockStart(const unsigned char* block, uint32_t size, uint32_t signature)
{
    return size >= ExtensionHeaderSize && GetU32(block) == signature &&
                   GetU16(block + 4) == RegistryValuesVersion
               ? ExtensionHeaderSize
               : 0;
}

bool ReadValueEntry(const unsigned char* block, uint32_t size, uint32_t* at, ValueEntry* e)
{
    // Which of the two block forms this is follows from the signature at the block's start, which
    // ValueBlockStart has already checked.
    bool restore = GetU32(block) == RestoreValuesSignature;
    if (*at > size || size - *at < 4)
        return false;
    const unsigned char* p = block + *at;
    e->root = p[0];
    e->flags = p[1];
    e->type = p[2];
    e->extra = p[3];
    *at += 4;
    // Cleared first, so entries that carry no `ours` text report none.
    e->ours = nullptr;
    e->oursLength = 0;
    unsigned char flags = e->flags;
    bool path = flags & ValuePathEntry;
    // The key and the name must fit and be terminated. The `ours` text is read only by restore
    // entries whose flags call for it.
    if (!Take(block, size, at, &e->key, &e->keyLength) ||
        !Take(block, size, at, &e->name, &e->nameLength) ||
        !Take(block, size, at, &e->data, &e->dataLength, true) ||
        (restore && (flags & (ValueIfOurs | ValuePathEntry)) &&
         !Take(block, size, at, &e->ours, &e->oursLength, true)))
        return false;
    // Texts end with their zero (Take checks the key's and the name's) and hold no other:
    // what the PATH gets, what a text value is.
    const unsigned char* text = restore ? e->ours : e->data;
    uint32_t textLength = restore ? e->oursLength : e->dataLength;
    // A text is sound when its last byte is its only zero: "C:\a" with its zero is 5 bytes, and
    // TextLength gives 4. An empty byte range is never sound.
    bool sound = textLength && !text[textLength - 1] &&
                 TextLength(reinterpret_cast<const char*>(text)) == textLength - 1;
    // Comparing TextLength with the counted length refuses a key or name with a zero inside. A
    // restore block allows the 0x80 flag bit; an archive block does not.
    if ((e->root != FolderRootCurrentUser && e->root != FolderRootLocalMachine) ||
        (flags & (restore ? 0x70 : 0xF0)) || e->keyLength > MaxValueKeyLength ||
        e->nameLength > MaxValueNameLength || TextLength(e->key) != e->keyLength ||
        TextLength(e->name) != e->nameLength)
        return false;
    // A PATH entry names no key and no value; its folder is the sound text. In a restore block it
    // records no created levels.
    if (path)
        return !e->keyLength && !e->nameLength && !(restore && e->extra) && sound;
    // Restore entries keep whatever earlier data they had. Archive entries must carry a 4-byte
    // number or a sound text.
    return restore || (e->type == ValueTypeNumber
                           ? e->dataLength == 4
                           : (e->type == ValueTypeText || e->type == ValueTypeExpandText) && sound);
}

bool IsValueKeyAllowed(const ValueEntry& e)
{
    KeyOwner owner = ClassifyKey(0x80000000u | e.root, e.key, e.keyLength);
    // PATH entries pass without a key check, since they carry no key.
    return (e.flags & ValuePathEntry) || owner == KeyOfProduct || owner == KeyProgId ||
           (owner == KeyFileExtension && (e.flags & (ValueIfOurs | ValueRemoveKey)) == ValueIfOurs);
}

bool CheckRegistryValues(const unsigned char* record, uint32_t size)
{
    uint32_t at = ValueBlockStart(record, size, RegistryValuesSignature);
    ValueEntry e;
    // A damaged entry stops the walk and fails the whole record. An accepted header with no
    // entries passes.
    while (at && at < size)
        if (!ReadValueEntry(record, size, &at, &e))
            return false;
    return at != 0;
}

bool NextEarlierValue(const unsigned char* data, uint32_t size, uint32_t* at, uint32_t* in,
                      ValueEntry* e)
{
    // Checking `size` against the header size first keeps size - BlockHeaderSize from wrapping.
    while (data && size >= BlockHeaderSize && *at <= size - BlockHeaderSize) {
        uint32_t length = GetU32(data + *at + BlockHeaderOffset::length);
        const unsigned char* content = data + *at + BlockHeaderSize;
        // A block length past the data ends the search with false, just as the end of the entries
        // does.
        if (length > size - *at - BlockHeaderSize)
            return false;
        if (GetU16(data + *at) == KindRestoreValuesBlock) {
            if (!*in)
                *in = ValueBlockStart(content, length, RestoreValuesSignature);
            // An entry that does not read ends its block. The rest of that block is skipped, and
            // the walk moves to the next block with *in reset.
            if (*in && *in < length && ReadValueEntry(content, length, in, e))
                return true;
        }
        *at += BlockHeaderSize + length;
        *in = 0;
    }
    return false;
}

bool ListsValue(const unsigned char* data, uint32_t start, uint32_t size, const ValueEntry& e,
                const unsigned char* ours, uint32_t oursLength)
{
    uint32_t in = 0;
    ValueEntry f;
    // PATH entries match when an earlier entry's folder list already holds the folder. Both
    // lengths drop the final zero that a sound text has. Other entries match on key and name
    // without case; their terminating zeros let them be compared as strings.
    while (NextEarlierValue(data, size, &start, &in, &f))
        if (f.root == e.root && ((f.flags ^ e.flags) & ValuePathEntry) == 0 &&
            ((e.flags & ValuePathEntry)
                 ? PathHasEntry(reinterpret_cast<const char*>(f.ours), f.oursLength - 1,
                                reinterpret_cast<const char*>(ours), oursLength - 1)
                 : EqualNoCase(f.key, e.key) && EqualNoCase(f.name, e.name)))
            return true;
    return false;
}
