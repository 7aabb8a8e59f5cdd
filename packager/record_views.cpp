// The library's record views as the model's types (see record_views.h).
#include "record_views.h"

#include "archive/archive_format.h"
#include "archive/value_records.h"
#include "archive/archive_records.h"
#include "archive/filelist.h"
#include "archive/uninstall_data.h"
#include "base/shared.h"
#include "names.h"
#include "text_encoding.h"

namespace pkg {
namespace {

// Throws unless the library accepted the record.
void accepted(int check, const std::string& what)
{
    // Any result other than RecordOk becomes a Failure naming the record; the specific code is not
    // reported.
    if (check != RecordOk)
        throw Failure(what + ": damaged (the installer refuses it)");
}

// Uses the same layout as the bounds-checked LogFont reader, but reads from a bare pointer. Its
// callers pass pointers from records the library has accepted. The face name stops at the first
// NUL or after 32 bytes, so a name filling all 32 bytes has no terminator and is still kept whole.
LogFont logFontAt(const unsigned char* p)
{
    LogFont f;
    f.height = GetI32(p);
    f.width = GetI32(p + 4);
    f.escapement = GetI32(p + 8);
    f.orientation = GetI32(p + 12);
    f.weight = GetI32(p + 16);
    f.italic = p[20];
    f.underline = p[21];
    f.strikeOut = p[22];
    f.charSet = p[23];
    f.outPrecision = p[24];
    f.clipPrecision = p[25];
    f.quality = p[26];
    f.pitchAndFamily = p[27];
    const char* face = reinterpret_cast<const char*>(p + 28);
    std::size_t n = 0;
    while (n < 32 && face[n])
        ++n;
    f.faceName.assign(face, n);
    return f;
}

// ReadControlRecord decodes the i-th record after `first`. The braced list fills Control in the
// order its members are declared, so reordering those members would assign values to the wrong
// fields.
std::vector<Control> controlsOf(const unsigned char* first, std::uint32_t count)
{
    std::vector<Control> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        ControlRecord c;
        ReadControlRecord(first, i, &c);
        out.push_back(
            {c.kind, c.id, c.style, c.exStyle, c.controlFlags, c.left, c.top, c.right, c.bottom});
    }
    return out;
}

// Reads the width, height and bit count from an unchecked header pointer; callers take it from an
// accepted record.
Picture dibInfo(const unsigned char* header, const std::string& origin)
{
    Picture p;
    p.width = GetI32(header + DibHeaderOffset::biWidth);
    p.height = GetI32(header + DibHeaderOffset::biHeight);
    p.bitCount = GetU16(header + DibHeaderOffset::biBitCount);
    p.origin = origin;
    return p;
}

// A null pointer becomes nullopt, which keeps an absent text distinct from an empty one.
std::optional<std::string> text(const char* t)
{
    return t ? std::optional<std::string>(t) : std::nullopt;
}

}  // namespace

// LoadSettings validates the record and fills the library's Settings, and nothing is copied unless
// it is accepted. The values are then moved field by field into the model's Window and Wizard.
void readSettingsRecord(const Bytes& record, Window& window, Wizard& wizard)
{
    Settings s;
    accepted(LoadSettings(record.data(), std::uint32_t(record.size()), &s), "SettingsBlock");
    window.windowFlags = s.windowFlags;
    window.colour1 = s.backdropColour1;
    window.colour2 = s.backdropColour2;
    wizard.width = s.wizardWidth;
    wizard.height = s.wizardHeight;
    wizard.wizardFlags = s.wizardFlags;
    wizard.font = logFontAt(s.wizardFont);
    wizard.barColour = s.barColour;
    wizard.barHeight = s.barHeight;
    wizard.bar = controlsOf(s.barControls, std::uint32_t(s.barControlCount));
    for (std::size_t type = 0; type < PageLayoutSlots; ++type) {
        // A null layout pointer means that page type has none; the slot is reset so the caller's
        // earlier layout does not survive.
        if (!s.pageLayouts[type]) {
            wizard.layouts[type].reset();
            continue;
        }
        ::PageLayout v;
        ReadPageLayout(s.pageLayouts[type], &v);
        PageLayout l;
        l.layoutFlags = v.layoutFlags;
        l.bodyColour = v.bodyColour;
        l.bodyTextColour = v.bodyTextColour;
        l.editColour = v.editColour;
        l.sideWidth = v.sideWidth;
        l.sideColour = v.sideColour;
        l.sidePicture = v.sidePicture;
        l.headerHeight = v.headerHeight;
        l.headerColour = v.headerColour;
        l.headerTextColour = v.headerTextColour;
        l.headerPicture = v.headerPicture;
        l.body = controlsOf(v.bodyControls, v.bodyCount);
        l.header = controlsOf(v.headerControls, v.headerCount);
        wizard.layouts[type] = l;
    }
}

