// `${name}` in the manifest's strings, given by `-D name=value`: what each string becomes,
// the literal escape, the `$` that other syntax holds, and the faults at their place.
#include <gtest/gtest.h>

#include "defines.h"
#include "manifest.h"
#include "support.h"
#include "text_encoding.h"

namespace pkg {
namespace {

using test::ScratchDir;

const Defines kDefines = {
    {"version", "2.4.1"}, {"dir", "Carnet 2"}, {"empty", ""}, {"build.no", "17"}, {"args", "a=b"}};

// Lines 1 to 6; the case's text follows as line 7.
const char kProduct[] =
    "[product]\nname = \"Démo\"\n[[language]]\ncode = \"fr\"\n[[file]]\nsource = \"a.txt\"\n";

struct Expanded {
    const char* name;
    const char* manifest;  // after kProduct's [[file]]; may open later tables
    const char* expect;    // what the product shows of it (see valueOf)
};

// The string the case looks at: the first file's run arguments, its name or the default
// folder.
std::string valueOf(const Product& p, const std::string& caseName)
{
    if (caseName.rfind("Folder", 0) == 0)
        return fromCp1252(p.languages[0].defaultFolder.value_or(""));
    if (caseName.rfind("Name", 0) == 0)
        return fromCp1252(p.files[0].record.strings[StringName]);
    return fromCp1252(p.files[0].record.strings[StringRunArgs]);
}

const Expanded kExpanded[] = {
    {"Whole", "run = { when = \"after-files\", args = \"${version}\" }", "2.4.1"},
    {"Inside", "run = { when = \"after-files\", args = \"/v:${version}/${build.no}\" }",
     "/v:2.4.1/17"},
    {"EmptyValue", "run = { when = \"after-files\", args = \"[${empty}]\" }", "[]"},
    {"ValueWithEqualSign", "run = { when = \"after-files\", args = \"${args}\" }", "a=b"},
    {"LiteralEscape", "run = { when = \"after-files\", args = \"$${version} $$${dir}\" }",
     "${version} $${dir}"},
    {"OtherDollarsKept", "run = { when = \"after-files\", args = \"$1 $$ $version C:\\\\$Temp\" }",
     "$1 $$ $version C:\\$Temp"},
    {"LiteralString", "run = { when = \"after-files\", args = 'x ${version}' }", "x 2.4.1"},
    {"NameTable", "name = { fr = \"${dir}/a.txt\" }", "Carnet 2\\a.txt"},
    {"FolderBesideMacro", "[destination]\nfolder = \"#Program Files#/${dir}\"",
     "#Program Files#\\Carnet 2"},
};

class DefineExpansion : public ::testing::TestWithParam<Expanded> {};

TEST_P(DefineExpansion, GivesTheValue)
{
    const Expanded& c = GetParam();
    ScratchDir dir;
    dir.write("a.txt", "a");
    std::string text = std::string(kProduct) + c.manifest + "\n";
    Product p = parseManifest(text, dir / "manifest.toml", kDefines);
    EXPECT_EQ(valueOf(p, c.name), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefineExpansion, ::testing::ValuesIn(kExpanded),
                         [](const auto& info) { return std::string(info.param.name); });

struct DefineFault {
    const char* name;
    const char* line7;  // line 7 of the manifest (more lines may follow)
    const char* where;  // "line:column" of the `${`
    const char* says;
};

const DefineFault kFaults[] = {
    {"Undefined", "run = { when = \"after-files\", args = \"1.${minor}\" }", "7:41",
     "'${minor}' is not defined: give -D minor=VALUE"},
    {"SecondUndefined", "run = { when = \"after-files\", args = \"${version}-${rc}\" }", "7:50",
     "'${rc}' is not defined"},
    {"AfterEscape", "run = { when = \"after-files\", args = \"$${x} ${x}\" }", "7:45",
     "'${x}' is not defined"},
    {"AfterNonAscii", "name = \"Démo ${nom}.txt\"", "7:14", "'${nom}' is not defined"},
    {"Unclosed", "run = { when = \"after-files\", args = \"${version\" }", "7:39",
     "without its closing '}'"},
    {"NotAName", "run = { when = \"after-files\", args = \"${1x}\" }", "7:39", "is not a name"},
    {"EmptyName", "run = { when = \"after-files\", args = \"${}\" }", "7:39", "is not a name"},
    {"MultilineSecondLine",
     "run = { when = \"after-files\" }\n[destination]\nfolder = \"\"\"\nC:/x/\n  ${where}\"\"\"",
     "11:3", "'${where}' is not defined"},
    {"FirstInTheFile", "[setup]\nstub = \"${s}\"\n[destination]\nfolder = \"${b}\"", "8:9",
     "'${s}' is not defined"},  // [destination] sorts first among the tables
    {"InArray", "menu_link = { name = \"L\", folders = [\"A\", \"B ${group}\"] }", "7:46",
     "'${group}' is not defined"},
};

class DefineError : public ::testing::TestWithParam<DefineFault> {};

TEST_P(DefineError, NamesThePlace)
{
    const DefineFault& c = GetParam();
    ScratchDir dir;
    dir.write("a.txt", "a");
    std::string path = dir / "manifest.toml";
    try {
        parseManifest(std::string(kProduct) + c.line7 + "\n", path, kDefines);
        FAIL() << "accepted";
    } catch (const Failure& e) {
        std::string message = e.what();
        EXPECT_EQ(message.rfind(path + ":" + c.where + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DefineError, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The version a pipeline passes, in a multi-line string of [product].
TEST(Defines, VersionOfTheProduct)
{
    ScratchDir dir;
    dir.write("a.txt", "a");
    Product p = parseManifest("[product]\nname = \"Démo\"\nversion = \"\"\"\n${version} (build "
                              "${build.no})\"\"\"\n[[language]]\ncode = \"fr\"\n[[file]]\nsource = "
                              "\"a.txt\"\n",
                              dir / "manifest.toml", kDefines);
    EXPECT_EQ(p.identity.version, "2.4.1 (build 17)");
}

// A definition that no string uses is most likely misspelt: a warning (a failure with
// --strict), not silence.
TEST(Defines, UnusedDefinitionWarns)
{
    ScratchDir dir;
    dir.write("a.txt", "a");
    Product p = parseManifest(std::string(kProduct) + "name = \"${dir}.txt\"\n",
                              dir / "manifest.toml", {{"dir", "d"}, {"verison", "2"}});
    std::vector<std::string> aboutDefines;
    for (const Warning& w : p.warnings)
        if (w.message.rfind("-D ", 0) == 0)
            aboutDefines.push_back(w.where.str() + ": " + w.message);
    ASSERT_EQ(aboutDefines.size(), 1u);  // 'dir' is used
    EXPECT_EQ(aboutDefines[0], dir / "manifest.toml" +
                                   ": -D verison is given but no string of the manifest holds "
                                   "${verison}");
}

TEST(Defines, CommandLineDefinitions)
{
    Defines d;
    EXPECT_TRUE(addDefine(d, "version=1.2"));
    EXPECT_TRUE(addDefine(d, "a.b-c_d="));
    EXPECT_TRUE(addDefine(d, "version=1.3=x"));  // a later one replaces; the value keeps '='
    EXPECT_EQ(d.at("version"), "1.3=x");
    EXPECT_EQ(d.at("a.b-c_d"), "");
    for (const char* bad : {"version", "=1", "1v=1", "v w=1", "${v}=1", "-v=1"})
        EXPECT_FALSE(addDefine(d, bad)) << bad;
}

}  // namespace
}  // namespace pkg
