// `packager inspect`: a setup program described for a person: its volumes and blocks, the
// settings and layouts, the pictures, and for each language its options, page sequence,
// texts, file list (flags by name) and registry list, and the installer's own verdict.
// Texts are shown in UTF-8. The exit code is 1 when any fault was shown.
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "archive_reader.h"
#include "archive/archive_walk.h"
#include "codec.h"
#include "signing.h"
#include "commands.h"
#include "archive/archive_format.h"
#include "installer_check.h"
#include "names.h"
#include "record_views.h"
#include "text_encoding.h"
#include "uninstaller_data.h"

namespace pkg {
namespace {

// Converts a Windows-1252 string to UTF-8 and wraps it in double quotes. Newline, tab and double
// quote are written as \n, \t and \" so that each text stays on one output line; other characters
// pass through unchanged.
std::string shown(const std::string& ansi)
{
    std::string s = fromCp1252(ansi), out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out + "\"";
}

// An uninstaller's program image and its uninstall data are each at most a record's size.
constexpr std::uint64_t kLargestUninstaller = 2ull * MaxRecordSize;

// An absent optional prints as the bare word (absent), without quotes, so it stays distinct from a
// present empty string, which prints as "".
std::string opt(const std::optional<std::string>& s)
{
    return s ? shown(*s) : "(absent)";
}

// The lowest byte of the value is printed first, then the second and the third, so 0x00336699
// prints as #996633. The value -1 is shown as the word system; any other negative value is
// formatted through its unsigned bits like an ordinary colour.
std::string colour(std::int32_t c)
{
    if (c == -1)
        return "system";
    char buf[16];
    std::uint32_t v = static_cast<std::uint32_t>(c);
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
    return buf;
}

// The quoted face name, height and weight are always shown, followed by one word for each of
// italic, underline and strike-out that is set.
std::string font(const LogFont& f)
{
    std::string s = shown(f.faceName) + " height " + std::to_string(f.height) + " weight " +
                    std::to_string(f.weight);
    if (f.italic)
        s += " italic";
    if (f.underline)
        s += " underline";
    if (f.strikeOut)
        s += " strike-out";
    return s;
}

// Looks the value up in the given name table. A value with no entry prints as its decimal number
// followed by (unknown), e.g. 42 (unknown), so unlisted values are still visible.
std::string name(std::span<const Named> table, std::uint32_t v)
{
    std::string_view n = nameOf(table, v);
    return n.empty() ? std::to_string(v) + " (unknown)" : std::string(n);
}

// A style: the names of its high-word bits and the low word in hexadecimal, which depends
// on the control's class.
std::string style(std::uint32_t s)
{
    // The high-word bits are named from only the first eight style names. If those names come out
    // as "0", the low part is appended without a leading separator. A zero low word appends
    // nothing.
    std::string out = bitNames(kStyleNames.first(8), s & 0xFFFF0000u);
    if (s & 0xFFFF)
        out += (out == "0" ? "" : " | ") + std::string("low ") + hex(s & 0xFFFF, 4);
    return out;
}

void printControls(std::ostream& out, const std::vector<Control>& controls, const char* indent)
{
    // Each control gets one line: kind, id, the rectangle as (left, top)-(right, bottom) and the
    // style. The extended style and the editable-look mark follow only when they are set.
    for (const Control& c : controls) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "(%d, %d)-(%d, %d)", c.left, c.top, c.right, c.bottom);
        out << indent << name(kControlKindNames, c.kind) << " " << c.id << " " << rect << " style "
            << style(c.style);
        if (c.exStyle)
            out << " ex " << bitNames(kExStyleNames, c.exStyle);
        if (c.controlFlags & EditableLook)
            out << " editable-look";
        out << "\n";
    }
}

