// The setup program's own resources and signature, read back by readers that are not the
// packager's: binutils' PE reader (objdump, windres) for the manifest's execution level, the
// icon's images and the version strings; osslsigncode for the image checksum and the
// signature. Also the stub left as it was where the archive's rules need it, the icon and
// privileges checks of the manifest, and signing with a throwaway key made by openssl.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive_format.h"
#include "archive_builder.h"
#include "commands.h"
#include "default_uninstaller.h"
#include "manifest.h"
#include "pe_image.h"
#include "program_resources.h"
#include "support.h"

namespace pkg {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

// Runs a shell command; its standard output and error, and its exit status.
std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string text;
    FILE* p = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!p)
        return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        text.append(buffer, n);
    int rc = ::pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return text;
}

// Where the archive magic starts in `b`, or npos.
std::size_t MagicAt(const Bytes& b)
{
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    auto it = std::search(b.begin(), b.end(), magic, magic + MagicSize);
    return it == b.end() ? std::string::npos : static_cast<std::size_t>(it - b.begin());
}

bool Have(const std::string& tool)
{
    int status = 0;
    Shell("command -v " + tool, &status);
    return status == 0;
}

// The Windows build's program `name`, or "" (the test then skips, or fails in a full run).
std::string WindowsProgram(const char* name)
{
    std::string path = std::string(WIN32_BIN_DIR) + "/" + name;
    return fs::exists(path) ? path : "";
}

#define NEED_WINDOWS_BUILD(path)                                              \
    do {                                                                      \
        if (path.empty()) {                                                   \
            const char* required = std::getenv("RAV_REQUIRE_WINDOWS_BUILD");  \
            if (required && *required && std::string(required) != "0")        \
                FAIL() << "the Windows build is missing in " WIN32_BIN_DIR;   \
            GTEST_SKIP() << "the Windows build is missing in " WIN32_BIN_DIR; \
        }                                                                     \
    } while (0)

const char kProduct[] = R"(
[product]
name = "Carnet"
version = "2.1"
publisher = "Éditions Carnet"
copyright = "© 2026 Éditions Carnet"

[setup]
icon = "product.ico"
PRIVILEGES

[destination]
folder = '#MyDocuments#\Carnet'

[install]
register_uninstall = false

[uninstaller]

[[language]]
code = "fr"

[[file]]
source = "lisezmoi.txt"
)";

// Writes the product's manifest (with `privileges` in [setup]) and its files.
std::string WriteProduct(const ScratchDir& dir, const std::string& privileges)
{
    std::string text = kProduct;
    text.replace(text.find("PRIVILEGES"), 10, privileges);
    dir.write("lisezmoi.txt", "Lisez-moi.\n");
    dir.write("product.ico", test::readFile(PACKAGER_FIXTURES "/product.ico"));
    return dir.write("manifest.toml", text);
}

int Build(const ScratchDir& dir, const std::string& manifest, std::string* errors,
          const std::string& key = "")
{
    BuildOptions o;
    o.manifest = manifest;
    o.output = dir / "setup.exe";
    o.stub = WindowsProgram("installer.exe");
    o.fast = true;
    o.quiet = true;
    o.sign.key = key;
    setDefaultUninstaller(WindowsProgram("uninstall.exe"));
    std::ostringstream out, err;
    int rc = runBuild(o, out, err);
    setDefaultUninstaller("");
    *errors = err.str();
    return rc;
}

