// Record parsers (see record_reader.h).
#include "record_reader.h"

#include "core/shared.h"

#include "archive/archive_format.h"
#include "archive/value_records.h"
#include "core/shared.h"
#include "names.h"
#include "text_encoding.h"

namespace pkg {
namespace {

// Reads `count` fixed-size control records laid end to end from `at`. Record i starts at at + i *
// ControlRecordSize, so the third control (i = 2) starts two record sizes past `at`.
std::vector<Control> readControls(const ByteReader& r, std::size_t at, std::size_t count)
{
    std::vector<Control> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t c = at + i * ControlRecordSize;
        // Checks the whole record before reading any field. A count larger than the buffer holds
        // fails at the first record that does not fit, and the controls collected so far are
        // dropped with the throw.
        r.need(c, ControlRecordSize);
        Control k;
        k.kind = r.u16(c + ControlRecordOffset::kind);
        k.id = r.u16(c + ControlRecordOffset::id);
        k.style = r.u32(c + ControlRecordOffset::style);
        k.exStyle = r.u32(c + ControlRecordOffset::exStyle);
        k.controlFlags = r.u32(c + ControlRecordOffset::controlFlags);
        k.left = r.i32(c + ControlRecordOffset::left);
        k.top = r.i32(c + ControlRecordOffset::top);
        k.right = r.i32(c + ControlRecordOffset::right);
        k.bottom = r.i32(c + ControlRecordOffset::bottom);
        out.push_back(k);
    }
    return out;
}

// Takes only the width, height and bit count from the DIB header at `at`, checking first that the
// whole header fits. No pixel data is read; `origin` labels the picture in what is shown.
Picture dibInfo(const ByteReader& r, std::size_t at, const std::string& origin)
{
    Picture p;
    r.need(at, DibHeaderSize);
    p.width = r.i32(at + DibHeaderOffset::biWidth);
    p.height = r.i32(at + DibHeaderOffset::biHeight);
    p.bitCount = r.u16(at + DibHeaderOffset::biBitCount);
    p.origin = origin;
    return p;
}

// Reads a string stored as a 16-bit length followed by that many bytes, and moves `at` past both.
// For example, a length of 5 at offset 10 yields bytes 12 to 16 and leaves `at` at 17. No
// terminator is expected or stripped.
std::string counted(const ByteReader& r, std::size_t& at)
{
    std::uint16_t n = r.u16(at);
    r.need(at + 2, n);
    std::string s(reinterpret_cast<const char*>(r.data() + at + 2), n);
    at += 2 + n;
    return s;
}

// Converts the stored code page 1252 text to UTF-8 and wraps it in double quotes for display.
std::string shown(const std::string& ansi)
{
    return "\"" + fromCp1252(ansi) + "\"";
}

}  // namespace

// Reads five 32-bit integers at offsets 0 to 16, eight single bytes at 20 to 27, and the face name
// as a 32-byte field at 28. The fields reach byte 60, which is why the whole LogFontSize span is
// checked before any read.
LogFont readLogFont(const ByteReader& r, std::size_t at)
{
    LogFont f;
    r.need(at, LogFontSize);
    f.height = r.i32(at);
    f.width = r.i32(at + 4);
    f.escapement = r.i32(at + 8);
    f.orientation = r.i32(at + 12);
    f.weight = r.i32(at + 16);
    f.italic = r.u8(at + 20);
    f.underline = r.u8(at + 21);
    f.strikeOut = r.u8(at + 22);
    f.charSet = r.u8(at + 23);
    f.outPrecision = r.u8(at + 24);
    f.clipPrecision = r.u8(at + 25);
    f.quality = r.u8(at + 26);
    f.pitchAndFamily = r.u8(at + 27);
    f.faceName = r.fixed(at + 28, 32);
    return f;
}

