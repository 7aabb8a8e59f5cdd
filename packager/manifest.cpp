// Manifest reading (see manifest.h and packager/README.md). Each section has one function
// that reads its keys through a Table, which remembers the keys asked for: what remains
// when the section is done is an unknown key, reported at its position.
#include "manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <cstring>

#include "archive/entry_rules.h"
#include "bmp.h"
#include "default_uninstaller.h"
#include "core/globals.h"
#include "core/user_interface.h"
#include "default_layouts.h"
#include "default_pictures.h"
#include "default_texts.h"
#include "names.h"
#include "program_resources.h"
#include "records.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

// ---------------------------------------------------------------------------------------
// Reading context and typed access to TOML tables
// ---------------------------------------------------------------------------------------

// A shortcut's icon, checked against the product's files once they are all read.
struct LinkIcon {
    SourcePos where;
    std::vector<std::string> perLanguage;  // "" where the language's shortcut has none
};

struct Context {
    std::string file;
    fs::path base;
    std::vector<std::string> languageCodes;  // in manifest order, once the languages are read
    std::vector<Warning>* warnings = nullptr;
    std::vector<LinkIcon>* linkIcons = nullptr;

    void warn(const SourcePos& where, const std::string& message) const
    {
        if (warnings)
            warnings->push_back({where, message});
    }

    SourcePos pos(const toml::source_region& r) const
    {
        return {file, static_cast<int>(r.begin.line), static_cast<int>(r.begin.column)};
    }
    SourcePos pos(const toml::node& n) const { return pos(n.source()); }
};

// A value that may differ per language: one per language index.
using PerLanguage = std::vector<std::string>;

std::string didYouMean(const std::string& word, std::span<const Named> table)
{
    std::string near = nearest(word, table);
    return near.empty() ? "" : "; did you mean '" + near + "'?";
}

class Table {
public:
    Table(const toml::table& t, const Context& ctx, std::string name)
        : t_(t), ctx_(ctx), name_(std::move(name))
    {
    }

    const std::string& name() const { return name_; }
    const Context& ctx() const { return ctx_; }
    SourcePos where() const { return ctx_.pos(t_); }
    SourcePos where(const toml::node& n) const { return ctx_.pos(n); }

    const toml::node* node(std::string_view key)
    {
        asked_.insert(std::string(key));
        return t_.get(key);
    }
    bool has(std::string_view key) { return node(key) != nullptr; }

    Failure error(const toml::node& n, const std::string& message) const
    {
        return Failure(where(n), message);
    }
    Failure typeError(std::string_view key, const toml::node& n, const std::string& what) const
    {
        return error(n, "'" + std::string(key) + "' in " +
                            (name_.empty() ? std::string("the manifest") : "[" + name_ + "]") +
                            " must be " + what);
    }

    std::optional<std::string> utf8(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_string())
            throw typeError(key, *n, "a string");
        return n->as_string()->get();
    }
    // A text of the archive: converted to code page 1252 where it stands.
    std::optional<std::string> text(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_string())
            throw typeError(key, *n, "a string");
        return toCp1252(n->as_string()->get(), where(*n));
    }
    std::optional<std::int64_t> integer(std::string_view key, std::int64_t lo, std::int64_t hi)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_integer())
            throw typeError(key, *n, "an integer");
        std::int64_t v = n->as_integer()->get();
        if (v < lo || v > hi)
            throw error(*n, "'" + std::string(key) + "' must lie between " + std::to_string(lo) +
                                " and " + std::to_string(hi) + ", not " + std::to_string(v));
        return v;
    }
    std::optional<bool> boolean(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_boolean())
            throw typeError(key, *n, "true or false");
        return n->as_boolean()->get();
    }
    std::optional<Table> table(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_table())
            throw typeError(key, *n, "a table");
        return Table(*n->as_table(), ctx_,
                     name_.empty() ? std::string(key) : name_ + "." + std::string(key));
    }
    const toml::array* array(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return nullptr;
        if (!n->is_array())
            throw typeError(key, *n, "an array");
        return n->as_array();
    }
    // An array of tables (TOML [[key]] or an inline array of inline tables).
    std::vector<Table> tables(std::string_view key)
    {
        std::vector<Table> out;
        const toml::array* a = array(key);
        if (!a)
            return out;
        for (const toml::node& e : *a) {
            if (!e.is_table())
                throw typeError(key, e, "an array of tables");
            out.emplace_back(*e.as_table(), ctx_,
                             name_.empty() ? std::string(key) : name_ + "." + std::string(key));
        }
        return out;
    }
    // A name from `table`; the value of the name.
    std::optional<std::uint32_t> named(std::string_view key, std::span<const Named> table)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_string())
            throw typeError(key, *n, "a string, one of: " + nameList(table));
        auto v = lookupName(table, n->as_string()->get());
        if (!v)
            throw error(*n, "unknown value '" + n->as_string()->get() + "' for '" +
                                std::string(key) + "'" + didYouMean(n->as_string()->get(), table) +
                                "; expected one of: " + nameList(table));
        return v;
    }
    // A list of names from `table`, OR-ed together.
    std::optional<std::uint32_t> bits(std::string_view key, std::span<const Named> table)
    {
        const toml::array* a = array(key);
        if (!a)
            return std::nullopt;
        std::uint32_t v = 0;
        for (const toml::node& e : *a) {
            if (!e.is_string())
                throw typeError(key, e, "an array of names");
            auto b = lookupName(table, e.as_string()->get());
            if (!b)
                throw error(e, "unknown name '" + e.as_string()->get() + "' in '" +
                                   std::string(key) + "'" +
                                   didYouMean(e.as_string()->get(), table) +
                                   "; expected: " + nameList(table));
            v |= *b;
        }
        return v;
    }
    // A text that may be one string for every language or a table { code = "text", ... }.
    std::optional<PerLanguage> perLanguage(std::string_view key)
    {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        const auto& codes = ctx_.languageCodes;
        if (n->is_string())
            return PerLanguage(codes.size(), toCp1252(n->as_string()->get(), where(*n)));
        if (!n->is_table())
            throw typeError(key, *n, "a string or a table of texts by language code");
        PerLanguage out(codes.size());
        std::vector<bool> seen(codes.size());
        for (auto&& [k, v] : *n->as_table()) {
            auto it = std::find(codes.begin(), codes.end(), k.str());
            if (it == codes.end())
                throw Failure(ctx_.pos(k.source()),
                              "'" + std::string(k.str()) + "' is not a language of this manifest");
            if (!v.is_string())
                throw error(v, "the text of '" + std::string(key) + "' for language '" +
                                   std::string(k.str()) + "' must be a string");
            out[it - codes.begin()] = toCp1252(v.as_string()->get(), where(v));
            seen[it - codes.begin()] = true;
        }
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (!seen[i])
                throw error(*n, "'" + std::string(key) + "' gives no text for language '" +
                                    codes[i] + "'");
        return out;
    }

    // Every key of the table must have been asked for.
    void finish() const
    {
        for (auto&& [k, v] : t_) {
            if (asked_.count(std::string(k.str())))
                continue;
            std::string known;
            for (const std::string& a : asked_)
                known += (known.empty() ? "" : ", ") + a;
            std::vector<std::string> keys(asked_.begin(), asked_.end());
            throw unknownKey(k, nearest(k.str(), keys),
                             known.empty() ? "" : " (known keys: " + known + ")");
        }
    }

    // A required key is missing: a key of the table that misspells it is named first.
    Failure missing(std::string_view key, const std::string& message) const
    {
        return missing(key, message, where());
    }
    Failure missing(std::string_view key, const std::string& message, const SourcePos& at) const
    {
        const std::string wanted[] = {std::string(key)};
        for (auto&& [k, v] : t_)
            if (!asked_.count(std::string(k.str())) && !nearest(k.str(), wanted).empty())
                return unknownKey(k, wanted[0], "");
        return Failure(at, message);
    }

    Failure unknownKey(const toml::key& k, const std::string& near, const std::string& more) const
    {
        return Failure(ctx_.pos(k.source()),
                       "unknown key '" + std::string(k.str()) + "' in " +
                           (name_.empty() ? std::string("the manifest") : "[" + name_ + "]") +
                           (near.empty() ? "" : "; did you mean '" + near + "'?") + more);
    }

private:
    const toml::table& t_;
    const Context& ctx_;
    std::string name_;
    std::set<std::string> asked_;
};

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

// A colour "#RRGGBB" as a COLORREF (0x00BBGGRR); "system" gives -1 where allowed.
std::int32_t colourValue(const Table& t, std::string_view key, const toml::node& n,
                         bool allowSystem)
{
    if (n.is_string()) {
        const std::string& s = n.as_string()->get();
        if (allowSystem && s == "system")
            return -1;
        if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), ::isxdigit)) {
            std::uint32_t rgb = static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
            return static_cast<std::int32_t>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) |
                                             (rgb & 0xFF) << 16);
        }
    }
    throw t.typeError(key, n,
                      std::string("a colour \"#RRGGBB\"") + (allowSystem ? " or \"system\"" : ""));
}

std::optional<std::int32_t> colour(Table& t, std::string_view key, bool allowSystem)
{
    const toml::node* n = t.node(key);
    if (!n)
        return std::nullopt;
    return colourValue(t, key, *n, allowSystem);
}

