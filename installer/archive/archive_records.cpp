// Checking and fixing up the archive's records. Every offset, count and length that a
// record holds is checked here against the record's own size before anything uses it;
// arithmetic is done in 64 bits so that no sum wraps.
#include "archive/archive_records.h"

#include <cstring>

#include "base/shared.h"

namespace {

// The `length` bytes at `offset` lie inside a record of `size` bytes.
bool Inside(uint64_t offset, uint64_t length, uint32_t size)
{
    // Testing offset <= size first keeps size - offset from wrapping below zero. For example,
    // offset 10, length 5 and size 12 fails because 5 > 2.
    return offset <= size && length <= size - offset;
}

// A NUL-terminated text starts at `offset` and ends inside the record.
bool TextInside(const unsigned char* record, uint32_t size, uint32_t offset)
{
    // Requiring offset < size means memchr scans at least one byte. Its search stops at the
    // record's end, so a text with no terminator inside the record fails.
    return offset < size && std::memchr(record + offset, 0, size - offset) != nullptr;
}

// An offset field that is 0 (absent) or names a terminated text; fills *text.
bool LoadTextField(const unsigned char* record, uint32_t size, uint32_t field, const char** text)
{
    uint32_t offset = GetU32(record + field);
    *text = nullptr;
    // Zero marks an absent text and leaves *text null; the record's first byte is never taken as a
    // text.
    if (offset == 0)
        return true;
    if (!TextInside(record, size, offset))
        return false;
    *text = reinterpret_cast<const char*>(record + offset);
    return true;
}

// A LOGFONTA whose face name (the last 32 bytes) holds its terminating zero.
bool FontInside(const unsigned char* font)
{
    // Only the face-name bytes are tested; the rest of the font is not looked at.
    return std::memchr(font + LogFontSize - 32, 0, 32) != nullptr;
}

// `count` control records starting `offset` bytes into the record.
bool ControlsInside(uint64_t offset, uint64_t count, uint32_t size)
{
    // A zero count passes whatever the offset holds, and readers then leave the list pointer null.
    // The product count * ControlRecordSize is made in 64 bits, so a 16-bit or 31-bit count cannot
    // wrap.
    return count == 0 || Inside(offset, count * ControlRecordSize, size);
}

bool CheckPageLayout(const unsigned char* record, uint32_t size, uint32_t at)
{
    // The layout's own offsets are read only after its fixed header is known to lie inside the
    // record.
    if (!Inside(at, PageLayoutHeaderSize, size))
        return false;
    const unsigned char* layout = record + at;
    // The list offsets count from the layout's start, not from the record's start, which matches
    // how ReadPageLayout adds them to `layout`. The 64-bit sum keeps at + offset from wrapping.
    uint64_t bodyAt = uint64_t(at) + GetU32(layout + PageLayoutOffset::bodyOffset);
    uint64_t headerAt = uint64_t(at) + GetU32(layout + PageLayoutOffset::headerOffset);
    return ControlsInside(bodyAt, GetU16(layout + PageLayoutOffset::bodyCount), size) &&
           ControlsInside(headerAt, GetU16(layout + PageLayoutOffset::headerCount), size);
}

}  // namespace

// Reads the fixed header fields, then checks the font, the bar controls and each page layout. The
// first failure returns RecordDamaged, and `out` may already hold some fields.
int LoadSettings(const unsigned char* record, uint32_t size, Settings* out)
{
    // Zeroing first leaves barControls and every unused pageLayouts slot null.
    std::memset(out, 0, sizeof *out);
    if (!record || size < SettingsHeaderSize)
        return RecordDamaged;
    out->record = record;
    out->size = size;
    out->windowFlags = GetU32(record + SettingsOffset::windowFlags);
    out->backdropColour1 = GetU32(record + SettingsOffset::backdropColour1);
    out->backdropColour2 = GetU32(record + SettingsOffset::backdropColour2);
    out->wizardWidth = GetI32(record + SettingsOffset::wizardWidth);
    out->wizardHeight = GetI32(record + SettingsOffset::wizardHeight);
    out->wizardFlags = GetU32(record + SettingsOffset::wizardFlags);
    out->wizardFont = record + SettingsOffset::wizardFont;
    out->barColour = GetI32(record + SettingsOffset::barColour);
    out->barHeight = GetI32(record + SettingsOffset::barHeight);
    out->barControlCount = GetI32(record + SettingsOffset::barControlCount);
    out->barControlsOffset = GetU32(record + SettingsOffset::barControlsOffset);
    // A negative count is refused before the cast. Without that, -1 would become 4294967295
    // controls.
    if (!FontInside(out->wizardFont) || out->barControlCount < 0 ||
        !ControlsInside(out->barControlsOffset, uint32_t(out->barControlCount), size))
        return RecordDamaged;
    if (out->barControlCount > 0)
        out->barControls = record + out->barControlsOffset;
    for (uint32_t k = 0; k < PageLayoutSlots; ++k) {
        uint32_t at = GetU32(record + SettingsOffset::pageLayoutOffsets + 4 * k);
        // A zero slot offset means this page has no layout, and its pointer stays null.
        if (at == 0)
            continue;
        if (!CheckPageLayout(record, size, at))
            return RecordDamaged;
        out->pageLayouts[k] = record + at;
    }
    return RecordOk;
}

