// Reading and checking the uninstall data (see uninstall_data.h). Pure logic: every
// length, count and offset is checked against the bytes that hold it before it is used,
// since the data may be damaged.
#include "uninstall_data.h"

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "base/shared.h"

namespace {

// PE header fields used to find the end of the image.
constexpr uint32_t DosNewHeaderField = 0x3C;
constexpr uint32_t PeSignatureSize = 4;
constexpr uint32_t CoffHeaderSize = 20;
constexpr uint32_t SectionHeaderSize = 40;
// Index of the certificate table among the optional header's data directories. Each directory
// entry is 8 bytes (offset, size), so its entry starts 32 bytes into the directories.
constexpr uint32_t SecurityDirectory = 4;

using Cursor = UninstallCursor;

// Hands out the next `count` bytes and advances the cursor. On failure the cursor is left
// unchanged. Comparing against `left`, rather than adding to `at`, cannot overflow.
bool Take(Cursor* c, uint32_t count, const unsigned char** bytes)
{
    if (count > c->left)
        return false;
    *bytes = c->at;
    c->at += count;
    c->left -= count;
    return true;
}

bool TakeU8(Cursor* c, unsigned char* value)
{
    const unsigned char* p;
    if (!Take(c, 1, &p))
        return false;
    *value = p[0];
    return true;
}

bool TakeU16(Cursor* c, uint16_t* value)
{
    const unsigned char* p;
    if (!Take(c, 2, &p))
        return false;
    *value = GetU16(p);
    return true;
}

bool TakeU32(Cursor* c, uint32_t* value)
{
    const unsigned char* p;
    if (!Take(c, 4, &p))
        return false;
    *value = GetU32(p);
    return true;
}

// A u16 length, then that many bytes: "ab" is stored as 02 00 61 62 and yields length 2, with the
// cursor moved 4 bytes. The text is not terminated, so callers must use the length.
bool TakeCounted(Cursor* c, const char** text, uint32_t* length)
{
    uint16_t n;
    const unsigned char* p;
    if (!TakeU16(c, &n) || !Take(c, n, &p))
        return false;
    *text = reinterpret_cast<const char*>(p);
    *length = n;
    return true;
}

// Takes the cursor by value, so the caller's block content stays unread. Every list and every
// string must fit, and the counts must account for exactly the block's bytes.
bool CheckTexts(Cursor c)
{
    uint16_t lists;
    if (!TakeU16(&c, &lists))
        return false;
    for (uint32_t l = 0; l < lists; ++l) {
        uint16_t count;
        if (!TakeU16(&c, &count))
            return false;
        for (uint32_t s = 0; s < count; ++s) {
            const char* text;
            uint32_t length;
            if (!TakeCounted(&c, &text, &length))
                return false;
        }
    }
    // Bytes left after the last string count as damage, as in the other blocks.
    return c.left == 0;
}

// The three entry forms. Each reads one entry and says whether it is sound.
// The entry rules are those the packager and the installer apply (entry_rules.h): data
// that breaks one was not written by them.
bool ReadFileEntry(Cursor* c, FileEntry* e)
{
    // The counted reads come first, so the rule checks only ever see bytes inside the block. A
    // file entry with an empty name stands for a folder, so only a non-empty name must be a plain
    // name.
    return TakeCounted(c, &e->folder, &e->folderLength) &&
           TakeCounted(c, &e->name, &e->nameLength) && TakeU8(c, &e->flags) &&
           IsEntryFolder(e->folder, e->folderLength) &&
           (e->nameLength == 0 || IsPlainName(e->name, e->nameLength));
}

bool ReadShortcut(Cursor* c, ShortcutEntry* e)
{
    return TakeU8(c, &e->depth) && TakeCounted(c, &e->folder, &e->folderLength) &&
           TakeCounted(c, &e->name, &e->nameLength) &&
           IsAbsoluteFolder(e->folder, e->folderLength) && IsPlainName(e->name, e->nameLength);
}

bool ReadKey(Cursor* c, RegistryKeyEntry* e)
{
    return TakeU32(c, &e->root) && TakeCounted(c, &e->key, &e->keyLength) &&
           CheckRemovableKey(e->root, e->key, e->keyLength) == KeyOk;
}

enum EntryKind { FilesKind, ShortcutsKind, KeysKind };

// The entries of a RestoreValuesBlock, as WalkEntries does for the other kinds; with
// `offsets`, two for each entry: its block's content, from `base`, and the entry in it.
bool WalkValues(Cursor c, const unsigned char* base, uint32_t* offsets, uint32_t* count)
{
    // `at` is an offset into the block content. It is the first entry's offset after the header,
    // or 0 when the signature or version does not match. ReadValueEntry moves it past each entry.
    uint32_t at = ValueBlockStart(c.at, c.left, RestoreValuesSignature);
    ValueEntry e;
    while (at && at < c.left) {
        if (offsets) {
            offsets[*count * 2] = static_cast<uint32_t>(c.at - base);
            offsets[*count * 2 + 1] = at;
        }
        // An entry must both read soundly and sit under a key the product may hold values in.
        // Either failure marks the whole block damaged.
        if (!ReadValueEntry(c.at, c.left, &at, &e) || !IsValueKeyAllowed(e))
            return false;
        ++*count;
    }
    // An empty entry list after an accepted header is sound; a rejected header is not.
    return at != 0;
}

// Walks the entries of one block; with `offsets`, stores each entry's offset from `base`
// at offsets[*count]. Adds the entries to *count. False when the block is not sound.
bool WalkEntries(EntryKind kind, Cursor c, const unsigned char* base, uint32_t* offsets,
                 uint32_t* count)
{
    uint32_t entries;
    if (!TakeU32(&c, &entries))
        return false;
    // Every entry takes at least 5 bytes: a count past that is damage, found before walking.
    if (entries > c.left / 5)
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        // Taken before the read, so it points at the entry's first byte. The Get functions reread
        // the entry from there.
        uint32_t offset = static_cast<uint32_t>(c.at - base);
        bool ok;
        if (kind == FilesKind) {
            FileEntry e;
            ok = ReadFileEntry(&c, &e);
        } else if (kind == ShortcutsKind) {
            ShortcutEntry e;
            ok = ReadShortcut(&c, &e);
        } else {
            RegistryKeyEntry e;
            ok = ReadKey(&c, &e);
        }
        if (!ok)
            return false;
        if (offsets)
            offsets[*count] = offset;
        ++*count;
    }
    // Bytes left after the counted entries are damage: the count must describe the block exactly.
    return c.left == 0;
}