// "; did you mean '...'?" naming a file of the missing file's folder whose name is one or
// two letters away, written as the manifest wrote the missing one; "" when there is none.
std::string nearMatch(const fs::path& missing, const std::string& written)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(missing.parent_path(), ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string near = nearest(missing.filename().string(), names);
    if (near.empty())
        return "";
    std::size_t slash = written.find_last_of("/\\");
    return "; did you mean '" + (slash == std::string::npos ? "" : written.substr(0, slash + 1)) +
           near + "'?";
}

// A path relative to the manifest's folder, which must name an existing file.
std::string existingFile(const Table& t, const toml::node& n, const std::string& relative,
                         const std::string& what)
{
    fs::path p = fs::path(relative).is_absolute() ? fs::path(relative) : t.ctx().base / relative;
    p = p.lexically_normal();
    std::error_code ec;
    if (fs::is_directory(p, ec))
        throw t.error(n, what + " '" + relative + "' is a folder, not a file (" + p.string() + ")");
    if (!fs::is_regular_file(p, ec))
        throw t.error(n, what + " '" + relative + "' not found" +
                             (fs::exists(p, ec) ? " (it is not a file)" : "") + " (looked for " +
                             p.string() + ")" + nearMatch(p, relative));
    return p.string();
}

std::string fileKey(Table& t, std::string_view key, const std::string& what,
                    std::string* label = nullptr)
{
    const toml::node* n = t.node(key);
    if (!n)
        return {};
    if (!n->is_string())
        throw t.typeError(key, *n, "a path");
    if (label)
        *label = n->as_string()->get();
    return existingFile(t, *n, n->as_string()->get(), what);
}

// A UTF-8 text file, its line breaks made LF, converted to code page 1252 (errors name the
// file and line).
std::string textFile(const Table& t, const toml::node& n, const std::string& relative)
{
    std::string path = existingFile(t, n, relative, "text file");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = normaliseLineBreaks(ss.str());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);  // byte-order mark
    int line = 1;
    std::size_t start = 0;
    std::string out;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view l = std::string_view(text).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        out += toCp1252(l, SourcePos{path, line, 0});
        if (end == std::string::npos)
            break;
        out += '\n';
        start = end + 1;
        ++line;
    }
    return out;
}

// An icon file (.ico): a header of reserved 0, type 1 and at least one image.
void checkIconFile(const std::string& path, const SourcePos& where)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[6] = {};
    in.read(reinterpret_cast<char*>(h), 6);
    if (in.gcount() != 6 || h[0] || h[1] || h[2] != 1 || h[3] || (h[4] == 0 && h[5] == 0))
        throw Failure(where, "'" + path + "' is not an icon file (.ico)");
}

// Every "#...#" pair of a folder must be a known macro; "#parent#" may stand alone.
void checkMacros(const std::string& folder, const SourcePos& where, bool parentAllowed)
{
    if (parentAllowed && folder == PARENT_FOLDER_WORD)
        return;
    for (std::size_t at = folder.find('#'); at != std::string::npos;) {
        std::size_t end = folder.find('#', at + 1);
        if (end == std::string::npos)
            break;
        std::string macro = folder.substr(at, end - at + 1);
        bool known =
            std::any_of(kPathMacroNames.begin(), kPathMacroNames.end(), [&](const std::string& m) {
                return strcasecmp(m.c_str(), macro.c_str()) == 0;
            });
        if (!known) {
            std::string near = nearest(macro, kPathMacroNames);
            std::string list;
            for (const std::string& m : kPathMacroNames)
                list += (list.empty() ? "" : ", ") + m;
            throw Failure(where, "unknown path macro '" + macro + "'" +
                                     (near.empty() ? "" : "; did you mean '" + near + "'?") +
                                     " (the installer knows: " + list + ")");
        }
        at = folder.find('#', end + 1);
    }
}

// Archive paths use "\"; a manifest may write "/".
std::string windowsPath(std::string s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Limits of what the installer can hold or show. Product names and the backdrop title
// appear in window captions, in the Uninstall key's name and in texts; no window shows
// more than this.
constexpr std::size_t kMaxProductName = 100;
constexpr std::size_t kMaxTitle = 100;
// The version, publisher, address and copyright of the product.
constexpr std::size_t kMaxIdentityText = 200;

void checkDisplayName(const std::string& text, std::size_t limit, const SourcePos& where,
                      const std::string& key)
{
    if (text.size() > limit)
        throw Failure(where, "'" + key + "' has " + std::to_string(text.size()) +
                                 " bytes; at most " + std::to_string(limit) +
                                 " fit a window caption or the backdrop");
}

// The shortest folder a destination kind can plausibly stand for on the oldest systems the
// installer runs on: a target name must fit the installer's path buffers even there.
std::size_t shortestFolder(std::uint32_t destination, const std::string& customFolder)
{
    switch (destination) {
    case DestWindows:
        return std::strlen("C:\\WINDOWS");
    case DestSharedFile:
        return std::strlen("C:\\WINDOWS\\SYSTEM");
    case DestFonts:
        return std::strlen("C:\\WINDOWS\\FONTS");
    case DestDesktop:
        return std::strlen("C:\\WINDOWS\\Desktop");
    case DestDocuments:
        return std::strlen("C:\\My Documents");
    case DestAppData:
        return std::strlen("C:\\WINDOWS\\Application Data");
    case DestCustomFolder: {
        // Each macro (#...#) stands for at least a drive root.
        std::size_t n = 0;
        for (std::size_t i = 0; i < customFolder.size(); ++i) {
            std::size_t end =
                customFolder[i] == '#' ? customFolder.find('#', i + 1) : std::string::npos;
            if (end != std::string::npos) {
                n += 3;
                i = end;
            } else {
                ++n;
            }
        }
        return std::max<std::size_t>(n, 3);
    }
    default:
        return std::strlen("C:\\A");  // the installation folder the user chose
    }
}

// A target name stays inside its destination folder and fits the installer's path buffers.
void checkTargetName(const std::string& name, std::uint32_t destination,
                     const std::string& customFolder, const SourcePos& where,
                     const std::string& key)
{
    if (name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        throw Failure(where, "'" + key + "': the target '" + name +
                                 "' is an absolute path; name it relative to its destination (for "
                                 "system folders use "
                                 "destination = \"windows\", \"shared\", \"fonts\"...)");
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = std::min(name.find('\\', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            throw Failure(
                where,
                "'" + key + "': the target '" + name +
                    "' has a '..' component and could be written outside its destination folder");
        start = end + 1;
    }
    std::size_t folder = shortestFolder(destination, customFolder);
    if (folder + 1 + name.size() + 1 > PathBufferSize)
        throw Failure(where, "'" + key + "': the target '" + name + "' has " +
                                 std::to_string(name.size()) +
                                 " bytes; with its folder it cannot fit the installer's " +
                                 std::to_string(PathBufferSize) + "-byte paths (at most " +
                                 std::to_string(PathBufferSize - 2 - folder) + " bytes here)");
}

// A target as Windows compares it: letter case folded (code page 1252), "." and empty
// components dropped, no final separator.
std::string targetKey(std::uint32_t destination, const std::string& customFolder,
                      const std::string& name)
{
    auto fold = [](std::string s) {
        for (char& c : s) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u >= 'A' && u <= 'Z')
                u += 32;
            else if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
                u += 32;
            else if (u == 0x8A || u == 0x8C || u == 0x8E)
                u += 16;
            else if (u == 0x9F)
                u = 0xFF;
            c = static_cast<char>(u);
        }
        return s;
    };
    auto components = [](const std::string& path) {
        std::string out;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = std::min(path.find('\\', start), path.size());
            std::string part = path.substr(start, end - start);
            if (!part.empty() && part != ".")
                out += (out.empty() ? "" : "\\") + part;
            start = end + 1;
        }
        return out;
    };
    return std::to_string(destination) + "|" + fold(components(customFolder)) + "|" +
           fold(components(name));
}

LogFont readFont(Table t, LogFont f)
{
    if (auto face = t.text("face")) {
        if (face->size() > 31)
            throw Failure(t.where(), "font face name longer than 31 characters");
        f.faceName = *face;
    }
    f.height = static_cast<std::int32_t>(t.integer("height", -1000, 1000).value_or(f.height));
    f.width = static_cast<std::int32_t>(t.integer("width", 0, 1000).value_or(f.width));
    f.weight = static_cast<std::int32_t>(t.integer("weight", 0, 1000).value_or(f.weight));
    f.escapement =
        static_cast<std::int32_t>(t.integer("escapement", -3600, 3600).value_or(f.escapement));
    f.orientation =
        static_cast<std::int32_t>(t.integer("orientation", -3600, 3600).value_or(f.orientation));
    if (auto b = t.boolean("italic"))
        f.italic = *b;
    if (auto b = t.boolean("underline"))
        f.underline = *b;
    if (auto b = t.boolean("strikeout"))
        f.strikeOut = *b;
    f.charSet = static_cast<std::uint8_t>(t.integer("charset", 0, 255).value_or(f.charSet));
    f.quality = static_cast<std::uint8_t>(t.integer("quality", 0, 255).value_or(f.quality));
    f.pitchAndFamily =
        static_cast<std::uint8_t>(t.integer("pitch_and_family", 0, 255).value_or(f.pitchAndFamily));
    t.finish();
    return f;
}

std::optional<LogFont> font(Table& t, std::string_view key, const LogFont& base)
{
    auto sub = t.table(key);
    if (!sub)
        return std::nullopt;
    return readFont(std::move(*sub), base);
}