// LoadLanguageTexts validates the record and yields a null pointer for each absent text, which
// `text` turns into nullopt.
Language readLanguageTextsRecord(const Bytes& record, const std::string& what)
{
    LanguageTexts t;
    accepted(LoadLanguageTexts(record.data(), std::uint32_t(record.size()), &t), what);
    Language l;
    l.options = t.options;
    l.moreOptions = t.moreOptions;
    l.folderRegistryRoot = t.folderRegistryRoot;
    l.productName = text(t.productName);
    l.secondName = text(t.secondName);
    l.folderRegistryKey = text(t.folderRegistryKey);
    l.folderRegistryValue = text(t.folderRegistryValue);
    l.defaultFolder = text(t.defaultFolder);
    l.folderIniFile = text(t.folderIniFile);
    l.folderIniSection = text(t.folderIniSection);
    l.folderIniKey = text(t.folderIniKey);
    // Copies page types up to the PageSequenceEnd marker, or the whole array when there is no
    // marker.
    for (std::size_t i = 0; i < PageSequenceSize && t.pageSequence[i] != PageSequenceEnd; ++i)
        l.pageSequence.push_back(t.pageSequence[i]);
    for (std::size_t g = 0; g < TextGroupCount; ++g) {
        if (!t.textGroups[g])
            continue;
        std::vector<std::string> texts;
        // A group's first 16 bits give its text count. TextOfGroup returns the i-th text of that
        // group.
        for (std::uint32_t i = 0; i < GetU16(t.textGroups[g]); ++i)
            texts.push_back(TextOfGroup(t.textGroups[g], i));
        l.groups[g] = std::move(texts);
    }
    return l;
}

std::vector<FileRecord> readFileListRecord(const Bytes& record, const std::string& what)
{
    // CheckFileList vets the whole list first. The walk then starts after the 4-byte count, and
    // NextFileRecord steps from each record to the next.
    accepted(CheckFileList(record.data(), std::uint32_t(record.size())), what);
    std::vector<FileRecord> out;
    const unsigned char* at = record.data() + 4;
    for (std::uint32_t i = 0; i < GetU32(record.data()); ++i, at = NextFileRecord(at)) {
        FileRecordView v;
        ReadFileRecord(at, &v);
        FileRecord f;
        f.role = v.role;
        f.iconIndex = v.iconIndex;
        f.flags = v.flags;
        f.fileOptions = v.fileOptions;
        f.destination = v.destination;
        f.checksum = v.checksum;
        f.size = v.size;
        f.streamOffset = v.streamOffset;
        f.streamLength = v.streamLength;
        // The reserved field and the two later version fields are read from the record's bytes at
        // fixed offsets rather than taken from the view.
        f.reserved = GetU32(at + FileRecordOffset::reserved);
        if (v.hasVersionInfo) {
            // Version info is the first optional part, so it always sits right at
            // FileRecordOffset::optional.
            const unsigned char* p = at + FileRecordOffset::optional;
            VersionInfo version;
            version.versionMs = v.fileVersionMS;
            version.versionLs = v.fileVersionLS;
            version.productMs = GetU32(p + VersionInfoOffset::unread1);
            version.productLs = GetU32(p + VersionInfoOffset::unread2);
            version.languageId = v.languageId;
            f.version = version;
        }
        // The file times pointer is null when the record has none. Each time joins its low and
        // high 32-bit halves.
        if (v.fileTimes) {
            FileTimes t;
            std::uint64_t* times[3] = {&t.creation, &t.lastAccess, &t.lastWrite};
            for (int k = 0; k < 3; ++k)
                *times[k] = GetU32(v.fileTimes + 8 * k) |
                            static_cast<std::uint64_t>(GetU32(v.fileTimes + 8 * k + 4)) << 32;
            f.times = t;
        }
        for (std::size_t s = 0; s < FileRecordStringCount; ++s)
            f.strings[s] = v.strings[s];
        out.push_back(std::move(f));
    }
    return out;
}

// WizardPicture is asked for pictures 1 to count. A null header leaves an empty Picture in place,
// keeping positions matched to picture numbers.
std::vector<Picture> readWizardPictureRecord(const Bytes& record)
{
    accepted(CheckWizardPictures(record.data(), std::uint32_t(record.size())),
             "WizardPictureBlock");
    std::vector<Picture> out;
    for (std::uint32_t n = 1; n <= GetU32(record.data()); ++n) {
        const unsigned char* header = WizardPicture(record.data(), n);
        out.push_back(header ? dibInfo(header, "picture " + std::to_string(n)) : Picture{});
    }
    return out;
}

