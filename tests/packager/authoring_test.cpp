// What a person writing a manifest meets: folder and pattern entries, warnings and --strict,
// `init`, and `inspect --json` for scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "archive_reader.h"
#include "commands.h"
#include "core/globals.h"
#include "core/macros.h"
#include "base/shared.h"
#include "default_uninstaller.h"
#include "json_value.h"
#include "manifest.h"
#include "names.h"
#include "support.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

using test::ScratchDir;

const char kHead[] = R"([product]
name = "Démo"
[destination]
folder = "#Program Files#/Démo"
[uninstaller]
program = "uninst.exe"
[[language]]
code = "fr"
)";  // lines 1-8

// A small tree: doc/ with pages and pictures, doc/img/ below it, and a draft to leave out.
void writeTree(const ScratchDir& dir)
{
    // uninst.exe is the program the head's [uninstaller] names; the rest gives doc/ three files of
    // its own, two under img/ and one under brouillon/, the folder the exclusion cases drop.
    dir.write("uninst.exe", "MZ uninstaller");
    dir.write("doc/index.html", "<p>index</p>");
    dir.write("doc/aide.html", "<p>aide</p>");
    dir.write("doc/notes.txt", "notes");
    dir.write("doc/img/logo.bmp", "BM logo");
    dir.write("doc/img/fond.bmp", "BM fond");
    dir.write("doc/brouillon/plan.html", "<p>plan</p>");
}

// Installed names in the order the product keeps its files, so the expectations check the order as
// well as the set.
std::vector<std::string> targets(const Product& p)
{
    std::vector<std::string> out;
    for (const FileEntry& f : p.files)
        out.push_back(f.record.strings[StringName]);
    return out;
}

struct PatternCase {
    const char* name;
    const char* entry;
    std::vector<std::string> targets;
};

const PatternCase kPatterns[] = {
    {"FolderKeepsItsName",
     "source = \"doc\"",
     {"doc\\aide.html", "doc\\brouillon\\plan.html", "doc\\img\\fond.bmp", "doc\\img\\logo.bmp",
      "doc\\index.html", "doc\\notes.txt"}},
    {"FolderUnderName",
     "source = \"doc/\"\nname = \"Aide en ligne\"\nexclude = [\"brouillon/**\", \"*.txt\"]",
     {"Aide en ligne\\aide.html", "Aide en ligne\\img\\fond.bmp", "Aide en ligne\\img\\logo.bmp",
      "Aide en ligne\\index.html"}},
    {"StarStaysInItsFolder", "source = \"doc/*.html\"", {"aide.html", "index.html"}},
    {"StarStarGoesDown",
     "source = \"doc/**/*.html\"\nname = \"pages\"",
     {"pages\\aide.html", "pages\\brouillon\\plan.html", "pages\\index.html"}},
    {"QuestionMarkIsOneLetter", "source = \"doc/img/????.bmp\"", {"fond.bmp", "logo.bmp"}},
};

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, ExpandToSortedFilesWithTheEntrysKeys)
{
    const PatternCase& c = GetParam();
    ScratchDir dir;
    writeTree(dir);
    // The text is parsed from memory; the path is passed beside it, but no manifest.toml is
    // written. The flags line follows the entry's own keys, so every expanded file must carry it.
    Product p = parseManifest(std::string(kHead) + "[[file]]\n" + c.entry +
                                  "\nflags = [\"NeverOverwrite\"]\n",
                              dir / "manifest.toml");
    EXPECT_EQ(targets(p), c.targets);
    for (const FileEntry& f : p.files) {
        EXPECT_TRUE(f.record.flags & NeverOverwrite) << f.sourceLabel;
        EXPECT_EQ(f.where.line, 9);
    }
}