// One pass over the blocks. Without offset arrays it checks and counts; with them it
// fills them. Returns the status and, on DataOk, the size up to the end block.
UninstallDataStatus WalkBlocks(const unsigned char* data, uint32_t size, UninstallData* out,
                               bool fill)
{
    // The four counts run over files, shortcuts, keys and values across every block, so entries of
    // later blocks follow those of earlier ones in the offset arrays.
    uint32_t at = 0;
    uint32_t counts[4] = {0, 0, 0, 0};
    if (size == 0)
        return DataMissing;
    while (true) {
        // `at` never exceeds `size`: it only grows by a header that fitted and by a length checked
        // against what remains, so the subtraction cannot wrap. Data that runs out before an end
        // block is damage.
        if (size - at < BlockHeaderSize)
            return DataDamaged;
        uint16_t kind = GetU16(data + at + BlockHeaderOffset::kind);
        uint16_t flags = GetU16(data + at + BlockHeaderOffset::flags);
        uint32_t length = GetU32(data + at + BlockHeaderOffset::length);
        at += BlockHeaderSize;
        // Example: with size 20, a header at 0 leaves `at` at 8. A length of 13 exceeds the 12
        // bytes left and is refused. A length of 12 is accepted, and the next round at 20 finds no
        // room for a header.
        if (length > size - at)
            return DataDamaged;
        Cursor content = {data + at, length};
        switch (kind) {
        case KindUninstallEnd:
            // The end block carries no content, and data without a texts block before it is
            // refused.
            if (length != 0 || !out->texts)
                return DataDamaged;
            // Well-formed data whose end block lacks the appended flag belongs to an installation
            // that never completed its data.
            if (!(flags & UninstallDataAppended))
                return DataNotInstalled;
            // The size covers everything up to and including the end block's header; bytes after
            // it are never looked at.
            out->size = at;
            return DataOk;
        case KindUninstallTextsBlock:
            if (!CheckTexts(content))
                return DataDamaged;
            // Only the first texts block is kept; later ones are checked, but their texts go
            // unused.
            if (!out->texts) {
                out->texts = content.at;
                out->textsSize = length;
            }
            break;
        case KindRemoveFilesBlock:
            if (!WalkEntries(FilesKind, content, data, fill ? out->fileOffsets : nullptr,
                             &counts[0]))
                return DataDamaged;
            // Counted only in the counting pass; the filling pass keeps the number it carried
            // over.
            if (!fill)
                ++out->installations;
            break;
        case KindRemoveShortcutsBlock:
            if (!WalkEntries(ShortcutsKind, content, data, fill ? out->shortcutOffsets : nullptr,
                             &counts[1]))
                return DataDamaged;
            break;
        case KindRemoveRegistryKeysBlock:
            if (!WalkEntries(KeysKind, content, data, fill ? out->keyOffsets : nullptr, &counts[2]))
                return DataDamaged;
            break;
        case KindRestoreValuesBlock:
            if (!WalkValues(content, data, fill ? out->valueOffsets : nullptr, &counts[3]))
                return DataDamaged;
            break;
        case KindUninstallOptionsBlock:
            if (length != UninstallOptionsSize)
                return DataDamaged;
            break;
        case 0x1238:  // may come from a registry list; nothing of ours reads them
        case 0x1239:
            break;
        default:
            // What later installations of the product read (the files' stamps).
            if (kind < KindUpgradeDataFirst || kind > KindUpgradeDataLast)
                return DataDamaged;
        }
        at += length;
        // Only the counting pass stores the totals, after each block, so on DataOk they hold the
        // sums. The filling pass leaves them as the sizes the arrays were allocated for.
        if (!fill) {
            out->fileCount = counts[0];
            out->shortcutCount = counts[1];
            out->keyCount = counts[2];
            out->valueCount = counts[3];
        }
    }
}

