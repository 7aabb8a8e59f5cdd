// `packager inspect --json`: what `inspect` shows, as one JSON document for scripts and
// checks of a built setup program. Texts are UTF-8; numbers are plain JSON numbers; flags
// are arrays of their names. The shape is described in packager/README.md.
#include <filesystem>
#include <ostream>
#include <sstream>

#include "archive/archive_format.h"
#include "archive_reader.h"
#include "codec.h"
#include "commands.h"
#include "installer_check.h"
#include "names.h"
#include "record_views.h"
#include "text_encoding.h"
#include "uninstaller_data.h"

namespace pkg {
namespace {

// A JSON writer that places the commas itself.
class Json {
public:
    // Writes straight to the stream. first_ is true while the open container has no element yet.
    // pendingValue_ is set after a key, so the value that follows takes no comma. One flag serves
    // every nesting level: open sets it and close clears it, which is right for the enclosing
    // container, since its nested element has then been written.
    explicit Json(std::ostream& out) : out_(out) {}

    // The key's own comma decides the separator, and the value after it skips comma() through
    // pendingValue_, which gives "a":1,"b":2.
    Json& key(std::string_view k)
    {
        comma();
        string(k);
        out_ << ":";
        pendingValue_ = true;
        return *this;
    }
    // The bracket is placed as a value of the enclosing container, with a comma when one is
    // needed, and then the new container starts empty.
    Json& open(char bracket)
    {
        comma();
        out_ << bracket;
        first_ = true;
        return *this;
    }
    Json& close(char bracket)
    {
        // No comma check here: a closing bracket follows its last element directly. Clearing
        // first_ makes the next sibling take a comma.
        out_ << bracket;
        first_ = false;
        return *this;
    }
    Json& text(std::string_view utf8)
    {
        comma();
        string(utf8);
        return *this;
    }
    // Record texts are in code page 1252, so they are turned into UTF-8 before escaping.
    Json& ansi(const std::string& cp1252) { return text(fromCp1252(cp1252)); }
    Json& number(std::uint64_t n)
    {
        comma();
        out_ << n;
        return *this;
    }
    Json& integer(std::int64_t n)
    {
        comma();
        out_ << n;
        return *this;
    }
    Json& boolean(bool b)
    {
        comma();
        out_ << (b ? "true" : "false");
        return *this;
    }
    Json& null()
    {
        comma();
        out_ << "null";
        return *this;
    }
    // The names of the set bits of `value`, as an array.
    Json& names(std::span<const Named> table, std::uint32_t value)
    {
        // bitNames joins the names with " | ", and the text is split there again: a value with the
        // names A and B gives ["A","B"]. A zero value gives an empty array.
        open('[');
        std::string joined = value ? bitNames(table, value) : "";
        for (std::size_t at = 0; at < joined.size();) {
            std::size_t end = joined.find(" | ", at);
            text(joined.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? joined.size() : end + 3;
        }
        return close(']');
    }
    Json& strings(const std::vector<std::string>& list)
    {
        open('[');
        for (const std::string& s : list)
            text(s);
        return close(']');
    }

private:
    void comma()
    {
        // A key was just written, so this value belongs to it and takes no comma.
        if (pendingValue_) {
            pendingValue_ = false;
            return;
        }
        if (!first_)
            out_ << ",";
        first_ = false;
    }
    void string(std::string_view s)
    {
        out_ << '"';
        for (char c : s) {
            unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
                out_ << '\\' << c;
            else if (c == '\n')
                out_ << "\\n";
            else if (c == '\r')
                out_ << "\\r";
            else if (c == '\t')
                out_ << "\\t";
            else if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out_ << buf;
            } else
                out_ << c;
        }
        out_ << '"';
    }

