// The packager's entry: reads the subcommand and its options, and calls its run function.
//
//   packager build MANIFEST [-o SETUP] [--stub INSTALLER] [--uninstaller UNINSTALL]
//                  [--fast | --best] [--threads N] [--force] [--progress] [--quiet] [--strict]
//                  [--sign KEY.p12 [--timestamp URL]]
//   packager sign SETUP --key KEY.p12 [--timestamp URL] [-o SIGNED] [--quiet]
//   packager inspect SETUP [--no-texts] [--no-controls] [--json]
//   packager verify SETUP [--quiet]
//   packager winget SETUP --id ID [--url URL] [-o FOLDER] [--release-date YYYY-MM-DD]
//                   [--locale LOCALE] [--description TEXT] [--licence NAME]
//                   [--manifest MANIFEST [-D name=value]...] [--quiet]
//   packager init [FOLDER]
//   packager --version
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "default_uninstaller.h"

namespace {

// This help text is printed to standard output for help, and to standard error after every usage
// problem.
const char kUsage[] =
    "usage:\n"
    "  packager init [FOLDER]\n"
    "      writes a small commented manifest (and the files it names) that builds as it is\n"
    "  packager build MANIFEST [-o SETUP] [--stub INSTALLER] [--uninstaller UNINSTALL]\n"
    "                 [--fast | --best] [--per-file] [--threads N] [--force] [--progress]\n"
    "                 [--quiet] [--strict] [--sign KEY.p12 [--timestamp URL]] [-D name=value]...\n"
    "      builds the setup program SETUP (default setup.exe, and its volumes SETUP.D01...) from\n"
    "      the TOML manifest; INSTALLER is the stub (default: $PACKAGER_STUB, installer.exe "
    "beside\n"
    "      this program, or the Windows build's installer.exe); --fast codes quicker and a little\n"
    "      larger, --best with zopfli (much slower, about 1 % smaller); --per-file codes every "
    "file\n"
    "      on its own (zlib or bzip2) instead of the default solid LZMA chunks of consecutive\n"
    "      files that older installers cannot read; N coding threads (default\n"
    "      $PACKAGER_THREADS or every core; the output does not depend on it); --force replaces a\n"
    "      read-only SETUP; --progress draws the progress line even when not on a terminal;\n"
    "      UNINSTALL is the uninstaller shipped by an [uninstaller] without 'program' (default:\n"
    "      $PACKAGER_UNINSTALLER, uninstall.exe beside this program, or the Windows build's);\n"
    "      --strict fails on a warning about the manifest; --sign signs SETUP with the key and\n"
    "      certificate of KEY.p12 (Authenticode, SHA-256, after the archive is appended); the\n"
    "      key's password is read from $PACKAGER_KEY_PASSWORD; URL is an RFC 3161 time-stamp\n"
    "      server; -D gives ${name} in the manifest's strings its value\n"
    "  packager sign SETUP --key KEY.p12 [--timestamp URL] [-o SIGNED] [--quiet]\n"
    "      signs a setup program built earlier, in place or into SIGNED (password as above)\n"
    "  packager inspect SETUP [--no-texts] [--no-controls] [--json]\n"
    "      shows the blocks, settings, texts, pages and file lists of a setup program;\n"
    "      --json as one JSON document\n"
    "  packager verify SETUP [--quiet]\n"
    "      decodes every block and every file across the volumes and checks sizes and checksums\n"
    "  packager winget SETUP --id ID [--url URL] [-o FOLDER] [--release-date YYYY-MM-DD]\n"
    "                  [--locale LOCALE] [--description TEXT] [--licence NAME]\n"
    "                  [--manifest MANIFEST [-D name=value]...] [--quiet]\n"
    "      writes the Windows package manager's manifests for SETUP (ID.yaml,\n"
    "      ID.locale.LOCALE.yaml, ID.installer.yaml) into FOLDER (default: the current one);\n"
    "      URL is where SETUP is downloaded from (default: the product's address/SETUP);\n"
    "      the description and licence come from MANIFEST's [product] when not given\n"
    "  packager --version\n";

// Prints the problem and then the full usage to standard error. Exit code 2 keeps command-line
// mistakes distinct from the 0 and 1 that runInspect returns.
int usage(const std::string& problem)
{
    std::cerr << "packager: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage("no command");
    const std::string command = args[0];
    // Help and version are recognised only as the first argument, before any option parsing, and
    // both exit 0.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version" || command == "version") {
        std::cout << pkg::versionText() << "\n";
        return 0;
    }
    // init is handled before the option loop, so it accepts no options. A second argument is the
    // folder, and an empty string is passed when none is given.
    if (command == "init") {
        if (args.size() > 2)
            return usage("'init' takes at most one folder");
        return pkg::runInit(args.size() == 2 ? args[1] : "", std::cout, std::cerr);
    }
    // Every command's option set is created. Each option below is accepted only for the commands
    // it names, and the sets of other commands keep their defaults.
    std::vector<std::string> positional;
    pkg::BuildOptions build;
    pkg::InspectOptions inspect;
    pkg::VerifyOptions verify;
    pkg::SignCommandOptions sign;
    pkg::WingetOptions winget;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as this option's value by advancing i, so the loop does not see
        // it again. Returns null when the option is the last argument.
        auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        // -D takes its definition either attached, as -Dname=value, or as the next argument, as -D
        // name=value. v pointing at a itself marks the attached form. A missing value, or a
        // definition that addDefine rejects, is a usage error.
        if ((command == "build" || command == "winget") && a.rfind("-D", 0) == 0) {
            const std::string* v = a.size() > 2 ? &a : value();
            std::string definition = v == &a ? a.substr(2) : v ? *v : "";
            if (!v ||
                !pkg::addDefine(command == "build" ? build.defines : winget.defines, definition))
                return usage("-D needs name=value (a name of letters, digits, '_', '-', '.')");
        } else if (command == "winget" &&
                   (a == "-o" || a == "--output" || a == "--id" || a == "--url" ||
                    a == "--release-date" || a == "--locale" || a == "--description" ||
                    a == "--licence" || a == "--manifest")) {
            const std::string* v = value();
            if (!v)
                return usage(a + " needs a value");
            // The conditional chain selects which winget field receives the value; -o and --output
            // fall through to output.
            std::string& field = a == "--id"             ? winget.id
                                 : a == "--url"          ? winget.url
                                 : a == "--release-date" ? winget.releaseDate
                                 : a == "--locale"       ? winget.locale
                                 : a == "--description"  ? winget.description
                                 : a == "--licence"      ? winget.licence
                                 : a == "--manifest"     ? winget.manifest
                                                         : winget.output;
            field = *v;
        } else if (command == "build" && (a == "-o" || a == "--output")) {
            const std::string* v = value();
            if (!v)
                return usage(a + " needs a path");
            build.output = *v;
        } else if (command == "build" && a == "--stub") {
            const std::string* v = value();
            if (!v)
                return usage("--stub needs a path");
            build.stub = *v;
        } else if (command == "build" && a == "--uninstaller") {
            const std::string* v = value();
            if (!v)
                return usage("--uninstaller needs a path");
            pkg::setDefaultUninstaller(*v);
        } else if ((command == "build" && a == "--sign") || (command == "sign" && a == "--key")) {
            const std::string* v = value();
            if (!v)
                return usage(a + " needs a PKCS#12 key file");
            build.sign.key = sign.sign.key = *v;
        } else if ((command == "build" || command == "sign") && a == "--timestamp") {
            const std::string* v = value();
            if (!v)
                return usage("--timestamp needs a time-stamp server URL");
            build.sign.timestamp = sign.sign.timestamp = *v;
        } else if (command == "sign" && (a == "-o" || a == "--output")) {
            const std::string* v = value();
            if (!v)
                return usage(a + " needs a path");
            sign.output = *v;
        } else if (command == "build" && a == "--fast") {
            build.fast = true;
        } else if (command == "build" && a == "--best") {
            build.best = true;
        } else if (command == "build" && a == "--per-file") {
            build.perFile = true;
        } else if (command == "build" && a == "--strict") {
            build.strict = true;
        } else if (command == "inspect" && a == "--json") {
            inspect.json = true;
        } else if (command == "build" && a == "--force") {
            build.force = true;
        } else if (command == "build" && a == "--progress") {
            build.progress = 1;
        } else if (command == "build" && a == "--threads") {
            // The value must be a whole decimal number within 1..256. strtol has to reach the end
            // of the string, so 8 passes, while 8x fails. An empty value parses as 0 and is
            // refused.
            const std::string* v = value();
            char* end = nullptr;
            long n = v ? std::strtol(v->c_str(), &end, 10) : 0;
            if (!v || *end != '\0' || n < 1 || n > 256)
                return usage("--threads needs a number from 1 to 256");
            build.threads = static_cast<unsigned>(n);
        } else if ((command == "build" || command == "verify" || command == "sign" ||
                    command == "winget") &&
                   a == "--quiet") {
            // --quiet is shared by four commands and is simply set in every option set.
            build.quiet = verify.quiet = sign.quiet = winget.quiet = true;
        } else if (command == "inspect" && a == "--no-texts") {
            inspect.texts = false;
        } else if (command == "inspect" && a == "--no-controls") {
            inspect.controls = false;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option '" + a + "' for '" + command + "'");
        } else {
            positional.push_back(a);
        }
    }
    // The command name and the cross-option checks are tested only after the whole loop, so
    // options and the positional argument may come in any order.
    if (command != "build" && command != "inspect" && command != "verify" && command != "sign" &&
        command != "winget")
        return usage("unknown command '" + command + "'");
    // A --timestamp without --sign is refused for build. For sign, the missing --key check below
    // covers the same case.
    if (command == "build" && build.sign.key.empty() && !build.sign.timestamp.empty())
        return usage("--timestamp goes with --sign");
    if (command == "winget" && winget.id.empty())
        return usage("'winget' needs --id Publisher.Product");
    if (command == "winget" && !winget.defines.empty() && winget.manifest.empty())
        return usage("-D goes with --manifest");
    if (command == "sign" && sign.sign.key.empty())
        return usage("'sign' needs --key KEY.p12");
    // Only the build branches set fast and best, so this check can only trigger for build.
    if (build.fast && build.best)
        return usage("give --fast or --best, not both");
    // Every remaining command takes exactly one positional argument: the manifest for build, and
    // the setup program for the others.
    if (positional.size() != 1)
        return usage(std::string("'") + command + "' takes one " +
                     (command == "build" ? "manifest" : "setup program"));
    if (command == "build") {
        build.manifest = positional[0];
        return pkg::runBuild(build, std::cout, std::cerr);
    }
    if (command == "winget") {
        winget.setup = positional[0];
        return pkg::runWinget(winget, std::cout, std::cerr);
    }
    if (command == "sign") {
        sign.setup = positional[0];
        return pkg::runSign(sign, std::cout, std::cerr);
    }
    if (command == "inspect") {
        inspect.setup = positional[0];
        return pkg::runInspect(inspect, std::cout, std::cerr);
    }
    // The checks above leave verify as the only command that can reach this point, so it runs
    // without a test.
    verify.setup = positional[0];
    return pkg::runVerify(verify, std::cout, std::cerr);
}