// Does no bounds checks of its own; it trusts the CheckPageLayout pass that LoadSettings made for
// this address.
void ReadPageLayout(const unsigned char* layout, PageLayout* out)
{
    out->layoutFlags = GetU32(layout + PageLayoutOffset::layoutFlags);
    out->bodyColour = GetI32(layout + PageLayoutOffset::bodyColour);
    out->bodyTextColour = GetI32(layout + PageLayoutOffset::bodyTextColour);
    out->editColour = GetI32(layout + PageLayoutOffset::editColour);
    out->sideWidth = GetI32(layout + PageLayoutOffset::sideWidth);
    out->sideColour = GetI32(layout + PageLayoutOffset::sideColour);
    out->sidePicture = GetI32(layout + PageLayoutOffset::sidePicture);
    out->headerHeight = GetI32(layout + PageLayoutOffset::headerHeight);
    out->headerColour = GetI32(layout + PageLayoutOffset::headerColour);
    out->headerTextColour = GetI32(layout + PageLayoutOffset::headerTextColour);
    out->headerPicture = GetI32(layout + PageLayoutOffset::headerPicture);
    out->bodyCount = GetU16(layout + PageLayoutOffset::bodyCount);
    out->headerCount = GetU16(layout + PageLayoutOffset::headerCount);
    // The address is formed only for a nonzero count, because ControlsInside accepted any offset
    // when the count was 0.
    out->bodyControls =
        out->bodyCount ? layout + GetU32(layout + PageLayoutOffset::bodyOffset) : nullptr;
    out->headerControls =
        out->headerCount ? layout + GetU32(layout + PageLayoutOffset::headerOffset) : nullptr;
}

void ReadControlRecord(const unsigned char* first, uint32_t index, ControlRecord* out)
{
    // The product is 32-bit, so `index` must be below the list's checked count.
    const unsigned char* c = first + index * ControlRecordSize;
    out->kind = GetU16(c + ControlRecordOffset::kind);
    out->id = GetU16(c + ControlRecordOffset::id);
    out->style = GetU32(c + ControlRecordOffset::style);
    out->exStyle = GetU32(c + ControlRecordOffset::exStyle);
    out->controlFlags = GetU32(c + ControlRecordOffset::controlFlags);
    out->left = GetI32(c + ControlRecordOffset::left);
    out->top = GetI32(c + ControlRecordOffset::top);
    out->right = GetI32(c + ControlRecordOffset::right);
    out->bottom = GetI32(c + ControlRecordOffset::bottom);
}

// Checks every text field, the page sequence and each text group. The first failure returns
// RecordDamaged.
int LoadLanguageTexts(const unsigned char* record, uint32_t size, LanguageTexts* out)
{
    std::memset(out, 0, sizeof *out);
    if (!record || size < LanguageTextsHeaderSize)
        return RecordDamaged;
    out->record = record;
    out->size = size;
    out->options = GetU16(record + LanguageTextsOffset::options);
    out->moreOptions = GetU32(record + LanguageTextsOffset::moreOptions);
    out->folderRegistryRoot = GetU32(record + LanguageTextsOffset::folderRegistryRoot);
    struct {
        uint32_t field;
        const char** text;
    } texts[] = {
        {LanguageTextsOffset::productName, &out->productName},
        {LanguageTextsOffset::secondName, &out->secondName},
        {LanguageTextsOffset::folderRegistryKey, &out->folderRegistryKey},
        {LanguageTextsOffset::folderRegistryValue, &out->folderRegistryValue},
        {LanguageTextsOffset::defaultFolder, &out->defaultFolder},
        {LanguageTextsOffset::folderIniFile, &out->folderIniFile},
        {LanguageTextsOffset::folderIniSection, &out->folderIniSection},
        {LanguageTextsOffset::folderIniKey, &out->folderIniKey},
    };
    // Each field is either 0, which gives null, or the offset of a text that ends inside the
    // record.
    for (auto& t : texts)
        if (!LoadTextField(record, size, t.field, t.text))
            return RecordDamaged;

    // The wizard walks the sequence up to its end byte: it must be there.
    std::memcpy(out->pageSequence, record + LanguageTextsOffset::pageSequence, PageSequenceSize);
    if (!std::memchr(out->pageSequence, PageSequenceEnd, PageSequenceSize))
        return RecordDamaged;

    for (uint32_t g = 0; g < TextGroupCount; ++g) {
        uint32_t at = GetU32(record + LanguageTextsOffset::textGroups + 4 * g);
        if (at == 0)
            continue;
        // The group's 2-byte count must fit inside the record before it is read.
        if (!Inside(at, 2, size))
            return RecordDamaged;
        uint32_t count = GetU16(record + at);
        uint32_t pos = at + 2;
        // Each text must end inside the record before the walk steps over it, so `pos` never
        // passes `size`. For example, a group at 100 with count 2 and texts "ab" and "c" visits
        // 102, then 105, and ends at 107.
        for (uint32_t i = 0; i < count; ++i) {
            if (!TextInside(record, size, pos))
                return RecordDamaged;
            pos += TextLength(reinterpret_cast<const char*>(record + pos)) + 1;
        }
        out->textGroups[g] = record + at;
    }
    return RecordOk;
}

