// Path macros over a table of fake system look-ups: the splitting of texts, every macro
// with its fallbacks on both system families, the measuring call and the bounds.
#include <gtest/gtest.h>

#include <map>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "base/shared.h"
#include "core/macros.h"

namespace {

// The fake system: folders and values that a test can remove.
struct FakeSystem {
    std::string windows = "C:\\WINDOWS";
    std::string system = "C:\\WINDOWS\\SYSTEM32";
    // When false, every value look-up reports the key itself missing, before the values map is
    // searched.
    bool keyPresent = true;
    std::map<std::string, std::string> values = {
        {"ProgramFilesDir", "C:\\Program Files"},
        {"CommonFilesDir", "C:\\Program Files\\Fichiers communs"}};
    // Shell folders keyed by the Folder constants; erasing one makes FakeShell fail for that
    // folder, which is what drives the fallbacks below.
    std::map<int, std::string> shell = {
        {FolderPersonal, "C:\\Users\\ana\\Documents"},
        {FolderAppData, "C:\\Users\\ana\\AppData\\Roaming"},
        {FolderLocalAppData, "C:\\Users\\ana\\AppData\\Local"},
        {FolderProfile, "C:\\Users\\ana"},
    };
    uint32_t today = 20050105;
};
// One shared instance read by all the look-ups; SetUp replaces it before each test, so one test's
// changes do not reach the next.
FakeSystem Fake;

bool FakeWindows(char* out, uint32_t size)
{
    return CopyText(out, size, Fake.windows.c_str());
}
bool FakeSystemFolder(char* out, uint32_t size)
{
    return CopyText(out, size, Fake.system.c_str());
}
// Three outcomes let a test tell a missing key from a missing value: KeyMissing first, then
// ValueMissing, else the text is copied and ValueRead returned.
ValueLookup FakeValue(const char* name, char* out, uint32_t size)
{
    if (!Fake.keyPresent)
        return KeyMissing;
    auto it = Fake.values.find(name);
    if (it == Fake.values.end())
        return ValueMissing;
    CopyText(out, size, it->second.c_str());
    return ValueRead;
}
bool FakeShell(int folder, char* out, uint32_t size)
{
    auto it = Fake.shell.find(folder);
    return it != Fake.shell.end() && CopyText(out, size, it->second.c_str());
}
uint32_t FakeToday()
{
    return Fake.today;
}
// The look-ups in the order MacroSources takes them; every test expands through this table, never
// the real system.
const MacroSources FakeSources = {FakeWindows, FakeSystemFolder, FakeValue, FakeShell, FakeToday};

std::string Expand(const char* text, uint32_t size = 260)
{
    // Filled with 0xCC rather than zeros, so the result reads as a string only up to a terminator
    // the expansion wrote itself.
    std::string out(size, '\xCC');
    ExpandMacrosWith(out.data(), text, size, &FakeSources);
    return std::string(out.c_str());
}

class Macros : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake = FakeSystem();
        ResetGlobals();
        // Every test runs as NT unless it clears IsNt, as FallbacksOutsideNt does.
        IsNt = true;
        CopyText(InstallDir, PathBufferSize, "D:\\Apps\\Tool\\");
        CopyText(ProgramPath, PathBufferSize, "E:\\Disk1\\setup.exe");
    }
};

TEST_F(Macros, SplittingOfTexts)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"#Program Files#\\Zadi", "C:\\Program Files\\Zadi"},
        {"#program files#\\Zadi", "C:\\Program Files\\Zadi"},
        {"#Foo#\\x", "\\x"},
        {"a#b", "a#b"},
        {"##", ""},
        {"#", "#"},
        {"", ""},
        {"x#Windows#y#System#z", "xC:\\WINDOWSyC:\\WINDOWS\\SYSTEM32z"},
        {"#Windows##System#", "C:\\WINDOWSC:\\WINDOWS\\SYSTEM32"},
        {"#Windows# # tail", "C:\\WINDOWS # tail"},
        {"plain text", "plain text"},
    };
    // Names match in any case, an unknown name such as #Foo# expands to nothing, and a '#' with no
    // closing partner stays as text.
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.result) << c.text;
}