uint32_t CountOrOne(uint32_t count)
{
    // Each array gets room for at least one element, so no allocation asks for zero bytes.
    return count ? count : 1;
}

}  // namespace

bool NextUninstallBlock(const unsigned char* data, uint32_t size, uint32_t* offset,
                        UninstallBlock* block)
{
    // Checking *offset against size first keeps size - *offset from wrapping, which makes the
    // later subtraction safe from wrapping too. The kind is not checked here; the caller decides
    // what to do with each block.
    if (*offset > size || size - *offset < BlockHeaderSize)
        return false;
    const unsigned char* header = data + *offset;
    uint32_t length = GetU32(header + BlockHeaderOffset::length);
    if (length > size - *offset - BlockHeaderSize)
        return false;
    block->kind = GetU16(header + BlockHeaderOffset::kind);
    block->flags = GetU16(header + BlockHeaderOffset::flags);
    block->length = length;
    block->content.at = header + BlockHeaderSize;
    block->content.left = length;
    *offset += BlockHeaderSize + length;
    return true;
}

bool TakeUninstallU8(UninstallCursor* c, unsigned char* value)
{
    return TakeU8(c, value);
}

bool TakeUninstallU16(UninstallCursor* c, uint16_t* value)
{
    return TakeU16(c, value);
}

bool TakeUninstallU32(UninstallCursor* c, uint32_t* value)
{
    return TakeU32(c, value);
}