// Skips the BMP file header to reach the DIB header, once the library has accepted the record.
Picture readBackdropPictureRecord(const Bytes& record)
{
    accepted(CheckBackdropPicture(record.data(), std::uint32_t(record.size())),
             "BackdropPictureBlock");
    return dibInfo(record.data() + BmpFileHeaderSize, "backdrop picture");
}

// Reads the fields at fixed offsets once CheckBackdropStyle has accepted the record. Any nonzero
// alignment value means right-aligned.
TitleStyle readBackdropStyleRecord(const Bytes& record)
{
    accepted(CheckBackdropStyle(record.data(), std::uint32_t(record.size())), "BackdropStyleBlock");
    TitleStyle s;
    s.shadowColour = GetU32(record.data() + BackdropStyleOffset::shadowColour);
    s.titleColour = GetU32(record.data() + BackdropStyleOffset::titleColour);
    s.rightAligned = GetU32(record.data() + BackdropStyleOffset::titleRightAligned) != 0;
    s.font = logFontAt(record.data() + BackdropStyleOffset::titleFont);
    return s;
}

// The signed count at offset 0 is read again on each pass. Width and height sit 4 bytes apart
// within each entry.
std::vector<ScreenPicture> readScreenSizesRecord(const Bytes& record)
{
    accepted(CheckScreenSizes(record.data(), std::uint32_t(record.size())), "ScreenSizesBlock");
    std::vector<ScreenPicture> out;
    for (std::int32_t i = 0; i < GetI32(record.data()); ++i) {
        ScreenPicture s;
        s.width = GetI32(record.data() + 4 + ScreenSizeEntrySize * i);
        s.height = GetI32(record.data() + 8 + ScreenSizeEntrySize * i);
        out.push_back(s);
    }
    return out;
}

// The four texts are fetched by selector through IdentityTextOf. `id` stays empty when ProductIdOf
// gives null.
IdentityView readIdentityRecord(const Bytes& record)
{
    accepted(CheckIdentity(record.data(), std::uint32_t(record.size())), "ProductIdentityBlock");
    IdentityView v;
    v.version = GetU16(record.data() + IdentityOffset::version);
    v.flags = GetU16(record.data() + IdentityOffset::flags);
    v.displayVersion = IdentityTextOf(record.data(), IdentityDisplayVersion);
    v.publisher = IdentityTextOf(record.data(), IdentityPublisher);
    v.url = IdentityTextOf(record.data(), IdentityUrl);
    v.icon = IdentityTextOf(record.data(), IdentityIcon);
    if (const char* id = ProductIdOf(record.data()))
        v.id = id;
    return v;
}

namespace {

// Quotes a length-delimited code page 1252 text after converting it to UTF-8.
std::string shown(const char* text, std::uint32_t length)
{
    return "\"" + fromCp1252(std::string(text, length)) + "\"";
}

// Converts a length-delimited code page 1252 text to UTF-8, without quotes.
std::string part(const char* text, std::uint32_t length)
{
    return fromCp1252(std::string(text, length));
}

}  // namespace