// Fills the window's flags and backdrop colours and the wizard's size, font, bar and per-type page
// layouts from one SettingsBlock. SettingsOffset values are offsets from the start of the record.
void readSettingsRecord(const Bytes& record, Window& window, Wizard& wizard)
{
    ByteReader r(record, "SettingsBlock");
    r.need(0, SettingsHeaderSize);
    window.windowFlags = r.u32(SettingsOffset::windowFlags);
    window.colour1 = r.u32(SettingsOffset::backdropColour1);
    window.colour2 = r.u32(SettingsOffset::backdropColour2);
    wizard.width = r.i32(SettingsOffset::wizardWidth);
    wizard.height = r.i32(SettingsOffset::wizardHeight);
    wizard.wizardFlags = r.u32(SettingsOffset::wizardFlags);
    wizard.font = readLogFont(r, SettingsOffset::wizardFont);
    wizard.barColour = r.i32(SettingsOffset::barColour);
    wizard.barHeight = r.i32(SettingsOffset::barHeight);
    // The count is read as signed and refused when negative. Otherwise the cast to size_t below
    // would turn -1 into an enormous count.
    std::int32_t barCount = r.i32(SettingsOffset::barControlCount);
    if (barCount < 0)
        throw Failure("SettingsBlock: negative bar control count");
    // The bar's control offset is taken from the start of the record. Page layout control offsets,
    // by contrast, are relative to their layout.
    wizard.bar = readControls(r, r.u32(SettingsOffset::barControlsOffset),
                              static_cast<std::size_t>(barCount));
    // Each page type has a 32-bit slot in an offset table. A zero offset means that type has no
    // layout, and the slot is reset, so a layout already held by the caller's Wizard does not
    // survive the read.
    for (std::size_t type = 0; type < PageLayoutSlots; ++type) {
        std::uint32_t at = r.u32(SettingsOffset::pageLayoutOffsets + 4 * type);
        if (!at) {
            wizard.layouts[type].reset();
            continue;
        }
        // The layout's fixed header is checked whole before its fields are read.
        r.need(at, PageLayoutHeaderSize);
        PageLayout l;
        l.layoutFlags = r.u32(at + PageLayoutOffset::layoutFlags);
        l.bodyColour = r.i32(at + PageLayoutOffset::bodyColour);
        l.bodyTextColour = r.i32(at + PageLayoutOffset::bodyTextColour);
        l.editColour = r.i32(at + PageLayoutOffset::editColour);
        l.sideWidth = r.i32(at + PageLayoutOffset::sideWidth);
        l.sideColour = r.i32(at + PageLayoutOffset::sideColour);
        l.sidePicture = r.i32(at + PageLayoutOffset::sidePicture);
        l.headerHeight = r.i32(at + PageLayoutOffset::headerHeight);
        l.headerColour = r.i32(at + PageLayoutOffset::headerColour);
        l.headerTextColour = r.i32(at + PageLayoutOffset::headerTextColour);
        l.headerPicture = r.i32(at + PageLayoutOffset::headerPicture);
        std::uint16_t bodyCount = r.u16(at + PageLayoutOffset::bodyCount);
        std::uint16_t headerCount = r.u16(at + PageLayoutOffset::headerCount);
        // Body and header control offsets are relative to the layout's own start. A layout at
        // 0x200 with a body offset of 0x40 has its body controls at 0x240.
        l.body = readControls(r, at + r.u32(at + PageLayoutOffset::bodyOffset), bodyCount);
        l.header = readControls(r, at + r.u32(at + PageLayoutOffset::headerOffset), headerCount);
        wizard.layouts[type] = l;
    }
}