// A window style: an integer, or an array of style names OR-ed together.
std::uint32_t styleValue(Table& t, std::string_view key, std::span<const Named> names)
{
    const toml::node* n = t.node(key);
    if (!n)
        return 0;
    if (n->is_integer()) {
        std::int64_t v = n->as_integer()->get();
        if (v < 0 || v > 0xFFFFFFFFLL)
            throw t.typeError(key, *n, "a 32-bit value");
        return static_cast<std::uint32_t>(v);
    }
    if (n->is_array())
        return *t.bits(key, names);
    throw t.typeError(key, *n, "an integer or an array of style names");
}

Control readControl(Table t)
{
    Control c;
    const toml::node* kindNode = t.node("kind");
    if (!kindNode)
        throw t.missing("kind", "a control needs a 'kind' (" + nameList(kControlKindNames) + ")");
    if (kindNode->is_integer()) {
        c.kind = static_cast<std::uint16_t>(*t.integer("kind", 0, 0xFFFF));
    } else {
        c.kind = static_cast<std::uint16_t>(*t.named("kind", kControlKindNames));
    }
    auto id = t.integer("id", 0, 0xFFFF);
    if (!id)
        throw t.missing("id", "a control needs an 'id'");
    c.id = static_cast<std::uint16_t>(*id);
    c.style = styleValue(t, "style", kStyleNames);
    c.exStyle = styleValue(t, "ex_style", kExStyleNames);
    if (t.boolean("editable_look").value_or(false))
        c.controlFlags |= EditableLook;
    const toml::array* rect = t.array("rect");
    if (!rect || rect->size() != 4 ||
        !std::all_of(rect->begin(), rect->end(),
                     [](const toml::node& e) { return e.is_integer(); }))
        throw Failure(
            rect ? t.where(*rect) : t.where(),
            "a control needs 'rect = [left, top, right, bottom]' (right 65535: full size)");
    std::int32_t* f[4] = {&c.left, &c.top, &c.right, &c.bottom};
    for (int i = 0; i < 4; ++i)
        *f[i] = static_cast<std::int32_t>((*rect)[i].as_integer()->get());
    t.finish();
    return c;
}

std::optional<std::vector<Control>> controls(Table& t, std::string_view key)
{
    if (!t.has(key))
        return std::nullopt;
    std::vector<Control> out;
    for (Table& c : t.tables(key))
        out.push_back(readControl(std::move(c)));
    return out;
}

// A version "a.b.c.d" as its two 32-bit halves.
std::pair<std::uint32_t, std::uint32_t> versionValue(Table& t, std::string_view key,
                                                     const toml::node& n)
{
    if (n.is_string()) {
        unsigned a[4] = {0, 0, 0, 0};
        int count = 0;
        std::istringstream in(n.as_string()->get());
        std::string part;
        bool ok = true;
        while (std::getline(in, part, '.')) {
            if (count == 4 || part.empty() || part.size() > 5 ||
                !std::all_of(part.begin(), part.end(), ::isdigit)) {
                ok = false;
                break;
            }
            unsigned long v = std::stoul(part);
            if (v > 0xFFFF) {
                ok = false;
                break;
            }
            a[count++] = static_cast<unsigned>(v);
        }
        if (ok && count >= 1)
            return {a[0] << 16 | a[1], a[2] << 16 | a[3]};
    }
    throw t.typeError(key, n, "a version \"major.minor.build.revision\" (each at most 65535)");
}

// FILETIME from a TOML date-time; a date-time without offset counts as UTC.
std::uint64_t fileTime(const Table& t, std::string_view key, const toml::node& n)
{
    if (!n.is_date_time() && !n.is_date())
        throw t.typeError(key, n, "a date-time such as 2004-11-25T09:30:00Z");
    toml::date d;
    toml::time tm{};
    std::int64_t offsetMinutes = 0;
    if (n.is_date()) {
        d = n.as_date()->get();
    } else {
        const toml::date_time& dt = n.as_date_time()->get();
        d = dt.date;
        tm = dt.time;
        if (dt.offset)
            offsetMinutes = dt.offset->minutes;
    }
    // Days from 1970-01-01 of a proleptic Gregorian date.
    std::int64_t y = d.year, m = d.month, day = d.day;
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t days = era * 146097 + doe - 719468;
    std::int64_t seconds =
        days * 86400 + tm.hour * 3600 + tm.minute * 60 + tm.second - offsetMinutes * 60;
    std::int64_t sinceFileTimeEpoch = seconds + 11644473600LL;
    if (sinceFileTimeEpoch < 0)
        throw t.error(n, "date before 1601");
    return static_cast<std::uint64_t>(sinceFileTimeEpoch) * 10000000ULL + tm.nanosecond / 100;
}

std::uint64_t sourceFileTime(const std::string& path, const SourcePos& where)
{
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec)
        throw Failure(where, "cannot read the time of '" + path + "'");
    auto sys = std::chrono::file_clock::to_sys(t);
    auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100;
    return static_cast<std::uint64_t>(ticks + 116444736000000000LL);
}

Coding codingValue(Table& t, std::string_view key, bool allowStored, Coding fallback)
{
    const toml::node* n = t.node(key);
    if (!n)
        return fallback;
    std::string v = n->is_string() ? n->as_string()->get() : "";
    if (v == "best")
        return Coding::Best;
    if (v == "zlib")
        return Coding::Zlib;
    if (v == "bzip2")
        return Coding::Bzip2;
    if (v == "stored" && allowStored)
        return Coding::Stored;
    throw t.typeError(key, *n,
                      allowStored ? "\"best\", \"zlib\", \"bzip2\" or \"stored\""
                                  : "\"best\", \"zlib\" or \"bzip2\"");
}

// The system bits of a record: "all" or a list of system names; all when absent.
std::uint32_t systems(Table& t)
{
    const toml::node* n = t.node("systems");
    if (!n)
        return AllSystems;
    if (n->is_string() && n->as_string()->get() == "all")
        return AllSystems;
    if (!n->is_array())
        throw t.typeError("systems", *n, "\"all\" or a list of: " + nameList(kSystemNames));
    std::uint32_t v = *t.bits("systems", kSystemNames);
    if (!v)
        throw t.error(*n, "'systems' names no system: the record would never be installed");
    return v;
}

void substitute(std::string& text, std::string_view name, const std::string& value)
{
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

// ---------------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------------

struct ProductSection {
    PerLanguage name;
    std::optional<PerLanguage> secondName;
    std::optional<std::string> title;
    SourcePos where;
    ProductIdentity identity;
    SourcePos identityIconWhere;
};

struct InstallSection {
    std::optional<bool> registerUninstall, endRunButton, endRunCheckBox;
    bool appendToUninstaller = false, installBeforeEndPage = false, pageTitleInCaption = false;
    SourcePos registerWhere;
};

struct DestinationSection {
    std::optional<PerLanguage> folder;
    bool changeable = true, skipExistingFileCheck = false;
    std::uint32_t registryRoot = FolderRootCurrentUser;
    std::optional<std::string> registryKey, registryValue;
    bool storeRegistry = false;
    std::optional<std::string> iniFile, iniSection, iniKey;
    bool storeIni = false;
};

struct UninstallerSection {
    std::optional<std::array<std::uint32_t, 3>> options;
    struct Key {
        std::uint32_t root;
        PerLanguage key;
    };
    std::vector<Key> removeKeys;
};

void readSetup(Table t, Product& p)
{
    if (auto stub = t.node("stub")) {
        if (!stub->is_string())
            throw t.typeError("stub", *stub, "a path");
        p.stub = existingFile(t, *stub, stub->as_string()->get(), "stub");
    }
    p.volumeSize =
        static_cast<std::uint64_t>(t.integer("volume_size", 0, 0xFFFFFFFFLL).value_or(0));
    p.fileCoding = codingValue(t, "compression", false, Coding::Best);
    p.blockCoding = codingValue(t, "block_compression", true, Coding::Best);
    p.zopfliIterations = static_cast<int>(t.integer("zopfli_iterations", 1, 1000).value_or(15));
    if (const toml::node* n = t.node("privileges")) {
        std::string v = n->is_string() ? n->as_string()->get() : "";
        if (v != "admin" && v != "user")
            throw t.typeError("privileges", *n, "\"admin\" or \"user\"");
        p.userPrivileges = v == "user";
        p.privilegesWhere = t.where(*n);
    }
    if (const toml::node* n = t.node("icon")) {
        if (!n->is_string())
            throw t.typeError("icon", *n, "a path to an .ico file");
        p.setupIcon = existingFile(t, *n, n->as_string()->get(), "icon");
        p.setupIconWhere = t.where(*n);
        validateIconFile(p.setupIcon, p.setupIconWhere);
    }
    t.finish();
}

// A product installed with the user's rights may not write where only administrators may:
// the first such place is refused, at the key that asks for it.
void checkUserPrivileges(const Product& p, const DestinationSection& dest, bool registerUninstall,
                         const SourcePos& registerWhere, const UninstallerSection& uninstaller)
{
    auto refuse = [&](const SourcePos& where, const std::string& what) {
        throw Failure(where.line ? where : p.privilegesWhere,
                      what + " needs administrator rights, but [setup] privileges = \"user\" (" +
                          p.privilegesWhere.str() + ")");
    };
    auto adminFolder = [](const std::string& folder) {
        std::string f = folder;
        for (char& c : f)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* m : {"#program files#", "#windows#", "#system#", "#commonfiles#"})
            if (f.find(m) != std::string::npos)
                return true;
        return false;
    };
    if (registerUninstall)
        refuse(registerWhere, "register_uninstall (the Uninstall key under HKEY_LOCAL_MACHINE)");
    for (const Language& l : p.languages)
        if (l.defaultFolder && adminFolder(*l.defaultFolder))
            refuse(l.where, "the destination folder '" + fromCp1252(*l.defaultFolder) +
                                "' of language '" + l.code + "'");
    if (dest.registryKey && dest.registryRoot != FolderRootCurrentUser)
        refuse({}, "[destination.registry] outside HKCU");
    for (const FileEntry& f : p.files) {
        std::uint32_t d = f.record.destination, flags = f.record.flags;
        if (d == DestWindows || d == DestSharedFile || d == DestFonts)
            refuse(f.where, std::string("the destination '") +
                                (d == DestWindows ? "windows"
                                 : d == DestFonts ? "fonts"
                                                  : "shared") +
                                "'");
        if (d == DestCustomFolder && adminFolder(f.record.strings[StringCustomFolder]))
            refuse(f.where,
                   "the folder '" + fromCp1252(f.record.strings[StringCustomFolder]) + "'");
        if (flags & SharedFile)
            refuse(f.where, "SharedFile (its count under HKEY_LOCAL_MACHINE)");
        if (flags & SelfRegister)
            refuse(f.where, "SelfRegister (the classes it registers)");
        if (flags & AfterRestart)
            refuse(f.where, "AfterRestart (the run queued under HKEY_LOCAL_MACHINE)");
    }
    for (const auto& k : uninstaller.removeKeys)
        if (k.root != 0x80000001u)
            refuse(p.uninstaller ? p.uninstaller->where : SourcePos{},
                   "[uninstaller] remove_keys outside HKCU");
}