const char* TextOfGroup(const unsigned char* group, uint32_t index)
{
    // An index at or beyond the group's count gives null instead of walking past the group.
    if (index >= GetU16(group))
        return nullptr;
    const char* text = reinterpret_cast<const char*>(group + 2);
    // Steps over `index` terminated texts; the load-time walk of the group is what makes this stay
    // inside the record.
    for (uint32_t i = 0; i < index; ++i)
        text += TextLength(text) + 1;
    return text;
}

uint32_t DibColourCount(const unsigned char* header, DibRule rule)
{
    uint32_t bits = GetU16(header + DibHeaderOffset::biBitCount);
    uint32_t used = GetU32(header + DibHeaderOffset::biClrUsed);
    // With 8 or fewer bits, a biClrUsed of 0 means a full table. For example, 8 bits gives 1 << 8
    // = 256 entries.
    if (bits <= 8)
        return used ? used : (1u << bits);
    // Above 8 bits, a wizard picture has no table even when biClrUsed is set.
    return (rule == BackdropDib) ? used : 0;
}

const unsigned char* DibPixels(const unsigned char* header, DibRule rule)
{
    // The DIB must have passed CheckDib with the same rule, so that the table size matches.
    return header + DibHeaderSize + DibColourCount(header, rule) * ColourTableEntrySize;
}

int CheckDib(const unsigned char* header, uint32_t available, DibRule rule)
{
    // A biSize other than DibHeaderSize is refused, so the field offsets used below always fit the
    // header.
    if (available < DibHeaderSize || GetU32(header + DibHeaderOffset::biSize) != DibHeaderSize)
        return RecordDamaged;
    int32_t width = GetI32(header + DibHeaderOffset::biWidth);
    int32_t height = GetI32(header + DibHeaderOffset::biHeight);
    uint32_t bits = GetU16(header + DibHeaderOffset::biBitCount);
    // Only uncompressed, bottom-up pictures are accepted, because the row-size rule below assumes
    // uncompressed rows.
    if (width <= 0 || height <= 0 || GetU32(header + DibHeaderOffset::biCompression) != 0)
        return RecordDamaged;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return RecordDamaged;
    uint64_t colours = DibColourCount(header, rule);
    // A palette has at most 256 entries; more only on pictures of more than 8 bits,
    // where the table is not a palette.
    if (bits <= 8 && colours > (1u << bits))
        return RecordDamaged;
    // In 64 bits, a biClrUsed near 2^32 on a backdrop picture cannot wrap the table size. The
    // table must fit before `available` is reduced by it.
    uint64_t table = uint64_t(DibHeaderSize) + colours * ColourTableEntrySize;
    if (table > available)
        return RecordDamaged;
    // Rows are padded to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes. The stride is at least 4, so the division below is safe.
    uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // Below `available` once the table fits: the row count is checked in 32 bits.
    uint32_t left = available - static_cast<uint32_t>(table);
    // Comparing the height with left / stride avoids the product height * stride.
    if (stride > left || uint32_t(height) > left / static_cast<uint32_t>(stride))
        return RecordDamaged;
    return RecordOk;
}

