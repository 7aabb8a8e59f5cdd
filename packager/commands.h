// The packager's subcommands: one options struct and one run function each. A run function
// writes what a person reads to `out`, failures to `err`, and returns the exit code:
// 0 success, 1 failure (the archive or the manifest is at fault), 2 wrong usage.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "defines.h"
#include "signing.h"

namespace pkg {

struct BuildOptions {
    std::string manifest;
    std::string output = "setup.exe";
    std::string stub;      // empty: see defaultStubPath
    bool fast = false;     // a middle deflate level, no bzip2 (quick trial builds)
    bool perFile = false;  // no solid chunks: every file coded on its own
    bool best = false;     // zopfli instead of libdeflate (slow, a little smaller)
    bool quiet = false;
    bool force = false;    // replace a read-only setup program or volume
    bool strict = false;   // a warning about the manifest fails the build
    int progress = -1;     // the progress line: -1 on a terminal unless quiet, 0 never, 1 always
    unsigned threads = 0;  // coding threads; 0: $PACKAGER_THREADS, else every core
    SignOptions sign;      // key empty: not signed
    Defines defines;       // -D name=value: ${name} in the manifest's strings
    // Called before each step that puts the output in place ("remove PATH", "rename PATH");
    // a test throws from it to see what a failure at that step leaves.
    std::function<void(const std::string&)> beforeStep;
};
int runBuild(const BuildOptions& options, std::ostream& out, std::ostream& err);

// The stub used when neither --stub nor the manifest names one: $PACKAGER_STUB, then
// installer.exe beside the packager program, then the Windows build's installer.exe.
std::string defaultStubPath();

struct InspectOptions {
    std::string setup;
    bool texts = true;     // each language's texts
    bool controls = true;  // the controls of every layout
    bool json = false;     // one JSON document instead of the text for people
};
int runInspect(const InspectOptions& options, std::ostream& out, std::ostream& err);
// The same content as one JSON document (described in packager/README.md).
int runInspectJson(const InspectOptions& options, std::ostream& out, std::ostream& err);

// Writes FOLDER/manifest.toml, licence.txt, files/readme.txt and files/doc/guide.txt: a
// product that builds as it is. Refuses to overwrite any of them.
int runInit(const std::string& folder, std::ostream& out, std::ostream& err);

// "packager VERSION" and the versions of the coding libraries.
std::string versionText();

struct VerifyOptions {
    std::string setup;
    bool quiet = false;
};
int runVerify(const VerifyOptions& options, std::ostream& out, std::ostream& err);

// `packager sign SETUP --key KEY.p12`: signs a setup program built earlier (in place, or into
// `output`); the signature covers the archive.
struct SignCommandOptions {
    std::string setup, output;
    SignOptions sign;
    bool quiet = false;
};
int runSign(const SignCommandOptions& options, std::ostream& out, std::ostream& err);

// `packager winget SETUP --id ID`: the package manager's three manifests for a built setup
// program, written into `output` as ID.yaml, ID.locale.LOCALE.yaml and ID.installer.yaml.
// What the setup does not carry (description, licence) comes from the options or from the
// product's manifest when one is named (its ${name} from `defines`).
struct WingetOptions {
    std::string setup, id;
    std::string url;          // InstallerUrl; empty: the product's address + the setup's name
    std::string output;       // the folder (made when missing); empty: the current one
    std::string releaseDate;  // YYYY-MM-DD; empty: the setup's modification date (UTC)
    std::string locale;       // empty: the setup's first language
    std::string description, licence;  // empty: from the manifest
    std::string manifest;              // the product's manifest; empty: none
    Defines defines;
    bool quiet = false;
};
int runWinget(const WingetOptions& options, std::ostream& out, std::ostream& err);

// The name of the Uninstall key that an installation in the language of `productName`
// writes: the package manager's ProductCode.
std::string uninstallEntryName(const std::string& productId, const std::string& productName);

}  // namespace pkg
