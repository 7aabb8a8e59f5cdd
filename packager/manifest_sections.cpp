// Manifest reading: one function per section, and the product they make together.
#include "manifest_parts.h"

namespace pkg {

// ---------------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------------

namespace {

// The [product] values that readProductFrom still needs after the section is read. readLanguage
// takes the index-th entry of the per-language names, the title goes to the backdrop window,
// identity is copied into the Product, and identityIconWhere places the later warning about an
// icon the product does not install.
struct ProductSection {
    PerLanguage name;
    std::optional<PerLanguage> secondName;
    std::optional<std::string> title;
    // The place of the [product] table itself; readProduct copies it into identity.where as well.
    SourcePos where;
    ProductIdentity identity;
    SourcePos identityIconWhere;
};

// The [install] switches. The optionals stay unset when their keys are absent, so readProductFrom
// can choose defaults from the rest of the product. register_uninstall falls back to whether an
// [uninstaller] exists, and the two end-run switches fall back to whether some file runs as a
// document or as a program.
struct InstallSection {
    std::optional<bool> registerUninstall, endRunButton, endRunCheckBox;
    bool appendToUninstaller = false, installBeforeEndPage = false, pageTitleInCaption = false;
    SourcePos registerWhere;
};

// Without a [destination] table these defaults stand: the folder can be changed, and nothing is
// stored. storeRegistry and storeIni become true only through a [destination.registry] or
// [destination.ini] subtable whose own 'store' defaults to true.
struct DestinationSection {
    std::optional<PerLanguage> folder;
    bool changeable = true, skipExistingFileCheck = false;
    std::uint32_t registryRoot = FolderRootCurrentUser;
    std::optional<std::string> registryKey, registryValue;
    bool storeRegistry = false;
    std::optional<std::string> iniFile, iniSection, iniKey;
    bool storeIni = false;
};

// 'options' is kept as three raw integers for registryListRecord. removeKeys has one entry per
// [[uninstaller.remove_keys]] table, each holding one key path per language; readProductFrom picks
// entry i for language i.
struct UninstallerSection {
    std::optional<std::array<std::uint32_t, 3>> options;
    struct Key {
        std::uint32_t root;
        PerLanguage key;
    };
    std::vector<Key> removeKeys;
};

// Every key is optional: an absent one leaves the Product's prior value or takes the default given
// here. t.finish() comes last because it reports every key not asked for as unknown.
void readSetup(Table t, Product& p)
{
    if (auto stub = t.node("stub")) {
        if (!stub->is_string())
            throw t.typeError("stub", *stub, "a path");
        p.stub = existingFile(t, *stub, stub->as_string()->get(), "stub");
    }
    // Accepts 0 to 0xFFFFFFFF; an absent key gives 0.
    p.volumeSize =
        static_cast<std::uint64_t>(t.integer("volume_size", 0, 0xFFFFFFFFLL).value_or(0));
    // Both codings default to Coding::Best. The third argument is false for per-file compression
    // and true for block compression.
    p.fileCoding = codingValue(t, "compression", false, Coding::Best);
    p.blockCoding = codingValue(t, "block_compression", true, Coding::Best);
    // Accepts 1 to 1000 and defaults to 15 when the key is absent.
    p.zopfliIterations = static_cast<int>(t.integer("zopfli_iterations", 1, 1000).value_or(15));
    // A non-string is turned into "", so that it fails with the same message as a wrong word. The
    // key's place is kept because checkUserPrivileges and readRegistry cite it in their refusals.
    if (const toml::node* n = t.node("privileges")) {
        std::string v = n->is_string() ? n->as_string()->get() : "";
        if (v != "admin" && v != "user")
            throw t.typeError("privileges", *n, "\"admin\" or \"user\"");
        p.userPrivileges = v == "user";
        p.privilegesWhere = t.where(*n);
    }
    // The place is stored before validateIconFile runs, so that a bad .ico file is reported at
    // this key.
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
    // Case-insensitive search for any of four folder macros anywhere in the text. For example
    // "#Program Files#\\Acme" is lowercased to "#program files#\\acme" and matches the first of
    // them.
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
    // A language's folder comes from its own 'folder' or from [destination] folder; both count
    // here.
    for (const Language& l : p.languages)
        if (l.defaultFolder && adminFolder(*l.defaultFolder))
            refuse(l.where, "the destination folder '" + fromCp1252(*l.defaultFolder) +
                                "' of language '" + l.code + "'");
    // Checked only when [destination.registry] gave a key. Its root defaults to the current user,
    // so only an explicit other root is refused.
    if (dest.registryKey && dest.registryRoot != FolderRootCurrentUser)
        refuse({}, "[destination.registry] outside HKCU");
    for (const FileEntry& f : p.files) {
        // A file is refused for any one of these: a windows, shared or fonts destination; a custom
        // folder naming an administrator macro; or the SharedFile, SelfRegister or AfterRestart
        // flag.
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
    // Any root other than 0x80000001u is refused as outside HKCU, at the [uninstaller] table when
    // one was read.
    for (const auto& k : uninstaller.removeKeys)
        if (k.root != 0x80000001u)
            refuse(p.uninstaller ? p.uninstaller->where : SourcePos{},
                   "[uninstaller] remove_keys outside HKCU");
}

// 'name' is required, and every per-language name is checked against kMaxProductName. A failure is
// reported at the 'name' key, whichever language's entry is too long.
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
    // identity is filled in place inside s, so that s.identity is what readProductFrom copies.
    ProductIdentity& id = s.identity;
    id.where = s.where;
    // An absent key gives "". A present value longer than kMaxIdentityText bytes fails at its key
    // and reports its own byte count.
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
    // 'id' is checked only when given. An empty id makes readProductFrom name the Uninstall key
    // after each language's product name instead.
    if (auto productId = t.text("id")) {
        id.id = *productId;
        checkProductId(id.id, t.where(*t.node("id")));
    }
    id.allowDowngrade = t.boolean("allow_downgrade").value_or(false);
    id.icon = fileKey(t, "icon", "icon file");
    // fileKey gives an empty string when there is no 'icon', so both the place and the icon check
    // are skipped then.
    if (!id.icon.empty()) {
        s.identityIconWhere = t.where(*t.node("icon"));
        checkIconFile(id.icon, s.identityIconWhere);
    }
    // Not in the archive: for `packager winget` (UTF-8, a line each).
    auto packageText = [&](const char* key, std::size_t least, std::size_t most) {
        std::string v = t.utf8(key).value_or("");
        if (!v.empty() &&
            (v.size() < least || v.size() > most || v.find_first_of("\r\n") != std::string::npos))
            throw Failure(t.where(*t.node(key)), "'" + std::string(key) + "' must be one line of " +
                                                     std::to_string(least) + " to " +
                                                     std::to_string(most) + " bytes");
        return v;
    };
    id.description = packageText("description", 3, 256);
    id.licence = packageText("licence_name", 3, 512);
    // Comes after every key of [product] has been read, so a misspelt key is reported here and not
    // silently ignored.
    t.finish();
    return s;
}

// Each per-language folder must pass checkMacros and checkCompleteFolder, and is reported at the
// single 'folder' key. The registry and ini subtables are optional, but once present they need
// their naming keys.
DestinationSection readDestination(Table t)
{
    DestinationSection d;
    d.folder = t.perLanguage("folder");
    if (d.folder)
        for (const std::string& f : *d.folder) {
            checkMacros(f, t.where(*t.node("folder")), true);
            checkCompleteFolder(f, t.where(*t.node("folder")));
        }
    d.changeable = t.boolean("changeable").value_or(true);
    d.skipExistingFileCheck = t.boolean("skip_existing_file_check").value_or(false);
    if (auto r = t.table("registry")) {
        // The root defaults to the current user; named() maps the word to its value through
        // kFolderRootNames.
        d.registryRoot = r->named("root", kFolderRootNames).value_or(FolderRootCurrentUser);
        d.registryKey = r->text("key");
        if (!d.registryKey)
            throw Failure(r->where(), "[destination.registry] needs a 'key'");
        d.registryValue = r->text("value");
        // 'store' defaults to true inside the subtable, while the section's default, with no
        // subtable at all, is false.
        d.storeRegistry = r->boolean("store").value_or(true);
        // The subtable's own finish reports its unknown keys before the parent section finishes.
        r->finish();
    }
    if (auto i = t.table("ini")) {
        d.iniFile = i->text("file");
        d.iniSection = i->text("section");
        d.iniKey = i->text("key");
        // All three keys are needed together; a missing one is reported at the [destination.ini]
        // table rather than at a key.
        if (!d.iniFile || !d.iniSection || !d.iniKey)
            throw Failure(i->where(), "[destination.ini] needs 'file', 'section' and 'key'");
        d.storeIni = i->boolean("store").value_or(true);
        i->finish();
    }
    t.finish();
    return d;
}

// The node is looked up first only to record its place for later messages; the boolean read below
// is what marks the key as used.
InstallSection readInstall(Table t)
{
    InstallSection s;
    if (auto n = t.node("register_uninstall"))
        s.registerWhere = t.where(*n);
    // Left unset when absent, so that readProductFrom can default it to whether an [uninstaller]
    // exists.
    s.registerUninstall = t.boolean("register_uninstall");
    s.appendToUninstaller = t.boolean("append_to_uninstaller").value_or(false);
    s.installBeforeEndPage = t.boolean("install_before_end_page").value_or(false);
    s.pageTitleInCaption = t.boolean("page_title_in_caption").value_or(false);
    s.endRunButton = t.boolean("end_run_button");
    s.endRunCheckBox = t.boolean("end_run_checkbox");
    t.finish();
    return s;
}

// Always called, with an empty table when the manifest has no [window], so the default colours,
// gradient and placement are set either way. hasTitle is true when [product] has a 'title'; then a
// title style with the default font is made even without [window.title].
void readWindow(Table t, Product& p, bool hasTitle)
{
    Window& w = p.window;
    // An absent mode means windowed. Any word other than the two accepted ones fails at 'mode'.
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
    // The defaults are set first, and a 'colours' key replaces them.
    w.colour1 = 0x800000;  // navy blue, top
    w.colour2 = 0x000000;  // black, bottom
    bool gradientDefault = true;
    // One colour fills both ends and makes the gradient default to off; two colours make it
    // default to on. For example, colours = [x] gives colour1 = colour2 = x and no gradient unless
    // gradient = true is also given.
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
    // OR'd into the flags already set above. Without 'placement' the picture is centred both ways.
    w.windowFlags |=
        t.bits("placement", kPicturePlacementNames).value_or(PictureCentreX | PictureCentreY);

    std::optional<Table> title = t.table("title");
    if (title || hasTitle) {
        // Default title font: Arial, height -36, weight 700, italic. [window.title] font replaces
        // it only when that key is present.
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
            // Only the two words are accepted; "right" sets rightAligned and "left" leaves it
            // false.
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
    // Each [[window.picture]] needs 'screen' as exactly two integers and a 'file' that exists and
    // reads as a BMP. Pictures are appended in manifest order.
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

// Each key overrides only when present, so the values are laid on top of whatever the layout
// already held, either built-in or a fresh PageLayout.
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
    // Both sizes accept 0 to 10000; both picture numbers accept 0 to 255. checkProduct later
    // compares the picture numbers with the number of wizard pictures.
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

// Width and height default to the values defaultWizard put in p.wizard. Absent flag keys leave the
// default bits untouched.
void readWizard(Table t, Product& p)
{
    Wizard& w = p.wizard;
    w.width = static_cast<std::int32_t>(t.integer("width", 100, 4000).value_or(w.width));
    w.height = static_cast<std::int32_t>(t.integer("height", 100, 4000).value_or(w.height));
    if (auto f = font(t, "font", w.font))
        w.font = *f;
    if (auto c = colour(t, "bar_colour", true))
        w.barColour = *c;
    // The upper bound uses the height just read. For example, height = 300 allows bar_height from
    // 0 to 299.
    w.barHeight =
        static_cast<std::int32_t>(t.integer("bar_height", 0, w.height - 1).value_or(w.barHeight));
    // true sets the bit, false clears it, and an absent key keeps the default.
    if (auto b = t.boolean("bar_top_edge"))
        w.wizardFlags = *b ? w.wizardFlags | BarTopEdge : w.wizardFlags & ~BarTopEdge;
    if (auto b = t.boolean("visual_styles"))
        w.wizardFlags = *b ? w.wizardFlags | VisualStyles : w.wizardFlags & ~VisualStyles;
    if (auto c = controls(t, "bar"))
        w.bar = *c;
    // A present 'pictures' array replaces every default picture; an empty array leaves the wizard
    // with none. Each path must exist and read as a BMP, and an error points at the offending
    // element.
    if (const toml::array* pics = t.array("pictures")) {
        p.wizardPictures.clear();
        for (const toml::node& e : *pics) {
            if (!e.is_string())
                throw t.typeError("pictures", e, "an array of BMP file paths");
            p.wizardPictures.push_back(
                readBmpFile(existingFile(t, e, e.as_string()->get(), "picture"), t.where(e)));
        }
    }
    // Only page names found in kPageTypeNames are read. A slot without a layout gets a fresh one
    // first, and any other subtable is left for pages->finish to report as unknown.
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
        // The digit and length checks come before std::stoul, so stoul only ever sees at most five
        // digits. "70000" passes them but is above 0xFFFE (65534) and fails.
        if (idx.empty() || idx.size() > 5 || !std::all_of(idx.begin(), idx.end(), ::isdigit) ||
            std::stoul(idx) > 0xFFFE)
            throw Failure(parent.ctx().pos(k.source()),
                          "text index '" + idx + "' must be a number from 0 to 65534");
        if (!v.is_string())
            throw Failure(parent.where(v),
                          "text " + std::string(key) + "." + idx + " must be a string");
        std::size_t i = std::stoul(idx);
        // For example, a group of 10 texts given index 12 becomes 13 long, with texts 10 and 11
        // empty.
        if (group.size() <= i)
            group.resize(i + 1);
        group[i] = toCp1252(v.as_string()->get(), parent.where(v));
        places[i] = parent.where(v);
    }
}

// The steps run in order: built-in texts for 'base', the information and licence texts, [texts]
// overrides, uninstaller_texts, the page list, then "{product}" substitution and the message
// length check. index picks this language's entry in every per-language value of [product] and
// [destination].
Language readLanguage(Table t, const ProductSection& product, const DestinationSection& dest,
                      std::size_t index)
{
    Language l;
    l.where = t.where();
    // Dereferenced without a check, because readProductFrom has already required a non-empty
    // 'code' for every language.
    l.code = *t.utf8("code");
    std::string base = t.utf8("base").value_or(l.code);
    const DefaultTexts* defaults = defaultTexts(base);
    // base = "none" is the one unknown name accepted; then every text group starts empty.
    if (!defaults && base != "none")
        throw Failure(
            t.has("base") ? t.where(*t.node("base")) : t.where(*t.node("code")),
            "no built-in texts for '" + base + "' (built-in: " + std::string(knownLanguageCodes()) +
                "); name one with 'base', or base = \"none\" to give every text yourself");

    // The product name comes from [product] name unless the language gives its own 'product'; only
    // that own value is checked here.
    l.productName = t.text("product").value_or(product.name[index]);
    if (t.has("product"))
        checkDisplayName(*l.productName, kMaxProductName, t.where(*t.node("product")), "product");
    if (product.secondName)
        l.secondName = (*product.secondName)[index];
    if (dest.folder)
        l.defaultFolder = windowsPath((*dest.folder)[index]);
    // The language's own folder replaces the one from [destination] and is checked the same way.
    if (auto f = t.text("folder")) {
        checkMacros(*f, t.where(*t.node("folder")), true);
        checkCompleteFolder(*f, t.where(*t.node("folder")));
        l.defaultFolder = windowsPath(*f);
    }

    if (defaults) {
        // The built-in texts get a SourcePos naming the set, so a conversion error in them cites
        // the set rather than a line of the manifest.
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
    // True only for a non-empty text, so a group that is merely long enough does not count.
    auto hasText = [&](int group, std::size_t index) {
        return l.groups[group] && l.groups[group]->size() > index &&
               !(*l.groups[group])[index].empty();
    };

    // The text comes either inline or from a file, never both. A file key that is not a string
    // fails with a type error; otherwise the result is textFile's contents.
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
    // Group indices are PageType values: the information text goes to index 2 of the information
    // page's group, and the licence text to index 3 of the licence page's group.
    if (auto info = longText("information", "information_file"))
        textAt(PageType::InformationPage, 2) = *info;
    if (auto lic = longText("licence", "licence_file"))
        textAt(PageType::LicencePage, 3) = *lic;

    std::map<std::size_t, SourcePos> messagePlaces, otherPlaces;
    if (auto texts = t.table("texts")) {
        // Each group can be named by its name or by its number, and both are read, the name first.
        // If both give the same index, the number's text wins.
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

    // Computed after [texts], so an information or licence text given there as an index override
    // also counts.
    bool hasInformation = hasText(PageType::InformationPage, 2);
    bool hasLicence = hasText(PageType::LicencePage, 3);
    // Each entry must be a known page name. The information and licence pages need their texts,
    // and the list must be non-empty and shorter than PageSequenceSize.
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
        // Uses >=, so at most PageSequenceSize - 1 pages pass.
        if (l.pageSequence.size() >= PageSequenceSize)
            throw Failure(t.where(*pages), "'pages' holds at most " +
                                               std::to_string(PageSequenceSize - 1) + " pages");
    } else {
        // With no 'pages' key, the sequence depends only on which long texts exist.
        l.pageSequence = defaultPageSequence(hasInformation, hasLicence);
    }
    // Unknown keys of [[language]] are reported before the substitution and length checks below.
    t.finish();

    // "{product}" in every text of the language.
    const std::string& name = *l.productName;
    // Applied after all overrides, so built-in and given texts alike get the language's product
    // name.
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

// Each ";"-separated start-menu folder as the installer makes it (its names' final dots and
// blanks dropped, as the system drops them) must be folders the uninstaller can remove:
// plain names below the menu, never "..", a device or an empty name.
void checkShortcutFolders(const std::string& folders, const SourcePos& where)
{
    std::size_t start = 0;
    while (start < folders.size()) {
        std::size_t end = folders.find(';', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string item = folders.substr(start, end - start);
        FolderDescription parts;
        SplitFolderDescription(item.c_str(), &parts);
        std::string below = parts.subfolder;
        // TrimComponentEnds works in place on a NUL-terminated copy, so the string checked below
        // is the trimmed one, as the installer would make it.
        std::vector<char> made(below.begin(), below.end());
        made.push_back(0);
        bool trimmed = below.empty() || TrimComponentEnds(made.data());
        std::string checked = ".\\" + std::string(made.data());
        if (!below.empty() &&
            (!trimmed ||
             !IsBelowFolder(checked.data(), static_cast<std::uint32_t>(checked.size()))))
            throw Failure(where, "the start-menu folder '" + fromCp1252(item) +
                                     "' is not a folder the uninstaller can remove: plain names "
                                     "separated by \\, none empty, \"..\" or a device name");
        // Moves past the ';'. A trailing ';' ends the loop without an extra empty item.
        start = end + 1;
    }
}

}  // namespace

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
        // A list of folders is joined with ';' into the same string for every language. For
        // example, ["A", "B\\C"] gives "A;B\\C". Any other form of 'folders' is read as a
        // per-language value.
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
    // Without 'show' the value is 0; it is shifted into the menu or the desktop bits of
    // fileOptions.
    std::uint32_t show = t.named("show", kShowNames).value_or(0);
    fileOptions |= menu ? show << MenuLinkShowShift : show << DesktopLinkShowShift;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::string n = (*name)[i];
        // ".lnk" is appended unless the name already ends in it, in either case: "Lumen" becomes
        // "Lumen.lnk", while "Lumen.LNK" is kept as it is.
        if (n.size() < 4 || strcasecmp(n.c_str() + n.size() - 4, ".lnk") != 0)
            n += ".lnk";
        if (!IsPlainName(n.data(), static_cast<std::uint32_t>(n.size())))
            throw Failure(t.where(*t.node("name")),
                          "the shortcut name '" + fromCp1252(n) +
                              "' is not a plain file name (no \\ / : * ? \" < > |, no device "
                              "name, not ending in a dot or a blank)");
        // Checked per language after windowsPath, so that the check sees the same text that is
        // stored below.
        if (folders)
            checkShortcutFolders(windowsPath((*folders)[i]), t.where(*t.node("folders")));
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

namespace {

// The program comes from 'program', or else from the built uninstall.exe, and must be an existing
// regular file. p.uninstaller is set here; options and remove keys are returned separately for
// readProductFrom.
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
    // The name defaults to the program's own file name, converted to code page 1252.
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
    // Exactly three integers; each is cast to 32 bits unsigned.
    if (const toml::array* o = t.array("options")) {
        if (o->size() != 3 ||
            !std::all_of(o->begin(), o->end(), [](const toml::node& e) { return e.is_integer(); }))
            throw Failure(t.where(*o), "'options' holds three integers");
        std::array<std::uint32_t, 3> v{};
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<std::uint32_t>((*o)[i].as_integer()->get());
        s.options = v;
    }
    // The root defaults to 0x80000002u. Every language's key path is checked with
    // checkRemovableKey at the 'key' key.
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

// A key a [[registry]] entry may hold values under: the product's own (the entry rules),
// not an extension's (an [[association]] writes those).
bool isValueKey(std::uint8_t root, const std::string& key)
{
    ValueEntry e = {};
    e.root = root;
    e.flags = ValueRemoveKey;
    e.key = key.data();
    e.keyLength = static_cast<std::uint32_t>(key.size());
    return key.size() <= MaxValueKeyLength && IsValueKeyAllowed(e);
}

// A [[registry]] entry: values the installation writes under one key after the files, and
// that the uninstaller puts back as they were. "auto" is HKLM for a product installed with
// administrator rights, HKCU for one installed with the user's.
void readRegistry(Table t, Product& p)
{
    static constexpr Named roots[] = {
        {"HKCU", FolderRootCurrentUser}, {"HKLM", FolderRootLocalMachine}, {"auto", 0}};
    std::uint32_t root = t.named("root", roots).value_or(0);
    if (root == 0)
        root = p.userPrivileges ? FolderRootCurrentUser : FolderRootLocalMachine;
    if (root == FolderRootLocalMachine && p.userPrivileges)
        throw Failure(t.where(*t.node("root")),
                      "root = \"HKLM\" needs administrator rights, but [setup] privileges = "
                      "\"user\" (" +
                          p.privilegesWhere.str() + "); use \"HKCU\" or \"auto\"");
    auto key = t.text("key");
    if (!key)
        throw t.missing("key", "a [[registry]] entry needs a 'key'");
    if (!isValueKey(static_cast<std::uint8_t>(root), *key))
        throw Failure(t.where(*t.node("key")),
                      "the key '" + fromCp1252(*key) +
                          "' is not one a product may hold values under: give its own key "
                          "below Software (Software\\<maker>\\<product>, not one of the "
                          "system's keys there: Classes, Microsoft, Policies, Wow6432Node...) "
                          "or its own ProgID (Software\\Classes\\<Maker.Type>), without "
                          "empty components, at most " +
                          std::to_string(MaxValueKeyLength) + " characters");
    // Every value of the entry carries the same flag; remove_key defaults to true.
    std::uint8_t flags = t.boolean("remove_key").value_or(true) ? ValueRemoveKey : 0;
    const toml::node* values = t.node("values");
    // 'values' must be a non-empty table: a missing key and a wrong type give different messages.
    if (!values || !values->is_table() || values->as_table()->empty())
        throw values ? t.typeError("values", *values, "a table of values (name = value)")
                     : t.missing("values", "a [[registry]] entry needs 'values'");
    for (auto&& [k, v] : *values->as_table()) {
        RegistryValue rv;
        rv.where = t.ctx().pos(k.source());
        rv.root = static_cast<std::uint8_t>(root);
        rv.flags = flags;
        rv.key = *key;
        rv.name = toCp1252(std::string(k.str()), rv.where);
        std::string label = "the value '" + std::string(k.str()) + "'";
        if (rv.name.size() > MaxValueNameLength || rv.name.find('\0') != std::string::npos)
            throw Failure(rv.where, label + ": a value name has at most " +
                                        std::to_string(MaxValueNameLength) +
                                        " characters and no NUL");
        const toml::node* text = &v;
        // Only a table with the single key 'expand' is the expandable form. Its value must then be
        // a string, or it reaches the final error.
        if (v.is_table() && v.as_table()->size() == 1 && v.as_table()->get("expand")) {
            rv.type = ValueTypeExpandText;  // { expand = "%SystemRoot%\\..." }: REG_EXPAND_SZ
            text = v.as_table()->get("expand");
        }
        if (text->is_string()) {
            rv.text = toCp1252(text->as_string()->get(), t.where(*text));
            // The text is checked after conversion, so the 65535 limit counts code page 1252
            // bytes.
            if (rv.text.find('\0') != std::string::npos || rv.text.size() > 0xFFFF)
                throw Failure(t.where(*text),
                              label + ": a text has no NUL and at most 65535 bytes");
            checkMacros(rv.text, t.where(*text), false);
        } else if (v.is_integer()) {
            std::int64_t n = v.as_integer()->get();
            // Accepts INT32_MIN to UINT32_MAX, and the cast wraps negatives. For example, -1 is
            // stored as 0xFFFFFFFF.
            if (n < INT32_MIN || n > UINT32_MAX)
                throw Failure(t.where(v), label + " does not fit 32 bits: " + std::to_string(n));
            rv.type = ValueTypeNumber;
            rv.number = static_cast<std::uint32_t>(n);
        } else {
            throw Failure(t.where(v), label + " has a type the installer cannot write: give a "
                                              "string, { expand = \"...\" } or a 32-bit integer");
        }
        // A value is a duplicate when its root matches and its key and name match ignoring case.
        // It is compared with every value already collected from earlier [[registry]] entries.
        for (const RegistryValue& other : p.registryValues)
            if (other.root == rv.root && strcasecmp(other.key.c_str(), rv.key.c_str()) == 0 &&
                strcasecmp(other.name.c_str(), rv.name.c_str()) == 0)
                throw Failure(rv.where, label + " is also written at " + other.where.str());
        p.registryValues.push_back(std::move(rv));
    }
    t.finish();
}

// The root of the values an association or a PATH folder writes: the machine's for a
// product installed with administrator rights, the user's otherwise.
std::uint8_t productRoot(const Product& p)
{
    return static_cast<std::uint8_t>(p.userPrivileges ? FolderRootCurrentUser
                                                      : FolderRootLocalMachine);
}

// The name, below the installation folder, of the product's file or folder `path` ("bin/x.exe"
// or "bin\\x.exe", letters of either case), as its file record spells it; nullopt when the
// product installs no such file (`folder`: no file below such a folder, no such folder).
std::optional<std::string> productPath(const Product& p, std::string path, bool folder)
{
    // Normalises before comparing. For example, "BIN/" becomes "BIN", which as a folder matches
    // the record "bin\\x.exe" and is returned as "BIN".
    std::replace(path.begin(), path.end(), '/', '\\');
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    for (const FileEntry& f : p.files) {
        if (f.record.destination != DestInstallDir || f.languages.empty() || !f.languages[0])
            continue;
        const std::string& name = (*f.languages[0])[StringName];
        // "" and "." match any searched record and return "", so they fail only when the product
        // installs no such file at all.
        if (folder
                ? (path.empty() || path == "." ||
                   (name.size() > path.size() && name[path.size()] == '\\' &&
                    strncasecmp(name.c_str(), path.c_str(), path.size()) == 0) ||
                   ((f.record.flags & FolderOnly) && strcasecmp(name.c_str(), path.c_str()) == 0))
                : strcasecmp(name.c_str(), path.c_str()) == 0 && !(f.record.flags & FolderOnly))
            return path.empty() || path == "." ? std::string() : folder ? path : name;
    }
    return std::nullopt;
}

// The root follows the privileges, and path entries are expandable text. A duplicate is refused: a
// path entry duplicates another path entry with the same text, and any other value duplicates one
// with the same key and name; all comparisons ignore case and need the same root.
void addValue(Product& p, SourcePos where, std::uint8_t flags, std::string key, std::string name,
              std::string text)
{
    RegistryValue v;
    v.where = where;
    v.root = productRoot(p);
    v.flags = flags;
    v.type = (flags & ValuePathEntry) ? ValueTypeExpandText : ValueTypeText;
    v.key = std::move(key);
    v.name = std::move(name);
    v.text = std::move(text);
    if (v.key.size() > MaxValueKeyLength || v.name.size() > MaxValueNameLength)
        throw Failure(where, "the key '" + fromCp1252(v.key) + "' is longer than " +
                                 std::to_string(MaxValueKeyLength) + " characters");
    bool path = flags & ValuePathEntry;
    for (const RegistryValue& other : p.registryValues)
        if (other.root == v.root && path == ((other.flags & ValuePathEntry) != 0) &&
            (path ? strcasecmp(other.text.c_str(), v.text.c_str()) == 0
                  : strcasecmp(other.key.c_str(), v.key.c_str()) == 0 &&
                        strcasecmp(other.name.c_str(), v.name.c_str()) == 0))
            throw Failure(where,
                          "this writes the value that " + other.where.str() + " writes already");
    p.registryValues.push_back(std::move(v));
}

// An [[association]]: the product's ProgID with its description, icon and open command,
// the extension's OpenWithProgids entry, and the extension's default program when it has
// none (or, with take_default = true, whatever it has; put back at uninstall while ours).
void readAssociation(Table t, Product& p)
{
    auto need = [&](const char* key, const char* what) {
        auto v = t.text(key);
        if (!v)
            throw t.missing(key,
                            std::string("an [[association]] needs '") + key + "' (" + what + ")");
        return *v;
    };
    std::string extension = need("extension", "\".lumen\"");
    std::string progId = need("prog_id", "\"Maker.Type\", such as \"Acme.Lumen.Note\"");
    std::string open = need("open", "the product's program that opens the files");
    std::uint8_t root = productRoot(p);
    std::string classes = "Software\\Classes\\";
    auto owner = [&](const std::string& key) {
        return ClassifyKey(0x80000000u | root, key.data(), static_cast<std::uint32_t>(key.size()));
    };
    // The extension must start with '.', have a character after it, and hold no slash, backslash
    // or blank, and ClassifyKey must see its Classes key as a file extension.
    if (extension.size() < 2 || extension[0] != '.' ||
        extension.find_first_of("\\/ ") != std::string::npos ||
        owner(classes + extension) != KeyFileExtension)
        throw Failure(t.where(*t.node("extension")),
                      "'" + fromCp1252(extension) + "' is not a file extension: give \".ext\"");
    if (progId.find('\\') != std::string::npos || owner(classes + progId) != KeyProgId ||
        progId.size() > 39)
        throw Failure(t.where(*t.node("prog_id")),
                      "'" + fromCp1252(progId) +
                          "' is not a ProgID the product may own: give \"Maker.Type\" (a dot "
                          "inside, at most 39 characters, a maker that is not the system's)");
    // The path must be a file the product installs into its folder. The result uses the record's
    // spelling under "#InstallDir#\\".
    auto program = [&](const char* key, std::string path) {
        auto name = productPath(p, path, false);
        if (!name)
            throw Failure(t.where(*t.node(key)),
                          "'" + fromCp1252(path) +
                              "' is not a file of the product: give the name of one of its "
                              "[[file]] entries in the installation folder");
        return "#InstallDir#\\" + *name;
    };
    // For example, open = "bin/lumen.exe" with a record named "Bin\\Lumen.exe" gives
    // "\"#InstallDir#\\Bin\\Lumen.exe\" \"%1\"".
    std::string command = "\"" + program("open", open) + "\" \"%1\"";
    SourcePos where = t.where();
    std::string progKey = classes + progId;
    // The ProgID key's default value is always written, empty when there is no description.
    if (auto description = t.text("description"))
        addValue(p, where, ValueRemoveKey, progKey, "", *description);
    else
        addValue(p, where, ValueRemoveKey, progKey, "", "");
    // Split at the last comma, and the suffix keeps the comma: "bin/l.exe,1" gives the file
    // "bin/l.exe" and the index ",1".
    if (auto icon = t.text("icon")) {
        std::string file = *icon, index;
        std::size_t comma = icon->rfind(',');
        if (comma != std::string::npos) {
            file = icon->substr(0, comma);
            index = icon->substr(comma);
        }
        addValue(p, where, ValueRemoveKey, progKey + "\\DefaultIcon", "",
                 program("icon", file) + index);
    }
    addValue(p, where, ValueRemoveKey, progKey + "\\shell\\open\\command", "", command);
    addValue(p, where, ValueIfOurs, classes + extension + "\\OpenWithProgids", progId, "");
    bool take = t.boolean("take_default").value_or(false);
    // Without take_default, ValueIfAbsent is added as well; with it, only ValueIfOurs stays.
    addValue(p, where, take ? ValueIfOurs : ValueIfOurs | ValueIfAbsent, classes + extension, "",
             progId);
    t.finish();
}

// [environment] path: folders of the product added to the PATH.
void readEnvironment(Table t, Product& p)
{
    const toml::array* path = t.array("path");
    if (path)
        for (const toml::node& n : *path) {
            if (!n.is_string())
                throw t.error(n, "'path' lists folders of the product, as strings");
            std::string folder = toCp1252(n.as_string()->get(), t.where(n));
            auto name = productPath(p, folder, true);
            if (!name || name->find('#') != std::string::npos)
                throw Failure(t.where(n),
                              "'" + fromCp1252(folder) +
                                  "' is not a folder of the product: give a folder below the "
                                  "installation folder that holds one of its files");
            addValue(p, t.where(n), ValuePathEntry, "", "",
                     name->empty() ? "#InstallDir#" : "#InstallDir#\\" + *name);
        }
    t.finish();
}

// The language is stored as its position in ctx.languageCodes, which has the same order as
// p.languages. Without 'language', Preview keeps its default index.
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
    // Also guards the case where bar_height was not given and the wizard's default bar is at least
    // as high as a height set in the manifest.
    if (w.barHeight >= w.height)
        throw Failure(where, "the button bar is as high as the wizard");
    // Accepts numbers from 0 to the picture count inclusive. For example, with 2 pictures, 0, 1
    // and 2 pass and 3 fails.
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
    // Every page of each language's sequence needs a layout in its slot, whether built-in or from
    // [wizard.page].
    for (const Language& l : p.languages)
        for (std::uint8_t type : l.pageSequence)
            if (!w.layouts[type])
                throw Failure(l.where, "language '" + l.code + "' shows page '" +
                                           std::string(nameOf(kPageTypeNames, type)) +
                                           "', which has no layout");
    if (p.preview && p.preview->language >= p.languages.size())
        throw Failure(where, "the preview names a language the manifest does not have");
}

}  // namespace

// The order of the sections is fixed by what each needs. [setup] goes before the files because of
// fileCoding, the languages after [product] and [destination], the files after the languages, and
// registry, associations and environment after the files. The cross-checks, warnings and
// per-language options come last.
Product readProductFrom(const toml::table& root, const std::string& path)
{
    Context ctx;
    ctx.file = path;
    // The folder that relative paths in the manifest are resolved from, made absolute once here.
    ctx.base = fs::absolute(path).parent_path();
    Table top(root, ctx, "");
    Product p;
    std::vector<LinkIcon> linkIcons;
    // Both pointers aim at objects alive for the rest of this function; the link icons are
    // collected through ctx while the files are read.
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
    // The error points at the first language table beyond the limit.
    if (languageTables.size() > MaxLanguages)
        throw Failure(languageTables[MaxLanguages].where(),
                      "an archive holds at most " + std::to_string(MaxLanguages) + " languages");
    // Every code must be present, non-empty and not repeated. The codes are kept in ctx before any
    // section reads a per-language value.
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

    // Set before readWindow, which only adds the style.
    if (product.title)
        p.window.title = product.title;
    if (auto w = top.table("window")) {
        readWindow(std::move(*w), p, product.title.has_value());
    } else {
        // A static empty table outlives the Table built on it, so readWindow can run its defaults
        // without a [window] section.
        static const toml::table noKeys;
        readWindow(Table(noKeys, ctx, "window"), p, product.title.has_value());
    }
    if (auto w = top.table("wizard"))
        readWizard(std::move(*w), p);

    // Language i reads entry i of every per-language value of [product] and [destination].
    for (std::size_t i = 0; i < languageTables.size(); ++i)
        p.languages.push_back(readLanguage(std::move(languageTables[i]), product, dest, i));

    for (Table& f : top.tables("file"))
        for (FileEntry& e : readFiles(std::move(f), ctx, p.fileCoding))
            p.files.push_back(std::move(e));
    // Registry entries come before associations, so readRegistry's duplicate check only sees other
    // [[registry]] values. addValue, used by associations and the PATH, sees all values collected
    // before it.
    for (Table& r : top.tables("registry"))
        readRegistry(std::move(r), p);
    for (Table& a : top.tables("association"))
        readAssociation(std::move(a), p);
    if (auto e = top.table("environment"))
        readEnvironment(std::move(*e), p);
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
            // A record without strings for this language installs nothing in it and cannot
            // collide.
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
            // For languages after the first, an icon name equal to the first language's is
            // skipped, so a shared name warns only once.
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
    // Checked after every section was asked for, so a misspelt top-level section is reported here.
    top.finish();

    const SourcePos top1{path, 1, 1};
    // A folder counts whether it came from [destination] or from some language's own 'folder'.
    if (!dest.folder && std::none_of(p.languages.begin(), p.languages.end(),
                                     [](const Language& l) { return l.defaultFolder; }))
        p.warnings.push_back({top1, "there is no [destination] with a 'folder': the installer "
                                    "proposes no installation folder"});
    if (!p.uninstaller)
        p.warnings.push_back({top1, "there is no [uninstaller]: the product cannot be removed "
                                    "and does not appear in the list of installed programs"});
    // The icon is compared with each file's source path as a string, and only files installed into
    // the installation folder count.
    if (!p.identity.icon.empty() &&
        std::none_of(p.files.begin(), p.files.end(), [&](const FileEntry& f) {
            return f.source == p.identity.icon && f.record.destination == DestInstallDir;
        }))
        p.warnings.push_back({product.identityIconWhere,
                              "the icon is not a file that the product installs into its "
                              "folder: the list of installed programs shows no icon for it"});

    // Options of every language, from the sections above and the file list.
    bool runDocument = false, runProgram = false;
    // Only files whose run-kind field equals 4 decide the end-page defaults: OpenAsDocument ones
    // set runDocument, the others set runProgram.
    for (const FileEntry& f : p.files) {
        if ((f.record.flags & RunKindMask) >> RunKindShift != 4)
            continue;
        (f.record.flags & OpenAsDocument ? runDocument : runProgram) = true;
    }
    const bool registerUninstall = install.registerUninstall.value_or(p.uninstaller.has_value());
    // An explicit register_uninstall = true without [uninstaller] fails at its key. Without the
    // key it defaults to false then, so this error needs the key.
    if (registerUninstall && !p.uninstaller)
        throw Failure(install.registerWhere.line ? install.registerWhere : SourcePos{path, 1, 1},
                      "register_uninstall needs an [uninstaller] program");
    // The same [destination] and [install] choices are written into every language; only the
    // registry list differs, by the language's key paths and product name.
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
            // The Uninstall key is named by [product] id when given, or else by this language's
            // product name; an empty name adds no key.
            if (registerUninstall && l.productName && !l.productName->empty())
                keys.push_back(
                    {0x80000002u, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                      (p.identity.id.empty() ? *l.productName : p.identity.id)});
            l.registryList =
                registryListRecord(uninstaller.options ? &*uninstaller.options : nullptr, keys);
        }
    }
    // Set whatever the privileges are: true for administrator rights, false for the user's.
    p.identity.allUsers = !p.userPrivileges;
    // Runs after the options, so it sees the final registerUninstall, defaulted or explicit.
    if (p.userPrivileges)
        checkUserPrivileges(p, dest, registerUninstall, install.registerWhere, uninstaller);
    // Last, so the checks see the finished wizard, the pictures, the languages and the preview.
    checkProduct(p, SourcePos{path});
    return p;
}

}  // namespace pkg