TEST_F(Macros, EachMacroOnNt)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"#Windows#", "C:\\WINDOWS"},
        {"#System#", "C:\\WINDOWS\\SYSTEM32"},
        {"#CommonFiles#", "C:\\Program Files\\Fichiers communs"},
        {"#MyDocuments#", "C:\\Users\\ana\\Documents"},
        {"#AppData#", "C:\\Users\\ana\\AppData\\Roaming"},
        {"#LocalAppData#", "C:\\Users\\ana\\AppData\\Local"},
        {"#UserDir#", "C:\\Users\\ana"},
        {"#InstallDir#", "D:\\Apps\\Tool"},
        {"#SourceDir#", "E:\\Disk1"},
        {"#Date#", "20050105"},
        {"#DATE#", "20050105"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.text), c.result) << c.text;
    // A root folder keeps its backslash, while "D:\\Apps\\Tool\\" above lost its trailing one.
    CopyText(InstallDir, PathBufferSize, "D:\\");
    EXPECT_EQ(Expand("#InstallDir#"), "D:\\");
    // SourceDir is the folder of ProgramPath; at a root it keeps the backslash, giving "E:\\".
    CopyText(ProgramPath, PathBufferSize, "E:\\setup.exe");
    EXPECT_EQ(Expand("#SourceDir#"), "E:\\");
    Fake.windows = "C:\\WINDOWS\\";
    EXPECT_EQ(Expand("#Windows#"), "C:\\WINDOWS");
}

TEST_F(Macros, FallbacksOnNt)
{
    Fake.values.erase("CommonFilesDir");
    // With CommonFilesDir gone, the Program Files value plus "\\Common Files" takes its place.
    EXPECT_EQ(Expand("#CommonFiles#"), "C:\\Program Files\\Common Files");
    Fake.shell.erase(FolderLocalAppData);
    // Without the shell's local folder, AppData's last part is replaced: "...\\AppData\\Roaming"
    // becomes "...\\AppData\\Local Settings\\Application Data".
    EXPECT_EQ(Expand("#LocalAppData#"),
              "C:\\Users\\ana\\AppData\\Local Settings\\Application Data");
    Fake.shell.erase(FolderProfile);
    // Without the profile, UserDir is AppData's parent folder.
    EXPECT_EQ(Expand("#UserDir#"), "C:\\Users\\ana\\AppData");
    Fake.shell[FolderAppData] = "Roaming";
    // An AppData with no backslash has no parent to take, and both fallbacks give "c:\\".
    EXPECT_EQ(Expand("#UserDir#"), "c:\\");
    EXPECT_EQ(Expand("#LocalAppData#"), "c:\\");
    Fake.shell.clear();
    // With no shell folder at all, these macros are left as written, '#' signs included.
    for (const char* stays : {"#AppData#", "#LocalAppData#", "#UserDir#", "#MyDocuments#"})
        EXPECT_EQ(Expand(stays), stays);
    Fake.values.clear();
    EXPECT_EQ(Expand("#Program Files#\\A"), "#Program Files#\\A");
    EXPECT_EQ(Expand("#CommonFiles#"), "#CommonFiles#");
    // A missing key gives the same result as a missing value.
    Fake.keyPresent = false;
    EXPECT_EQ(Expand("#CommonFiles#"), "#CommonFiles#");
}