// Builds one Language from a language-texts record: options, folder lookup settings, optional
// texts, the page sequence and the text groups. `what` names the record in failures.
Language readLanguageTextsRecord(const Bytes& record, const std::string& what)
{
    ByteReader r(record, what);
    r.need(0, LanguageTextsHeaderSize);
    Language l;
    l.options = r.u16(LanguageTextsOffset::options);
    l.moreOptions = r.u32(LanguageTextsOffset::moreOptions);
    l.folderRegistryRoot = r.u32(LanguageTextsOffset::folderRegistryRoot);
    // A zero offset gives nullopt, so an absent text stays distinct from an empty one. Any other
    // offset is read as a NUL-terminated string from the start of the record.
    auto text = [&](std::uint32_t field) -> std::optional<std::string> {
        std::uint32_t at = r.u32(field);
        if (!at)
            return std::nullopt;
        return r.cstring(at);
    };
    l.productName = text(LanguageTextsOffset::productName);
    l.secondName = text(LanguageTextsOffset::secondName);
    l.folderRegistryKey = text(LanguageTextsOffset::folderRegistryKey);
    l.folderRegistryValue = text(LanguageTextsOffset::folderRegistryValue);
    l.defaultFolder = text(LanguageTextsOffset::defaultFolder);
    l.folderIniFile = text(LanguageTextsOffset::folderIniFile);
    l.folderIniSection = text(LanguageTextsOffset::folderIniSection);
    l.folderIniKey = text(LanguageTextsOffset::folderIniKey);
    // The page sequence is a fixed array of page type bytes. Reading stops at the first
    // PageSequenceEnd; if there is none, all PageSequenceSize bytes are kept.
    for (std::size_t i = 0; i < PageSequenceSize; ++i) {
        std::uint8_t t = r.u8(LanguageTextsOffset::pageSequence + i);
        if (t == PageSequenceEnd)
            break;
        l.pageSequence.push_back(t);
    }
    // Each group is either absent (zero offset, so the group keeps its default) or a 16-bit count
    // followed by that many NUL-terminated strings. nextCstring reads those strings back to back,
    // moving `p` past each one.
    for (std::size_t g = 0; g < TextGroupCount; ++g) {
        std::uint32_t at = r.u32(LanguageTextsOffset::textGroups + 4 * g);
        if (!at)
            continue;
        std::size_t p = at;
        std::uint16_t n = r.u16(p);
        p += 2;
        std::vector<std::string> texts;
        for (std::uint16_t i = 0; i < n; ++i)
            texts.push_back(r.nextCstring(p));
        l.groups[g] = std::move(texts);
    }
    return l;
}

// Reads a 32-bit count and then that many variable-size records. Each record begins with its own
// size, and the walk moves by that size.
std::vector<FileRecord> readFileListRecord(const Bytes& record, const std::string& what)
{
    ByteReader r(record, what);
    std::uint32_t count = r.u32(0);
    std::vector<FileRecord> out;
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = r.u32(at + FileRecordOffset::recordSize);
        // Checks that the declared size fits, then opens a reader over just this record. Offsets
        // within it count from the record's start, and reads are limited to its size, so a string
        // running past its record fails instead of reading the next one.
        r.need(at, size);
        ByteReader rec(record.data() + at, size, what + " record " + std::to_string(i));
        // Every record must hold at least the fixed fields, whatever its flags say.
        rec.need(0, FileRecordFixedSize);
        FileRecord f;
        f.role = rec.u16(FileRecordOffset::role);
        f.iconIndex = rec.u16(FileRecordOffset::iconIndex);
        f.flags = rec.u32(FileRecordOffset::flags);
        f.fileOptions = rec.u32(FileRecordOffset::fileOptions);
        f.destination = rec.u32(FileRecordOffset::destination);
        f.checksum = rec.u32(FileRecordOffset::checksum);
        f.size = rec.u32(FileRecordOffset::size);
        f.streamOffset = rec.u32(FileRecordOffset::streamOffset);
        f.streamLength = rec.u32(FileRecordOffset::streamLength);
        f.reserved = rec.u32(FileRecordOffset::reserved);
        // Optional parts follow the fixed fields in this order: version info, file times, then
        // strings, each present only when its flag is set. `p` moves past each part, so with only
        // HasFileTimes the times start at `optional`, and with both flags they start at optional +
        // VersionInfoSize.
        std::size_t p = FileRecordOffset::optional;
        if (f.flags & HasVersionInfo) {
            VersionInfo v;
            v.versionMs = rec.u32(p + VersionInfoOffset::fileVersionMS);
            v.versionLs = rec.u32(p + VersionInfoOffset::fileVersionLS);
            v.productMs = rec.u32(p + VersionInfoOffset::unread1);
            v.productLs = rec.u32(p + VersionInfoOffset::unread2);
            v.languageId = rec.u32(p + VersionInfoOffset::languageId);
            f.version = v;
            p += VersionInfoSize;
        }
        if (f.flags & HasFileTimes) {
            FileTimes t;
            // Three 64-bit times, 8 bytes apart, each stored as its low then high 32-bit half. A
            // low half of 0x1 and a high half of 0x2 combine to 0x200000001.
            std::uint64_t* v[3] = {&t.creation, &t.lastAccess, &t.lastWrite};
            for (int k = 0; k < 3; ++k)
                *v[k] = rec.u32(p + 8 * k) | static_cast<std::uint64_t>(rec.u32(p + 8 * k + 4))
                                                 << 32;
            f.times = t;
            p += FileTimesSize;
        }
        // Every slot of the strings array is filled in order from consecutive NUL-terminated
        // strings. The array's size, not the record, decides how many are read.
        for (std::string& s : f.strings)
            s = rec.nextCstring(p);
        out.push_back(std::move(f));
        // The walk advances by the declared size rather than by the bytes parsed, so any bytes
        // beyond the parsed parts are skipped.
        at += size;
    }
    return out;
}