// The record holds a u32 count, then that many u32 offsets from byte 4. Each nonzero offset names
// a DIB inside the record.
int CheckWizardPictures(const unsigned char* record, uint32_t size)
{
    if (!record || size < 4)
        return RecordDamaged;
    uint32_t count = GetU32(record);
    if (!Inside(4, uint64_t(count) * 4, size))
        return RecordDamaged;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t at = GetU32(record + 4 + 4 * k);
        if (at == 0)
            continue;
        // Each picture is checked only against the bytes from its offset to the record's end.
        if (at >= size || CheckDib(record + at, size - at, WizardDib) != RecordOk)
            return RecordDamaged;
    }
    return RecordOk;
}

const unsigned char* WizardPicture(const unsigned char* record, uint32_t number)
{
    if (!record || number == 0 || number > GetU32(record))
        return nullptr;
    // Because numbers are 1-based, picture n's offset sits at 4 + 4 * (n - 1), which is 4 * n.
    uint32_t at = GetU32(record + 4 * number);
    return at ? record + at : nullptr;
}

int CheckBackdropPicture(const unsigned char* record, uint32_t size)
{
    if (!record || size < BmpFileHeaderSize)
        return RecordDamaged;
    // The BMP file header is skipped without being read; only the DIB after it is checked.
    return CheckDib(record + BmpFileHeaderSize, size - BmpFileHeaderSize, BackdropDib);
}

int CheckBackdropStyle(const unsigned char* record, uint32_t size)
{
    if (!record || size < BackdropStyleSize || !FontInside(record + BackdropStyleOffset::titleFont))
        return RecordDamaged;
    return RecordOk;
}

int CheckTitle(const unsigned char* record, uint32_t size)
{
    // The title is the text that starts at byte 0. An empty record fails.
    return (record && TextInside(record, size, 0)) ? RecordOk : RecordDamaged;
}

int CheckIdentity(const unsigned char* record, uint32_t size)
{
    if (size < IdentityHeaderSize ||
        GetU32(record + IdentityOffset::signature) != IdentitySignature ||
        GetU16(record + IdentityOffset::version) < IdentityFirstVersion)
        return RecordDamaged;
    // Each text ends with a zero: as many zeros as texts, and they are all terminated.
    uint32_t ends = 0;
    // Counts every zero byte from the first text to the record's end, wherever those bytes lie.
    for (uint32_t i = IdentityOffset::texts; i < size; ++i)
        ends += record[i] == 0;
    // Records after version 1 carry one more text than IdentityTextCount.
    uint32_t texts = IdentityTextCount + (GetU16(record + IdentityOffset::version) > 1);
    return ends >= texts ? RecordOk : RecordDamaged;
}

const char* ProductIdOf(const unsigned char* record)
{
    // A version 1 record holds no product id, so the result is the empty text.
    if (!record || GetU16(record + IdentityOffset::version) < 2)
        return "";
    return IdentityTextOf(record, IdentityProductId);
}

const char* IdentityTextOf(const unsigned char* record, int index)
{
    const char* text = reinterpret_cast<const char*>(record + IdentityOffset::texts);
    // Steps over `index` terminated texts, so index 0 is the first text.
    while (index-- > 0)
        text += TextLength(text) + 1;
    return text;
}

int CheckScreenSizes(const unsigned char* record, uint32_t size)
{
    if (!record || size < 4)
        return RecordDamaged;
    int32_t count = GetI32(record);
    // A count of 0 or less needs no entries. ChooseBackdropPicture then loops no times and returns
    // -1.
    if (count > 0 && !Inside(4, uint64_t(count) * ScreenSizeEntrySize, size))
        return RecordDamaged;
    return RecordOk;
}

// Entries are 8 bytes each, width then height, from byte 4. A screen match returns at once;
// otherwise the best entry so far is kept by the rules below.
int ChooseBackdropPicture(const unsigned char* sizes, int32_t screenWidth, int32_t screenHeight)
{
    int32_t count = GetI32(sizes);
    int best = -1;
    int32_t bestWidth = 0, bestHeight = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t w = GetI32(sizes + 4 + 8 * i);
        int32_t h = GetI32(sizes + 8 + 8 * i);
        if (w == screenWidth && h == screenHeight)
            return i;
        bool replace;
        // Once a picture at least as large as the screen is held, smaller ones never replace it.
        // For example, with a 1024x768 screen and entries 800x600, 1280x1024 and 1600x1200:
        // 800x600 is taken first, 1280x1024 replaces it because that best was below the screen,
        // and 1600x1200 is kept out, so the result is 1.
        if (best < 0)
            replace = true;
        else if (w < screenWidth && h < screenHeight)
            replace = w > bestWidth && h > bestHeight;
        else
            replace = (w < bestWidth && h < bestHeight) ||
                      (bestWidth < screenWidth && bestHeight < screenHeight);
        if (replace) {
            best = i;
            bestWidth = w;
            bestHeight = h;
        }
    }
    // -1 only when there are no entries.
    return best;
}
