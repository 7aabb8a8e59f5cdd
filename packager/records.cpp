// Record writers (see records.h). Offsets inside a record count from its first byte;
// a text that is absent gets offset 0, a present one (even empty) gets its own bytes.
#include "records.h"

namespace pkg {
namespace {

// Turns parts of the Product model into the byte payloads of archive records, each built in its
// own ByteWriter so that every offset is a position within that record. Variable parts are
// appended after fixed headers: the header field is first written as zero or a placeholder, then
// patched once the part's position is known. offsetOf guards every offset and length, so anything
// past 32 bits throws Failure instead of wrapping. Absent optional parts keep offset 0, and a
// model that breaks a format limit throws Failure naming what broke.
void controlRecords(ByteWriter& out, const std::vector<Control>& controls)
{
    for (const Control& c : controls) {
        out.u16(c.kind);
        out.u16(c.id);
        out.u32(c.style);
        out.u32(c.exStyle);
        out.u32(c.controlFlags);
        out.i32(c.left);
        out.i32(c.top);
        out.i32(c.right);
        out.i32(c.bottom);
    }
}

// Every offset and length goes through here; sizes up to 0xFFFFFFFF pass unchanged, and anything
// larger throws.
std::uint32_t offsetOf(std::size_t n)
{
    if (n > 0xFFFFFFFFu)
        throw Failure("record larger than 4 GiB");
    return static_cast<std::uint32_t>(n);
}

// Writes a page layout at the current end of `out`; returns its offset.
std::uint32_t pageLayout(ByteWriter& out, const PageLayout& l)
{
    std::size_t start = out.size();
    // The counts are stored as u16 below, so more than 65535 controls in either list must fail
    // here rather than be cut short.
    if (l.body.size() > 0xFFFF || l.header.size() > 0xFFFF)
        throw Failure("too many controls in one page layout");
    // These two offsets count from the layout's own first byte, not the record's. Body controls
    // follow the layout header, and header controls follow the body: with 3 body controls,
    // headerAt is PageLayoutHeaderSize + 3 * ControlRecordSize.
    std::size_t bodyAt = PageLayoutHeaderSize;
    std::size_t headerAt = bodyAt + l.body.size() * ControlRecordSize;
    out.u32(l.layoutFlags);
    out.i32(l.bodyColour);
    out.i32(l.bodyTextColour);
    out.i32(l.editColour);
    out.i32(l.sideWidth);
    out.i32(l.sideColour);
    out.i32(l.sidePicture);
    out.i32(l.headerHeight);
    out.i32(l.headerColour);
    out.i32(l.headerTextColour);
    out.i32(l.headerPicture);
    out.u16(static_cast<std::uint16_t>(l.body.size()));
    out.u16(static_cast<std::uint16_t>(l.header.size()));
    // An empty control list is stored as offset 0 rather than pointing at zero bytes.
    out.u32(l.body.empty() ? 0 : offsetOf(bodyAt));
    out.u32(l.header.empty() ? 0 : offsetOf(headerAt));
    controlRecords(out, l.body);
    controlRecords(out, l.header);
    // Since out holds the whole record, start is the layout's offset within it, which the caller
    // stores in a slot.
    return offsetOf(start);
}

}  // namespace

// Kind, flags and length make up the 8 bytes of a block header; length counts only the payload
// that follows.
void blockHeader(ByteWriter& out, std::uint16_t kind, std::uint16_t flags, std::uint32_t length)
{
    out.u16(kind);
    out.u16(flags);
    out.u32(length);
}

Bytes logFontBytes(const LogFont& f)
{
    ByteWriter out;
    out.i32(f.height);
    out.i32(f.width);
    out.i32(f.escapement);
    out.i32(f.orientation);
    out.i32(f.weight);
    out.u8(f.italic);
    out.u8(f.underline);
    out.u8(f.strikeOut);
    out.u8(f.charSet);
    out.u8(f.outPrecision);
    out.u8(f.clipPrecision);
    out.u8(f.quality);
    out.u8(f.pitchAndFamily);
    // The face name must leave at least one spare byte in its 32-byte field, so 31 characters is
    // the most accepted.
    if (f.faceName.size() > 31)
        throw Failure("font face name '" + f.faceName + "' is longer than 31 characters");
    out.fixed(f.faceName, 32);
    return out.bytes();
}

Bytes settingsRecord(const Window& window, const Wizard& wizard)
{
    ByteWriter out;
    out.u32(window.windowFlags);
    out.u32(window.colour1);
    out.u32(window.colour2);
    out.i32(wizard.width);
    out.i32(wizard.height);
    out.u32(wizard.wizardFlags);
    out.raw(logFontBytes(wizard.font));
    out.i32(wizard.barColour);
    out.i32(wizard.barHeight);
    out.i32(static_cast<std::int32_t>(wizard.bar.size()));
    // When there are bar controls, they begin right after the settings header.
    out.u32(wizard.bar.empty() ? 0 : SettingsHeaderSize);
    out.zeros(SettingsOffset::pageLayoutOffsets - SettingsOffset::reserved1);
    // The slot table is zeroed now; a slot keeps 0 when its layout is absent and is otherwise
    // patched once that layout has been appended.
    std::size_t slots = out.size();
    out.zeros(PageLayoutSlots * 4);
    out.u32(0);  // reserved
    controlRecords(out, wizard.bar);
    // Page layouts go after the bar controls, in slot order, and each returned offset is patched
    // into that slot.
    for (std::size_t type = 0; type < PageLayoutSlots; ++type)
        if (wizard.layouts[type])
            out.patchU32(slots + 4 * type, pageLayout(out, *wizard.layouts[type]));
    return out.bytes();
}

Bytes wizardPictureRecord(const std::vector<Picture>& pictures)
{
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(pictures.size()));
    // The first picture starts after the count and the offset table: with 2 pictures it is at 12,
    // and the second is at 12 plus the first DIB's size.
    std::size_t at = 4 + 4 * pictures.size();
    for (const Picture& p : pictures) {
        out.u32(offsetOf(at));
        at += p.dib.size();
    }
    for (const Picture& p : pictures)
        out.raw(p.dib);
    return out.bytes();
}