bool TakeUninstallText(UninstallCursor* c, const char** text, uint32_t* length)
{
    return TakeCounted(c, text, length);
}

bool TakeFileEntry(UninstallCursor* c, FileEntry* entry)
{
    return ReadFileEntry(c, entry);
}

bool TakeShortcutEntry(UninstallCursor* c, ShortcutEntry* entry)
{
    return ReadShortcut(c, entry);
}

bool TakeRegistryKeyEntry(UninstallCursor* c, RegistryKeyEntry* entry)
{
    return ReadKey(c, entry);
}

bool FindImageEnd(const unsigned char* file, uint32_t size, uint32_t* end)
{
    // The DOS header must reach past its new-header field, which means at least 64 bytes.
    if (size < DosNewHeaderField + 4 || file[0] != 'M' || file[1] != 'Z')
        return false;
    uint32_t pe = GetU32(file + DosNewHeaderField);
    // The signature and the COFF header must fit behind the new-header offset. Comparing against
    // size - pe avoids an overflowing sum.
    if (pe > size || size - pe < PeSignatureSize + CoffHeaderSize)
        return false;
    if (file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 || file[pe + 3] != 0)
        return false;
    const unsigned char* coff = file + pe + PeSignatureSize;
    // In the COFF header, offset 2 holds the number of sections and offset 16 the size of the
    // optional header.
    uint32_t sections = GetU16(coff + 2);
    uint32_t optionalSize = GetU16(coff + 16);
    uint32_t optionalAt = pe + PeSignatureSize + CoffHeaderSize;
    if (size - optionalAt < optionalSize)
        return false;
    uint32_t tableAt = optionalAt + optionalSize;
    // Dividing rather than multiplying keeps sections * 40 from overflowing, so the table then
    // ends at or before size.
    if (sections > (size - tableAt) / SectionHeaderSize)
        return false;
    // The headers end where the section table ends; the image at least that far.
    uint32_t last = tableAt + sections * SectionHeaderSize;
    for (uint32_t i = 0; i < sections; ++i) {
        const unsigned char* s = file + tableAt + i * SectionHeaderSize;
        uint32_t rawSize = GetU32(s + 16);
        uint32_t rawAt = GetU32(s + 20);
        // A section without raw data occupies no file bytes, so its raw offset is not checked.
        if (rawSize == 0)
            continue;
        // Any section reaching past the file rejects the image. Otherwise rawAt + rawSize is at
        // most size and cannot wrap.
        if (rawAt > size || rawSize > size - rawAt)
            return false;
        if (rawAt + rawSize > last)
            last = rawAt + rawSize;
    }
    // A certificate table (file offset and size, not an address) lies after the sections.
    if (optionalSize >= 2) {
        uint32_t magic = GetU16(file + optionalAt);
        // With PE32+ (magic 0x20b) the data directories start 112 bytes into the optional header,
        // otherwise 96. Their count sits in the 4 bytes just before them.
        uint32_t directories = magic == 0x20b ? 112 : 96;
        uint32_t entryAt = directories + SecurityDirectory * 8;
        // The security entry must lie inside the optional header, and more than four directories
        // must be declared; otherwise no certificate table is looked for. Example: PE32 needs an
        // optional header of at least 136 bytes.
        if (optionalSize >= entryAt + 8 &&
            GetU32(file + optionalAt + (magic == 0x20b ? 108 : 92)) > SecurityDirectory) {
            uint32_t certAt = GetU32(file + optionalAt + entryAt);
            uint32_t certSize = GetU32(file + optionalAt + entryAt + 4);
            // A size of 0 means no table, and its offset is then ignored.
            if (certSize) {
                if (certAt > size || certSize > size - certAt)
                    return false;
                if (certAt + certSize > last)
                    last = certAt + certSize;
            }
        }
    }
    *end = last;
    return true;
}