// The record holds a 32-bit count, then that many 32-bit offsets to DIB headers. A zero offset
// yields an empty Picture, so positions stay aligned with picture numbers; entry i = 0 is labelled
// "picture 1".
std::vector<Picture> readWizardPictureRecord(const Bytes& record)
{
    ByteReader r(record, "WizardPictureBlock");
    std::uint32_t count = r.u32(0);
    // Checks the whole offset table at once. The count is widened before multiplying so that a
    // large count cannot wrap in 32 bits.
    r.need(4, static_cast<std::size_t>(count) * 4);
    std::vector<Picture> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t at = r.u32(4 + 4 * i);
        out.push_back(at ? dibInfo(r, at, "picture " + std::to_string(i + 1)) : Picture{});
    }
    return out;
}

// The record is a BMP file: the file header is skipped, and the DIB header that follows is read.
Picture readBackdropPictureRecord(const Bytes& record)
{
    ByteReader r(record, "BackdropPictureBlock");
    return dibInfo(r, BmpFileHeaderSize, "backdrop picture");
}

// Reads the shadow and title colours, the alignment and the title font at their fixed offsets
// after checking the whole style fits. Any nonzero alignment value counts as right-aligned.
TitleStyle readBackdropStyleRecord(const Bytes& record)
{
    ByteReader r(record, "BackdropStyleBlock");
    r.need(0, BackdropStyleSize);
    TitleStyle s;
    s.shadowColour = r.u32(BackdropStyleOffset::shadowColour);
    s.titleColour = r.u32(BackdropStyleOffset::titleColour);
    s.rightAligned = r.u32(BackdropStyleOffset::titleRightAligned) != 0;
    s.font = readLogFont(r, BackdropStyleOffset::titleFont);
    return s;
}

// Reads a signed count, then entries ScreenSizeEntrySize bytes apart: width at 4 plus the entry's
// offset, height 4 bytes after it. A zero or negative count gives an empty list.
std::vector<ScreenPicture> readScreenSizesRecord(const Bytes& record)
{
    ByteReader r(record, "ScreenSizesBlock");
    std::int32_t n = r.i32(0);
    std::vector<ScreenPicture> out;
    for (std::int32_t i = 0; i < n; ++i) {
        ScreenPicture s;
        s.width = r.i32(4 + ScreenSizeEntrySize * i);
        s.height = r.i32(8 + ScreenSizeEntrySize * i);
        out.push_back(s);
    }
    return out;
}