Bytes backdropPictureRecord(const Picture& p)
{
    // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixel rows.
    ByteReader dib(p.dib, p.origin);
    std::uint32_t clrUsed = dib.u32(DibHeaderOffset::biClrUsed);
    std::uint16_t bits = dib.u16(DibHeaderOffset::biBitCount);
    // The colour table holds biClrUsed entries when that field is set, otherwise 2^bits for 8 bits
    // or fewer, otherwise none. An 8-bit DIB with biClrUsed 0 has 256 entries; a 24-bit one has
    // none, so its pixels start right after the DIB header.
    std::uint32_t colours = clrUsed ? clrUsed : bits <= 8 ? (1u << bits) : 0;
    ByteWriter out;
    out.u8('B');
    out.u8('M');
    // The file size counts the file header and the whole DIB.
    out.u32(offsetOf(BmpFileHeaderSize + p.dib.size()));
    out.u32(0);
    out.u32(BmpFileHeaderSize + DibHeaderSize + colours * ColourTableEntrySize);
    out.raw(p.dib);
    return out.bytes();
}

Bytes backdropStyleRecord(const TitleStyle& s)
{
    ByteWriter out;
    out.u32(s.shadowColour);
    out.u32(s.titleColour);
    // The alignment is stored as a 32-bit 1 or 0.
    out.u32(s.rightAligned ? 1 : 0);
    out.raw(logFontBytes(s.font));
    return out.bytes();
}

Bytes screenSizesRecord(const std::vector<ScreenPicture>& pictures)
{
    ByteWriter out;
    out.i32(static_cast<std::int32_t>(pictures.size()));
    for (const ScreenPicture& p : pictures) {
        out.i32(p.width);
        out.i32(p.height);
    }
    return out.bytes();
}

Bytes titleRecord(const std::string& title)
{
    ByteWriter out;
    out.cstring(title);
    return out.bytes();
}

Bytes identityRecord(const ProductIdentity& identity, const std::string& icon)
{
    ByteWriter out;
    out.u32(IdentitySignature);
    out.u16(IdentityVersion);
    // NoModify and NoRepair are set for every product; only all-users and allow-downgrade depend
    // on the identity.
    out.u16(IdentityNoModify | IdentityNoRepair | (identity.allUsers ? IdentityAllUsers : 0) |
            (identity.allowDowngrade ? IdentityAllowDowngrade : 0));
    // The five texts are written in a fixed order, including any that are empty.
    out.cstring(identity.version);
    out.cstring(identity.publisher);
    out.cstring(identity.url);
    out.cstring(icon);
    out.cstring(identity.id);
    return out.bytes();
}

Bytes previewRecord(const Preview& p)
{
    ByteWriter out;
    out.u16(p.page);
    out.u16(p.language);
    return out.bytes();
}