    std::ostream& out_;
    bool first_ = true;
    bool pendingValue_ = false;
};

// A value missing from the table is written as its decimal number, so unknown values still show.
std::string valueName(std::span<const Named> table, std::uint32_t v)
{
    std::string_view n = nameOf(table, v);
    return n.empty() ? std::to_string(v) : std::string(n);
}

// Writes one file record as an object. Fields that share bits with other values are split before
// their names are listed.
void fileRecord(Json& j, const FileRecord& r)
{
    j.open('{');
    j.key("name").ansi(r.strings[StringName]);
    j.key("uninstaller").boolean(r.role & RoleUninstaller);
    j.key("destination").text(valueName(kDestinationNames, r.destination));
    if (!r.strings[StringCustomFolder].empty())
        j.key("folder").ansi(r.strings[StringCustomFolder]);
    // The system bits and the run kind field are masked out of flags, since they are written under
    // systems and run.
    j.key("flags").names(kFileFlagNames, r.flags & ~(AllSystems | RunKindMask));
    j.key("systems").names(kSystemNames, r.flags & AllSystems);
    // The show fields of both shortcuts are masked out of options. Each is written as a name under
    // its own link.
    j.key("options").names(kFileOptionNames,
                           r.fileOptions & ~(MenuLinkShowMask | DesktopLinkShowMask));
    j.key("size").number(r.size);
    j.key("checksum").number(r.checksum);
    j.key("stream_offset").number(r.streamOffset);
    j.key("stream_length").number(r.streamLength);
    if (r.version) {
        char v[64];
        // The version is four 16-bit parts, the high then the low half of each u32: versionMs
        // 0x00010002 with versionLs 0x00030004 gives 1.2.3.4.
        std::snprintf(v, sizeof v, "%u.%u.%u.%u", r.version->versionMs >> 16,
                      r.version->versionMs & 0xFFFF, r.version->versionLs >> 16,
                      r.version->versionLs & 0xFFFF);
        j.key("version").text(v);
        j.key("language_id").number(r.version->languageId);
    }
    if (r.times) {
        j.key("times").open('{');
        // The times are written as the record's raw numbers.
        j.key("created").number(r.times->creation);
        j.key("accessed").number(r.times->lastAccess);
        j.key("written").number(r.times->lastWrite);
        j.close('}');
    }
    // A menu link is written only when its name is set. The desktop link below follows the same
    // rule.
    if (!r.strings[StringMenuLinkName].empty()) {
        j.key("menu_link").open('{');
        j.key("name").ansi(r.strings[StringMenuLinkName]);
        j.key("folders").ansi(r.strings[StringMenuFolders]);
        j.key("args").ansi(r.strings[StringMenuLinkArgs]);
        j.key("icon").ansi(r.strings[StringMenuLinkIcon]);
        j.key("icon_index").number(r.iconIndex);
        // The show value is the field taken out by its mask and shifted down, which gives the
        // small number that kShowNames names.
        j.key("show").text(
            valueName(kShowNames, (r.fileOptions & MenuLinkShowMask) >> MenuLinkShowShift));
        j.close('}');
    }
    if (!r.strings[StringDesktopLinkName].empty()) {
        j.key("desktop_link").open('{');
        j.key("name").ansi(r.strings[StringDesktopLinkName]);
        j.key("args").ansi(r.strings[StringDesktopLinkArgs]);
        j.key("icon").ansi(r.strings[StringDesktopLinkIcon]);
        j.key("show").text(
            valueName(kShowNames, (r.fileOptions & DesktopLinkShowMask) >> DesktopLinkShowShift));
        j.close('}');
    }
    // The run object appears only when the run kind field is not zero.
    if (std::uint32_t kind = (r.flags & RunKindMask) >> RunKindShift) {
        j.key("run").open('{');
        j.key("when").text(valueName(kRunKindNames, kind));
        j.key("document").boolean(r.flags & OpenAsDocument);
        j.key("args").ansi(r.strings[StringRunArgs]);
        j.close('}');
    }
    j.close('}');
}

// Writes the language's fields into the object that the caller opened. The caller closes it after
// its lists have been added.
void language(Json& j, const Bytes& record, int index, bool texts)
{
    Language l = readLanguageTextsRecord(record, "LanguageTextsBlock " + std::to_string(index));
    j.key("index").number(static_cast<std::uint64_t>(index));
    // An absent text is written as null, so every key is present.
    auto optional = [&](const char* k, const std::optional<std::string>& v) {
        j.key(k);
        if (v)
            j.ansi(*v);
        else
            j.null();
    };
    optional("product_name", l.productName);
    optional("default_folder", l.defaultFolder);
    j.key("options").names(kOptionNames, l.options);
    j.key("more_options").names(kMoreOptionNames, l.moreOptions);
    j.key("remembered_folder").open('{');
    j.key("registry_root").text(valueName(kFolderRootNames, l.folderRegistryRoot));
    optional("registry_key", l.folderRegistryKey);
    optional("registry_value", l.folderRegistryValue);
    optional("ini_file", l.folderIniFile);
    optional("ini_section", l.folderIniSection);
    optional("ini_key", l.folderIniKey);
    j.close('}');
    j.key("pages").open('[');
    for (std::uint8_t t : l.pageSequence)
        j.text(valueName(kPageTypeNames, t));
    j.close(']');
    // Texts are written only with the texts option, and a group that the record lacks gets no key.
    if (texts) {
        j.key("texts").open('{');
        for (std::size_t g = 0; g < TextGroupCount; ++g) {
            if (!l.groups[g])
                continue;
            j.key(nameOf(kTextGroupNames, static_cast<std::uint32_t>(g))).open('[');
            for (const std::string& s : *l.groups[g])
                j.ansi(s);
            j.close(']');
        }
        j.close('}');
    }
}

}  // namespace

// Everything is first written into a string, so a failure while reading the archive prints only
// the error and no partial JSON. Once reading succeeds, the document is printed, and the exit code
// is 1 when any block, the installer check or a record showed a fault.
int runInspectJson(const InspectOptions& o, std::ostream& out, std::ostream& err)
{
    std::ostringstream text;
    bool fault = false;
    try {
        VolumeSet volumes = loadVolumeSet(o.setup);
        ArchiveView view = readArchiveView(volumes);
        Json j(text);
        j.open('{');
        j.key("setup").text(o.setup);
        // The size is that of the first volume, the setup program itself.
        j.key("size").number(volumes.files[0].size());
        j.key("magic_offset").number(view.magicOffset);
        j.key("volumes").open('[');
        for (std::size_t i = 0; i < view.volumeData.size(); ++i) {
            j.open('{');
            j.key("file").text(std::filesystem::path(volumes.paths[i]).filename().string());
            j.key("data_bytes").number(view.volumeData[i]);
            j.close('}');
        }
        j.close(']');

        j.key("blocks").open('[');
        for (const BlockView& b : view.blocks) {
            j.open('{');
            j.key("offset").number(b.offset);
            j.key("kind").text(valueName(kBlockKindNames, b.kind));
            j.key("length").number(b.length);
            j.key("coding").text(b.flags & BlockCoded ? methodName(b.method) : "stored");
            // A stored block's decoded size is its length.
            j.key("decoded_size").number(b.flags & BlockCoded ? b.decodedSize : b.length);
            // A block with a negative language index gets no language key.
            if (b.language >= 0)
                j.key("language").number(static_cast<std::uint64_t>(b.language));
            j.key("skipped").boolean(b.skipped);
            if (!b.note.empty())
                j.key("note").text(b.note);
            if (!b.fault.empty()) {
                j.key("fault").text(b.fault);
                fault = true;
            }
            j.close('}');
        }
        j.close(']');
        if (view.hasFileData)
            j.key("file_data_start").number(view.fileDataStart);
        j.key("faults").strings(view.faults);
        fault = fault || !view.faults.empty();

        // The installer check runs on the first volume only, with its file name used in the
        // messages.
        InstallerVerdict verdict =
            installerCheck(volumes.files.at(0), std::filesystem::path(o.setup).filename().string());
        j.key("installer").open('{');
        j.key("accepts").boolean(verdict.faults.empty());
        j.key("notes").strings(verdict.notes);
        j.key("faults").strings(verdict.faults);
        j.close('}');
        fault = fault || !verdict.faults.empty();

        // The records, each decoded one; the languages gather their texts and lists.
        std::vector<std::string> recordFaults;
        // The key is written first. Its value is the first identity block that decodes, or null. A
        // block with a fault, or skipped, is not tried. A decode that throws is recorded and the
        // next block is tried. The decode comes before open, so a failure leaves no half-written
        // object.
        j.key("identity");
        bool identity = false;
        for (const BlockView& b : view.blocks) {
            if (b.kind != KindProductIdentityBlock || !b.fault.empty() || b.skipped)
                continue;
            try {
                IdentityView v = readIdentityRecord(b.record);
                j.open('{');
                j.key("version").ansi(v.displayVersion);
                j.key("publisher").ansi(v.publisher);
                j.key("url").ansi(v.url);
                j.key("icon").ansi(v.icon);
                j.key("no_modify").boolean(v.flags & IdentityNoModify);
                j.key("no_repair").boolean(v.flags & IdentityNoRepair);
                j.key("id").ansi(v.id);
                j.key("all_users").boolean(v.flags & IdentityAllUsers);
                j.key("allow_downgrade").boolean(v.flags & IdentityAllowDowngrade);
                j.close('}');
                identity = true;
                break;
            } catch (const Failure& e) {
                recordFaults.push_back(e.what());
            }
        }
        if (!identity)
            j.null();
        j.key("registry_values").open('[');
        for (const BlockView& b : view.blocks) {
            if (b.kind != KindRegistryValuesBlock || !b.fault.empty() || b.skipped)
                continue;
            try {
                // The whole record is decoded before the loop writes anything, so a throw adds no
                // partial entry.
                for (const RegistryValue& v : readRegistryValuesRecord(b.record)) {
                    j.open('{');
                    j.key("root").text(v.root == FolderRootLocalMachine ? "HKLM" : "HKCU");
                    j.key("key").ansi(v.key);
                    j.key("name").ansi(v.name);
                    if (v.type == ValueTypeNumber) {
                        j.key("type").text("REG_DWORD");
                        j.key("data").number(v.number);
                    } else {
                        j.key("type").text(v.type == ValueTypeExpandText ? "REG_EXPAND_SZ"
                                                                         : "REG_SZ");
                        j.key("data").ansi(v.text);
                    }
                    j.key("remove_key").boolean(v.flags & ValueRemoveKey);
                    j.key("path_entry").boolean(v.flags & ValuePathEntry);
                    j.key("if_absent").boolean(v.flags & ValueIfAbsent);
                    j.key("if_ours").boolean(v.flags & ValueIfOurs);
                    j.close('}');
                }
            } catch (const Failure& e) {
                recordFaults.push_back(e.what());
            }
        }
        j.close(']');
        j.key("languages").open('[');
        // Each LanguageTextsBlock closes the language before it and opens a new object. File,
        // chunk and registry lists join the language open at that point, and a list seen before
        // any language is left out.
        bool inLanguage = false;
        for (const BlockView& b : view.blocks) {
            if (!b.fault.empty() || b.skipped)
                continue;
            try {
                switch (b.kind) {
                case KindLanguageTextsBlock:
                    if (inLanguage)
                        j.close('}');
                    j.open('{');
                    inLanguage = true;
                    language(j, b.record, b.language, o.texts);
                    break;
                case KindFileListBlock: {
                    if (!inLanguage)
                        break;
                    auto records = readFileListRecord(b.record, "FileListBlock");
                    j.key("files").open('[');
                    for (const FileRecord& r : records)
                        fileRecord(j, r);
                    j.close(']');
                    break;
                }
                case KindChunkListBlock: {
                    if (!inLanguage)
                        break;
                    j.key("chunks").open('[');
                    for (const ChunkView& c : readChunkListRecord(b.record)) {
                        j.open('{');
                        j.key("first_record").number(c.firstRecord);
                        j.key("record_count").number(c.recordCount);
                        // The method is written as lzma for every chunk.
                        j.key("method").text("lzma");
                        j.key("stream_offset").number(c.streamOffset);
                        j.key("stream_length").number(c.streamLength);
                        j.key("decoded_size").number(c.decodedSize);
                        j.close('}');
                    }
                    j.close(']');
                    break;
                }
                case KindRegistryListBlock: {
                    if (!inLanguage)
                        break;
                    auto lines = describeUninstallData(b.record, "RegistryListBlock");
                    j.key("registry_list").strings(lines);
                    break;
                }
                default:
                    break;
                }
            } catch (const Failure& e) {
                recordFaults.push_back(e.what());
            }
        }
        // The last language is still open after the loop.
        if (inLanguage)
            j.close('}');
        j.close(']');
        j.key("record_faults").strings(recordFaults);
        fault = fault || !recordFaults.empty();
        j.close('}');
    } catch (const std::exception& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    }
    out << text.str() << "\n";
    return fault ? 1 : 0;
}

}  // namespace pkg