// Walks blocks, each with a header of 16-bit kind, 16-bit flags and 32-bit length, followed by
// that many content bytes. Each block produces a header line, and for the decoded kinds indented
// entry lines follow. The walk stops at the end of the data or after the end block.
std::vector<std::string> describeUninstallData(const Bytes& data, const std::string& what)
{
    ByteReader r(data, what);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint16_t kind = r.u16(at), flags = r.u16(at + 2);
        std::uint32_t length = r.u32(at + 4);
        // The block's whole content is checked before any entry is decoded.
        r.need(at + BlockHeaderSize, length);
        std::size_t p = at + BlockHeaderSize;
        // The end block gets its own label. Other kinds are looked up by name, and an unnamed kind
        // is shown as "block " with its kind in 4-digit hex; flags appear only when nonzero.
        std::string_view name =
            kind == KindUninstallEnd ? "end block" : nameOf(kBlockKindNames, kind);
        std::string head = (name.empty() ? "block " + hex(kind, 4) : std::string(name)) + " (" +
                           std::to_string(length) + " bytes" +
                           (flags ? ", flags " + hex(flags) : "") + ")";
        // A texts block holds a 16-bit list count; each list is a 16-bit count followed by counted
        // strings. Entries are labelled list.index, so the first text of the second list is "1.0".
        if (kind == KindUninstallTextsBlock) {
            std::uint16_t lists = r.u16(p);
            p += 2;
            lines.push_back(head + ": " + std::to_string(lists) + " list(s)");
            for (std::uint16_t l = 0; l < lists; ++l) {
                std::uint16_t n = r.u16(p);
                p += 2;
                for (std::uint16_t i = 0; i < n; ++i)
                    lines.push_back("  " + std::to_string(l) + "." + std::to_string(i) + " " +
                                    shown(counted(r, p)));
            }
        } else if (kind == KindRemoveRegistryKeysBlock) {
            // Each key is a 32-bit root followed by a counted path. A root without a name in the
            // table is shown as 8-digit hex.
            std::uint32_t n = r.u32(p);
            p += 4;
            lines.push_back(head + ": " + std::to_string(n) + " key(s)");
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint32_t root = r.u32(p);
                p += 4;
                std::string_view rootName = nameOf(kRegistryRootNames, root);
                lines.push_back("  " + (rootName.empty() ? hex(root, 8) : std::string(rootName)) +
                                "\\" + fromCp1252(counted(r, p)));
            }
        } else if (kind == KindRemoveFilesBlock) {
            // Each entry is a counted folder, a counted file name, then one flag byte. Flags
            // 'shared' and 'font' together append " [shared, font]".
            std::uint32_t n = r.u32(p);
            p += 4;
            lines.push_back(head + ": " + std::to_string(n) + " entr" + (n == 1 ? "y" : "ies"));
            for (std::uint32_t i = 0; i < n; ++i) {
                std::string folder = fromCp1252(counted(r, p));
                std::string file = fromCp1252(counted(r, p));
                // The flag byte is read straight from data(), so its presence is checked first.
                r.need(p, 1);
                std::uint8_t entryFlags = r.data()[p++];
                std::string marks;
                for (auto [bit, mark] : {std::pair{EntrySharedFile, "shared"},
                                         {EntryFont, "font"},
                                         {EntrySelfRegistered, "self-registered"},
                                         {EntryCheckInUse, "check in use"}})
                    if (entryFlags & bit)
                        marks += (marks.empty() ? " [" : ", ") + std::string(mark);
                lines.push_back("  " + folder + "\\" + file + (marks.empty() ? "" : marks + "]"));
            }
        } else if (kind == KindRemoveShortcutsBlock) {
            // Unlike file entries, a shortcut's depth byte comes before its folder and name.
            std::uint32_t n = r.u32(p);
            p += 4;
            lines.push_back(head + ": " + std::to_string(n) + " shortcut(s)");
            for (std::uint32_t i = 0; i < n; ++i) {
                r.need(p, 1);
                std::uint8_t depth = r.data()[p++];
                std::string folder = fromCp1252(counted(r, p));
                std::string file = fromCp1252(counted(r, p));
                lines.push_back("  " + folder + "\\" + file + " (depth " + std::to_string(depth) +
                                ")");
            }
        } else if (kind == KindUninstallOptionsBlock && length == UninstallOptionsSize) {
            // Options are decoded only when the block's length matches UninstallOptionsSize
            // exactly; otherwise only the header line is shown. The three 32-bit values are shown
            // in stored order.
            lines.push_back(head + ": " + std::to_string(r.u32(p)) + ", " +
                            std::to_string(r.u32(p + 4)) + ", " + std::to_string(r.u32(p + 8)));
        } else {
            lines.push_back(head);
        }
        // Advances by the declared length, not by the bytes parsed, so the next block starts right
        // after this one's content even where entries were not decoded.
        at += BlockHeaderSize + length;
        // Bytes after the end block are never examined.
        if (kind == KindUninstallEnd)
            break;
    }
    return lines;
}