// The case's own name becomes the test's name, as in Cases/Patterns.StarStarGoesDown.
INSTANTIATE_TEST_SUITE_P(Cases, Patterns, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder entry and a pattern entry build the very bytes of the same files listed one by one.
TEST(Patterns, SameSetupAsTheFilesOneByOne)
{
    ScratchDir dir;
    writeTree(dir);
    // Without brouillon the folder gives five files under doc\, and the pattern entry puts
    // plan.html under plans\.
    const std::string byFolder = std::string(kHead) +
                                 "[[file]]\nsource = \"doc\"\nexclude = [\"brouillon\"]\n"
                                 "[[file]]\nsource = \"doc/brouillon/*\"\nname = \"plans\"\n";
    // The same five files in the sorted order the folder entry produces; the names keep forward
    // slashes, so the build must turn them into the same backslash names.
    std::string oneByOne = kHead;
    for (const char* f : {"aide.html", "img/fond.bmp", "img/logo.bmp", "index.html", "notes.txt"})
        oneByOne += std::string("[[file]]\nsource = \"doc/") + f + "\"\nname = \"doc/" + f + "\"\n";
    oneByOne += "[[file]]\nsource = \"doc/brouillon/plan.html\"\nname = \"plans/plan.html\"\n";
    dir.write("folder.toml", byFolder);
    dir.write("files.toml", oneByOne);

    // Equal bytes mean the two manifests yield the same records in the same order, not only the
    // same set of files.
    std::vector<Bytes> setups;
    for (const char* manifest : {"folder.toml", "files.toml"}) {
        BuildOptions o =
            test::quickBuild(dir, dir / manifest, dir / (std::string(manifest) + ".exe"));
        std::ostringstream out, err;
        ASSERT_EQ(runBuild(o, out, err), 0) << err.str();
        // Neither way of writing the manifest may warn.
        EXPECT_EQ(err.str(), "") << manifest;
        setups.push_back(test::readFile(o.output));
    }
    EXPECT_EQ(setups[0], setups[1]);
}

struct WarningCase {
    const char* name;
    const char* manifest;               // after kHead unless it starts with "[product]"
    std::vector<std::string> warnings;  // "line:column: text"
};

const WarningCase kWarnings[] = {
    {"NoneForACleanProduct", "[[file]]\nsource = \"a.txt\"\n", {}},
    {"NoDestinationNoUninstaller",
     "[product]\nname = \"D\"\n[[language]]\ncode = \"fr\"\n[[file]]\nsource = \"a.txt\"\n",
     {"1:1: there is no [destination]", "1:1: there is no [uninstaller]"}},
    {"SystemFolderWithoutShared",
     "[[file]]\nsource = \"a.txt\"\ndestination = \"shared\"\n[[file]]\nsource = \"a.txt\"\n"
     "name = \"b.txt\"\ndestination = \"custom\"\nfolder = \"#system#/x\"\n[[file]]\n"
     "source = \"a.txt\"\nname = \"c.txt\"\ndestination = \"windows\"\nflags = [\"SharedFile\"]\n",
     {"11:15: this file goes to a system folder without the flag SharedFile",
      "16:10: this file goes to a system folder without the flag SharedFile"}},
    {"ShortcutIconNotInTheProduct",
     "[[file]]\nsource = \"a.txt\"\nmenu_link = { name = \"A\", icon = \"a.txt\" }\n"
     "desktop_link = { name = \"A\", icon = \"icones/a.ico\" }\n",
     {"12:37: the shortcut's icon 'icones\\a.ico' is not a file of the product"}},
    {"ProductIconNotInstalled",
     "[product]\nname = \"D\"\nicon = \"a.ico\"\n[destination]\nfolder = \"C:/x\"\n[uninstaller]\n"
     "program = \"uninst.exe\"\n[[language]]\ncode = \"fr\"\n[[file]]\nsource = \"a.txt\"\n",
     {"3:8: the icon is not a file that the product installs"}},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, BuildWithTheirWarningsAndFailUnderStrict)
{
    const WarningCase& c = GetParam();
    ScratchDir dir;
    dir.write("a.txt", "a");
    dir.write("a.ico", std::string("\0\0\1\0\1\0", 6));
    dir.write("uninst.exe", "MZ uninstaller");
    // rfind at position 0 tests for a prefix: only manifests that begin with [product] stand
    // alone, and the others are shifted down eight lines by kHead.
    std::string text = std::string(c.manifest).rfind("[product]", 0) == 0
                           ? c.manifest
                           : kHead + std::string(c.manifest);
    std::string manifest = dir.write("manifest.toml", text);
    Product p = parseManifest(text, manifest);
    // The same count first, then each warning in its order.
    ASSERT_EQ(p.warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
        std::string shown = p.warnings[i].where.str() + ": " + p.warnings[i].message;
        // Each shown warning must begin with the manifest's path, a colon, and the expected place
        // and text.
        EXPECT_EQ(shown.rfind(manifest + ":" + c.warnings[i], 0), 0u) << shown;
    }

    BuildOptions o = test::quickBuild(dir, manifest, dir / "setup.exe");
    std::ostringstream out, err;
    // Warnings alone do not fail a normal build.
    EXPECT_EQ(runBuild(o, out, err), 0) << err.str();
    for (const std::string& w : c.warnings)
        EXPECT_NE(err.str().find(": warning: "), std::string::npos) << w;
    o.strict = true;
    // The earlier output is removed first, so the existence check shows what the strict build
    // itself wrote: with any warning it returns 1 and leaves no setup program.
    fs::remove(o.output);
    std::ostringstream strictOut, strictErr;
    EXPECT_EQ(runBuild(o, strictOut, strictErr), c.warnings.empty() ? 0 : 1);
    EXPECT_EQ(fs::exists(o.output), c.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Warnings, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

// The macros a manifest may use are ones the installer replaces: each becomes a folder or a
// date there, where a name it does not know becomes an empty text.
TEST(PathMacros, AreTheInstallersOwn)
{
    // One source for each kind the resolver asks for, each answering with a fixed folder or
    // number, so the results do not depend on the machine running the test; the third also reports
    // ValueRead.
    const MacroSources system = {
        [](char* out, uint32_t size) { return CopyText(out, size, "C:\\WINDOWS"); },
        [](char* out, uint32_t size) { return CopyText(out, size, "C:\\WINDOWS\\SYSTEM"); },
        [](const char*, char* out, uint32_t size) {
            CopyText(out, size, "C:\\Program Files");
            return ValueRead;
        },
        [](int, char* out, uint32_t size) { return CopyText(out, size, "C:\\Profil\\Dossier"); },
        []() -> uint32_t { return 20041125; },
    };
    // The globals are set for the macros that read them and cleared at the end, so later tests
    // start from empty texts.
    CopyText(InstallDir, PathBufferSize, "C:\\Produit\\");
    CopyText(ProgramPath, PathBufferSize, "D:\\setup.exe");
    // Every known name must turn into a non-empty text other than itself.
    for (const std::string& name : kPathMacroNames) {
        char text[MacroResultSize];
        CopyText(text, sizeof text, name.c_str());
        ResolveMacroWith(text, &system);
        EXPECT_NE(std::string(text), "") << name;
        EXPECT_NE(std::string(text), name) << name;
    }
    // A misspelled name resolves to the empty text rather than being left as written.
    char unknown[MacroResultSize] = "#Sytem#";
    ResolveMacroWith(unknown, &system);
    EXPECT_STREQ(unknown, "");
    InstallDir[0] = ProgramPath[0] = 0;
}

TEST(Init, WritesAManifestThatBuildsAndRefusesToOverwrite)
{
    ScratchDir dir;
    std::ostringstream out, err;
    // runInit makes the folder produit and its manifest.toml, which is read and built below.
    ASSERT_EQ(runInit(dir / "produit", out, err), 0) << err.str();
    // The build needs an uninstaller program; the default is reset right after the build, before
    // any ASSERT below can end the test early.
    setDefaultUninstaller(dir.write("uninstall.exe", "MZ uninstaller"));
    Product p = readManifest(dir / "produit/manifest.toml");
    BuildOptions o = test::quickBuild(dir, dir / "produit/manifest.toml", dir / "setup.exe");
    // Under strict a warning would fail the build, so this also checks that the written manifest
    // gives none.
    o.strict = true;
    std::ostringstream buildOut, buildErr;
    EXPECT_EQ(runBuild(o, buildOut, buildErr), 0) << buildErr.str();
    setDefaultUninstaller("");
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(targets(p), (std::vector<std::string>{"doc\\guide.txt", "readme.txt"}));
    ASSERT_EQ(p.languages.size(), 1u);
    EXPECT_EQ(p.languages[0].pageSequence, (std::vector<std::uint8_t>{0, 2, 3, 5, 6}));
    EXPECT_EQ(p.identity.version, "1.0");
    EXPECT_EQ(p.identity.id, "MyProduct");  // written once: a later rename keeps the entry
    ASSERT_TRUE(p.uninstaller);

    std::ostringstream again, againErr;
    // A second init on the same folder fails with 1 and names the manifest that is already there.
    EXPECT_EQ(runInit(dir / "produit", again, againErr), 1);
    EXPECT_NE(againErr.str().find("manifest.toml' exists"), std::string::npos);
}

TEST(InspectJson, ParsesBackWithTheProductsFacts)
{
    ScratchDir dir;
    writeTree(dir);
    // The publisher's escaped quotes and the accented texts check that the JSON output escapes
    // them and the parser reads them back unchanged.
    std::string manifest = dir.write("manifest.toml", std::string(R"([product]
name = "Démo"
version = "2.1 bêta"
publisher = "Éditions \"Démo\""
url = "https://demo.example/"
[destination]
folder = "#Program Files#/Démo"
[uninstaller]
program = "uninst.exe"
[[language]]
code = "fr"
[[language]]
code = "en"
[[file]]
source = "doc/*.html"
menu_link = { name = "Aide", folders = ["Démo"] }
)"));
    BuildOptions o = test::quickBuild(dir, manifest, dir / "setup.exe");
    std::ostringstream buildOut, buildErr;
    ASSERT_EQ(runBuild(o, buildOut, buildErr), 0) << buildErr.str();

    InspectOptions io;
    io.setup = o.output;
    io.json = true;
    std::ostringstream out, err;
    ASSERT_EQ(runInspectJson(io, out, err), 0) << err.str();
    test::JsonValue doc;
    // The parser throws on malformed JSON; the raw output is shown when it does.
    ASSERT_NO_THROW(doc = test::JsonParser(out.str()).document()) << out.str();
    EXPECT_TRUE(doc["installer"]["accepts"].boolean);
    EXPECT_EQ(doc["identity"]["version"].text, "2.1 bêta");
    EXPECT_EQ(doc["identity"]["publisher"].text, "Éditions \"Démo\"");
    EXPECT_TRUE(doc["identity"]["no_repair"].boolean);
    // This manifest gives no id, so the empty text is expected.
    EXPECT_EQ(doc["identity"]["id"].text, "");
    EXPECT_TRUE(doc["identity"]["all_users"].boolean);
    EXPECT_FALSE(doc["identity"]["allow_downgrade"].boolean);
    ASSERT_EQ(doc["languages"].items.size(), 2u);
    const test::JsonValue& fr = doc["languages"][0];
    EXPECT_EQ(fr["product_name"].text, "Démo");
    EXPECT_EQ(fr["pages"][0].text, "welcome");
    EXPECT_EQ(fr["texts"]["messages"][0].text, "Installation de Démo");
    const test::JsonValue& files = fr["files"];
    // The pattern gives aide.html and index.html, in sorted order, and the uninstaller comes last.
    ASSERT_EQ(files.items.size(), 3u);  // two pages and the uninstaller
    EXPECT_EQ(files[0]["name"].text, "aide.html");
    EXPECT_EQ(files[0]["menu_link"]["name"].text, "Aide.lnk");
    // 11 is the length of "<p>aide</p>" as writeTree wrote it.
    EXPECT_EQ(files[0]["size"].number, 11);
    EXPECT_EQ(files[0]["systems"].items.size(), 6u);
    EXPECT_TRUE(files[2]["uninstaller"].boolean);
    EXPECT_EQ(doc["languages"][1]["texts"]["messages"][0].text, "Démo Setup");
    // The identity block must be among the listed blocks, whatever its position.
    bool sawIdentity = false;
    for (const test::JsonValue& b : doc["blocks"].items)
        sawIdentity = sawIdentity || b["kind"].text == "ProductIdentityBlock";
    EXPECT_TRUE(sawIdentity);
}

}  // namespace
}  // namespace pkg
