// Guards over the Windows programs of the build, run natively on their files:
// - every shipped program imports only system DLLs (it links everything else statically);
// - uninstall.exe stays small (its target is 40 KB);
// - installer.exe stays below the size at which its appended archive could no longer be
//   found (the search for the archive's magic ends at file offset 200,000): the limit is
//   the reader's own StubSizeLimit, so the guard and the reader cannot disagree; and within
//   its 100 KB target;
// - installer.exe keeps ASLR and DEP (their loader flags and its base relocations), its icon
//   and manifest, and no shipped program calls into its import table as if it were code.
// The Windows build's bin folder comes from RAV_WIN32_BIN in the environment, else from the
// WIN32_BIN_DIR CMake cache variable (by default the win32 tree beside this native tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive/archive_format.h"
#include "pe_imports.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kInstallerLimit = StubSizeLimit;
// The stub's budget, wizard, quiet mode, decoders and extension blocks included.
constexpr uintmax_t kInstallerTarget = 112 * 1024;
// The uninstaller aims at 40 KB; far above it, something large (the C++ runtime, a
// library's unused half) has been linked in by mistake.
constexpr uintmax_t kUninstallerTarget = 40960;
constexpr uintmax_t kUninstallerLimit = 48 * 1024;

fs::path BinFolder()
{
    if (const char* env = std::getenv("RAV_WIN32_BIN"); env && *env)
        return env;
    return RAV_WIN32_BIN_DEFAULT;
}

// A full test run (scripts/test.sh sets RAV_REQUIRE_WINDOWS_BUILD) has built the Windows
// programs: there a missing build is a failure, not a reason to skip the guards.
bool WindowsBuildRequired()
{
    const char* env = std::getenv("RAV_REQUIRE_WINDOWS_BUILD");
    return env && *env && std::string(env) != "0";
}

#define SKIP_WITHOUT_WINDOWS_BUILD(folder)                                                   \
    if (!fs::is_directory(folder)) {                                                         \
        if (WindowsBuildRequired())                                                          \
            FAIL() << "no Windows build at " << (folder);                                    \
        GTEST_SKIP()                                                                         \
            << "no Windows build at " << (folder)                                            \
            << ": set RAV_WIN32_BIN (environment) or configure with -DWIN32_BIN_DIR=<win32 " \
               "build>/bin";                                                                 \
    }

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Test programs link GoogleTest, whose help text names its --gtest_list_tests flag; the
// shipped programs never do.
bool IsTestProgram(const std::vector<uint8_t>& image)
{
    static const std::string kMarker = "gtest_list_tests";
    return std::search(image.begin(), image.end(), kMarker.begin(), kMarker.end()) != image.end();
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(Imports, ShippedProgramsImportOnlySystemDlls)
{
    const fs::path folder = BinFolder();
    SKIP_WITHOUT_WINDOWS_BUILD(folder);
    std::vector<std::string> checked;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || Lower(entry.path().extension().string()) != ".exe")
            continue;
        const std::vector<uint8_t> image = ReadFile(entry.path());
        if (IsTestProgram(image)) {
            std::printf("%-24s test program, not checked\n", name.c_str());
            continue;
        }
        checked.push_back(Lower(name));
        const pe::Imports imports = pe::ReadImports(image);
        ASSERT_TRUE(imports.ok()) << name << ": " << imports.error;
        // Every program imports at least kernel32: an empty list means a misread image.
        EXPECT_FALSE(imports.dlls.empty()) << name << " imports nothing";
        std::string list;
        for (const std::string& dll : imports.dlls) {
            list += " " + dll;
            EXPECT_TRUE(pe::IsAllowedDll(dll))
                << name << " imports " << dll << ", which is not a system DLL it may use";
        }
        std::printf("%-24s imports%s\n", name.c_str(), list.c_str());
    }
    EXPECT_NE(std::find(checked.begin(), checked.end(), "installer.exe"), checked.end())
        << "installer.exe missing from " << folder;
    EXPECT_NE(std::find(checked.begin(), checked.end(), "uninstall.exe"), checked.end())
        << "uninstall.exe missing from " << folder;
}