// readSettingsRecord fills both the window and the wizard from the one record. controls decides
// whether each control of the button bar and of every layout gets its own line, or only the counts
// are shown.
void printSettings(std::ostream& out, const Bytes& record, bool controls)
{
    Window w;
    Wizard z;
    readSettingsRecord(record, w, z);
    out << "Settings\n";
    out << "  window: " << (w.windowFlags & FullScreenBackdrop ? "full screen" : "windowed")
        << ", flags " << bitNames(kWindowFlagNames, w.windowFlags) << "\n";
    out << "  backdrop colours: " << colour(static_cast<std::int32_t>(w.colour1)) << " to "
        << colour(static_cast<std::int32_t>(w.colour2)) << "\n";
    out << "  wizard: " << z.width << " x " << z.height << ", flags "
        << bitNames(kWizardFlagNames, z.wizardFlags) << ", font " << font(z.font) << "\n";
    out << "  button bar: height " << z.barHeight << ", colour " << colour(z.barColour) << ", "
        << z.bar.size() << " control(s)\n";
    if (controls)
        printControls(out, z.bar, "    ");
    // Layout slots are indexed by page type and empty slots are skipped. The page name in
    // parentheses is added only when the page table has a name for that slot number.
    for (std::size_t t = 0; t < PageLayoutSlots; ++t) {
        if (!z.layouts[t])
            continue;
        const PageLayout& l = *z.layouts[t];
        std::string_view page = nameOf(kPageTypeNames, static_cast<std::uint32_t>(t));
        out << "  layout of page " << t << (page.empty() ? "" : " (" + std::string(page) + ")")
            << ": flags " << bitNames(kLayoutFlagNames, l.layoutFlags) << "\n";
        out << "    body colour " << colour(l.bodyColour) << ", text " << colour(l.bodyTextColour)
            << ", edit " << colour(l.editColour) << "\n";
        out << "    side panel " << l.sideWidth << " wide, colour " << colour(l.sideColour)
            << ", picture " << l.sidePicture << "; header band " << l.headerHeight
            << " high, colour " << colour(l.headerColour) << ", text " << colour(l.headerTextColour)
            << ", picture " << l.headerPicture << "\n";
        out << "    " << l.body.size() << " body control(s), " << l.header.size()
            << " header control(s)\n";
        if (controls) {
            printControls(out, l.body, "      body   ");
            printControls(out, l.header, "      header ");
        }
    }
}

// When every bit of AllSystems is set, the text collapses to all systems. Otherwise each named
// system bit present is listed after a leading Windows, and none present gives no system.
std::string systems(std::uint32_t flags)
{
    if ((flags & AllSystems) == AllSystems)
        return "all systems";
    std::string s;
    for (const Named& n : kSystemNames)
        if (flags & n.value)
            s += (s.empty() ? "Windows " : ", ") + std::string(n.name);
    return s.empty() ? "no system" : s;
}

void printFileRecord(std::ostream& out, const FileRecord& r, std::size_t index)
{
    out << "    " << index << ". " << shown(r.strings[StringName]);
    if (r.role & RoleUninstaller)
        out << " [uninstaller]";
    out << "\n";
    // System and run-kind bits are shown separately, in the systems text and the run line, so they
    // are masked out of the plain flag names to avoid showing them twice.
    std::uint32_t plainFlags = r.flags & ~(AllSystems | RunKindMask);
    out << "       destination " << name(kDestinationNames, r.destination) << ", "
        << systems(r.flags) << ", flags " << bitNames(kFileFlagNames, plainFlags) << "\n";
    // Records flagged FolderOnly or BesideInstaller get no size, checksum or stream line.
    if (!(r.flags & (FolderOnly | BesideInstaller)))
        out << "       size " << r.size << ", checksum " << hex(r.checksum, 8) << ", stream at "
            << r.streamOffset << " length " << r.streamLength << "\n";
    // fileOptions also packs the show states of both shortcuts. Those fields are masked out here
    // and are shifted down into kShowNames values in the shortcut lines below. The options line
    // therefore appears only when some other bit is set.
    if (r.fileOptions & ~(MenuLinkShowMask | DesktopLinkShowMask))
        out << "       options "
            << bitNames(kFileOptionNames, r.fileOptions & ~(MenuLinkShowMask | DesktopLinkShowMask))
            << "\n";
    // Four 16-bit parts are taken, high word first, from versionMs and then from versionLs. For
    // example, versionMs 0x00010002 and versionLs 0x00030004 print as 1.2.3.4.
    if (r.version)
        out << "       version " << (r.version->versionMs >> 16) << "."
            << (r.version->versionMs & 0xFFFF) << "." << (r.version->versionLs >> 16) << "."
            << (r.version->versionLs & 0xFFFF) << ", language " << hex(r.version->languageId, 4)
            << "\n";
    // The times are printed as raw FILETIME counts, not converted to dates.
    if (r.times)
        out << "       times (FILETIME) created " << r.times->creation << ", accessed "
            << r.times->lastAccess << ", written " << r.times->lastWrite << "\n";
    // A shortcut line appears only when the shortcut's name is non-empty. The folder, argument and
    // icon strings are printed quoted even when they are empty.
    if (!r.strings[StringMenuLinkName].empty())
        out << "       start-menu shortcut " << shown(r.strings[StringMenuLinkName]) << " in "
            << shown(r.strings[StringMenuFolders]) << ", arguments "
            << shown(r.strings[StringMenuLinkArgs]) << ", icon "
            << shown(r.strings[StringMenuLinkIcon]) << " #" << r.iconIndex << ", "
            << name(kShowNames, (r.fileOptions & MenuLinkShowMask) >> MenuLinkShowShift) << "\n";
    if (!r.strings[StringDesktopLinkName].empty())
        out << "       desktop shortcut " << shown(r.strings[StringDesktopLinkName])
            << ", arguments " << shown(r.strings[StringDesktopLinkArgs]) << ", icon "
            << shown(r.strings[StringDesktopLinkIcon]) << ", "
            << name(kShowNames, (r.fileOptions & DesktopLinkShowMask) >> DesktopLinkShowShift)
            << "\n";
    // The assignment both extracts the run-kind field and tests it. A zero kind skips the run
    // line.
    if (std::uint32_t kind = (r.flags & RunKindMask) >> RunKindShift)
        out << "       run " << name(kRunKindNames, kind)
            << (r.flags & OpenAsDocument ? " (as document)" : "") << ", arguments "
            << shown(r.strings[StringRunArgs]) << "\n";
    if (!r.strings[StringCustomFolder].empty())
        out << "       folder " << shown(r.strings[StringCustomFolder]) << "\n";
}

