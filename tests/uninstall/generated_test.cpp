// Generated products, round trip: a seeded generator of products (installation folders and
// names in code page 932 with "\" as a second byte, publisher-style folders with dots, deep
// trees, shared files, fonts, empty folders, shortcuts in nested menu folders, keys of the
// product's own, two languages) installed on a model machine: the entries go through the
// engine's routines (SplitEntryPath, the entry rules that WriteFileEntry applies, the
// shortcut folder depth of SplitFolderDescription), the data through the uninstaller's reader and
// its EntryPath and CutLastComponent, and the removal leaves the machine's files, folders
// and keys exactly as they were.
//
//   RAV_GENERATED_COUNT   number of products (default 400)
//   RAV_GENERATED_SEED    seed of the first product (default a fixed one); product i has
//                         seed + i, and a failure prints that seed
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/entry_rules.h"
#include "base/shared.h"
#include "data_builder.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"
#include "seeded_random.h"
#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

namespace {

// Products that once failed, run in every run: installed at a drive's root, their entries
// below it read back as "E:\\sub" (fixed in EntryPath).
const uint64_t FixedCases[] = {20261225, 20261230};

uint64_t EnvNumber(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

using Random = SeededRandom;

// Code page 932 characters: ソ 表 能 with "\" as second byte, ポ with "|", and others.
const char* const Japanese[] = {"\x83\\", "\x95\\",   "\x94\\", "\x83|",    "\x83t",
                                "\x83g",  "\x93\xfa", "\x96{",  "\x83\x41", "\x83\x61"};
const char* const Western[] = {"Acme",   "Lumen",   "Notes",        "data", "doc", "bin",
                               "Outils", "caf\xe9", "R\xe9sum\xe9", "x",    "Q2",  "Plug-ins"};
const char* const Extensions[] = {".txt", ".dll", ".exe", ".ini", ".dat", "", ".html"};

// Folds a path as the file system compares it: ASCII letters without case, a character's
// second byte as it is.
std::string Fold(const std::string& path)
{
    std::string out = path;
    for (size_t i = 0; i < out.size(); ++i) {
        if (IsLeadByte(out[i]) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

// The model machine: files and folders (folded path -> is a folder), registry keys.
struct Machine {
    std::map<std::string, bool> items;
    std::set<std::string> keys;
    bool operator==(const Machine&) const = default;

    bool Has(const std::string& p) const { return items.count(Fold(p)) != 0; }
    bool IsFolder(const std::string& p) const
    {
        auto it = items.find(Fold(p));
        return it != items.end() && it->second;
    }
    bool Empty(const std::string& folder) const
    {
        std::string prefix = Fold(folder) + "\\";
        auto it = items.lower_bound(prefix);
        return it == items.end() || it->first.compare(0, prefix.size(), prefix) != 0;
    }
    // Makes the folders of `path` level by level, as CreateDirectory does: each level's
    // final dots and blanks dropped. Returns the path the system made.
    std::string Make(const std::string& path, bool folder)
    {
        std::string made;
        size_t start = 0;
        for (size_t i = 0;; i = NextCharAt(path.data(), uint32_t(i), uint32_t(path.size()))) {
            bool end = i >= path.size();
            if (!end && path[i] != '\\')
                continue;
            std::string part = path.substr(start, i - start);
            bool root = start == 0;  // "C:" or the start of "\\server"
            while (!root && !part.empty() && (part.back() == '.' || part.back() == ' '))
                part.pop_back();
            made += (start ? "\\" : "") + part;
            if (!root && (!end || folder))
                items[Fold(made)] = true;
            if (end)
                break;
            start = i + 1;
        }
        if (!folder)
            items[Fold(made)] = false;
        return made;
    }
    void Remove(const std::string& p) { items.erase(Fold(p)); }
};

// A word of Western, in code page 932 an ASCII one (é would be a lead byte there).
std::string Word(Random& r, bool japanese)
{
    for (;;) {
        std::string w = r.Pick(Western);
        bool ascii = true;
        for (char c : w)
            ascii = ascii && !(c & 0x80);
        if (ascii || !japanese)
            return w;
    }
}

std::string Name(Random& r, bool japanese, bool finalDots)
{
    std::string n;
    uint32_t parts = 1 + r.Below(3);
    for (uint32_t i = 0; i < parts; ++i) {
        if (i)
            n += r.Chance(30) ? " " : r.Chance(30) ? ". " : "";
        if (japanese && r.Chance(60))
            n += r.Pick(Japanese);
        else
            n += Word(r, japanese);
    }
    if (finalDots && r.Chance(15))
        n += r.Chance(50) ? "." : " ";
    return n;
}

struct Link {
    std::string base;         // the shell folder, absolute
    std::string description;  // the record's folder text, as SplitFolderDescription reads it
    std::string name;
};

struct Product {
    uint64_t seed;
    bool japanese;
    uint32_t language;
    std::string installDir;  // without a final "\"
    struct File {
        std::string target;  // as the engine resolves it (the requested spelling)
        uint8_t flags;
        bool folderOnly;
    };
    std::vector<File> files;
    std::vector<Link> links;
    std::vector<udata::Key> keys;
};

void SetCodePage(bool japanese)
{
    SetLeadBytes(0, 0);
    if (japanese) {
        SetLeadBytes(0x81, 0x9F);
        SetLeadBytes(0xE0, 0xFC);
    }
}

Product Generate(uint64_t seed)
{
    Random r{seed * 0x9E3779B97F4A7C15ull + 1};
    Product p;
    p.seed = seed;
    p.japanese = r.Chance(60);
    p.language = r.Below(2);
    SetCodePage(p.japanese);  // the names are cut and made by this product's code page
    std::string vendor = Name(r, p.japanese, false) + (r.Chance(40) ? " Inc." : "");
    std::string product = Name(r, p.japanese, false);
    // Where it goes: a drive root, or folders (publisher-style ones too) below it.
    p.installDir = std::string(1, char('C' + r.Below(3))) + ":";
    uint32_t depth = r.Below(4);
    for (uint32_t i = 0; i < depth; ++i)
        p.installDir += "\\" + (i == 0 && r.Chance(50) ? vendor : Name(r, p.japanese, true));
    if (depth == 0 && r.Chance(70))
        p.installDir += "\\" + product;
    {
        // The destination as the engine validates it: made without final dots and blanks.
        char made[520];
        CopyText(made, sizeof made, p.installDir.c_str());
        if (NormalizeTargetPath(made))
            p.installDir = made;
    }

    std::vector<std::string> folders = {""};
    uint32_t count = 1 + r.Below(25);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = r.Below(20);
        std::string ext = r.Pick(Extensions);
        if (kind == 0) {  // a shared file of the system folder, sometimes listed twice
            std::string t = "C:\\Windows\\System32\\" + Name(r, p.japanese, false) + ".dll";
            p.files.push_back({t, EntrySharedFile, false});
            if (r.Chance(30))
                p.files.push_back({t, EntrySharedFile, false});
        } else if (kind == 1) {  // a font
            p.files.push_back(
                {"C:\\Windows\\Fonts\\" + Name(r, p.japanese, false) + ".ttf", EntryFont, false});
        } else {
            std::string folder = folders[r.Below(uint32_t(folders.size()))];
            if (r.Chance(40) && std::count(folder.begin(), folder.end(), '\\') < 7) {
                folder += "\\" + Name(r, p.japanese, true);
                folders.push_back(folder);
            }
            if (kind == 2 && (p.installDir + folder).size() > 2) {
                p.files.push_back({p.installDir + folder, 0, true});  // an empty folder
                continue;
            }
            std::string name = Name(r, p.japanese, false) + ext;
            if (r.Chance(10))
                name += ".";
            p.files.push_back({p.installDir + folder + "\\" + name, 0, false});
        }
    }
    p.files.push_back({p.installDir + "\\uninstall.exe", 0, false});

    uint32_t links = r.Below(4);
    const char* bases[] = {"C:\\Users\\u\\Start Menu\\Programs", "C:\\Users\\u\\Start Menu",
                           "C:\\Users\\u\\Desktop"};
    const char* macros[] = {"", "#Start Menu#\\", "#Desktop#\\"};
    for (uint32_t i = 0; i < links; ++i) {
        uint32_t b = r.Below(3);
        std::string sub = r.Chance(70) ? vendor : product;
        if (r.Chance(60))
            sub += "\\" + product;
        if (r.Chance(20))
            sub += "\\" + Name(r, p.japanese, false);
        p.links.push_back({bases[b], macros[b] + sub, Name(r, p.japanese, false) + ".lnk"});
    }
    if (r.Chance(70))
        p.keys.push_back(
            {r.Chance(50) ? 0x80000001u : 0x80000002u, "Software\\" + vendor + "\\" + product});
    return p;
}

// The machine before: the system folders, another product's files beside the ones to come.
Machine Before(const Product& p)
{
    Machine m;
    for (const char* f : {"C:\\Windows\\System32\\kernel32.dll", "C:\\Windows\\Fonts\\arial.ttf",
                          "C:\\Users\\u\\Start Menu\\Programs\\Accessories\\Notepad.lnk",
                          "C:\\Users\\u\\Desktop\\desktop.ini", "D:\\Other\\keep.txt"})
        m.Make(f, false);
    // A file beside the installation folder, whose name begins like it.
    std::string dir = p.installDir;
    if (dir.size() > 3)
        m.Make(dir + "a.txt", false);
    m.keys.insert("HKCU\\Software\\Other");
    return m;
}

bool IsShellFolder(const std::string& folder)
{
    for (const char* f : {"C:\\Users\\u\\Start Menu\\Programs", "C:\\Users\\u\\Start Menu",
                          "C:\\Users\\u\\Desktop"})
        if (Fold(folder) == Fold(f))
            return true;
    return false;
}

const char* RootName(uint32_t root)
{
    return root == 0x80000001u ? "HKCU" : "HKLM";
}

// The installation: files and folders made as the system makes them, the uninstall data
// written as the engine writes it. Returns the data.
udata::Bytes Install(const Product& p, Machine& m, std::string* trouble)
{
    std::string installDir = p.installDir + "\\";  // InstallDir ends with "\"
    std::vector<udata::File> files;
    for (const Product::File& f : p.files) {
        // The system makes the names without their final dots and blanks; WriteFileEntry
        // records what it made (NormalizeTargetPath), split by SplitEntryPath, then only
        // what the entry rules accept.
        char made[520];
        CopyText(made, sizeof made, f.target.c_str());
        if (!NormalizeTargetPath(made)) {
            *trouble += "no name the system makes: " + f.target + "\n";
            continue;
        }
        m.Make(made, f.folderOnly);
        char folder[520], name[520];
        if (!SplitEntryPath(made, installDir.c_str(), folder, sizeof folder, name, sizeof name)) {
            *trouble += "not split: " + f.target + "\n";
            continue;
        }
        if (!IsEntryFolder(folder, TextLength(folder)) ||
            (name[0] && !IsPlainName(name, TextLength(name)))) {
            *trouble += "not listed: " + f.target + "\n";
            continue;
        }
        files.push_back({folder, name, f.folderOnly ? uint8_t(0) : f.flags});
    }
    std::vector<udata::Shortcut> links;
    for (const Link& l : p.links) {
        FolderDescription parts;
        SplitFolderDescription(l.description.c_str(), &parts);
        std::string folder = l.base;
        if (parts.subfolder[0]) {
            // Made and recorded as the system makes it (CreateShortcutInFolder).
            char sub[520];
            CopyText(sub, sizeof sub, parts.subfolder);
            if (!TrimComponentEnds(sub)) {
                *trouble += "no folder the system makes: " + l.description + "\n";
                continue;
            }
            folder += std::string("\\") + sub;
        }
        m.Make(folder + "\\" + l.name, false);
        links.push_back({uint8_t(parts.depth), folder, l.name});
    }
    for (const udata::Key& k : p.keys)
        m.keys.insert(std::string(RootName(k.root)) + "\\" + k.key);

    const char* titles[] = {"Uninstall", p.japanese ? "\x83\x41\x83\x93\x83"
                                                      "C\x83\x93"
                                                    : "D\xe9sinstaller"};
    std::vector<std::string> texts = udata::StandardTexts(titles[p.language]);
    udata::Bytes data;
    udata::Block(data, KindUninstallTextsBlock, udata::Texts(texts));
    udata::Block(data, KindRemoveFilesBlock, udata::Files(files));
    if (!links.empty())
        udata::Block(data, KindRemoveShortcutsBlock, udata::Shortcuts(links));
    udata::Block(data, KindRemoveRegistryKeysBlock, udata::Keys(p.keys));
    udata::End(data);
    return data;
}

std::string Cut(std::string path)
{
    std::vector<char> b(path.begin(), path.end());
    b.push_back(0);
    return CutLastComponent(b.data()) ? std::string(b.data()) : std::string();
}

// The removal, as the uninstaller goes (remove_win32.cpp): files latest first, then the
// folders (listed ones, and those on the way up to its own folder) deepest first when
// empty, the shortcuts and their folders as deep as their depth, the keys, itself.
void Uninstall(const udata::Bytes& bytes, const std::string& base, Machine& m, std::string* trouble)
{
    UninstallData data;
    UninstallDataStatus status = ReadUninstallData(bytes.data(), uint32_t(bytes.size()), &data);
    if (status != DataOk) {
        *trouble += "the uninstaller refuses its data (" + std::to_string(status) + ")\n";
        return;
    }
    PathList folders = {};
    for (uint32_t i = data.fileCount; i-- > 0;) {
        FileEntry e;
        GetFileEntry(&data, i, &e);
        char path[520];
        if (!EntryPath(e.folder, e.folderLength, e.name, e.nameLength, base.c_str(), path,
                       sizeof path)) {
            *trouble += "no path\n";
            continue;
        }
        if (e.flags == 0 && m.IsFolder(path))
            PathListAdd(&folders, path);
        else
            m.Remove(path);
        if (!IsRelativeFolder(e.folder, e.folderLength))
            continue;
        EntryPath(e.folder, e.folderLength, "", 0, base.c_str(), path, sizeof path);
        for (std::string up = path; up.size() >= base.size(); up = Cut(up))
            if (!Cut(up).empty())
                PathListAdd(&folders, up.c_str());
    }
    PathListSortDeepestFirst(&folders);
    for (uint32_t i = 0; i < folders.count; ++i)
        if (m.IsFolder(PathListAt(&folders, i)) && m.Empty(PathListAt(&folders, i)))
            m.Remove(PathListAt(&folders, i));
    PathListFree(&folders);
    for (uint32_t i = data.shortcutCount; i-- > 0;) {
        ShortcutEntry e;
        GetShortcutEntry(&data, i, &e);
        char path[520];
        EntryPath(e.folder, e.folderLength, e.name, e.nameLength, base.c_str(), path, sizeof path);
        m.Remove(path);
        std::string folder(e.folder, e.folderLength);
        for (uint32_t d = 0;
             d <= e.depth && m.IsFolder(folder) && m.Empty(folder) && !IsShellFolder(folder); ++d) {
            m.Remove(folder);
            folder = Cut(folder);
        }
    }
    for (uint32_t i = data.keyCount; i-- > 0;) {
        RegistryKeyEntry e;
        GetRegistryKeyEntry(&data, i, &e);
        m.keys.erase(std::string(RootName(e.root)) + "\\" + std::string(e.key, e.keyLength));
    }
    FreeUninstallData(&data);
}

std::string Describe(const Machine& a, const Machine& b)
{
    std::string out;
    for (const auto& [path, folder] : a.items)
        if (!b.items.count(path))
            out += "  left: " + path + (folder ? "\\" : "") + "\n";
    for (const auto& [path, folder] : b.items)
        if (!a.items.count(path))
            out += "  removed: " + path + "\n";
    for (const std::string& k : a.keys)
        if (!b.keys.count(k))
            out += "  key left: " + k + "\n";
    return out;
}

}  // namespace

TEST(GeneratedProducts, InstallThenUninstallLeavesTheMachineAsItWas)
{
    uint64_t count = EnvNumber("RAV_GENERATED_COUNT", 400);
    uint64_t first = EnvNumber("RAV_GENERATED_SEED", 20261217);
    std::vector<uint64_t> seeds(std::begin(FixedCases), std::end(FixedCases));
    for (uint64_t seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    uint32_t failures = 0;
    for (uint64_t seed : seeds) {
        if (failures == 10)
            break;
        Product p = Generate(seed);
        Machine before = Before(p), m = before;
        std::string trouble;
        udata::Bytes data = Install(p, m, &trouble);
        // Upgrades merge the earlier data through the installer's file (CarryEarlier): they
        // are walked by the real programs in generated_wine_test.cpp.
        // The uninstaller's folder, as BeginRemoval makes it ("C:\" for a drive's root).
        std::string base = p.installDir.size() == 2 ? p.installDir + "\\" : p.installDir;
        Uninstall(data, base, m, &trouble);
        m.Remove(p.installDir + "\\uninstall.exe");  // the uninstaller's own removal
        if (m.IsFolder(p.installDir) && m.Empty(p.installDir) && !Cut(p.installDir).empty())
            m.Remove(p.installDir);
        if (!(m == before) || !trouble.empty()) {
            ++failures;
            ADD_FAILURE() << "generated product, seed " << seed << " (RAV_GENERATED_SEED=" << seed
                          << " RAV_GENERATED_COUNT=1), code page " << (p.japanese ? 932 : 1252)
                          << ", folder " << p.installDir << "\n"
                          << trouble << Describe(m, before);
        }
    }
    SetLeadBytes(0, 0);
}
