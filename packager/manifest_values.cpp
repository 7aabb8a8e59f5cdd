// Manifest reading: typed values (colours, fonts, controls, versions, times, codings) and
// the checks of names and folders that the sections share.
#include "manifest_parts.h"

namespace pkg {

// Returns the suggestion text, or "" when nearest finds no close name in the table.
std::string didYouMean(const std::string& word, std::span<const Named> table)
{
    std::string near = nearest(word, table);
    return near.empty() ? "" : "; did you mean '" + near + "'?";
}

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

// A colour "#RRGGBB" as a COLORREF (0x00BBGGRR); "system" gives -1 where allowed.
std::int32_t colourValue(const Table& t, std::string_view key, const toml::node& n,
                         bool allowSystem)
{
    // "#336699" gives rgb 0x336699 and then 0x00996633: the red and blue bytes swap and green
    // stays. Anything other than a string of "#" plus six hex digits (or "system" where allowed)
    // is refused.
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

// An absent key gives nullopt; a present but malformed one throws.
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
    // A folder that cannot be listed yields no names, and so no suggestion.
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(missing.parent_path(), ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorted so that the candidates come in the same order on every run, whatever order the
    // listing returned.
    std::sort(names.begin(), names.end());
    std::string near = nearest(missing.filename().string(), names);
    if (near.empty())
        return "";
    // The directory part is kept as written, so "img\logo.pgn" can suggest "img\logo.png" in the
    // manifest's own spelling.
    std::size_t slash = written.find_last_of("/\\");
    return "; did you mean '" + (slash == std::string::npos ? "" : written.substr(0, slash + 1)) +
           near + "'?";
}

// A path relative to the manifest's folder, which must name an existing file.
std::string existingFile(const Table& t, const toml::node& n, const std::string& relative,
                         const std::string& what)
{
    // Relative paths are resolved against the manifest's folder and normalised; the normalised
    // path is what is returned.
    fs::path p = fs::path(relative).is_absolute() ? fs::path(relative) : t.ctx().base / relative;
    p = p.lexically_normal();
    std::error_code ec;
    // A folder, a missing path and something that exists but is not a regular file each get their
    // own message.
    if (fs::is_directory(p, ec))
        throw t.error(n, what + " '" + relative + "' is a folder, not a file (" + p.string() + ")");
    if (!fs::is_regular_file(p, ec))
        throw t.error(n, what + " '" + relative + "' not found" +
                             (fs::exists(p, ec) ? " (it is not a file)" : "") + " (looked for " +
                             p.string() + ")" + nearMatch(p, relative));
    return p.string();
}

// Returns "" and leaves the label alone when the key is absent. Otherwise the label gets the path
// as written and the return value is the resolved path.
std::string fileKey(Table& t, std::string_view key, const std::string& what, std::string* label)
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
    // Read in binary, so line breaks reach normaliseLineBreaks unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = normaliseLineBreaks(ss.str());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);  // byte-order mark
    int line = 1;
    std::size_t start = 0;
    std::string out;
    // Each line is converted on its own so that a conversion error can name its line, counted from
    // 1. The '\n' between lines is put back, and a final '\n' leaves an empty last piece, so the
    // output keeps it.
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
    // The six bytes are two little-endian words, 0 and 1, followed by an image count that must not
    // be 0; a file shorter than six bytes fails too.
    if (in.gcount() != 6 || h[0] || h[1] || h[2] != 1 || h[3] || (h[4] == 0 && h[5] == 0))
        throw Failure(where, "'" + path + "' is not an icon file (.ico)");
}

// Every "#...#" pair of a folder must be a known macro; "#parent#" may stand alone.
void checkMacros(const std::string& folder, const SourcePos& where, bool parentAllowed)
{
    // "#parent#" passes only as the whole folder, and only when the caller allows it.
    if (parentAllowed && folder == PARENT_FOLDER_WORD)
        return;
    // Pairs are taken left to right, and a lone final "#" is ignored. In "#A#B#" the pair "#A#" is
    // checked, then the search resumes after its closing "#", where the last "#" has no partner.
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

// A destination folder names the same place wherever the setup is started: after its
// macros it begins with a drive ("X:\") or a share ("\\server\share"), or it begins with a
// folder macro. "#parent#" and an empty folder (a remembered one or the user's choice
// stands in) pass. A file's own folder (destination "custom") may also begin with the
// installation folder, which is chosen by then.
void checkCompleteFolder(const std::string& folder, const SourcePos& where, bool installDirAllowed)
{
    // Empty and "#parent#" return before folder[0] is read, so the checks below always see at
    // least one character.
    if (folder.empty() || folder == PARENT_FOLDER_WORD)
        return;
    auto separator = [&](std::size_t i) {
        return i < folder.size() && (folder[i] == '\\' || folder[i] == '/');
    };
    // "C:\x" and "C:/x" count as drives. "\\server\share" counts as a share, but "\\\x" does not.
    // A leading "#...#" counts unless it is #Date#, or #InstallDir# where that is not allowed, so
    // "#Unclosed\x" has no first macro and fails.
    bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
                 folder[1] == ':' && separator(2);
    bool share = separator(0) && separator(1) && folder.size() > 2 && !separator(2);
    bool macro = false;
    if (folder[0] == '#') {
        std::size_t end = folder.find('#', 1);
        std::string first = end == std::string::npos ? "" : folder.substr(0, end + 1);
        // #Date# is a number and #InstallDir# the very folder being chosen.
        macro = !first.empty() && strcasecmp(first.c_str(), "#Date#") != 0 &&
                (installDirAllowed || strcasecmp(first.c_str(), "#InstallDir#") != 0);
    }
    // Whether the macro exists is checkMacros's concern; this check looks only at the shape of the
    // folder.
    if (!drive && !share && !macro)
        throw Failure(where, "the destination folder '" + fromCp1252(folder) +
                                 "' is not a complete path: it must begin with a drive (C:\\), "
                                 "a share (\\\\server\\share) or a folder macro such as "
                                 "#Program Files# (a closing '#' missing?)");
}

// Archive paths use "\"; a manifest may write "/".
std::string windowsPath(std::string s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

void checkDisplayName(const std::string& text, std::size_t limit, const SourcePos& where,
                      const std::string& key)
{
    // The limit is counted in bytes, not characters.
    if (text.size() > limit)
        throw Failure(where, "'" + key + "' has " + std::to_string(text.size()) +
                                 " bytes; at most " + std::to_string(limit) +
                                 " fit a window caption or the backdrop");
}

namespace {

// A product's id names a registry key: one path part of plain characters, no blanks at its
// ends (the list of installed programs and deployment tools compare it as it is).
constexpr std::size_t kMaxProductId = 100;

}  // namespace

void checkProductId(const std::string& id, const SourcePos& where)
{
    // 1 to 100 bytes; only control characters and the two slashes are refused, so bytes 0x80 and
    // above are allowed.
    if (id.empty() || id.size() > kMaxProductId)
        throw Failure(where, "'id' must have 1 to " + std::to_string(kMaxProductId) + " bytes");
    for (char c : id)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == 0x7f)
            throw Failure(where, "'id' is one registry key name: no control character, no "
                                 "\"\\\" or \"/\"");
    // Only the space character counts as a blank here.
    if (id.front() == ' ' || id.back() == ' ')
        throw Failure(where, "'id' may not begin or end with a blank");
}

namespace {

// The shortest folder a destination kind can plausibly stand for on the oldest systems the
// installer runs on: a target name must fit the installer's path buffers even there.
std::size_t shortestFolder(std::uint32_t destination, const std::string& customFolder)
{
    // Lengths are string lengths without a terminating NUL; for example, DestSharedFile counts 17.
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
        // "#Program Files#\App" counts 3 for the macro plus 4 for "\App", giving 7. A "#" without
        // a partner counts as one character, and the result is at least 3.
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

}  // namespace

// A target name stays inside its destination folder and fits the installer's path buffers.
void checkTargetName(const std::string& name, std::uint32_t destination,
                     const std::string& customFolder, const SourcePos& where,
                     const std::string& key)
{
    // A leading "\" or a drive colon marks an absolute target; names reaching here already use "\"
    // since readFile passed them through windowsPath.
    if (name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        throw Failure(where, "'" + key + "': the target '" + name +
                                 "' is an absolute path; name it relative to its destination (for "
                                 "system folders use "
                                 "destination = \"windows\", \"shared\", \"fonts\"...)");
    std::size_t start = 0;
    // Each "\"-separated component is checked, including the empty one after a final "\"; only
    // exactly ".." is refused, so "..." passes.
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
    // Folder, separator, name and a terminating NUL must all fit. With DestWindows (10) a name may
    // have at most PathBufferSize - 12 bytes, which the message reports as PathBufferSize - 2 -
    // folder.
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
    // Upper-case letters of code page 1252 are mapped to their lower-case forms by fixed offsets;
    // 0xD7 in the upper block is not a letter and is left alone.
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
    // Drops empty and "." components but keeps "..", so ".\A\\B\" becomes "A\B".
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
    // The key joins destination, folded folder and folded name with "|". Folder "#System#\Sub\"
    // and name ".\A.DLL" give "<destination>|#system#\sub|a.dll", so two spellings of one target
    // compare equal.
    return std::to_string(destination) + "|" + fold(components(customFolder)) + "|" +
           fold(components(name));
}

namespace {

LogFont readFont(Table t, LogFont f)
{
    // Starts from the given font and changes only the keys present; the face name may have at most
    // 31 bytes.
    if (auto face = t.text("face")) {
        if (face->size() > 31)
            throw Failure(t.where(), "font face name longer than 31 characters");
        f.faceName = *face;
    }
    // Heights may be negative, widths and weights may not, and escapement and orientation range
    // over plus or minus 3600.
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
    // finish runs after every key has been read.
    t.finish();
    return f;
}

}  // namespace

// An absent sub-table gives nullopt; otherwise its keys override those of base.
std::optional<LogFont> font(Table& t, std::string_view key, const LogFont& base)
{
    auto sub = t.table(key);
    if (!sub)
        return std::nullopt;
    return readFont(std::move(*sub), base);
}

namespace {

// A window style: an integer, or an array of style names OR-ed together.
std::uint32_t styleValue(Table& t, std::string_view key, std::span<const Named> names)
{
    const toml::node* n = t.node(key);
    // An absent key gives 0. An integer must lie between 0 and 0xFFFFFFFF, and an array is OR-ed
    // together from style names through bits.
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
    // 'kind' may be a raw number from 0 to 0xFFFF or one of the named kinds.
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
    // rect must be exactly four integers; the message notes that right = 65535 means full size.
    const toml::array* rect = t.array("rect");
    if (!rect || rect->size() != 4 ||
        !std::all_of(rect->begin(), rect->end(),
                     [](const toml::node& e) { return e.is_integer(); }))
        throw Failure(
            rect ? t.where(*rect) : t.where(),
            "a control needs 'rect = [left, top, right, bottom]' (right 65535: full size)");
    // Copied in the order left, top, right, bottom; the check above guarantees that each element
    // is an integer.
    std::int32_t* f[4] = {&c.left, &c.top, &c.right, &c.bottom};
    for (int i = 0; i < 4; ++i)
        *f[i] = static_cast<std::int32_t>((*rect)[i].as_integer()->get());
    t.finish();
    return c;
}

}  // namespace

std::optional<std::vector<Control>> controls(Table& t, std::string_view key)
{
    // A key that is present but empty gives an empty vector, which differs from the nullopt of an
    // absent key.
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
        // Up to four parts, each 1 to 5 digits and at most 65535; missing parts count as 0.
        // "1.2.3" gives 0x00010002 and 0x00030000, while "1..2" and "" are refused.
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
    // A date without a time means midnight UTC.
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
    // Counting years from March puts the leap day last. Check: 1970-01-01 gives y 1969, era 4, yoe
    // 369, doy 306 and doe 135080, so days = 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t days = era * 146097 + doe - 719468;
    // The offset is subtracted to reach UTC, so 10:00+02:00 becomes 08:00.
    std::int64_t seconds =
        days * 86400 + tm.hour * 3600 + tm.minute * 60 + tm.second - offsetMinutes * 60;
    // 11644473600 seconds separate 1601-01-01 from 1970-01-01. FILETIME counts 100-nanosecond
    // ticks, hence the factor of ten million and nanosecond / 100.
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
    // Converted to system-clock time, then to 100-ns ticks shifted by the same epoch difference,
    // in ticks, that fileTime uses.
    auto sys = std::chrono::file_clock::to_sys(t);
    auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100;
    return static_cast<std::uint64_t>(ticks + 116444736000000000LL);
}

Coding codingValue(Table& t, std::string_view key, bool allowStored, Coding fallback)
{
    const toml::node* n = t.node(key);
    // An absent key gives the fallback; a non-string value is compared as "" and is therefore
    // refused with the type message.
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
    // An absent key or "all" gives AllSystems. An array is OR-ed together from system names, and
    // an array yielding no bit is refused because the record would never install.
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
    // The search resumes after the inserted value, so a value that contains the name is not
    // expanded again.
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

}  // namespace pkg