ProductSection readProduct(Table t)
{
    ProductSection s;
    s.where = t.where();
    auto name = t.perLanguage("name");
    if (!name)
        throw t.missing("name", "[product] needs a 'name'");
    for (const std::string& n : *name)
        checkDisplayName(n, kMaxProductName, t.where(*t.node("name")), "name");
    s.name = *name;
    s.secondName = t.perLanguage("second_name");
    s.title = t.text("title");
    if (s.title)
        checkDisplayName(*s.title, kMaxTitle, t.where(*t.node("title")), "title");
    ProductIdentity& id = s.identity;
    id.where = s.where;
    auto identityText = [&](const char* key) {
        std::string v = t.text(key).value_or("");
        if (v.size() > kMaxIdentityText)
            throw Failure(t.where(*t.node(key)),
                          "'" + std::string(key) + "' has " + std::to_string(v.size()) +
                              " bytes; at most " + std::to_string(kMaxIdentityText) + " are kept");
        return v;
    };
    id.version = identityText("version");
    id.publisher = identityText("publisher");
    id.url = identityText("url");
    id.copyright = identityText("copyright");
    id.icon = fileKey(t, "icon", "icon file");
    if (!id.icon.empty()) {
        s.identityIconWhere = t.where(*t.node("icon"));
        checkIconFile(id.icon, s.identityIconWhere);
    }
    t.finish();
    return s;
}

DestinationSection readDestination(Table t)
{
    DestinationSection d;
    d.folder = t.perLanguage("folder");
    if (d.folder)
        for (const std::string& f : *d.folder)
            checkMacros(f, t.where(*t.node("folder")), true);
    d.changeable = t.boolean("changeable").value_or(true);
    d.skipExistingFileCheck = t.boolean("skip_existing_file_check").value_or(false);
    if (auto r = t.table("registry")) {
        d.registryRoot = r->named("root", kFolderRootNames).value_or(FolderRootCurrentUser);
        d.registryKey = r->text("key");
        if (!d.registryKey)
            throw Failure(r->where(), "[destination.registry] needs a 'key'");
        d.registryValue = r->text("value");
        d.storeRegistry = r->boolean("store").value_or(true);
        r->finish();
    }
    if (auto i = t.table("ini")) {
        d.iniFile = i->text("file");
        d.iniSection = i->text("section");
        d.iniKey = i->text("key");
        if (!d.iniFile || !d.iniSection || !d.iniKey)
            throw Failure(i->where(), "[destination.ini] needs 'file', 'section' and 'key'");
        d.storeIni = i->boolean("store").value_or(true);
        i->finish();
    }
    t.finish();
    return d;
}

InstallSection readInstall(Table t)
{
    InstallSection s;
    if (auto n = t.node("register_uninstall"))
        s.registerWhere = t.where(*n);
    s.registerUninstall = t.boolean("register_uninstall");
    s.appendToUninstaller = t.boolean("append_to_uninstaller").value_or(false);
    s.installBeforeEndPage = t.boolean("install_before_end_page").value_or(false);
    s.pageTitleInCaption = t.boolean("page_title_in_caption").value_or(false);
    s.endRunButton = t.boolean("end_run_button");
    s.endRunCheckBox = t.boolean("end_run_checkbox");
    t.finish();
    return s;
}

void readWindow(Table t, Product& p, bool hasTitle)
{
    Window& w = p.window;
    std::string mode = t.utf8("mode").value_or("windowed");
    if (mode == "fullscreen") {
        w.windowFlags |= FullScreenBackdrop;
    } else if (mode != "windowed") {
        throw Failure(t.where(*t.node("mode")), "'mode' must be \"windowed\" or \"fullscreen\"");
    }
    if (t.boolean("maximized").value_or(false))
        w.windowFlags |= BackdropMaximized;
    if (t.boolean("caption").value_or(false))
        w.windowFlags |= BackdropCaption;
    w.colour1 = 0x800000;  // navy blue, top
    w.colour2 = 0x000000;  // black, bottom
    bool gradientDefault = true;
    if (const toml::array* c = t.array("colours")) {
        if (c->empty() || c->size() > 2)
            throw Failure(t.where(*c),
                          "'colours' holds one colour (solid) or two (top and bottom)");
        w.colour1 = static_cast<std::uint32_t>(colourValue(t, "colours", (*c)[0], false));
        w.colour2 = c->size() == 2
                        ? static_cast<std::uint32_t>(colourValue(t, "colours", (*c)[1], false))
                        : w.colour1;
        gradientDefault = c->size() == 2;
    }
    if (t.boolean("gradient").value_or(gradientDefault))
        w.windowFlags |= BackdropGradient;
    w.windowFlags |=
        t.bits("placement", kPicturePlacementNames).value_or(PictureCentreX | PictureCentreY);

    std::optional<Table> title = t.table("title");
    if (title || hasTitle) {
        TitleStyle s;
        s.font.faceName = "Arial";
        s.font.height = -36;
        s.font.weight = 700;
        s.font.italic = 1;
        if (title) {
            if (auto c = colour(*title, "colour", false))
                s.titleColour = static_cast<std::uint32_t>(*c);
            if (auto c = colour(*title, "shadow", false))
                s.shadowColour = static_cast<std::uint32_t>(*c);
            if (auto a = title->utf8("align")) {
                if (*a != "left" && *a != "right")
                    throw Failure(title->where(*title->node("align")),
                                  "'align' must be \"left\" or \"right\"");
                s.rightAligned = *a == "right";
            }
            if (auto f = font(*title, "font", s.font))
                s.font = *f;
            title->finish();
        }
        w.style = s;
    }
    for (Table& pic : t.tables("picture")) {
        const toml::array* screen = pic.array("screen");
        if (!screen || screen->size() != 2 || !(*screen)[0].is_integer() ||
            !(*screen)[1].is_integer())
            throw Failure(screen ? pic.where(*screen) : pic.where(),
                          "a backdrop picture needs 'screen = [width, height]'");
        ScreenPicture sp;
        sp.width = static_cast<std::int32_t>((*screen)[0].as_integer()->get());
        sp.height = static_cast<std::int32_t>((*screen)[1].as_integer()->get());
        const toml::node* file = pic.node("file");
        if (!file || !file->is_string())
            throw Failure(pic.where(), "a backdrop picture needs 'file'");
        std::string path = existingFile(pic, *file, file->as_string()->get(), "picture");
        sp.picture = readBmpFile(path, pic.where(*file));
        w.pictures.push_back(std::move(sp));
        pic.finish();
    }
    t.finish();
}

void readPageLayout(Table t, PageLayout& l)
{
    if (auto f = t.bits("flags", kLayoutFlagNames))
        l.layoutFlags = *f;
    if (auto c = colour(t, "body_colour", true))
        l.bodyColour = *c;
    if (auto c = colour(t, "body_text_colour", true))
        l.bodyTextColour = *c;
    if (auto c = colour(t, "edit_colour", true))
        l.editColour = *c;
    if (auto c = colour(t, "side_colour", true))
        l.sideColour = *c;
    if (auto c = colour(t, "header_colour", true))
        l.headerColour = *c;
    if (auto c = colour(t, "header_text_colour", true))
        l.headerTextColour = *c;
    if (auto v = t.integer("side_width", 0, 10000))
        l.sideWidth = static_cast<std::int32_t>(*v);
    if (auto v = t.integer("header_height", 0, 10000))
        l.headerHeight = static_cast<std::int32_t>(*v);
    if (auto v = t.integer("side_picture", 0, 255))
        l.sidePicture = static_cast<std::int32_t>(*v);
    if (auto v = t.integer("header_picture", 0, 255))
        l.headerPicture = static_cast<std::int32_t>(*v);
    if (auto c = controls(t, "body"))
        l.body = *c;
    if (auto c = controls(t, "header"))
        l.header = *c;
    t.finish();
}