// The block name with the language index is passed to the reader so that its errors can name the
// record. texts chooses between listing every text and showing only the per-group counts.
void printLanguage(std::ostream& out, const Bytes& record, int index, bool texts)
{
    Language l = readLanguageTextsRecord(record, "LanguageTextsBlock " + std::to_string(index));
    out << "Language " << index << "\n";
    out << "  product name " << opt(l.productName) << ", second name " << opt(l.secondName) << "\n";
    out << "  options " << bitNames(kOptionNames, l.options) << "; more options "
        << bitNames(kMoreOptionNames, l.moreOptions) << "\n";
    out << "  default folder " << opt(l.defaultFolder) << "\n";
    out << "  remembered folder: registry " << name(kFolderRootNames, l.folderRegistryRoot)
        << " key " << opt(l.folderRegistryKey) << " value " << opt(l.folderRegistryValue)
        << "; INI file " << opt(l.folderIniFile) << " section " << opt(l.folderIniSection)
        << " key " << opt(l.folderIniKey) << "\n";
    out << "  pages:";
    // Pages are printed in sequence order, each by name or as its number followed by (unknown).
    for (std::uint8_t t : l.pageSequence)
        out << " " << name(kPageTypeNames, t);
    out << "\n";
    // Text groups absent from the record are skipped. Each text is labelled group.index, so the
    // first text of group 3 is 3.0.
    for (std::size_t g = 0; g < TextGroupCount; ++g) {
        if (!l.groups[g])
            continue;
        out << "  text group " << g << " ("
            << nameOf(kTextGroupNames, static_cast<std::uint32_t>(g))
            << "): " << l.groups[g]->size() << " text(s)\n";
        if (!texts)
            continue;
        for (std::size_t i = 0; i < l.groups[g]->size(); ++i)
            out << "    " << g << "." << i << " " << shown((*l.groups[g])[i]) << "\n";
    }
}

}  // namespace

