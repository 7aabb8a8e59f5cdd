// `packager init [FOLDER]`: a small commented manifest to start from, with the files it
// names, that builds as it is: an English product with the pages most products show, its
// files, a start-menu shortcut and an uninstaller.
#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "commands.h"
#include "archive/archive_format.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

// The text written as manifest.toml. It names licence.txt and the folder files/, which runInit
// writes from the texts below, so the two must stay in step for the result to build. The first
// [[file]] entry leaves out readme.txt, which the second entry installs on its own with a shortcut
// and a run option.
const char kManifest[] = R"(# The manifest of a setup program. Build it with
#   packager build manifest.toml -o setup.exe
# and look at the result with
#   packager inspect setup.exe
# Every key is described in the packager's README. Paths are relative to this file; a
# Windows path is written with "/" or with "\\" (a single "\" starts an escape in TOML).

[product]
name = "My Product"          # the wizard's texts, the list of installed programs, {product}
id = "MyProduct"             # names the Uninstall entry in every language: keep it as it is
                             # when the name changes, so that a new version finds the old one
version = "1.0"              # shown in the list of installed programs
publisher = "My Company"
url = "https://www.example.com/"

[destination]
# #Program Files# becomes the system's program folder; the user may change the folder.
folder = "#Program Files#/My Product"

[[language]]
code = "en"                  # built-in English texts
licence_file = "licence.txt"
pages = ["welcome", "licence", "destination", "progress", "end"]

# Every file of the folder files/, its subfolders kept (doc/guide.txt), into the
# installation folder.
# Patterns work too: source = "files/**/*.html", exclude = ["drafts/**"].
[[file]]
source = "files/**"
exclude = ["readme.txt"]

# One file with a start-menu shortcut, offered to open at the end. Put your program here
# (source = "files/MyProduct.exe", without 'document').
[[file]]
source = "files/readme.txt"
menu_link = { name = "My Product", folders = ["My Product"] }
run = { when = "end-option", document = true }

# The built uninstall.exe, registered in the list of installed programs.
[uninstaller]
)";

// Written as licence.txt, the licence_file of the manifest's English language.
const char kLicence[] =
    "Replace this text by the licence of My Product.\n\n"
    "The user accepts it on the licence page before the installation goes on.\n";

// Written as files/readme.txt, the file that the manifest gives a menu link.
const char kReadme[] = "My Product\n\nThe files of the product go into the folder files/.\n";
const char kGuide[] = "The guide of My Product, installed as doc\\guide.txt.\n";

}  // namespace

std::string versionText()
{
    // zlibVersion and BZ2_bzlibVersion report the libraries linked at run time. The libdeflate
    // version comes from its header at build time.
    return std::string("packager ") + PACKAGER_VERSION + " (setup archive with product identity " +
           std::to_string(IdentityVersion) + "; zlib " + zlibVersion() + ", bzip2 " +
           BZ2_bzlibVersion() + ", libdeflate " + LIBDEFLATE_VERSION_STRING + ")";
}

int runInit(const std::string& folderName, std::ostream& out, std::ostream& err)
{
    // No folder name means the current folder.
    fs::path folder = folderName.empty() ? fs::path(".") : fs::path(folderName);
    const std::pair<fs::path, const char*> files[] = {
        {folder / "manifest.toml", kManifest},
        {folder / "licence.txt", kLicence},
        {folder / "files" / "readme.txt", kReadme},
        {folder / "files" / "doc" / "guide.txt", kGuide},
    };
    // Every path is checked before anything is written, so an existing file leaves the folder
    // untouched. An error from exists counts as the file being absent.
    for (const auto& [path, text] : files) {
        std::error_code ec;
        if (fs::exists(path, ec)) {
            err << "packager: '" << path.string() << "' exists; init writes only into a folder "
                << "without its files\n";
            return 1;
        }
    }
    for (const auto& [path, text] : files) {
        std::error_code ec;
        // An error here is ignored. A folder that cannot be made shows up when the file's stream
        // fails to flush below.
        fs::create_directories(path.parent_path(), ec);
        // Binary mode writes the texts' newlines unchanged on every system.
        std::ofstream f(path, std::ios::binary);
        f << text;
        if (!f.flush()) {
            err << "packager: cannot write '" << path.string() << "'\n";
            return 1;
        }
        out << "wrote " << path.string() << "\n";
    }
    // The hint names the manifest path just written, relative to where the command ran.
    out << "next: packager build " << (folder / "manifest.toml").string() << " -o setup.exe\n";
    return 0;
}

}  // namespace pkg