// CheckRegistryValues vets the whole record first. ReadValueEntry then reads entries from after
// the extension header, moving `at`, until the data ends or it returns false. A single value under
// a key that IsValueKeyAllowed refuses fails the whole record.
std::vector<RegistryValue> readRegistryValuesRecord(const Bytes& record)
{
    const auto size = static_cast<std::uint32_t>(record.size());
    if (!CheckRegistryValues(record.data(), size))
        throw Failure("RegistryValuesBlock: not a record the installer writes (signature, "
                      "version, a root, key, name or value it refuses)");
    std::vector<RegistryValue> out;
    std::uint32_t at = ExtensionHeaderSize;
    ValueEntry e;
    while (at < size && ReadValueEntry(record.data(), size, &at, &e)) {
        if (!IsValueKeyAllowed(e))
            throw Failure("RegistryValuesBlock: a value under a key the product may not own: " +
                          fromCp1252(std::string(e.key, e.keyLength)));
        RegistryValue v;
        v.root = e.root;
        v.flags = e.flags;
        v.type = e.type;
        v.task = e.extra;
        v.key.assign(e.key, e.keyLength);
        v.name.assign(e.name, e.nameLength);
        // A number value is a 32-bit integer; a text value is copied without the last byte of its
        // data.
        if (e.type == ValueTypeNumber)
            v.number = GetU32(e.data);
        else
            v.text.assign(reinterpret_cast<const char*>(e.data), e.dataLength - 1);
        out.push_back(std::move(v));
    }
    return out;
}

// Only FolderRootLocalMachine is shown as HKLM; every other root is shown as HKCU. A PATH entry
// gives a one-line folder note; any other value is shown as key, name (or "(default)"), value and
// type.
std::string describeRegistryValue(const RegistryValue& v)
{
    std::string root = v.root == FolderRootLocalMachine ? "HKLM" : "HKCU";
    if (v.flags & ValuePathEntry)
        return root + " PATH: folder \"" + fromCp1252(v.text) + "\" added";
    std::string line = root + "\\" + fromCp1252(v.key) + ": " +
                       (v.name.empty() ? "(default)" : fromCp1252(v.name)) + " = ";
    if (v.type == ValueTypeNumber)
        line += std::to_string(v.number) + " (REG_DWORD)";
    else
        line += "\"" + fromCp1252(v.text) + "\"" +
                (v.type == ValueTypeExpandText ? " (REG_EXPAND_SZ)" : " (REG_SZ)");
    // Flag clauses are appended in a fixed order, so any combination reads the same way each time.
    if (v.flags & ValueRemoveKey)
        line += ", key removed when empty";
    if (v.flags & ValueIfAbsent)
        line += ", only where no other program's";
    if (v.flags & ValueIfOurs)
        line += ", put back only while ours";
    return line;
}

// Refuses a record whose signature does not match, then reads the version and flags, and after
// them four NUL-terminated texts in sequence. The product id follows only from version 2 on, so a
// version 1 record leaves `id` empty.
IdentityView readIdentityRecord(const Bytes& record)
{
    ByteReader r(record, "ProductIdentityBlock");
    if (r.u32(IdentityOffset::signature) != IdentitySignature)
        throw Failure("ProductIdentityBlock: not the identity's signature");
    IdentityView v;
    v.version = r.u16(IdentityOffset::version);
    v.flags = r.u16(IdentityOffset::flags);
    std::size_t at = IdentityOffset::texts;
    v.displayVersion = r.nextCstring(at);
    v.publisher = r.nextCstring(at);
    v.url = r.nextCstring(at);
    v.icon = r.nextCstring(at);
    if (v.version >= 2)
        v.id = r.nextCstring(at);
    return v;
}

}  // namespace pkg

namespace pkg {

// Sizes above 32 bits are refused before the cast, which would otherwise shorten them.
// CheckChunkList must return 0. Each entry's 32-bit value is then passed to FindChunk, which fills
// one view per entry.
std::vector<ChunkView> readChunkListRecord(const Bytes& record)
{
    if (record.size() > 0xFFFFFFFFu ||
        CheckChunkList(record.data(), static_cast<std::uint32_t>(record.size()), ~0u) != 0)
        throw Failure("ChunkListBlock: damaged (signature, version, or an entry out of order)");
    std::vector<ChunkView> out;
    std::uint32_t count = GetU32(record.data() + ChunkListOffset::count);
    for (std::uint32_t c = 0; c < count; ++c) {
        ChunkView v;
        FindChunk(record.data(),
                  GetU32(record.data() + ChunkListOffset::entries + c * ChunkEntrySize), &v);
        out.push_back(v);
    }
    return out;
}

}  // namespace pkg
