// The uninstaller that a manifest's [uninstaller] ships when it names no program: the one
// given to the build (--uninstaller), else $PACKAGER_UNINSTALLER, else the built one; and a
// clear error when none is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "commands.h"
#include "default_uninstaller.h"
#include "support.h"

namespace pkg {
namespace {

using test::ScratchDir;

// An [uninstaller] table without a program key, so the build must find the program elsewhere.
const char kManifest[] = R"(
[product]
name = "Démo"

[uninstaller]

[[language]]
code = "fr"

[[file]]
source = "lisezmoi.txt"
)";

// Writes the one file the manifest names and the manifest, then runs a quick build into setup.exe;
// the exit code is returned, standard error goes to errors, and standard output is dropped.
int Build(ScratchDir& dir, std::string* errors)
{
    dir.write("lisezmoi.txt", "Lisez-moi.\n");
    BuildOptions o =
        test::quickBuild(dir, dir.write("manifest.toml", kManifest), dir / "setup.exe");
    std::ostringstream out, err;
    int rc = runBuild(o, out, err);
    *errors = err.str();
    return rc;
}

TEST(DefaultUninstaller, ShippedWhenTheManifestNamesNoProgram)
{
    ScratchDir dir;
    std::string uninstaller = dir.write("bin/uninstall.exe", "MZ the built uninstaller");
    setDefaultUninstaller(uninstaller);
    std::string errors;
    ASSERT_EQ(Build(dir, &errors), 0) << errors;
    setDefaultUninstaller("");

    std::ostringstream out, err;
    ASSERT_EQ(runInspect({dir / "setup.exe", false, false}, out, err), 0) << err.str();
    const std::string s = out.str();
    // "MZ the built uninstaller" is 24 characters, so this shows the file given to
    // setDefaultUninstaller was shipped.
    EXPECT_NE(s.find("Uninstaller program: 24 bytes"), std::string::npos) << s;
    EXPECT_NE(s.find("\"uninstall.exe\" [uninstaller]"), std::string::npos) << s;
}

TEST(DefaultUninstaller, MissingOneIsAnErrorThatSaysWhatToGive)
{
    ScratchDir dir;
    setDefaultUninstaller("");
    // With no default set, the variable points at a file that is never written, so no source of
    // the program exists.
    setenv("PACKAGER_UNINSTALLER", (dir / "absent.exe").c_str(), 1);
    std::string errors;
    EXPECT_NE(Build(dir, &errors), 0);
    unsetenv("PACKAGER_UNINSTALLER");
    EXPECT_NE(errors.find("[uninstaller] without 'program'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("--uninstaller"), std::string::npos) << errors;
    // A failed build leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
}

}  // namespace
}  // namespace pkg