// NextUninstallBlock checks that a whole block (header and content) starts at `at`, fills `b` and
// moves `at` past the block. If it cannot, the walk fails at that byte. Entries are then taken
// through a cursor over the block's content, and each failed take names the entry.
std::vector<std::string> describeUninstallData(const Bytes& data, const std::string& what)
{
    std::vector<std::string> lines;
    const auto size = static_cast<std::uint32_t>(data.size());
    std::uint32_t at = 0;
    while (at < size) {
        // The start offset is kept because NextUninstallBlock has already moved `at` by the time a
        // message needs it.
        const std::uint32_t blockAt = at;
        UninstallBlock b;
        if (!NextUninstallBlock(data.data(), size, &at, &b))
            throw Failure(what + ": byte " + std::to_string(blockAt) +
                          ": no whole block (header and content) starts here");
        std::string_view name =
            b.kind == KindUninstallEnd ? "end block" : nameOf(kBlockKindNames, b.kind);
        std::string head = (name.empty() ? "block " + hex(b.kind, 4) : std::string(name)) + " (" +
                           std::to_string(b.length) + " bytes" +
                           (b.flags ? ", flags " + hex(b.flags) : "") + ")";
        // Each entry is read and checked by the format library, as the uninstaller reads it.
        UninstallCursor& c = b.content;
        // Builds, without throwing, a failure that names the byte, the block header and the entry.
        // For example: "…: byte 24: <head>: key 2 is damaged or breaks the entry rules".
        auto damaged = [&](const std::string& entry) {
            return Failure(what + ": byte " + std::to_string(blockAt) + ": " + head + ": " + entry +
                           " is damaged or breaks the entry rules");
        };
        // Shared count for the registry key, file and shortcut blocks.
        std::uint32_t n = 0;
        if (b.kind == KindUninstallTextsBlock) {
            std::uint16_t lists = 0;
            if (!TakeUninstallU16(&c, &lists))
                throw damaged("the list count");
            lines.push_back(head + ": " + std::to_string(lists) + " list(s)");
            for (std::uint16_t l = 0; l < lists; ++l) {
                std::uint16_t count = 0;
                if (!TakeUninstallU16(&c, &count))
                    throw damaged("list " + std::to_string(l));
                for (std::uint16_t i = 0; i < count; ++i) {
                    const char* text;
                    std::uint32_t length;
                    if (!TakeUninstallText(&c, &text, &length))
                        throw damaged("text " + std::to_string(l) + "." + std::to_string(i));
                    lines.push_back("  " + std::to_string(l) + "." + std::to_string(i) + " " +
                                    shown(text, length));
                }
            }
        } else if (b.kind == KindRemoveRegistryKeysBlock) {
            if (!TakeUninstallU32(&c, &n))
                throw damaged("the key count");
            lines.push_back(head + ": " + std::to_string(n) + " key(s)");
            for (std::uint32_t i = 0; i < n; ++i) {
                RegistryKeyEntry e;
                if (!TakeRegistryKeyEntry(&c, &e))
                    throw damaged("key " + std::to_string(i));
                std::string_view rootName = nameOf(kRegistryRootNames, e.root);
                lines.push_back("  " + (rootName.empty() ? hex(e.root, 8) : std::string(rootName)) +
                                "\\" + part(e.key, e.keyLength));
            }
        } else if (b.kind == KindRemoveFilesBlock) {
            if (!TakeUninstallU32(&c, &n))
                throw damaged("the entry count");
            lines.push_back(head + ": " + std::to_string(n) + " entr" + (n == 1 ? "y" : "ies"));
            for (std::uint32_t i = 0; i < n; ++i) {
                ::FileEntry e;
                if (!TakeFileEntry(&c, &e))
                    throw damaged("entry " + std::to_string(i));
                std::string marks;
                for (auto [bit, mark] : {std::pair{EntrySharedFile, "shared"},
                                         {EntryFont, "font"},
                                         {EntrySelfRegistered, "self-registered"},
                                         {EntryCheckInUse, "check in use"}})
                    if (e.flags & bit)
                        marks += (marks.empty() ? " [" : ", ") + std::string(mark);
                lines.push_back("  " + part(e.folder, e.folderLength) + "\\" +
                                part(e.name, e.nameLength) + (marks.empty() ? "" : marks + "]"));
            }
        } else if (b.kind == KindRemoveShortcutsBlock) {
            if (!TakeUninstallU32(&c, &n))
                throw damaged("the shortcut count");
            lines.push_back(head + ": " + std::to_string(n) + " shortcut(s)");
            for (std::uint32_t i = 0; i < n; ++i) {
                ShortcutEntry e;
                if (!TakeShortcutEntry(&c, &e))
                    throw damaged("shortcut " + std::to_string(i));
                lines.push_back("  " + part(e.folder, e.folderLength) + "\\" +
                                part(e.name, e.nameLength) + " (depth " + std::to_string(e.depth) +
                                ")");
            }
        } else if (b.kind == KindUninstallOptionsBlock && b.length == UninstallOptionsSize) {
            // Each value starts at zero and is read in order. The block reaches here only when its
            // length equals UninstallOptionsSize.
            std::uint32_t v[3] = {};
            for (std::uint32_t& x : v)
                TakeUninstallU32(&c, &x);
            lines.push_back(head + ": " + std::to_string(v[0]) + ", " + std::to_string(v[1]) +
                            ", " + std::to_string(v[2]));
        } else {
            lines.push_back(head);
        }
        // The end block ends the walk even if more bytes follow.
        if (b.kind == KindUninstallEnd)
            break;
    }
    return lines;
}

// Rejects the record unless CheckRegistryValues accepts it. Entries are then read after the
// extension header until the data ends or ReadValueEntry stops. Any key IsValueKeyAllowed refuses
// fails the whole record.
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
        // A number value is read as 32 bits; a text value keeps all but its last data byte.
        if (e.type == ValueTypeNumber)
            v.number = GetU32(e.data);
        else
            v.text.assign(reinterpret_cast<const char*>(e.data), e.dataLength - 1);
        out.push_back(std::move(v));
    }
    return out;
}

// Any root other than FolderRootLocalMachine is shown as HKCU. PATH entries produce one short
// line, and other values show key, name, value and type, followed by their flag clauses.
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
    if (v.flags & ValueRemoveKey)
        line += ", key removed when empty";
    if (v.flags & ValueIfAbsent)
        line += ", only where no other program's";
    if (v.flags & ValueIfOurs)
        line += ", put back only while ours";
    return line;
}

// Sizes above 32 bits are refused before the cast would shorten them. Each entry's 32-bit value
// goes to FindChunk, which fills one view per entry.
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