TEST(SetupResources, ReadBackByBinutilsForBothPrivileges)
{
    std::string stub = WindowsProgram("installer.exe");
    NEED_WINDOWS_BUILD(stub);
    ASSERT_TRUE(Have("i686-w64-mingw32-windres") && Have("i686-w64-mingw32-objdump"));
    struct Case {
        const char* privileges;
        const char* level;
    } cases[] = {{"", "requireAdministrator"},
                 {"privileges = \"admin\"", "requireAdministrator"},
                 {"privileges = \"user\"", "asInvoker"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.privileges);
        ScratchDir dir;
        std::string errors;
        ASSERT_EQ(Build(dir, WriteProduct(dir, c.privileges), &errors), 0) << errors;
        std::string rc =
            Shell("i686-w64-mingw32-windres -J coff -O rc -i '" + (dir / "setup.exe") + "'");
        // windres doubles the quotes inside the manifest's text.
        EXPECT_NE(rc.find(std::string("requestedExecutionLevel level=\"\"") + c.level + "\"\""),
                  std::string::npos)
            << rc.substr(rc.find("RT_MANIFEST"));
        EXPECT_NE(rc.find("supportedOS"), std::string::npos);
        for (const char* s : {"VALUE \"ProductName\", \"Carnet\"",
                              "VALUE \"FileDescription\", \"Installation de Carnet\"",
                              "VALUE \"FileVersion\", \"2.1\"", "BLOCK \"040C04E4\"",
                              "VALUE \"CompanyName\"", "VALUE \"LegalCopyright\"",
                              "VALUE \"Translation\", 0x40c, 1252", "FILEVERSION 2, 1, 0, 0"})
            EXPECT_NE(rc.find(s), std::string::npos) << s << " missing from\n"
                                                     << rc.substr(rc.find("VERSIONINFO"));
        // The icons (type 3) are the fixture's two images, 32 and 16 pixels, by their sizes;
        // group 800 (type 14) names two images (6 + 2 x 14 bytes).
        std::string dump = Shell("i686-w64-mingw32-objdump -p '" + (dir / "setup.exe") + "'");
        std::size_t icons = dump.find("  Entry: ID: 0x000003,");
        std::size_t after = dump.find("\n   Entry: ID:", icons + 1);
        ASSERT_NE(icons, std::string::npos) << dump;
        std::string iconTree = dump.substr(icons, after - icons);
        EXPECT_NE(iconTree.find("Size: 0x0010a8"), std::string::npos) << iconTree;
        EXPECT_NE(iconTree.find("Size: 0x000468"), std::string::npos) << iconTree;
        std::size_t group = dump.find("Entry: ID: 0x000320,");
        ASSERT_NE(group, std::string::npos) << dump;
        EXPECT_NE(dump.find("Size: 0x000022,", group), std::string::npos);

        // The shipped uninstaller asks for the same level.
        Bytes shipped = dressUninstaller(test::readFile(WindowsProgram("uninstall.exe")),
                                         readManifest(dir / "manifest.toml"), "uninstall.exe");
        std::string written = dir.write("uninstall.exe", shipped);
        std::string urc = Shell("i686-w64-mingw32-windres -J coff -O rc -i '" + written + "'");
        EXPECT_NE(urc.find(std::string("requestedExecutionLevel level=\"\"") + c.level + "\"\""),
                  std::string::npos)
            << urc;
    }
}

// The stub as shipped: only its resources (and the relocations that follow them) moved; it
// holds no magic and stays within the window where the installer looks for its archive.
TEST(SetupResources, StubUnchangedWhereItMustBe)
{
    std::string stubPath = WindowsProgram("installer.exe");
    NEED_WINDOWS_BUILD(stubPath);
    ScratchDir dir;
    Bytes stub = test::readFile(stubPath);
    Product p = readManifest(WriteProduct(dir, ""));
    Bytes dressed = dressSetupStub(stub, p, "installer.exe");
    EXPECT_NO_THROW(checkStub(dressed, "dressed"));
    EXPECT_EQ(MagicAt(dressed), std::string::npos);
    EXPECT_LE(dressed.size(), StubSizeLimit);
    std::cout << "stub " << stub.size() << " bytes, with the product's resources " << dressed.size()
              << std::endl;

    PeHeaders before = readPeHeaders(stub, "stub"), after = readPeHeaders(dressed, "dressed");
    ASSERT_EQ(before.sections.size(), after.sections.size());
    for (std::size_t i = 0; i < before.sections.size(); ++i) {
        const PeSection &b = before.sections[i], &a = after.sections[i];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.characteristics, b.characteristics);
        if (b.name == ".rsrc")
            continue;
        Bytes was(stub.begin() + b.rawAt, stub.begin() + b.rawAt + b.rawSize);
        Bytes is(dressed.begin() + a.rawAt, dressed.begin() + a.rawAt + a.rawSize);
        EXPECT_EQ(is, was);  // code, data, imports, relocations: the same bytes
        if (b.name != ".reloc") {
            EXPECT_EQ(a.virtualAddress, b.virtualAddress);
            EXPECT_EQ(a.rawAt, b.rawAt);
        }
    }
    // The headers differ only in the fields that describe the resources' new size.
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + before.optionalAt + 8, dressed.begin()));
    // Every resource of the stub but the manifest, the icons and the version is still there.
    auto others = [](const std::vector<Resource>& list) {
        std::vector<Resource> out;
        for (const Resource& r : list)
            if (r.type.id != RtManifest && r.type.id != RtIcon && r.type.id != RtGroupIcon &&
                r.type.id != RtVersion)
                out.push_back(r);
        return out;
    };
    auto kept = others(readResources(dressed, after, "dressed"));
    auto had = others(readResources(stub, before, "stub"));
    ASSERT_EQ(kept.size(), had.size());
    for (std::size_t i = 0; i < had.size(); ++i)
        EXPECT_TRUE(kept[i].type == had[i].type && kept[i].name == had[i].name &&
                    kept[i].data == had[i].data);
}