UninstallDataStatus ReadUninstallData(const unsigned char* data, uint32_t size, UninstallData* out)
{
    // Every field is cleared first, so a failure leaves no stale pointers for the caller.
    UninstallData empty = {};
    *out = empty;
    out->data = data;
    // First pass: checks every block and counts the entries without storing offsets.
    UninstallDataStatus status = WalkBlocks(data, size, out, false);
    if (status != DataOk)
        return status;
    // The filling pass starts from the counted copy, so the counts and installations carry over.
    // `texts` is cleared and set again from the first texts block, so the end block's check still
    // passes.
    UninstallData counted = *out;
    counted.texts = nullptr;
    // The products cannot overflow. Every file, shortcut and key entry takes at least 5 bytes and
    // every value entry at least 14, so count times 4 or 8 stays below size.
    if (!AllocateRetry(CountOrOne(out->fileCount) * 4, &counted.fileOffsets) ||
        !AllocateRetry(CountOrOne(out->shortcutCount) * 4, &counted.shortcutOffsets) ||
        !AllocateRetry(CountOrOne(out->keyCount) * 4, &counted.keyOffsets) ||
        !AllocateRetry(CountOrOne(out->valueCount) * 8, &counted.valueOffsets)) {
        // Frees whichever arrays were obtained; the caller gets an emptied result and nothing to
        // free.
        FreeUninstallData(&counted);
        *out = empty;
        return DataDamaged;
    }
    // These bytes already passed the first walk, so this one meets the same blocks and fills
    // exactly the counted slots. Its status is not checked.
    WalkBlocks(data, size, &counted, true);
    *out = counted;
    return DataOk;
}

void FreeUninstallData(UninstallData* data)
{
    FreeAndClear(&data->fileOffsets);
    FreeAndClear(&data->shortcutOffsets);
    FreeAndClear(&data->keyOffsets);
    FreeAndClear(&data->valueOffsets);
}

void GetFileEntry(const UninstallData* data, uint32_t index, FileEntry* entry)
{
    uint32_t at = data->fileOffsets[index];
    // The cursor runs to the end of the data rather than the end of the entry's block. The entry
    // was read from these same bytes during the walk, so it reads the same way.
    Cursor c = {data->data + at, data->size - at};
    ReadFileEntry(&c, entry);
}

void GetShortcutEntry(const UninstallData* data, uint32_t index, ShortcutEntry* entry)
{
    uint32_t at = data->shortcutOffsets[index];
    Cursor c = {data->data + at, data->size - at};
    ReadShortcut(&c, entry);
}

void GetRestoreValue(const UninstallData* data, uint32_t index, ValueEntry* entry)
{
    const unsigned char* block = data->data + data->valueOffsets[index * 2];
    uint32_t at = data->valueOffsets[index * 2 + 1];
    // The block's length comes from the four bytes just before its content, which are its header's
    // length field. The entry is reread at its stored offset.
    ReadValueEntry(block, GetU32(block - 4), &at, entry);
}

void GetRegistryKeyEntry(const UninstallData* data, uint32_t index, RegistryKeyEntry* entry)
{
    uint32_t at = data->keyOffsets[index];
    Cursor c = {data->data + at, data->size - at};
    ReadKey(&c, entry);
}

void GetUninstallText(const UninstallData* data, uint32_t index, char* out, uint32_t size)
{
    if (size)
        out[0] = 0;
    if (!data->texts)
        return;
    Cursor c = {data->texts, data->textsSize};
    uint16_t lists, count;
    // Only the first list is used. With no lists, or an index past the list's count, `out` stays
    // empty.
    if (!TakeU16(&c, &lists) || lists == 0 || !TakeU16(&c, &count) || index >= count)
        return;
    const char* text = nullptr;
    uint32_t length = 0;
    // Reads texts 0 through `index` and keeps the last one. The bytes were checked at read time,
    // but each read is still bounded.
    for (uint32_t i = 0; i <= index; ++i)
        if (!TakeCounted(&c, &text, &length))
            return;
    CopyTextPart(out, size, text, length);
}