void readWizard(Table t, Product& p)
{
    Wizard& w = p.wizard;
    w.width = static_cast<std::int32_t>(t.integer("width", 100, 4000).value_or(w.width));
    w.height = static_cast<std::int32_t>(t.integer("height", 100, 4000).value_or(w.height));
    if (auto f = font(t, "font", w.font))
        w.font = *f;
    if (auto c = colour(t, "bar_colour", true))
        w.barColour = *c;
    w.barHeight =
        static_cast<std::int32_t>(t.integer("bar_height", 0, w.height - 1).value_or(w.barHeight));
    if (auto b = t.boolean("bar_top_edge"))
        w.wizardFlags = *b ? w.wizardFlags | BarTopEdge : w.wizardFlags & ~BarTopEdge;
    if (auto b = t.boolean("visual_styles"))
        w.wizardFlags = *b ? w.wizardFlags | VisualStyles : w.wizardFlags & ~VisualStyles;
    if (auto c = controls(t, "bar"))
        w.bar = *c;
    if (const toml::array* pics = t.array("pictures")) {
        p.wizardPictures.clear();
        for (const toml::node& e : *pics) {
            if (!e.is_string())
                throw t.typeError("pictures", e, "an array of BMP file paths");
            p.wizardPictures.push_back(
                readBmpFile(existingFile(t, e, e.as_string()->get(), "picture"), t.where(e)));
        }
    }
    if (auto pages = t.table("page")) {
        for (const Named& n : kPageTypeNames) {
            if (auto page = pages->table(n.name)) {
                if (!w.layouts[n.value])
                    w.layouts[n.value] = PageLayout{};
                readPageLayout(std::move(*page), *w.layouts[n.value]);
            }
        }
        pages->finish();
    }
    t.finish();
}

// A text group override: { index = "text", ... } on top of the built-in group.
void readTextGroup(Table& parent, const toml::node& n, std::string_view key,
                   std::vector<std::string>& group, std::map<std::size_t, SourcePos>& places)
{
    if (!n.is_table())
        throw parent.typeError(key, n, "a table of texts by index");
    for (auto&& [k, v] : *n.as_table()) {
        const std::string idx(k.str());
        if (idx.empty() || idx.size() > 5 || !std::all_of(idx.begin(), idx.end(), ::isdigit) ||
            std::stoul(idx) > 0xFFFE)
            throw Failure(parent.ctx().pos(k.source()),
                          "text index '" + idx + "' must be a number from 0 to 65534");
        if (!v.is_string())
            throw Failure(parent.where(v),
                          "text " + std::string(key) + "." + idx + " must be a string");
        std::size_t i = std::stoul(idx);
        if (group.size() <= i)
            group.resize(i + 1);
        group[i] = toCp1252(v.as_string()->get(), parent.where(v));
        places[i] = parent.where(v);
    }
}

Language readLanguage(Table t, const ProductSection& product, const DestinationSection& dest,
                      std::size_t index)
{
    Language l;
    l.where = t.where();
    l.code = *t.utf8("code");
    std::string base = t.utf8("base").value_or(l.code);
    const DefaultTexts* defaults = defaultTexts(base);
    if (!defaults && base != "none")
        throw Failure(
            t.has("base") ? t.where(*t.node("base")) : t.where(*t.node("code")),
            "no built-in texts for '" + base + "' (built-in: " + std::string(knownLanguageCodes()) +
                "); name one with 'base', or base = \"none\" to give every text yourself");

    l.productName = t.text("product").value_or(product.name[index]);
    if (t.has("product"))
        checkDisplayName(*l.productName, kMaxProductName, t.where(*t.node("product")), "product");
    if (product.secondName)
        l.secondName = (*product.secondName)[index];
    if (dest.folder)
        l.defaultFolder = windowsPath((*dest.folder)[index]);
    if (auto f = t.text("folder")) {
        checkMacros(*f, t.where(*t.node("folder")), true);
        l.defaultFolder = windowsPath(*f);
    }

    if (defaults) {
        const SourcePos builtIn{"built-in texts (" + base + ")"};
        for (std::size_t g = 0; g < defaults->groups.size(); ++g) {
            std::vector<std::string> texts;
            for (std::string_view s : defaults->groups[g])
                texts.push_back(toCp1252(s, builtIn));
            l.groups[g] = std::move(texts);
        }
        for (std::string_view s : defaults->uninstaller)
            l.uninstallerTexts.push_back(toCp1252(s, builtIn));
    }
    // Text `index` of `group`, the group and the index made to exist.
    auto textAt = [&](int group, std::size_t index) -> std::string& {
        if (!l.groups[group])
            l.groups[group] = std::vector<std::string>{};
        if (l.groups[group]->size() <= index)
            l.groups[group]->resize(index + 1);
        return (*l.groups[group])[index];
    };
    auto hasText = [&](int group, std::size_t index) {
        return l.groups[group] && l.groups[group]->size() > index &&
               !(*l.groups[group])[index].empty();
    };

    auto longText = [&](std::string_view key,
                        std::string_view fileKeyName) -> std::optional<std::string> {
        const toml::node* file = t.node(fileKeyName);
        std::optional<std::string> text = t.text(key);
        if (file && text)
            throw Failure(t.where(*file), "give either '" + std::string(key) + "' or '" +
                                              std::string(fileKeyName) + "', not both");
        if (file) {
            if (!file->is_string())
                throw t.typeError(fileKeyName, *file, "a path");
            return textFile(t, *file, file->as_string()->get());
        }
        return text;
    };
    if (auto info = longText("information", "information_file"))
        textAt(PageType::InformationPage, 2) = *info;
    if (auto lic = longText("licence", "licence_file"))
        textAt(PageType::LicencePage, 3) = *lic;

    std::map<std::size_t, SourcePos> messagePlaces, otherPlaces;
    if (auto texts = t.table("texts")) {
        for (const Named& g : kTextGroupNames) {
            std::string key(g.name), number = std::to_string(g.value);
            for (const std::string& k : {key, number}) {
                if (const toml::node* n = texts->node(k)) {
                    if (!l.groups[g.value])
                        l.groups[g.value] = std::vector<std::string>{};
                    readTextGroup(*texts, *n, k, *l.groups[g.value],
                                  g.value == static_cast<std::uint32_t>(TextGroupMessages)
                                      ? messagePlaces
                                      : otherPlaces);
                }
            }
        }
        texts->finish();
    }
    if (const toml::array* u = t.array("uninstaller_texts")) {
        l.uninstallerTexts.clear();
        for (const toml::node& e : *u) {
            if (!e.is_string())
                throw t.typeError("uninstaller_texts", e, "an array of strings");
            l.uninstallerTexts.push_back(toCp1252(e.as_string()->get(), t.where(e)));
        }
    }

    bool hasInformation = hasText(PageType::InformationPage, 2);
    bool hasLicence = hasText(PageType::LicencePage, 3);
    if (const toml::array* pages = t.array("pages")) {
        for (const toml::node& e : *pages) {
            auto v =
                e.is_string() ? lookupName(kPageTypeNames, e.as_string()->get()) : std::nullopt;
            if (!v)
                throw t.typeError("pages", e, "a list of page names: " + nameList(kPageTypeNames));
            if (*v == static_cast<std::uint32_t>(PageType::InformationPage) && !hasInformation)
                throw Failure(
                    t.where(e),
                    "the information page has no text: give 'information' or 'information_file'");
            if (*v == static_cast<std::uint32_t>(PageType::LicencePage) && !hasLicence)
                throw Failure(t.where(e),
                              "the licence page has no text: give 'licence' or 'licence_file'");
            l.pageSequence.push_back(static_cast<std::uint8_t>(*v));
        }
        if (l.pageSequence.empty())
            throw Failure(t.where(*pages), "'pages' is empty");
        if (l.pageSequence.size() >= PageSequenceSize)
            throw Failure(t.where(*pages), "'pages' holds at most " +
                                               std::to_string(PageSequenceSize - 1) + " pages");
    } else {
        l.pageSequence = defaultPageSequence(hasInformation, hasLicence);
    }
    t.finish();

    // "{product}" in every text of the language.
    const std::string& name = *l.productName;
    for (auto& group : l.groups)
        if (group)
            for (std::string& s : *group)
                substitute(s, "{product}", name);
    for (std::string& s : l.uninstallerTexts)
        substitute(s, "{product}", name);

    // The wizard formats its messages into fixed buffers: a longer one would be cut.
    if (const auto& messages = l.groups[TextGroupMessages]) {
        for (std::size_t i = 0; i < messages->size(); ++i) {
            if ((*messages)[i].size() < MessageBufferSize)
                continue;
            auto place = messagePlaces.find(i);
            throw Failure(place != messagePlaces.end() ? place->second : l.where,
                          "text messages." + std::to_string(i) + " has " +
                              std::to_string((*messages)[i].size()) +
                              " bytes (with {product} in place); the installer formats it in a " +
                              std::to_string(MessageBufferSize) + "-byte buffer, so at most " +
                              std::to_string(MessageBufferSize - 1) + " fit");
        }
    }
    return l;
}