TEST_F(Macros, FallbacksOutsideNt)
{
    IsNt = false;
    Fake.shell.erase(FolderLocalAppData);
    // Outside NT, LocalAppData falls back to AppData unchanged rather than to its parent.
    EXPECT_EQ(Expand("#LocalAppData#"), "C:\\Users\\ana\\AppData\\Roaming");
    Fake.shell.clear();
    // With no shell folders, AppData and LocalAppData come from the Windows folder plus
    // "\\Application Data", UserDir is the Windows folder, and MyDocuments stays as written.
    EXPECT_EQ(Expand("#AppData#"), "C:\\WINDOWS\\Application Data");
    EXPECT_EQ(Expand("#LocalAppData#"), "C:\\WINDOWS\\Application Data");
    EXPECT_EQ(Expand("#UserDir#"), "C:\\WINDOWS");
    EXPECT_EQ(Expand("#MyDocuments#"), "#MyDocuments#");
}

TEST_F(Macros, MeasuringAndCutting)
{
    const char* text = "#Program Files#\\Zadi\\#Date#";
    // A null destination only measures: the return value is the full expanded length.
    uint32_t length = ExpandMacrosWith(nullptr, text, MacroWorkSize, &FakeSources);
    EXPECT_EQ(length, std::string("C:\\Program Files\\Zadi\\20050105").size());
    std::string exact(length + 1, 'x');
    EXPECT_EQ(ExpandMacrosWith(exact.data(), text, length + 1, &FakeSources), length);
    EXPECT_STREQ(exact.c_str(), "C:\\Program Files\\Zadi\\20050105");
    // A small destination receives a cut, terminated text; nothing beyond it.
    char small[8 + 4];
    std::memset(small, 'Z', sizeof small);
    // The return is still the full length, 30 here, though only 7 characters and the terminator
    // fit in 8 bytes.
    EXPECT_EQ(ExpandMacrosWith(small, text, 8, &FakeSources), length);
    EXPECT_STREQ(small, "C:\\Prog");
    // The four guard bytes past the given size keep their 'Z', so nothing was written beyond it.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(small[i], 'Z');
}

TEST_F(Macros, ExpansionsBeyondTheWorkBuffer)
{
    // 300 macros of 259 characters each would need 77,700 bytes.
    Fake.windows = std::string(259, 'w');
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "#Windows#";
    uint32_t length = ExpandMacrosWith(nullptr, text.c_str(), MacroWorkSize, &FakeSources);
    EXPECT_LT(length, MacroWorkSize);
    // Expansion stops before the work buffer fills; the lower bound allows the macros that no
    // longer fit to be dropped, leaving less than two result buffers unused.
    EXPECT_GT(length, MacroWorkSize - 2 * MacroResultSize);
    // Plain text longer than the buffer is cut too.
    std::string plain(70000, 'p');
    // Plain text is cut to the work buffer less one byte for the terminator.
    EXPECT_EQ(ExpandMacrosWith(nullptr, plain.c_str(), MacroWorkSize, &FakeSources),
              MacroWorkSize - 1);
    // A macro text longer than a result buffer is an unknown macro.
    std::string longMacro = "#" + std::string(1000, 'm') + "#end";
    // The 1000-character name is dropped like any unknown macro, leaving only the text after it.
    EXPECT_EQ(Expand(longMacro.c_str()), "end");
}

TEST_F(Macros, ResolveInPlace)
{
    char buffer[MacroResultSize] = "#InstallDir#";
    // The result is written over the macro text in the same buffer.
    ResolveMacroWith(buffer, &FakeSources);
    EXPECT_STREQ(buffer, "D:\\Apps\\Tool");
    CopyText(buffer, sizeof buffer, "#Nothing#");
    ResolveMacroWith(buffer, &FakeSources);
    // An unknown macro resolves to the empty string.
    EXPECT_STREQ(buffer, "");
    // A value filling the whole buffer plus the Common Files suffix stays inside it.
    Fake.values.erase("CommonFilesDir");
    Fake.values["ProgramFilesDir"] = std::string(255, 'q');
    CopyText(buffer, sizeof buffer, "#CommonFiles#");
    ResolveMacroWith(buffer, &FakeSources);
    // 255 characters plus the suffix would overrun the buffer; the result is cut to fill it
    // exactly, terminator included.
    EXPECT_EQ(std::strlen(buffer), MacroResultSize - 1);
}

}  // namespace