// Returns 0 when no FAULT line was shown, and 1 when any was shown or an exception ended the
// listing early. In that case the message goes to err and the output written so far stays on out.
int runInspect(const InspectOptions& o, std::ostream& out, std::ostream& err)
{
    if (o.json)
        return runInspectJson(o, out, err);
    try {
        VolumeSet volumes = loadVolumeSet(o.setup);
        // An installed uninstaller: its program image, then the uninstall data. Only a file
        // without a setup archive can be one; it is small, and read whole.
        if (!findArchiveMagic(volumes.files[0]) && volumes.files[0].size() <= kLargestUninstaller) {
            Bytes whole =
                volumes.files[0].read(0, static_cast<std::size_t>(volumes.files[0].size()));
            // A file in which no uninstall data is found falls through to readArchiveView below. A
            // found uninstaller is listed and returns 0 without the signature, block or installer
            // checks.
            if (std::optional<std::size_t> start = findUninstallData(whole)) {
                out << o.setup << ": uninstaller, " << whole.size() << " bytes, program image of "
                    << *start << " bytes, then the uninstall data\n";
                Bytes data(whole.begin() + static_cast<std::ptrdiff_t>(*start), whole.end());
                for (const std::string& line : describeUninstallData(data, "uninstall data"))
                    out << "  " << line << "\n";
                return 0;
            }
        }
        ArchiveView view = readArchiveView(volumes);
        out << o.setup << ": " << volumes.files[0].size() << " bytes, archive magic at byte "
            << view.magicOffset << "\n";
        bool fault = false;  // any FAULT shown makes the exit code 1
        SignatureInfo sig = readSignature(volumes.files[0]);
        // There are three outcomes. No signature is not a fault; a signature that cannot be read
        // is one; a readable signature counts as a fault only when its digest no longer matches
        // the file.
        if (!sig.present) {
            out << "  not signed\n";
        } else if (!sig.problem.empty()) {
            out << "  FAULT: " << sig.problem << "\n";
            fault = true;
        } else {
            out << "  signed by " << sig.signer << " (" << sig.digestName
                << ", certificate table of " << sig.size << " bytes at byte " << sig.offset << ")"
                << (sig.digestMatches ? "" : "; FAULT: the file changed after it was signed")
                << "\n";
            fault = fault || !sig.digestMatches;
        }
        // volumeData and paths are indexed together, one line per volume, and only the file-name
        // part of each path is shown.
        for (std::size_t i = 0; i < view.volumeData.size(); ++i)
            out << "  " << std::filesystem::path(volumes.paths[i]).filename().string() << ": "
                << view.volumeData[i] << " bytes of file data\n";

        out << "Blocks\n";
        for (const BlockView& b : view.blocks) {
            char line[160];
            // Fixed-width columns: the offset is left-aligned in 8 characters, the kind name in
            // 22, and the length right-aligned in 8.
            std::snprintf(line, sizeof line, "  byte %-8llu %-22s %8u bytes",
                          static_cast<unsigned long long>(b.offset),
                          name(kBlockKindNames, b.kind).c_str(), b.length);
            out << line;
            // Coded blocks show their method and decoded size, and the others show stored. A
            // block's fault marks the run as faulty, but the listing continues with the next
            // block.
            if (b.flags & BlockCoded)
                out << ", " << methodName(b.method) << " to " << b.decodedSize;
            else
                out << ", stored";
            if (b.language >= 0)
                out << ", language " << b.language;
            if (b.skipped)
                out << ", skipped by the installer";
            if (!b.note.empty())
                out << "  note: " << b.note;
            if (!b.fault.empty()) {
                out << "  FAULT: " << b.fault;
                fault = true;
            }
            out << "\n";
        }
        if (view.hasFileData)
            out << "  byte " << view.fileDataSizePos - BlockHeaderSize
                << " FileDataBlock, data starts at byte " << view.fileDataStart << "\n";
        // These faults belong to the archive as a whole rather than to one block.
        for (const std::string& f : view.faults)
            out << "  FAULT: " << f << "\n";
        fault = fault || !view.faults.empty();

        // The installer's own verdict (its block walk, run here).
        InstallerVerdict verdict =
            installerCheck(volumes.files.at(0), std::filesystem::path(o.setup).filename().string());
        // Any verdict fault means refusal. Notes are printed, but they do not affect the exit
        // code.
        out << "Installer: "
            << (verdict.faults.empty() ? "accepts the archive" : "refuses the archive") << "\n";
        for (const std::string& n : verdict.notes)
            out << "  note: " << n << "\n";
        for (const std::string& f : verdict.faults)
            out << "  FAULT: " << f << "\n";
        fault = fault || !verdict.faults.empty();

        // This second pass decodes the records themselves. Blocks that carry a fault or are
        // skipped by the installer are not decoded.
        std::vector<ScreenPicture> screens;
        std::size_t backdrop = 0;
        for (const BlockView& b : view.blocks) {
            if (!b.fault.empty() || b.skipped)
                continue;
            // A Failure while reading one record prints a FAULT and moves on to the next block.
            // Any other exception leaves the loop and ends in the outer catch with exit code 1.
            try {
                switch (b.kind) {
                case KindSettingsBlock:
                    printSettings(out, b.record, o.controls);
                    break;
                case KindWizardPictureBlock: {
                    out << "Wizard pictures\n";
                    auto pics = readWizardPictureRecord(b.record);
                    for (std::size_t i = 0; i < pics.size(); ++i)
                        out << "  " << i + 1 << ": " << pics[i].width << " x " << pics[i].height
                            << ", " << pics[i].bitCount << " bits per pixel\n";
                    break;
                }
                case KindScreenSizesBlock:
                    // Screen sizes pair with backdrop pictures by position: the n-th backdrop
                    // picture is labelled with the n-th screen size. A picture that comes before
                    // the ScreenSizesBlock, or beyond its count, gets no screen size.
                    screens = readScreenSizesRecord(b.record);
                    break;
                case KindBackdropPictureBlock: {
                    Picture p = readBackdropPictureRecord(b.record);
                    out << "Backdrop picture " << backdrop;
                    if (backdrop < screens.size())
                        out << " (screen " << screens[backdrop].width << " x "
                            << screens[backdrop].height << ")";
                    out << ": " << p.width << " x " << p.height << ", " << p.bitCount
                        << " bits per pixel\n";
                    ++backdrop;
                    break;
                }
                case KindTitleBlock:
                    // The title is read with cstring at offset 0 of the record.
                    out << "Title " << shown(ByteReader(b.record, "TitleBlock").cstring(0)) << "\n";
                    break;
                case KindBackdropStyleBlock: {
                    TitleStyle s = readBackdropStyleRecord(b.record);
                    out << "Title style: colour "
                        << colour(static_cast<std::int32_t>(s.titleColour)) << ", shadow "
                        << colour(static_cast<std::int32_t>(s.shadowColour)) << ", "
                        << (s.rightAligned ? "right" : "left") << "-aligned, font " << font(s.font)
                        << "\n";
                    break;
                }
                case KindUninstallerBlock:
                    out << "Uninstaller program: " << b.record.size() << " bytes\n";
                    break;
                case KindProductIdentityBlock: {
                    // v.version is the record's own version number. Each flag word is appended
                    // only when its bit is set, and the id only when it is non-empty.
                    IdentityView v = readIdentityRecord(b.record);
                    out << "Product identity (version " << v.version << "): version "
                        << shown(v.displayVersion) << ", publisher " << shown(v.publisher)
                        << ", address " << shown(v.url) << ", icon " << shown(v.icon)
                        << (v.flags & IdentityNoModify ? ", no modify" : "")
                        << (v.flags & IdentityNoRepair ? ", no repair" : "")
                        << (v.id.empty() ? "" : ", id " + shown(v.id))
                        << (v.flags & IdentityAllUsers ? ", all users" : "")
                        << (v.flags & IdentityAllowDowngrade ? ", downgrades allowed" : "") << "\n";
                    break;
                }
                case KindRegistryValuesBlock: {
                    auto values = readRegistryValuesRecord(b.record);
                    out << "Registry values, written after the files: " << values.size() << "\n";
                    for (const RegistryValue& v : values)
                        out << "  " << describeRegistryValue(v) << "\n";
                    break;
                }
                case KindPreviewBlock: {
                    // The page and the language are two 16-bit fields read at the offsets named in
                    // PreviewOffset.
                    ByteReader r(b.record, "PreviewBlock");
                    out << "Preview of page "
                        << name(kPageTypeNames, r.u16(PreviewOffset::previewPage))
                        << " in language " << r.u16(PreviewOffset::previewLanguage) << "\n";
                    break;
                }
                case KindLanguageTextsBlock:
                    // b.language is used as the language index, and o.texts decides whether every
                    // text is listed.
                    printLanguage(out, b.record, b.language, o.texts);
                    break;
                case KindFileListBlock: {
                    auto records = readFileListRecord(b.record, "FileListBlock");
                    out << "  file list: " << records.size() << " record(s)\n";
                    for (std::size_t i = 0; i < records.size(); ++i)
                        printFileRecord(out, records[i], i);
                    break;
                }
                case KindChunkListBlock:
                    out << "  solid chunks:\n";
                    // The record ranges are inclusive, so a chunk with firstRecord 10 and
                    // recordCount 3 covers records 10..12.
                    for (const ChunkView& c : readChunkListRecord(b.record))
                        out << "    chunk " << c.index << ": records " << c.firstRecord << ".."
                            << c.firstRecord + c.recordCount - 1 << ", LZMA, " << c.decodedSize
                            << " bytes coded to " << c.streamLength << " at data offset "
                            << c.streamOffset << "\n";
                    break;
                case KindRegistryListBlock:
                    out << "  registry list (uninstall data):\n";
                    for (const std::string& line :
                         describeUninstallData(b.record, "RegistryListBlock"))
                        out << "    " << line << "\n";
                    break;
                // Other block kinds appear only in the block table and have nothing more to show.
                default:
                    break;
                }
            } catch (const Failure& e) {
                out << "  FAULT: " << e.what() << "\n";
                fault = true;
            }
        }
        return fault ? 1 : 0;
    } catch (const std::exception& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pkg