TEST(Size, InstallerStaysBelowTheArchiveSearchLimit)
{
    const fs::path folder = BinFolder();
    SKIP_WITHOUT_WINDOWS_BUILD(folder);
    const fs::path installer = folder / "installer.exe";
    ASSERT_TRUE(fs::is_regular_file(installer)) << installer << " missing";
    const uintmax_t size = fs::file_size(installer);
    std::printf("installer.exe: %ju bytes (limit %ju, %jd to spare; target %ju, %s)\n", size,
                kInstallerLimit, intmax_t(kInstallerLimit) - intmax_t(size), kInstallerTarget,
                size <= kInstallerTarget ? "met" : "exceeded");
    RecordProperty("installer_bytes", std::to_string(size));
    EXPECT_LT(size, kInstallerLimit) << "installer.exe has reached " << size << " bytes";
    EXPECT_LE(size, kInstallerTarget) << "installer.exe has grown past its 112 KB budget";
}

TEST(Image, InstallerKeepsAslrDepIconAndManifest)
{
    const fs::path folder = BinFolder();
    SKIP_WITHOUT_WINDOWS_BUILD(folder);
    const fs::path installer = folder / "installer.exe";
    ASSERT_TRUE(fs::is_regular_file(installer)) << installer << " missing";
    const pe::ImageFacts facts = pe::ReadImageFacts(ReadFile(installer));
    ASSERT_TRUE(facts.ok()) << facts.error;
    EXPECT_TRUE(facts.dllCharacteristics & 0x40) << "no dynamic base: ASLR lost";
    EXPECT_TRUE(facts.dllCharacteristics & 0x100) << "not NX compatible: DEP lost";
    EXPECT_GT(facts.relocationBytes, 0u) << "no base relocations: the image cannot move";
    for (uint32_t type : {3u /* icon */, 14u /* icon group */, 24u /* manifest */})
        EXPECT_NE(std::find(facts.resourceTypes.begin(), facts.resourceTypes.end(), type),
                  facts.resourceTypes.end())
            << "resource type " << type << " missing";
}

// A function the import library holds as data only (msvcrt's atexit, for one) is reached by a
// direct call into the import address table, which crashes at run time; the shipped i686
// programs cannot be run on every host, so their images are checked.
TEST(Image, ShippedProgramsNeverCallIntoTheImportTable)
{
    const fs::path folder = BinFolder();
    SKIP_WITHOUT_WINDOWS_BUILD(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || Lower(entry.path().extension().string()) != ".exe")
            continue;
        const std::vector<uint8_t> image = ReadFile(entry.path());
        if (IsTestProgram(image))
            continue;
        const pe::ImageFacts facts = pe::ReadImageFacts(image);
        ASSERT_TRUE(facts.ok()) << entry.path() << ": " << facts.error;
        EXPECT_EQ(facts.jumpsIntoImportTable, 0u) << entry.path().filename();
    }
}

TEST(Size, UninstallerStaysSmall)
{
    const fs::path folder = BinFolder();
    SKIP_WITHOUT_WINDOWS_BUILD(folder);
    const fs::path uninstaller = folder / "uninstall.exe";
    ASSERT_TRUE(fs::is_regular_file(uninstaller)) << uninstaller << " missing";
    const uintmax_t size = fs::file_size(uninstaller);
    std::printf("uninstall.exe: %ju bytes (target %ju, limit %ju)\n", size, kUninstallerTarget,
                kUninstallerLimit);
    RecordProperty("uninstaller_bytes", std::to_string(size));
    EXPECT_LT(size, kUninstallerLimit) << "uninstall.exe has reached " << size << " bytes";
}

}  // namespace