// The resource writer and reader agree on a tree with named types and names and several
// languages (the stub itself has numbers only).
TEST(SetupResources, NamedKeysAndLanguagesRoundTrip)
{
    std::string stubPath = WindowsProgram("installer.exe");
    NEED_WINDOWS_BUILD(stubPath);
    Bytes image = test::readFile(stubPath);
    std::vector<Resource> list = readResources(image, readPeHeaders(image, "stub"), "stub");
    Resource a;
    a.type.name = u"NOTES";
    a.name.name = u"FIRST";
    a.language = 0x040C;
    a.data = {1, 2, 3};
    Resource b = a;
    b.language = 0x0409;
    b.data = {4, 5, 6, 7, 8};
    Resource c = a;
    c.name = {};
    c.name.id = 7;
    c.data = {9};
    list.insert(list.end(), {a, b, c});
    replaceResources(image, list, "stub");
    std::vector<Resource> back = readResources(image, readPeHeaders(image, "again"), "again");
    ASSERT_EQ(back.size(), list.size());
    auto find = [&](const Resource& want) {
        return std::any_of(back.begin(), back.end(), [&](const Resource& r) {
            return r.type == want.type && r.name == want.name && r.language == want.language &&
                   r.data == want.data;
        });
    };
    for (const Resource& r : list)
        EXPECT_TRUE(find(r));
    std::string dump =
        Shell("i686-w64-mingw32-objdump -p '" + test::ScratchDir().write("named.exe", image) + "'");
    EXPECT_NE(dump.find("NOTES"), std::string::npos) << dump;
}