// The shortcut strings of a record: name, folders, arguments, icon, show state.
// Returns the place of its 'icon' (line 0 when it has none).
SourcePos readLink(Table t, std::vector<RecordStrings>& strings, bool menu,
                   std::uint32_t& fileOptions)
{
    SourcePos iconWhere;
    if (const toml::node* n = t.node("icon"))
        iconWhere = t.where(*n);
    auto name = t.perLanguage("name");
    if (!name)
        throw t.missing("name", "a shortcut needs a 'name'");
    auto args = t.perLanguage("args");
    auto icon = t.perLanguage("icon");
    std::optional<PerLanguage> folders;
    if (menu) {
        const toml::node* f = t.node("folders");
        if (f && f->is_array()) {
            PerLanguage joined(strings.size());
            for (const toml::node& e : *f->as_array()) {
                if (!e.is_string())
                    throw t.typeError("folders", e, "a list of start-menu folders");
                std::string one = windowsPath(toCp1252(e.as_string()->get(), t.where(e)));
                if (one.find(';') != std::string::npos)
                    throw Failure(t.where(e), "a start-menu folder name cannot hold ';'");
                for (std::string& j : joined)
                    j += (j.empty() ? "" : ";") + one;
            }
            folders = joined;
        } else if (f) {
            folders = t.perLanguage("folders");
        }
    }
    std::uint32_t show = t.named("show", kShowNames).value_or(0);
    fileOptions |= menu ? show << MenuLinkShowShift : show << DesktopLinkShowShift;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::string n = (*name)[i];
        if (n.size() < 4 || strcasecmp(n.c_str() + n.size() - 4, ".lnk") != 0)
            n += ".lnk";
        strings[i][menu ? StringMenuLinkName : StringDesktopLinkName] = n;
        if (args)
            strings[i][menu ? StringMenuLinkArgs : StringDesktopLinkArgs] = (*args)[i];
        if (icon)
            strings[i][menu ? StringMenuLinkIcon : StringDesktopLinkIcon] = windowsPath((*icon)[i]);
        if (folders)
            strings[i][StringMenuFolders] = windowsPath((*folders)[i]);
    }
    t.finish();
    return iconWhere;
}

// One file found by a folder or pattern entry: its path, and its path below the folder the
// entry names (with "/").
struct Match {
    std::string path, below;
    std::string prefix;  // put before `below` when the entry has no 'name'
    std::string label;   // the file's path as the manifest would write it
};

FileEntry readFile(Table t, const Context& ctx, Coding defaultCoding, const Match* match)
{
    FileEntry f;
    f.where = t.where();
    FileRecord& r = f.record;
    const std::size_t languages = ctx.languageCodes.size();
    std::vector<RecordStrings> strings(languages);

    std::uint32_t flags = t.bits("flags", kFileFlagNames).value_or(0);
    if (flags & (HasFileTimes | FontWasPresent | AllSystems)) {
        throw Failure(t.where(*t.node("flags")), "'flags' cannot name HasFileTimes (give 'times'), "
                                                 "FontWasPresent (set by the installer) or "
                                                 "system bits (give 'systems')");
    }
    const bool carriesNothing = flags & (FolderOnly | BesideInstaller);
    if (match) {
        f.source = match->path;
        f.sourceLabel = match->label;
    } else {
        f.source = fileKey(t, "source", "source file", &f.sourceLabel);
    }
    if (carriesNothing && !f.source.empty())
        throw Failure(
            t.where(*t.node("source")),
            "a FolderOnly or BesideInstaller record carries no contents: remove 'source'");
    if (!carriesNothing && f.source.empty())
        throw t.missing("source",
                        "a file needs a 'source' (or the flag FolderOnly or BesideInstaller)");

    auto name = t.perLanguage("name");
    if (!name && f.source.empty())
        throw t.missing("name", "this record needs a 'name'");
    f.nameWhere = name ? t.where(*t.node("name")) : t.where();
    for (std::size_t i = 0; i < languages; ++i) {
        std::string n = name ? windowsPath((*name)[i])
                             : toCp1252(fs::path(f.source).filename().string(), t.where());
        if (match) {
            // The entry's name is the folder that receives the tree.
            std::string below = windowsPath(toCp1252(match->below, t.where(*t.node("source"))));
            n = name ? (n.back() == '\\' ? n : n + "\\") + below
                     : windowsPath(toCp1252(match->prefix, t.where())) + below;
        }
        if (n.empty())
            throw Failure(t.where(*t.node("name")), "'name' is empty");
        if ((flags & FolderOnly) && n.back() != '\\')
            n += '\\';  // so that the installer creates the last folder too
        strings[i][StringName] = n;
    }

    r.destination = t.named("destination", kDestinationNames).value_or(DestInstallDir);
    if (auto folder = t.perLanguage("folder")) {
        if (r.destination != DestCustomFolder)
            throw Failure(t.where(*t.node("folder")), "'folder' needs destination = \"custom\"");
        for (std::size_t i = 0; i < languages; ++i) {
            checkMacros((*folder)[i], t.where(*t.node("folder")), false);
            strings[i][StringCustomFolder] = windowsPath((*folder)[i]);
        }
    } else if (r.destination == DestCustomFolder) {
        throw Failure(t.where(*t.node("destination")), "destination \"custom\" needs a 'folder'");
    }
    for (std::size_t i = 0; i < languages; ++i)
        checkTargetName(strings[i][StringName], r.destination, strings[i][StringCustomFolder],
                        f.nameWhere, name ? "name" : "source");
    const bool toSystem =
        r.destination == DestWindows || r.destination == DestSharedFile ||
        (r.destination == DestCustomFolder &&
         (strncasecmp(strings[0][StringCustomFolder].c_str(), "#System#", 8) == 0 ||
          strncasecmp(strings[0][StringCustomFolder].c_str(), "#Windows#", 9) == 0));
    if (toSystem && !(flags & (SharedFile | FolderOnly)))
        ctx.warn(t.where(*t.node(r.destination == DestCustomFolder ? "folder" : "destination")),
                 "this file goes to a system folder without the flag SharedFile: uninstalling "
                 "the product removes it even while other programs use it");
    flags |= systems(t);
    r.fileOptions = t.bits("options", kFileOptionNames).value_or(0);
    r.iconIndex = static_cast<std::uint16_t>(t.integer("icon_index", 0, 0xFFFF).value_or(0));

    for (bool menu : {true, false}) {
        auto link = t.table(menu ? "menu_link" : "desktop_link");
        if (!link)
            continue;
        SourcePos iconWhere = readLink(std::move(*link), strings, menu, r.fileOptions);
        if (iconWhere.line && ctx.linkIcons && !(flags & BesideInstaller)) {
            LinkIcon icon{iconWhere, {}};
            for (const RecordStrings& st : strings)
                icon.perLanguage.push_back(st[menu ? StringMenuLinkIcon : StringDesktopLinkIcon]);
            ctx.linkIcons->push_back(std::move(icon));
        }
    }
    if (auto run = t.table("run")) {
        auto when = run->named("when", kRunKindNames);
        if (!when)
            throw run->missing("when", "[run] needs 'when' (" + nameList(kRunKindNames) + ")");
        flags |= *when << RunKindShift;
        if (run->boolean("document").value_or(false))
            flags |= OpenAsDocument;
        if (run->boolean("wait").value_or(false))
            flags |= WaitForExit;
        if (run->boolean("after_restart").value_or(false))
            flags |= AfterRestart;
        if (auto args = run->perLanguage("args"))
            for (std::size_t i = 0; i < languages; ++i)
                strings[i][StringRunArgs] = (*args)[i];
        run->finish();
    }

    const toml::node* version = t.node("version");
    const toml::node* languageId = t.node("language_id");
    const toml::node* productVersion = t.node("product_version");
    if ((flags & CheckVersion) && !version)
        throw Failure(
            t.where(),
            "the flag CheckVersion needs the file's 'version' (\"major.minor.build.revision\")");
    if ((flags & CheckLanguage) && !languageId)
        throw Failure(t.where(),
                      "the flag CheckLanguage needs the file's 'language_id' (for example 0x040C)");
    if (version || languageId || productVersion) {
        if (!(flags & HasVersionInfo))
            throw Failure(
                t.where(*(version      ? version
                          : languageId ? languageId
                                       : productVersion)),
                "version information is written only with the flag CheckVersion or CheckLanguage");
        VersionInfo v;
        if (version)
            std::tie(v.versionMs, v.versionLs) = versionValue(t, "version", *version);
        if (productVersion)
            std::tie(v.productMs, v.productLs) =
                versionValue(t, "product_version", *productVersion);
        if (languageId)
            v.languageId = static_cast<std::uint32_t>(*t.integer("language_id", 0, 0xFFFF));
        r.version = v;
    }

    if (const toml::node* times = t.node("times")) {
        FileTimes ft;
        if (times->is_string() && times->as_string()->get() == "source") {
            if (f.source.empty())
                throw Failure(t.where(*times), "times = \"source\" needs a 'source'");
            ft.creation = ft.lastAccess = ft.lastWrite = sourceFileTime(f.source, t.where(*times));
        } else if (times->is_table()) {
            Table tt(*times->as_table(), ctx, t.name() + ".times");
            const toml::node* w = tt.node("written");
            if (!w)
                throw Failure(tt.where(), "'times' needs at least 'written'");
            ft.lastWrite = fileTime(tt, "written", *w);
            const toml::node* c = tt.node("created");
            const toml::node* a = tt.node("accessed");
            ft.creation = c ? fileTime(tt, "created", *c) : ft.lastWrite;
            ft.lastAccess = a ? fileTime(tt, "accessed", *a) : ft.lastWrite;
            tt.finish();
        } else {
            throw t.typeError("times", *times,
                              "\"source\" or a table { created, accessed, written }");
        }
        flags |= HasFileTimes;
        r.times = ft;
    }
    r.flags = flags;
    f.coding = codingValue(t, "compression", false, defaultCoding);

    f.languages.assign(languages, std::nullopt);
    if (const toml::array* only = t.array("languages")) {
        for (const toml::node& e : *only) {
            auto it = e.is_string() ? std::find(ctx.languageCodes.begin(), ctx.languageCodes.end(),
                                                e.as_string()->get())
                                    : ctx.languageCodes.end();
            if (it == ctx.languageCodes.end())
                throw t.typeError("languages", e, "a list of this manifest's language codes");
            std::size_t i = it - ctx.languageCodes.begin();
            f.languages[i] = strings[i];
        }
    } else {
        for (std::size_t i = 0; i < languages; ++i)
            f.languages[i] = strings[i];
    }
    r.strings = strings[0];
    t.finish();
    return f;
}

