// Manifest reading: [[file]] entries and their sources (one file, a folder or a pattern).
#include "manifest_parts.h"

namespace pkg {

namespace {

// One file found by a folder or pattern entry: its path, and its path below the folder the
// entry names (with "/").
struct Match {
    // `path` is the file to read, which for a symbolic link is its resolved target; `below` is
    // relative to the walked folder with "/" separators, serves as the sort key and, with "\"
    // instead, becomes the tail of the record's name.
    std::string path, below;
    std::string prefix;  // put before `below` when the entry has no 'name'
    std::string label;   // the file's path as the manifest would write it
};

// Builds one record from the entry's keys. Given a Match, the source and its label come from the
// match instead of 'source', and the name becomes the entry's name (or the match's prefix) joined
// with the match's relative path. Strings are collected per language in manifest order, then
// copied into f.languages for every language or only for those the 'languages' array names;
// strings[0] also becomes the record's own strings. t.finish() is called only after every key has
// been read.
FileEntry readFile(Table t, const Context& ctx, Coding defaultCoding, const Match* match)
{
    FileEntry f;
    f.where = t.where();
    FileRecord& r = f.record;
    const std::size_t languages = ctx.languageCodes.size();
    std::vector<RecordStrings> strings(languages);

    // HasFileTimes and the system bits are added further down from 'times' and 'systems', so
    // naming them here is refused rather than letting 'flags' disagree with those keys; the later
    // OR-ing comes after this check for that reason.
    std::uint32_t flags = t.bits("flags", kFileFlagNames).value_or(0);
    if (flags & (HasFileTimes | FontWasPresent | AllSystems)) {
        throw Failure(t.where(*t.node("flags")), "'flags' cannot name HasFileTimes (give 'times'), "
                                                 "FontWasPresent (set by the installer) or "
                                                 "system bits (give 'systems')");
    }
    // A FolderOnly or BesideInstaller record has no contents, so its 'source' must be absent,
    // while every other record needs one; the two checks below hold that in both directions.
    const bool carriesNothing = flags & (FolderOnly | BesideInstaller);
    if (match) {
        f.source = match->path;
        f.sourceLabel = match->label;
    } else {
        // fileKey leaves both the path and the label empty when 'source' is absent; otherwise it
        // checks that the file exists and returns its resolved path, while the label keeps the
        // text as written.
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
    // Without 'name' the target is the source's file name, so only a record with neither key is
    // refused.
    if (!name && f.source.empty())
        throw t.missing("name", "this record needs a 'name'");
    f.nameWhere = name ? t.where(*t.node("name")) : t.where();
    for (std::size_t i = 0; i < languages; ++i) {
        // Without 'name', a source "bin/app.exe" gives the target "app.exe" in every language,
        // after conversion to code page 1252.
        std::string n = name ? windowsPath((*name)[i])
                             : toCp1252(fs::path(f.source).filename().string(), t.where());
        if (match) {
            // The entry's name is the folder that receives the tree.
            std::string below = windowsPath(toCp1252(match->below, t.where(*t.node("source"))));
            // With name "Tools" and a match below "sub/a.txt" the target is "Tools\sub\a.txt", and
            // a final "\" on the name is not doubled. Without 'name', a folder entry "assets" puts
            // its prefix first, giving "assets\sub\a.txt", while a pattern entry's empty prefix
            // leaves just "sub\a.txt".
            n = name ? (n.back() == '\\' ? n : n + "\\") + below
                     : windowsPath(toCp1252(match->prefix, t.where())) + below;
        }
        if (n.empty())
            throw Failure(t.where(*t.node("name")), "'name' is empty");
        if ((flags & FolderOnly) && n.back() != '\\')
            n += '\\';  // so that the installer creates the last folder too
        strings[i][StringName] = n;
    }

    // With no 'destination' the file goes to the installation folder.
    r.destination = t.named("destination", kDestinationNames).value_or(DestInstallDir);
    if (auto folder = t.perLanguage("folder")) {
        if (r.destination != DestCustomFolder)
            throw Failure(t.where(*t.node("folder")), "'folder' needs destination = \"custom\"");
        for (std::size_t i = 0; i < languages; ++i) {
            // "#parent#" alone is not accepted here (parentAllowed is false). Each folder must
            // also start with a drive, a share or a macro, and #InstallDir# is allowed because it
            // is chosen before files are placed.
            checkMacros((*folder)[i], t.where(*t.node("folder")), false);
            // Left relative, it would put the file beside the setup's current directory,
            // and the installer refuses it.
            if ((*folder)[i].empty())
                throw Failure(t.where(*t.node("folder")),
                              "destination \"custom\" needs a 'folder'");
            checkCompleteFolder((*folder)[i], t.where(*t.node("folder")), true);
            strings[i][StringCustomFolder] = windowsPath((*folder)[i]);
        }
    } else if (r.destination == DestCustomFolder) {
        throw Failure(t.where(*t.node("destination")), "destination \"custom\" needs a 'folder'");
    }
    // Runs only once the custom folder is known, since the length limit depends on it; errors
    // point at 'source' when the name was derived from the source.
    for (std::size_t i = 0; i < languages; ++i)
        checkTargetName(strings[i][StringName], r.destination, strings[i][StringCustomFolder],
                        f.nameWhere, name ? "name" : "source");
    // Only the first language's custom folder is examined, case-insensitively, for a leading
    // #System# or #Windows# macro.
    const bool toSystem =
        r.destination == DestWindows || r.destination == DestSharedFile ||
        (r.destination == DestCustomFolder &&
         (strncasecmp(strings[0][StringCustomFolder].c_str(), "#System#", 8) == 0 ||
          strncasecmp(strings[0][StringCustomFolder].c_str(), "#Windows#", 9) == 0));
    if (toSystem && !(flags & (SharedFile | FolderOnly)))
        ctx.warn(t.where(*t.node(r.destination == DestCustomFolder ? "folder" : "destination")),
                 "this file goes to a system folder without the flag SharedFile: uninstalling "
                 "the product removes it even while other programs use it");
    // Added only after the 'flags' check above, so these bits never trip it.
    flags |= systems(t);
    r.fileOptions = t.bits("options", kFileOptionNames).value_or(0);
    r.iconIndex = static_cast<std::uint16_t>(t.integer("icon_index", 0, 0xFFFF).value_or(0));

    // Menu link first, then desktop link; readLink writes the link strings into every language's
    // strings and may change fileOptions.
    for (bool menu : {true, false}) {
        auto link = t.table(menu ? "menu_link" : "desktop_link");
        if (!link)
            continue;
        SourcePos iconWhere = readLink(std::move(*link), strings, menu, r.fileOptions);
        // A non-zero line means the link named an icon. It is appended to ctx.linkIcons only when
        // that list exists and the record is not BesideInstaller, with one icon string per
        // language.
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
        // The 'when' value is shifted into its own bit field of the flags.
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
    // CheckVersion and CheckLanguage each require their value. Conversely, the version keys below
    // are accepted only with HasVersionInfo set, and the error points at the first key present in
    // the order version, language_id, product_version.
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
        // times = "source" copies the source file's last-write time into all three times. A table
        // needs 'written', and 'created' and 'accessed' fall back to it.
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
        // Set only here, so a record carries file times exactly when 'times' was given.
        flags |= HasFileTimes;
        r.times = ft;
    }
    r.flags = flags;
    // "stored" is not accepted here (allowStored is false); without 'compression' the entry's
    // default coding is used.
    f.coding = codingValue(t, "compression", false, defaultCoding);

    f.languages.assign(languages, std::nullopt);
    // With codes ["en", "fr"] and languages = ["fr"], f.languages becomes {nullopt, the fr
    // strings}. Naming a code twice just assigns it again, and a non-string or unknown code is
    // refused.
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
    // The record's own strings are always the first language's, whether or not 'languages'
    // includes it.
    r.strings = strings[0];
    t.finish();
    return f;
}

}  // namespace

// A key that the uninstaller would refuse (archive/entry_rules.h) is refused here.
void checkRemovableKey(std::uint32_t root, const std::string& key, const SourcePos& where)
{
    // The texts are indexed by the verdict value, so their order has to follow KeyVerdict's
    // numbering; slot 0 holds no text.
    static const char* const why[] = {
        "",
        "has no root the uninstaller removes keys from",
        "is not spelled as a key (an empty component, a leading or final '\\', a control "
        "character)",
        "is too broad: a key to remove lies at least two levels below HKLM, HKCU or HKU",
        "is not a key that a product owns (its own Software\\<vendor>\\..., its Uninstall "
        "entry, a ProgID of its own such as Vendor.Type, its service below "
        "SYSTEM\\CurrentControlSet\\Services): the uninstaller removes nothing else",
    };
    // The key is passed with an explicit length rather than relying on a terminating NUL.
    KeyVerdict verdict =
        CheckRemovableKey(root, key.data(), static_cast<std::uint32_t>(key.size()));
    if (verdict != KeyOk)
        throw Failure(where, "the key to remove '" + key + "' " + why[verdict]);
}

namespace {

// Whether `text` matches `pattern`: "*" any characters but "/", "?" one character but "/",
// "**" any characters ("**/" also none), anything else itself.
bool globMatch(std::string_view pattern, std::string_view text)
{
    // An empty pattern matches only empty text; otherwise each step consumes pattern characters
    // and recurses on the remainder.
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
    // A single "*" tries each suffix but stops once it has tried the position of a "/", so it
    // never consumes one. For example, "*.txt" fails on "a/b.txt" because after "a" the only
    // remaining try is "/b.txt".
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
    // "?" takes any one character except "/"; every other character must match itself exactly,
    // letter case included.
    if (pattern[0] == '?' ? text[0] == '/' : pattern[0] != text[0])
        return false;
    return globMatch(pattern.substr(1), text.substr(1));
}

// Only "*" and "?" make a pattern; all other characters are matched literally.
bool isPattern(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// The files of a folder or pattern entry, sorted by their path below the folder, without
// those that an 'exclude' pattern matches (it or one of its folders, below the folder).
std::vector<Match> expandSource(Table& t, const toml::node& n, const std::string& written,
                                const std::vector<std::string>& excludes)
{
    // Backslashes become "/" so that the folder split and the matching work on one separator.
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
        // A plain folder keeps its whole tree: trailing slashes are dropped (a lone "/" is kept),
        // and "**" matches every path below it.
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
    // Links are read, never walked through: a link to a file is shipped when it stays
    // inside the folder, a link out of it (to "../../secret.txt") or to a folder (".",
    // which would walk the tree again and again) is left out with a warning. A folder met
    // twice (a bind mount) is walked once.
    fs::path realRoot = fs::canonical(root, ec);
    // canonical resolves links, so link targets can be judged inside or outside the folder by
    // comparing them with realRoot.
    if (ec)
        throw t.error(n, "cannot read the folder '" + root.string() + "': " + ec.message());
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    // Folders are identified by device and inode. When stat fails or reports inode 0, the folder
    // is treated as new and walked rather than skipped.
    auto firstVisit = [&](const fs::path& folder) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || st.st_ino == 0)
            return true;
        return visited.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second;
    };
    // The root is recorded first so that a folder below it that turns out to be the root again is
    // skipped.
    firstVisit(realRoot);
    auto skipped = [&](const std::string& below, const std::string& why) {
        t.ctx().warn(t.where(n),
                     "'" + (folder.empty() ? "" : folder + "/") + below + "' left out: " + why);
    };
    std::vector<Match> out;
    // An iteration error ends the loop through ec and is reported after it.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string below = it->path().lexically_relative(root).generic_string();
        // An exclusion that names a folder leaves out everything below it.
        auto excluded = [&](const std::string& x) {
            for (std::size_t end = below.find('/'); end != std::string::npos;
                 end = below.find('/', end + 1))
                if (globMatch(x, std::string_view(below).substr(0, end)))
                    return true;
            return globMatch(x, below);
        };
        if (std::any_of(excludes.begin(), excludes.end(), excluded)) {
            // An excluded folder is not descended into; links are never descended into anyway.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                it.disable_recursion_pending();
            continue;
        }
        // Link checks use their own error code, so a broken link only warns and does not end the
        // walk.
        std::error_code lec;
        if (it->is_symlink(lec)) {
            fs::path target = fs::canonical(it->path(), lec);
            fs::path inside = lec ? fs::path() : target.lexically_relative(realRoot);
            if (lec) {
                skipped(below, "a symbolic link to nothing");
            } else if (inside.empty() || *inside.begin() == "..") {
                // A link out of the folder is warned about only when it points to a folder or its
                // own path would have matched; other outside links are dropped without a word.
                if (fs::is_directory(target, lec) || globMatch(rest, below))
                    skipped(below, "a symbolic link out of the source folder (to " +
                                       target.string() + ")");
            } else if (fs::is_directory(target, lec)) {
                skipped(below, "a symbolic link to a folder of the source (" +
                                   inside.generic_string() + "), not followed");
            } else if (fs::is_regular_file(target, lec) && globMatch(rest, below)) {
                Match m;
                m.path = target.string();
                m.below = below;
                m.label = (folder.empty() ? "" : folder + "/") + below;
                if (!isPattern(pattern))
                    m.prefix = root.filename().string() + "/";
                out.push_back(std::move(m));
            }
            continue;
        }
        if (it->is_directory(ec)) {
            // A folder already seen under another path is not descended into again.
            if (!firstVisit(it->path())) {
                it.disable_recursion_pending();
                skipped(below, "the same folder as one already read");
            }
            continue;
        }
        if (!it->is_regular_file(ec) || !globMatch(rest, below))
            continue;
        Match m;
        m.path = it->path().string();
        m.below = below;
        m.label = (folder.empty() ? "" : folder + "/") + below;
        // Only folder entries get a prefix, the folder's own name, so that their tree is kept
        // under that name when the entry has no 'name'.
        if (!isPattern(pattern))
            m.prefix = root.filename().string() + "/";
        out.push_back(std::move(m));
    }
    if (ec)
        throw t.error(n, "cannot read the folder '" + root.string() + "': " + ec.message());
    // Sorting by relative path makes the record order independent of the order in which the
    // directory is listed.
    std::sort(out.begin(), out.end(),
              [](const Match& a, const Match& b) { return a.below < b.below; });
    // An entry that yields nothing is an error rather than an empty list.
    if (out.empty())
        throw t.error(n, "'" + written + "' matches no file" +
                             (excludes.empty() ? "" : " (after 'exclude')"));
    return out;
}

}  // namespace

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
            // Backslashes become "/" to match the relative paths that expandSource tests them
            // against.
            std::replace(x.begin(), x.end(), '\\', '/');
            excludes.push_back(x);
        }
    }
    std::error_code ec;
    bool many = false;
    // A string source with "*" or "?", or one naming an existing folder, expands to many records.
    // A failed folder check just means a single file, whose existence fileKey then reports on.
    if (source && source->is_string()) {
        const std::string& written = source->as_string()->get();
        fs::path p = fs::path(written).is_absolute() ? fs::path(written) : ctx.base / written;
        many = isPattern(written) || fs::is_directory(p, ec);
    }
    if (!many) {
        if (excludeNode)
            throw t.error(*excludeNode, "'exclude' goes with a folder or a pattern in 'source'");
        // 'exclude' is refused for a single file, since there would be nothing to exclude.
        return {readFile(std::move(t), ctx, defaultCoding, nullptr)};
    }
    std::vector<FileEntry> out;
    // Each match gets its own copy of the table, so every record reads the same keys afresh, and a
    // bad shared key fails on the first match.
    for (const Match& m : expandSource(t, *source, source->as_string()->get(), excludes))
        out.push_back(readFile(t, ctx, defaultCoding, &m));
    return out;
}

}  // namespace pkg