Bytes languageTextsRecord(const Language& l)
{
    ByteWriter out;
    // A zeroed header gives every absent text and text group offset 0 until it is patched.
    out.zeros(LanguageTextsHeaderSize);
    out.zeros(8);  // spare bytes between the header and the texts, as archives have them
    // An unset text leaves its field at 0, while a set one, even an empty one, gets the offset of
    // its own appended bytes.
    auto text = [&](std::uint32_t field, const std::optional<std::string>& s) {
        if (!s)
            return;
        out.patchU32(field, offsetOf(out.size()));
        out.cstring(*s);
    };
    out.patchU16(LanguageTextsOffset::options, l.options);
    out.patchU32(LanguageTextsOffset::moreOptions, l.moreOptions);
    out.patchU32(LanguageTextsOffset::folderRegistryRoot, l.folderRegistryRoot);
    text(LanguageTextsOffset::productName, l.productName);
    text(LanguageTextsOffset::secondName, l.secondName);
    text(LanguageTextsOffset::folderRegistryKey, l.folderRegistryKey);
    text(LanguageTextsOffset::folderRegistryValue, l.folderRegistryValue);
    text(LanguageTextsOffset::defaultFolder, l.defaultFolder);
    text(LanguageTextsOffset::folderIniFile, l.folderIniFile);
    text(LanguageTextsOffset::folderIniSection, l.folderIniSection);
    text(LanguageTextsOffset::folderIniKey, l.folderIniKey);

    // The sequence area must keep room for the end marker, so it holds at most PageSequenceSize -
    // 1 pages.
    if (l.pageSequence.size() >= PageSequenceSize)
        throw Failure("a page sequence holds at most " + std::to_string(PageSequenceSize - 1) +
                      " pages");
    // The page sequence sits inside the header, so it is written directly into the bytes rather
    // than appended.
    auto& b = out.bytes();
    for (std::size_t i = 0; i < l.pageSequence.size(); ++i)
        b[LanguageTextsOffset::pageSequence + i] = l.pageSequence[i];
    b[LanguageTextsOffset::pageSequence + l.pageSequence.size()] = PageSequenceEnd;

    // Each present group is appended as a u16 count followed by its texts, and its slot receives
    // the group's offset.
    for (std::size_t g = 0; g < TextGroupCount; ++g) {
        if (!l.groups[g])
            continue;
        const auto& texts = *l.groups[g];
        if (texts.size() > 0xFFFF)
            throw Failure("text group " + std::to_string(g) + " holds too many texts");
        out.patchU32(LanguageTextsOffset::textGroups + 4 * g, offsetOf(out.size()));
        out.u16(static_cast<std::uint16_t>(texts.size()));
        for (const std::string& t : texts)
            out.cstring(t);
    }
    return out.bytes();
}

Bytes fileRecordBytes(const FileRecord& r)
{
    ByteWriter out;
    // This size is patched at the end to cover the whole record, including its strings.
    out.u32(0);  // recordSize, patched below
    out.u16(r.role);
    out.u16(r.iconIndex);
    out.u32(r.flags);
    out.u32(r.fileOptions);
    out.u32(r.destination);
    out.u32(r.checksum);
    out.u32(r.size);
    out.u32(r.streamOffset);
    out.u32(r.streamLength);
    out.u32(r.reserved);
    // The version and time blocks appear only when their flags are set, so the flags decide this
    // record's length.
    if (r.flags & HasVersionInfo) {
        if (!r.version)
            throw Failure("file record '" + r.strings[StringName] +
                          "' checks versions but has no version");
        out.u32(r.version->versionMs);
        out.u32(r.version->versionLs);
        out.u32(r.version->productMs);
        out.u32(r.version->productLs);
        out.u32(r.version->languageId);
    }
    if (r.flags & HasFileTimes) {
        if (!r.times)
            throw Failure("file record '" + r.strings[StringName] +
                          "' has the file-times flag but no times");
        // Each 64-bit time is split into its low 32 bits followed by its high 32 bits.
        for (std::uint64_t t : {r.times->creation, r.times->lastAccess, r.times->lastWrite}) {
            out.u32(static_cast<std::uint32_t>(t));
            out.u32(static_cast<std::uint32_t>(t >> 32));
        }
    }
    for (const std::string& s : r.strings)
        out.cstring(s);
    out.patchU32(FileRecordOffset::recordSize, offsetOf(out.size()));
    return out.bytes();
}

Bytes fileListRecord(const std::vector<FileRecord>& records)
{
    ByteWriter out;
    // The records are stored one after another with no offset table; each one starts with its own
    // size.
    out.u32(static_cast<std::uint32_t>(records.size()));
    for (const FileRecord& r : records)
        out.raw(fileRecordBytes(r));
    return out.bytes();
}

Bytes uninstallTextsStream(const std::vector<std::string>& texts)
{
    ByteWriter content;
    // The block content is a u16 1, then the count, then each text as a counted string; an end
    // block of length 0 follows.
    content.u16(1);
    if (texts.size() > 0xFFFF)
        throw Failure("too many uninstaller texts");
    content.u16(static_cast<std::uint16_t>(texts.size()));
    for (const std::string& t : texts)
        content.counted(t);
    ByteWriter out;
    blockHeader(out, KindUninstallTextsBlock, 0, offsetOf(content.size()));
    out.raw(content.bytes());
    blockHeader(out, KindUninstallEnd, 0, 0);
    return out.bytes();
}

Bytes registryListRecord(const std::array<std::uint32_t, 3>* options,
                         const std::vector<RegistryKey>& keys)
{
    ByteWriter out;
    // A null options pointer leaves out the options block, and an empty key list leaves out the
    // keys block, so both together give an empty record.
    if (options) {
        blockHeader(out, KindUninstallOptionsBlock, 0, UninstallOptionsSize);
        for (std::uint32_t v : *options)
            out.u32(v);
    }
    if (!keys.empty()) {
        ByteWriter content;
        // The key block's length is measured only after its content is built, then its header is
        // written before that content.
        content.u32(static_cast<std::uint32_t>(keys.size()));
        for (const RegistryKey& k : keys) {
            content.u32(k.root);
            content.counted(k.key);
        }
        blockHeader(out, KindRemoveRegistryKeysBlock, 0, offsetOf(content.size()));
        out.raw(content.bytes());
    }
    return out.bytes();
}

}  // namespace pkg