// A key that the uninstaller would refuse (archive/entry_rules.h) is refused here.
void checkRemovableKey(std::uint32_t root, const std::string& key, const SourcePos& where)
{
    static const char* const why[] = {
        "",
        "has no root the uninstaller removes keys from",
        "is not spelled as a key (an empty component, a leading or final '\\', a control "
        "character)",
        "is too broad: a key to remove lies at least two levels below its root (three below "
        "HKU)",
        "is a key of the system or a key above one, which no product removes",
    };
    KeyVerdict verdict =
        CheckRemovableKey(root, key.data(), static_cast<std::uint32_t>(key.size()));
    if (verdict != KeyOk)
        throw Failure(where, "the key to remove '" + key + "' " + why[verdict]);
}

// Whether `text` matches `pattern`: "*" any characters but "/", "?" one character but "/",
// "**" any characters ("**/" also none), anything else itself.
bool globMatch(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.substr(0, 2) == "**") {
        std::string_view rest = pattern.substr(2);
        if (rest.substr(0, 1) == "/" && globMatch(rest.substr(1), text))
            return true;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (globMatch(rest, text.substr(i)))
                return true;
        return false;
    }
    if (pattern[0] == '*') {
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (globMatch(pattern.substr(1), text.substr(i)))
                return true;
            if (i < text.size() && text[i] == '/')
                break;
        }
        return false;
    }
    if (text.empty())
        return false;
    if (pattern[0] == '?' ? text[0] == '/' : pattern[0] != text[0])
        return false;
    return globMatch(pattern.substr(1), text.substr(1));
}

bool isPattern(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// The files of a folder or pattern entry, sorted by their path below the folder, without
// those that an 'exclude' pattern matches (it or one of its folders, below the folder).
std::vector<Match> expandSource(Table& t, const toml::node& n, const std::string& written,
                                const std::vector<std::string>& excludes)
{
    std::string pattern = written;
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    // The folder: the pattern's components before the first one with a wildcard.
    std::string folder, rest;
    if (isPattern(pattern)) {
        std::size_t wild = pattern.find_first_of("*?");
        std::size_t slash = pattern.rfind('/', wild);
        folder = slash == std::string::npos ? "" : pattern.substr(0, slash);
        rest = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
    } else {
        folder = pattern;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        rest = "**";
    }
    fs::path root = fs::path(folder).is_absolute() ? fs::path(folder) : t.ctx().base / folder;
    root = root.lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        throw t.error(n, "source folder '" + (folder.empty() ? "." : folder) + "' not found" +
                             " (looked for " + root.string() + ")" + nearMatch(root, folder));
    std::vector<Match> out;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::follow_directory_symlink, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string below = it->path().lexically_relative(root).generic_string();
        if (!globMatch(rest, below))
            continue;
        // An exclusion that names a folder leaves out everything below it.
        auto excluded = [&](const std::string& x) {
            for (std::size_t end = below.find('/'); end != std::string::npos;
                 end = below.find('/', end + 1))
                if (globMatch(x, std::string_view(below).substr(0, end)))
                    return true;
            return globMatch(x, below);
        };
        if (std::any_of(excludes.begin(), excludes.end(), excluded))
            continue;
        Match m;
        m.path = it->path().string();
        m.below = below;
        m.label = (folder.empty() ? "" : folder + "/") + below;
        if (!isPattern(pattern))
            m.prefix = root.filename().string() + "/";
        out.push_back(std::move(m));
    }
    if (ec)
        throw t.error(n, "cannot read the folder '" + root.string() + "': " + ec.message());
    std::sort(out.begin(), out.end(),
              [](const Match& a, const Match& b) { return a.below < b.below; });
    if (out.empty())
        throw t.error(n, "'" + written + "' matches no file" +
                             (excludes.empty() ? "" : " (after 'exclude')"));
    return out;
}

// A [[file]] entry: one file, or every file of a folder (its tree kept under the entry's
// 'name', by default the folder's own name) or of a pattern, each with the entry's other
// keys.
std::vector<FileEntry> readFiles(Table t, const Context& ctx, Coding defaultCoding)
{
    const toml::node* source = t.node("source");
    std::vector<std::string> excludes;
    const toml::node* excludeNode = t.node("exclude");
    if (excludeNode) {
        const toml::array* a = t.array("exclude");
        for (const toml::node& e : *a) {
            if (!e.is_string())
                throw t.typeError("exclude", e, "a list of patterns");
            std::string x = e.as_string()->get();
            std::replace(x.begin(), x.end(), '\\', '/');
            excludes.push_back(x);
        }
    }
    std::error_code ec;
    bool many = false;
    if (source && source->is_string()) {
        const std::string& written = source->as_string()->get();
        fs::path p = fs::path(written).is_absolute() ? fs::path(written) : ctx.base / written;
        many = isPattern(written) || fs::is_directory(p, ec);
    }
    if (!many) {
        if (excludeNode)
            throw t.error(*excludeNode, "'exclude' goes with a folder or a pattern in 'source'");
        return {readFile(std::move(t), ctx, defaultCoding, nullptr)};
    }
    std::vector<FileEntry> out;
    for (const Match& m : expandSource(t, *source, source->as_string()->get(), excludes))
        out.push_back(readFile(t, ctx, defaultCoding, &m));
    return out;
}

UninstallerSection readUninstaller(Table t, Product& p)
{
    Uninstaller u;
    u.where = t.where();
    std::string label;
    u.program = fileKey(t, "program", "uninstaller program", &label);
    if (u.program.empty())
        u.program = defaultUninstallerPath();  // the built uninstall.exe
    if (u.program.empty() || !fs::is_regular_file(u.program))
        throw Failure(
            t.where(),
            "[uninstaller] without 'program' ships the built uninstall.exe, which was not found"
            " (give 'program', --uninstaller PATH or $PACKAGER_UNINSTALLER)");
    u.name = windowsPath(
        t.text("name").value_or(toCp1252(fs::path(u.program).filename().string(), t.where())));
    // Its folder is what the uninstall data's "." stands for: a plain name only.
    if (!IsPlainName(u.name.data(), static_cast<std::uint32_t>(u.name.size())))
        throw Failure(t.has("name") ? t.where(*t.node("name")) : t.where(),
                      "the uninstaller's name '" + u.name +
                          "' is not a plain file name (no folder, no device, no '..')");
    u.flags = systems(t);
    p.uninstaller = u;

    UninstallerSection s;
    if (const toml::array* o = t.array("options")) {
        if (o->size() != 3 ||
            !std::all_of(o->begin(), o->end(), [](const toml::node& e) { return e.is_integer(); }))
            throw Failure(t.where(*o), "'options' holds three integers");
        std::array<std::uint32_t, 3> v{};
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<std::uint32_t>((*o)[i].as_integer()->get());
        s.options = v;
    }
    for (Table& k : t.tables("remove_keys")) {
        UninstallerSection::Key key;
        key.root = k.named("root", kRegistryRootNames).value_or(0x80000002u);
        auto path = k.perLanguage("key");
        if (!path)
            throw Failure(k.where(), "a key to remove needs 'key'");
        key.key = *path;
        for (const std::string& one : key.key)
            checkRemovableKey(key.root, one, k.where(*k.node("key")));
        s.removeKeys.push_back(std::move(key));
        k.finish();
    }
    t.finish();
    return s;
}

void readPreview(Table t, Product& p)
{
    Preview v;
    auto page = t.named("page", kPageTypeNames);
    if (!page)
        throw t.missing("page", "[preview] needs 'page'");
    v.page = static_cast<std::uint16_t>(*page);
    if (const toml::node* l = t.node("language")) {
        const auto& codes = t.ctx().languageCodes;
        auto it = l->is_string() ? std::find(codes.begin(), codes.end(), l->as_string()->get())
                                 : codes.end();
        if (it == codes.end())
            throw t.typeError("language", *l, "one of this manifest's language codes");
        v.language = static_cast<std::uint16_t>(it - codes.begin());
    }
    p.preview = v;
    t.finish();
}