TEST(SetupResources, IconThatIsNoIconIsRefusedWithTheReason)
{
    Bytes good = test::readFile(PACKAGER_FIXTURES "/product.ico");
    auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"a bitmap", Bytes{'B', 'M', 0, 0, 0, 0}, "does not start with an icon file's header"},
        {"no image", Bytes{0, 0, 1, 0, 0, 0}, "holds no image"},
        {"cut directory", Bytes(good.begin(), good.begin() + 20), "directory of 2 images is cut"},
        {"outside", with(6 + 12, {0xFF, 0xFF, 0, 0}), "image 1 lies outside the file"},
        {"neither", with(38, {'x', 'y', 'z', 0}), "image 1 is neither a bitmap"},
        {"wrong size", with(6, {48}), "image 1's bitmap is 32 x 32, its directory says 48 x 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("product.ico", c.file);
        std::string manifest =
            dir.write("manifest.toml", "[product]\nname = \"Carnet\"\n[setup]\nicon = "
                                       "\"product.ico\"\n[[language]]\ncode = \"fr\"\n");
        try {
            readManifest(manifest);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("manifest.toml:4:8: "), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    EXPECT_EQ(parseIconFile(good, "good").size(), 2u);
}

// Without [setup] icon the product's icon is the setup's; a bad one is refused at build,
// at [product].
TEST(SetupResources, ProductIconIsTheSetupsIcon)
{
    std::string stub = WindowsProgram("installer.exe");
    NEED_WINDOWS_BUILD(stub);
    ScratchDir dir;
    std::string manifest = WriteProduct(dir, "");
    std::string text;
    Bytes m = test::readFile(manifest);
    text.assign(m.begin(), m.end());
    text.replace(text.find("icon = \"product.ico\""), 20, "");
    text.replace(text.find("name = \"Carnet\""), 15, "name = \"Carnet\"\nicon = \"product.ico\"");
    dir.write("manifest.toml", text);
    std::string errors;
    ASSERT_EQ(Build(dir, manifest, &errors), 0) << errors;
    std::string dump = Shell("i686-w64-mingw32-objdump -p '" + (dir / "setup.exe") + "'");
    EXPECT_NE(dump.find("Size: 0x0010a8"), std::string::npos);  // the product's 32 x 32
    EXPECT_EQ(dump.find("Size: 0x0002e8"), std::string::npos);  // the stub's own, gone

    dir.write("product.ico", Bytes{0, 0, 1, 0, 1, 0});  // a header, no directory
    EXPECT_EQ(Build(dir, manifest, &errors), 1);
    EXPECT_NE(errors.find("manifest.toml:2:1: the icon"), std::string::npos) << errors;
    EXPECT_NE(errors.find("directory of 1 images is cut short"), std::string::npos) << errors;
}

TEST(SetupResources, UserProductThatNeedsAdministratorRightsIsRefused)
{
    struct Case {
        const char* name;
        const char* manifest;
        const char* error;  // empty: accepted
    } cases[] = {
        {"unknown value", "[setup]\nprivileges = \"root\"\n", "manifest.toml:4:14: "},
        {"uninstall key", "[setup]\nprivileges = \"user\"\n[uninstaller]\n",
         "register_uninstall (the Uninstall key under HKEY_LOCAL_MACHINE) needs administrator"},
        {"program files",
         "[setup]\nprivileges = \"user\"\n[destination]\nfolder = \"#Program Files#\\\\C\"\n",
         "the destination folder '#Program Files#\\C' of language 'fr' needs administrator"},
        {"HKLM folder",
         "[setup]\nprivileges = \"user\"\n[destination.registry]\nroot = \"HKLM\"\nkey = \"K\"\n",
         "[destination.registry] outside HKCU needs administrator"},
        {"windows file",
         "[setup]\nprivileges = \"user\"\n[[file]]\nsource = \"a.txt\"\ndestination = "
         "\"windows\"\n",
         "manifest.toml:5:1: the destination 'windows' needs administrator"},
        {"user folders",
         "[setup]\nprivileges = \"user\"\n[destination]\nfolder = "
         "\"#AppData#\\\\C\"\n[destination.registry]\nkey = \"Software\\\\C\"\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("a.txt", "a");
        std::string manifest =
            dir.write("manifest.toml", std::string("[product]\nname = \"Carnet\"\n") + c.manifest +
                                           "[[language]]\ncode = \"fr\"\n");
        std::string error;
        try {
            readManifest(manifest);
        } catch (const Failure& e) {
            error = e.what();
        }
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
}

// A throwaway key and its self-signed certificate, made by openssl, in key.p12 with the
// password in $PACKAGER_KEY_PASSWORD.
class Signing : public ::testing::Test {
protected:
    void SetUp() override
    {
        stub = WindowsProgram("installer.exe");
        if (stub.empty()) {
            const char* required = std::getenv("RAV_REQUIRE_WINDOWS_BUILD");
            if (required && *required && std::string(required) != "0")
                FAIL() << "the Windows build is missing in " WIN32_BIN_DIR;
            GTEST_SKIP() << "the Windows build is missing";
        }
        ASSERT_TRUE(Have("openssl") && Have("osslsigncode"));
        setenv("PACKAGER_KEY_PASSWORD", "jetable-4711", 1);
        int status = 0;
        std::string said =
            Shell("cd '" + dir.path() +
                      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                      "-out cert.pem -days 2 -subj '/CN=Carnet Test Publisher/O=Essai' "
                      "&& openssl pkcs12 -export -inkey key.pem -in cert.pem -out key.p12 "
                      "-passout env:PACKAGER_KEY_PASSWORD",
                  &status);
        ASSERT_EQ(status, 0) << said;
        manifest = WriteProduct(dir, "");
    }
    void TearDown() override { unsetenv("PACKAGER_KEY_PASSWORD"); }

    // osslsigncode's verdict on `file`, trusting the throwaway certificate.
    int OsslVerify(const std::string& file, std::string* said = nullptr)
    {
        int status = 0;
        std::string text = Shell(
            "osslsigncode verify -CAfile '" + (dir / "cert.pem") + "' -in '" + file + "'", &status);
        if (said)
            *said = text;
        return status;
    }

    ScratchDir dir;
    std::string stub, manifest;
};

TEST_F(Signing, BuildSignVerifyInspectAndATamperedByte)
{
    std::string errors;
    ASSERT_EQ(Build(dir, manifest, &errors, dir / "key.p12"), 0) << errors;
    std::string setup = dir / "setup.exe", said;
    EXPECT_EQ(OsslVerify(setup, &said), 0) << said;
    // The checksum osslsigncode computes is the one in the header (it shows both otherwise).
    EXPECT_NE(said.find("PE checksum   : "), std::string::npos) << said;
    EXPECT_EQ(said.find("invalid PE checksum"), std::string::npos) << said;

    std::ostringstream out, err;
    EXPECT_EQ(runVerify({setup, false}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("signed by CN=Carnet Test Publisher, O=Essai (SHA256"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("bytes after its data"), std::string::npos) << out.str();
    std::ostringstream listing, lerr;
    EXPECT_EQ(runInspect({setup, false, false}, listing, lerr), 0) << lerr.str();
    EXPECT_NE(listing.str().find("  signed by CN=Carnet Test Publisher"), std::string::npos);

    // One byte of the archive changed after signing: both verdicts fail.
    Bytes file = test::readFile(setup);
    const std::string text = "Lisez-moi.";  // stored: too short to shrink
    auto stored = std::search(file.begin(), file.end(), text.begin(), text.end());
    ASSERT_NE(stored, file.end());
    ASSERT_GT(std::size_t(stored - file.begin()), MagicAt(file));
    *stored ^= 0x01;
    std::string tampered = dir.write("tampered.exe", file);
    EXPECT_NE(OsslVerify(tampered), 0);
    std::ostringstream tout, terr;
    EXPECT_EQ(runVerify({tampered, false}, tout, terr), 1);
    EXPECT_NE(terr.str().find("changed after it was signed"), std::string::npos) << terr.str();
}

TEST_F(Signing, SignCommandForASetupBuiltEarlierAndItsRefusals)
{
    std::string errors;
    ASSERT_EQ(Build(dir, manifest, &errors), 0) << errors;
    std::string setup = dir / "setup.exe";
    std::string said;
    EXPECT_NE(OsslVerify(setup, &said), 0);  // not signed yet, but its checksum is right
    // (osslsigncode leaves out the last byte of a file of odd length, which the system's
    // own sum counts; a signed file is always padded to 8 bytes.)
    if (fs::file_size(setup) % 2 == 0)
        EXPECT_EQ(said.find("invalid PE checksum"), std::string::npos) << said;

    SignCommandOptions o;
    o.setup = setup;
    o.sign.key = dir / "key.p12";
    o.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(runSign(o, out, err), 0) << err.str();
    EXPECT_EQ(OsslVerify(setup), 0);
    std::ostringstream again, againErr;
    EXPECT_EQ(runSign(o, again, againErr), 1);
    EXPECT_NE(againErr.str().find("is signed already"), std::string::npos) << againErr.str();

    // A wrong password: refused, the password never shown, nothing left beside the setup.
    ASSERT_EQ(Build(dir, manifest, &errors), 0) << errors;
    setenv("PACKAGER_KEY_PASSWORD", "pas-le-bon-mot", 1);
    std::ostringstream wrong, wrongErr;
    EXPECT_EQ(runSign(o, wrong, wrongErr), 1);
    EXPECT_NE(wrongErr.str().find("failed"), std::string::npos) << wrongErr.str();
    EXPECT_EQ(wrongErr.str().find("pas-le-bon-mot"), std::string::npos) << wrongErr.str();
    EXPECT_NE(OsslVerify(setup), 0);  // still the unsigned setup
    for (const std::string& name : dir.entries())
        EXPECT_NE(name[0], '.') << name;
}

}  // namespace
}  // namespace pkg
