// Writes seeded products for the Wine round trip (generated_wine_test.cpp): for each seed a
// manifest and its source files, and one line of the index that the Wine test reads.
//   generate_products <out folder> <first seed> <count>
// Product `seed` (case<seed>.toml, files below case<seed>/):
//   - two languages (English first, French), a product name and a publisher-style vendor
//     ("Acme Inc." and such, dots inside names and at the end of a folder's name);
//   - a deep tree of files and empty folders, names with blanks, dots inside, and é where the
//     case runs in code page 1252 (ASCII in code page 932, where é would be a lead byte);
//   - a shared file of the system folder (SharedFile), start-menu shortcuts in nested
//     publisher-style folders, sometimes a desktop shortcut;
//   - the installation folder remembered in a key of its own, removed by remove_keys.
// Index line: "<seed> <code page> case<seed>.exe <folder>", the folder (for /D=) in the
// bytes of that code page: below C:\gen, with ソ 表 能 (second byte "\") in code page 932.
// A case in code page 932 runs in the Wine test registered with the locale ja_JP.UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seeded_random.h"

namespace fs = std::filesystem;

namespace {

using Random = SeededRandom;

// Words in UTF-8 (the manifest) and in the test's code page (the index).
struct Word {
    const char* utf8;
    const char* ansi;
};
const Word Ascii[] = {{"Acme", "Acme"},         {"Lumen", "Lumen"}, {"Notes", "Notes"},
                      {"data", "data"},         {"doc", "doc"},     {"bin", "bin"},
                      {"Outils", "Outils"},     {"x", "x"},         {"Q2", "Q2"},
                      {"Plug-ins", "Plug-ins"}, {"v1.2", "v1.2"}};
const Word Accented[] = {{"caf\xc3\xa9", "caf\xe9"},
                         {"R\xc3\xa9sum\xc3\xa9", "R\xe9sum\xe9"},
                         {"\xc3\x89"
                          "dition",
                          "\xc9"
                          "dition"}};
// ソ 表 能 (second byte "\" in code page 932), フ ト 日 本.
const Word Japanese[] = {{"\xe3\x82\xbd", "\x83\\"}, {"\xe8\xa1\xa8", "\x95\\"},
                         {"\xe8\x83\xbd", "\x94\\"}, {"\xe3\x83\x95", "\x83t"},
                         {"\xe3\x83\x88", "\x83g"},  {"\xe6\x97\xa5", "\x93\xfa"},
                         {"\xe6\x9c\xac", "\x96{"}};

struct Text {
    std::string utf8, ansi;
};

Text Name(Random& r, bool accented, bool japanese = false)
{
    Text t;
    uint32_t parts = 1 + r.Below(3);
    for (uint32_t i = 0; i < parts; ++i) {
        if (i) {
            const char* gap = r.Chance(30) ? " " : r.Chance(30) ? ". " : "";
            t.utf8 += gap, t.ansi += gap;
        }
        const Word& w = japanese && r.Chance(60)   ? r.Pick(Japanese)
                        : accented && r.Chance(30) ? r.Pick(Accented)
                                                   : r.Pick(Ascii);
        t.utf8 += w.utf8, t.ansi += w.ansi;
    }
    return t;
}

// A TOML basic string.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '\\' ? std::string("\\\\") : c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

void Generate(const fs::path& out, uint64_t seed, std::ofstream& index)
{
    Random r{seed * 0x9E3779B97F4A7C15ull + 7};
    bool japanese = r.Chance(50);
    bool accented = !japanese;
    std::string id = "Gen" + std::to_string(seed);
    Text vendor = Name(r, accented), product = Name(r, accented);
    if (r.Chance(50))
        vendor.utf8 += " Inc.", vendor.ansi += " Inc.";  // Windows makes "Inc" of it

    // The folder: C:\gen\<seed>\ then one to three levels.
    std::string folder = "C:\\gen\\" + std::to_string(seed);
    uint32_t depth = 1 + r.Below(3);
    for (uint32_t i = 0; i < depth; ++i)
        folder += "\\" + (i == 0 && r.Chance(40) ? vendor.ansi : Name(r, accented, japanese).ansi);
    if (japanese)
        folder += "\\\x95\\\x94\\";  // 表能: both end in a "\\" byte

    fs::path sources = out / ("case" + std::to_string(seed));
    fs::create_directories(sources);
    std::string head = "[product]\nname = " + Quoted(id + " " + product.utf8) +
                       "\nid = " + Quoted(id) + "\nversion = ";
    std::string toml = head + "\"1.0\"\n";
    toml += "publisher = " + Quoted(vendor.utf8) + "\n\n";
    toml += "[destination]\nfolder = " + Quoted("#Program Files#\\" + id) + "\n";
    std::string key = "Software\\" + id + " " + product.utf8;
    toml += "registry = { root = \"HKCU\", key = " + Quoted(key) + ", value = \"Folder\" }\n\n";
    toml += "[uninstaller]\nremove_keys = [ { root = \"HKCU\", key = " + Quoted(key) + " } ]\n\n";
    toml += "[[language]]\ncode = \"en\"\n\n[[language]]\ncode = \"fr\"\n\n";

    const std::string header = toml.substr(head.size() + 6);  // after the version line
    // The file entries, each with its source ("" for a folder entry), for the upgrade.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> folders = {""};
    std::vector<std::string> used;
    uint32_t count = 1 + r.Below(12);
    for (uint32_t i = 0; i < count; ++i) {
        std::string sub = folders[r.Below(uint32_t(folders.size()))];
        if (r.Chance(40) && sub.size() < 120) {
            sub += (sub.empty() ? "" : "\\") + Name(r, accented).utf8;
            folders.push_back(sub);
        }
        std::string prefix = sub.empty() ? "" : sub + "\\";
        if (r.Chance(10)) {
            std::string entry = "[[file]]\nname = " + Quoted(prefix + "empty" + std::to_string(i)) +
                                "\nflags = [\"FolderOnly\"]\n\n";
            toml += entry;
            entries.push_back({entry, ""});
            continue;
        }
        std::string name = prefix + Name(r, accented).utf8 + std::to_string(i) + ".txt";
        std::string source = "f" + std::to_string(i) + ".txt";
        std::ofstream(sources / source) << "seed " << seed << " file " << i << "\n";
        std::string entry =
            "[[file]]\nsource = " + Quoted("case" + std::to_string(seed) + "/" + source) +
            "\nname = " + Quoted(name) + "\n";
        if (i == 0 || r.Chance(15)) {
            // Shortcuts in publisher-style folders: "<vendor>\<product>", deeper at times.
            std::string f = vendor.utf8 + (r.Chance(70) ? "\\" + product.utf8 : "");
            entry += "menu_link = { name = " + Quoted(Name(r, accented).utf8) + ", folders = [" +
                     Quoted(f) + "] }\n";
        }
        if (r.Chance(8))
            entry +=
                "desktop_link = { name = " + Quoted(id + " " + Name(r, accented).utf8) + " }\n";
        entry += "\n";
        toml += entry;
        entries.push_back({entry, source});
    }
    std::string shared;
    if (r.Chance(40)) {
        std::ofstream(sources / "shared.dll") << "seed " << seed << " shared\n";
        shared = "[[file]]\nsource = " + Quoted("case" + std::to_string(seed) + "/shared.dll") +
                 "\nname = " + Quoted(id + "shared.dll") +
                 "\ndestination = \"shared\"\nflags = [\"SharedFile\"]\n\n";
        toml += shared;
    }
    std::ofstream(out / ("case" + std::to_string(seed) + ".toml")) << toml;

    // Version 2.0, case<seed>u: a file in four dropped, a third of the others changed, one
    // added; the shared file and the folder entries stay. Its own sequence, so that the
    // first version of a seed stays what it was.
    Random u{seed * 0xD1B54A32D192ED03ull + 11};
    std::string upgrade = head + "\"2.0\"\n" + header;
    for (const auto& [entry, source] : entries) {
        if (source.empty()) {
            upgrade += entry;
            continue;
        }
        if (u.Chance(25))
            continue;
        if (!u.Chance(33)) {
            upgrade += entry;
            continue;
        }
        std::string changed = "u" + source;
        std::ofstream(sources / changed) << "seed " << seed << " " << source << ", version 2\n";
        std::string e = entry;
        e.replace(e.find("/" + source), source.size() + 1, "/" + changed);
        upgrade += e;
    }
    std::ofstream(sources / "added.txt") << "seed " << seed << " added in version 2\n";
    upgrade += "[[file]]\nsource = " + Quoted("case" + std::to_string(seed) + "/added.txt") +
               "\nname = " + Quoted("added in 2.0.txt") + "\n\n" + shared;
    std::ofstream(out / ("case" + std::to_string(seed) + "u.toml")) << upgrade;
    index << seed << " " << (japanese ? 932 : 1252) << " case" << seed << ".exe " << folder << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_products <out folder> <first seed> <count>\n");
        return 2;
    }
    fs::path out = argv[1];
    uint64_t first = std::strtoull(argv[2], nullptr, 0);
    uint64_t count = std::strtoull(argv[3], nullptr, 0);
    fs::create_directories(out);
    std::ofstream index(out / "index.txt", std::ios::binary);
    for (uint64_t seed = first; seed < first + count; ++seed)
        Generate(out, seed, index);
    return index ? 0 : 1;
}