// Checks that need the whole product: pictures and layouts that name each other, page
// sequences and layouts.
void checkProduct(const Product& p, const SourcePos& where)
{
    const auto& w = p.wizard;
    if (w.barHeight >= w.height)
        throw Failure(where, "the button bar is as high as the wizard");
    auto checkPicture = [&](std::int32_t number, const char* what, int type) {
        if (number < 0 || static_cast<std::size_t>(number) > p.wizardPictures.size())
            throw Failure(where, "the layout of page '" +
                                     std::string(nameOf(kPageTypeNames, type)) + "' names " + what +
                                     " " + std::to_string(number) + ", but the wizard has " +
                                     std::to_string(p.wizardPictures.size()) + " pictures");
    };
    for (int type = 0; type < static_cast<int>(PageLayoutSlots); ++type) {
        if (!w.layouts[type])
            continue;
        checkPicture(w.layouts[type]->sidePicture, "side picture", type);
        checkPicture(w.layouts[type]->headerPicture, "header picture", type);
    }
    for (const Language& l : p.languages)
        for (std::uint8_t type : l.pageSequence)
            if (!w.layouts[type])
                throw Failure(l.where, "language '" + l.code + "' shows page '" +
                                           std::string(nameOf(kPageTypeNames, type)) +
                                           "', which has no layout");
    if (p.preview && p.preview->language >= p.languages.size())
        throw Failure(where, "the preview names a language the manifest does not have");
}

Product readProductFrom(const toml::table& root, const std::string& path)
{
    Context ctx;
    ctx.file = path;
    ctx.base = fs::absolute(path).parent_path();
    Table top(root, ctx, "");
    Product p;
    std::vector<LinkIcon> linkIcons;
    ctx.warnings = &p.warnings;
    ctx.linkIcons = &linkIcons;
    p.manifestPath = path;
    p.wizard = defaultWizard();
    p.wizardPictures = defaultWizardPictures();

    // Languages first: per-language values elsewhere are checked against their codes.
    std::vector<Table> languageTables = top.tables("language");
    if (languageTables.empty())
        throw top.missing("language",
                          "the manifest names no language: add a [[language]] with a 'code'",
                          SourcePos{path, 1, 1});
    if (languageTables.size() > MaxLanguages)
        throw Failure(languageTables[MaxLanguages].where(),
                      "an archive holds at most " + std::to_string(MaxLanguages) + " languages");
    for (Table& l : languageTables) {
        auto code = l.utf8("code");
        if (!code || code->empty())
            throw l.missing("code", "a [[language]] needs a 'code' (for example \"fr\")");
        if (std::find(ctx.languageCodes.begin(), ctx.languageCodes.end(), *code) !=
            ctx.languageCodes.end())
            throw Failure(l.where(*l.node("code")), "language '" + *code + "' is named twice");
        ctx.languageCodes.push_back(*code);
    }

    auto productTable = top.table("product");
    if (!productTable)
        throw top.missing("product", "the manifest has no [product] with its 'name'",
                          SourcePos{path, 1, 1});
    ProductSection product = readProduct(std::move(*productTable));
    p.identity = product.identity;
    if (auto s = top.table("setup"))
        readSetup(std::move(*s), p);
    DestinationSection dest;
    if (auto d = top.table("destination"))
        dest = readDestination(std::move(*d));
    InstallSection install;
    if (auto i = top.table("install"))
        install = readInstall(std::move(*i));

    if (product.title)
        p.window.title = product.title;
    if (auto w = top.table("window")) {
        readWindow(std::move(*w), p, product.title.has_value());
    } else {
        static const toml::table noKeys;
        readWindow(Table(noKeys, ctx, "window"), p, product.title.has_value());
    }
    if (auto w = top.table("wizard"))
        readWizard(std::move(*w), p);

    for (std::size_t i = 0; i < languageTables.size(); ++i)
        p.languages.push_back(readLanguage(std::move(languageTables[i]), product, dest, i));

    for (Table& f : top.tables("file"))
        for (FileEntry& e : readFiles(std::move(f), ctx, p.fileCoding))
            p.files.push_back(std::move(e));
    UninstallerSection uninstaller;
    if (auto u = top.table("uninstaller"))
        uninstaller = readUninstaller(std::move(*u), p);
    // Two records writing the same file of one language: the second would overwrite the
    // first, and uninstalling one would remove the other.
    for (std::size_t li = 0; li < p.languages.size(); ++li) {
        std::map<std::string, const FileEntry*> targets;
        if (p.uninstaller)
            targets.emplace(targetKey(DestInstallDir, "", p.uninstaller->name), nullptr);
        for (const FileEntry& f : p.files) {
            if (!f.languages[li])
                continue;
            const RecordStrings& st = *f.languages[li];
            auto [it, fresh] = targets.emplace(
                targetKey(f.record.destination, st[StringCustomFolder], st[StringName]), &f);
            if (!fresh)
                throw Failure(f.nameWhere,
                              "'name': the target '" + st[StringName] + "' of language '" +
                                  p.languages[li].code + "' is also the target of " +
                                  (it->second ? "the record at " + it->second->where.str()
                                              : std::string("the uninstaller")));
        }
        // A shortcut's icon is taken from the installation folder.
        for (const LinkIcon& icon : linkIcons) {
            const std::string& name = icon.perLanguage[li];
            if (!name.empty() && !targets.count(targetKey(DestInstallDir, "", name)) &&
                (li == 0 || name != icon.perLanguage[0]))
                p.warnings.push_back(
                    {icon.where,
                     "the shortcut's icon '" + name +
                         "' is not a file of the product in the installation folder" +
                         (p.languages.size() > 1 ? " (language '" + p.languages[li].code + "')"
                                                 : std::string()) +
                         ": the shortcut shows the program's own icon"});
        }
    }

    if (auto v = top.table("preview"))
        readPreview(std::move(*v), p);
    top.finish();

    const SourcePos top1{path, 1, 1};
    if (!dest.folder && std::none_of(p.languages.begin(), p.languages.end(),
                                     [](const Language& l) { return l.defaultFolder; }))
        p.warnings.push_back({top1, "there is no [destination] with a 'folder': the installer "
                                    "proposes no installation folder"});
    if (!p.uninstaller)
        p.warnings.push_back({top1, "there is no [uninstaller]: the product cannot be removed "
                                    "and does not appear in the list of installed programs"});
    if (!p.identity.icon.empty() &&
        std::none_of(p.files.begin(), p.files.end(), [&](const FileEntry& f) {
            return f.source == p.identity.icon && f.record.destination == DestInstallDir;
        }))
        p.warnings.push_back({product.identityIconWhere,
                              "the icon is not a file that the product installs into its "
                              "folder: the list of installed programs shows no icon for it"});

    // Options of every language, from the sections above and the file list.
    bool runDocument = false, runProgram = false;
    for (const FileEntry& f : p.files) {
        if ((f.record.flags & RunKindMask) >> RunKindShift != 4)
            continue;
        (f.record.flags & OpenAsDocument ? runDocument : runProgram) = true;
    }
    const bool registerUninstall = install.registerUninstall.value_or(p.uninstaller.has_value());
    if (registerUninstall && !p.uninstaller)
        throw Failure(install.registerWhere.line ? install.registerWhere : SourcePos{path, 1, 1},
                      "register_uninstall needs an [uninstaller] program");
    for (std::size_t i = 0; i < p.languages.size(); ++i) {
        Language& l = p.languages[i];
        std::uint16_t o = 0;
        if (dest.skipExistingFileCheck)
            o |= SkipExistingFileCheck;
        if (dest.changeable)
            o |= FolderChangeable;
        if (dest.storeRegistry)
            o |= StoreFolderInRegistry;
        if (dest.storeIni)
            o |= StoreFolderInIni;
        if (install.appendToUninstaller)
            o |= AppendToUninstaller;
        if (registerUninstall)
            o |= RegisterUninstall;
        if (install.endRunButton.value_or(runDocument))
            o |= EndRunButton;
        if (install.endRunCheckBox.value_or(runProgram))
            o |= EndRunCheckBox;
        l.options = o;
        if (install.installBeforeEndPage)
            l.moreOptions |= InstallBeforeEndPage;
        if (install.pageTitleInCaption)
            l.moreOptions |= PageTitleInCaption;
        l.folderRegistryRoot = dest.registryRoot;
        l.folderRegistryKey = dest.registryKey;
        l.folderRegistryValue = dest.registryValue;
        l.folderIniFile = dest.iniFile;
        l.folderIniSection = dest.iniSection;
        l.folderIniKey = dest.iniKey;

        if (p.uninstaller) {
            std::vector<RegistryKey> keys;
            for (const auto& k : uninstaller.removeKeys)
                keys.push_back({k.root, k.key[i]});
            if (registerUninstall && l.productName && !l.productName->empty())
                keys.push_back(
                    {0x80000002u,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + *l.productName});
            l.registryList =
                registryListRecord(uninstaller.options ? &*uninstaller.options : nullptr, keys);
        }
    }
    if (p.userPrivileges)
        checkUserPrivileges(p, dest, registerUninstall, install.registerWhere, uninstaller);
    checkProduct(p, SourcePos{path});
    return p;
}

}  // namespace

Product parseManifest(const std::string& text, const std::string& path)
{
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        const auto& b = e.source().begin;
        throw Failure(SourcePos{path, static_cast<int>(b.line), static_cast<int>(b.column)},
                      std::string(e.description()));
    }
    return readProductFrom(root, path);
}

Product readManifest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot open the manifest '" + path + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    return parseManifest(ss.str(), path);
}

}  // namespace pkg
