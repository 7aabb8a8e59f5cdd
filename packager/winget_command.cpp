// `packager winget SETUP --id Publisher.Product`: the three manifests (version, default
// locale, installer) that the Windows package manager reads to install a built setup
// program: what the setup gives of itself (its identity, languages, privileges, hash) and,
// from the product's manifest when it is given, what the setup does not carry (a short
// description, the licence's name). Written as YAML of manifest schema 1.10.0.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "archive/archive_format.h"
#include "archive_reader.h"
#include "commands.h"
#include "installer_check.h"
#include "manifest.h"
#include "pe_image.h"
#include "record_views.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

constexpr char kSchemaVersion[] = "1.10.0";

// Every exit code other than 0 that a setup program gives, and what the package manager
// should make of it (the schema's ReturnResponse values). -2 (installed, files wait for the
// restart) is "rebootRequiredToFinish", which the package manager counts as installed with
// a restart to make; no other code means installed, so there are no InstallerSuccessCodes.
struct ReturnCode {
    int code;
    const char* response;
};
constexpr ReturnCode kReturnCodes[] = {
    {-1, "contactSupport"},          // archive missing or damaged, log not created
    {-2, "rebootRequiredToFinish"},  // installed; files wait for the restart
    {5, "invalidParameter"},         // destination folder not usable (/D=)
    {11, "diskFull"},                // disk too small
    {12, "insufficientMemory"},      // out of memory
    {15, "cancelledByUser"},         // cancelled at a disk request
    {16, "contactSupport"},          // a file could not be opened
    {17, "contactSupport"},          // ... created
    {18, "contactSupport"},          // ... read
    {19, "contactSupport"},          // ... written
    {21, "contactSupport"},          // damaged file data
    {22, "contactSupport"},          // access denied on a file to replace
    {31, "contactSupport"},          // invalid data
    {1618, "installInProgress"},     // another instance of this setup runs
    {1638, "downgrade"},             // a newer version is installed
    {1639, "invalidParameter"},      // the command line was not understood
};

// Locale of a LANGID, for the languages that the packager names (program_resources.cpp).
std::string localeOf(std::uint16_t langId)
{
    static const std::pair<std::uint16_t, const char*> locales[] = {
        {0x040C, "fr-FR"}, {0x0409, "en-US"}, {0x0407, "de-DE"}, {0x0C0A, "es-ES"},
        {0x0410, "it-IT"}, {0x0413, "nl-NL"}, {0x0816, "pt-PT"}, {0x041D, "sv-SE"},
        {0x0406, "da-DK"}, {0x0414, "nb-NO"}, {0x040B, "fi-FI"}, {0x0415, "pl-PL"},
        {0x0405, "cs-CZ"}, {0x0403, "ca-ES"},
    };
    for (const auto& [id, locale] : locales)
        if (id == langId)
            return locale;
    return "en-US";
}

// The strings of a VS_VERSIONINFO resource's first string table, UTF-8.
struct VersionInfo {
    std::vector<std::pair<std::string, std::string>> strings;
    std::string get(const std::string& key) const
    {
        for (const auto& [k, v] : strings)
            if (k == key)
                return v;
        return "";
    }
};

std::string utf16At(const Bytes& b, std::size_t at, std::size_t end, std::size_t* after)
{
    std::u16string s;
    while (at + 2 <= end) {
        char16_t c = static_cast<char16_t>(b[at] | b[at + 1] << 8);
        at += 2;
        if (!c)
            break;
        s += c;
    }
    *after = at;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One node of the version resource's tree (length, value length, type, key, value,
// children, each aligned on 4 bytes); `depth` 0 is VS_VERSIONINFO.
void readVersionNode(const Bytes& b, std::size_t at, std::size_t limit, int depth,
                     std::string parent, VersionInfo& info)
{
    if (at + 6 > limit)
        return;
    std::size_t length = b[at] | b[at + 1] << 8, valueLength = b[at + 2] | b[at + 3] << 8;
    std::size_t end = std::min(limit, at + length);
    bool text = (b[at + 4] | b[at + 5] << 8) == 1;
    std::size_t next;
    std::string key = utf16At(b, at + 6, end, &next);
    next = (next + 3) & ~std::size_t(3);
    if (depth == 3 && parent == "StringFileInfo") {
        std::size_t ignored;
        info.strings.emplace_back(key, valueLength ? utf16At(b, next, end, &ignored) : "");
        return;
    }
    next += text ? valueLength * 2 : valueLength;
    next = (next + 3) & ~std::size_t(3);
    if (depth == 1)
        parent = key;
    if (depth == 2 && !info.strings.empty())
        return;  // the first string table only
    while (next + 6 <= end && depth < 3) {
        std::size_t childLength = b[next] | b[next + 1] << 8;
        if (!childLength)
            break;
        readVersionNode(b, next, end, depth + 1, parent, info);
        next = (next + childLength + 3) & ~std::size_t(3);
    }
}

// What the setup program's own resources say: the execution level its manifest requests,
// and its version resource.
struct StubFacts {
    std::string level;  // "requireAdministrator", "asInvoker"...; empty when not found
    VersionInfo version;
    std::uint16_t versionLanguage = 0;
};

StubFacts readStubFacts(const InputFile& setup, std::uint64_t magicOffset)
{
    StubFacts f;
    Bytes stub = setup.read(0, static_cast<std::size_t>(std::min(magicOffset, setup.size())));
    PeHeaders h = readPeHeaders(stub, "'" + setup.path() + "'");
    for (const Resource& r : readResources(stub, h, "'" + setup.path() + "'")) {
        if (!r.type.name.empty())
            continue;
        if (r.type.id == RtManifest && f.level.empty()) {
            std::string text(r.data.begin(), r.data.end());
            std::size_t at = text.find("requestedExecutionLevel");
            at = at == std::string::npos ? at : text.find("level=", at);
            if (at != std::string::npos && at + 7 < text.size()) {
                char quote = text[at + 6];
                std::size_t end = text.find(quote, at + 7);
                if (end != std::string::npos)
                    f.level = text.substr(at + 7, end - at - 7);
            }
        } else if (r.type.id == RtVersion && f.version.strings.empty()) {
            f.versionLanguage = r.language;
            readVersionNode(r.data, 0, r.data.size(), 0, "", f.version);
        }
    }
    return f;
}

std::string sha256Of(const InputFile& file)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || !EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr))
        throw Failure("SHA-256 is not available");
    std::vector<unsigned char> buffer(1 << 20);
    for (std::uint64_t at = 0; at < file.size();) {
        std::size_t n = file.readAt(at, buffer.data(), buffer.size());
        if (!n)
            break;
        EVP_DigestUpdate(ctx, buffer.data(), n);
        at += n;
    }
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X", digest[i]);
        hex += two;
    }
    return hex;
}

bool isDate(const std::string& d)
{
    if (d.size() != 10 || d[4] != '-' || d[7] != '-')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9')
            return false;
    int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The identifier's rules: 2 to 8 parts joined by '.', each 1 to 32 characters, none a
// blank, a control character or one of \ / : * ? " < > |; at most 128 characters.
bool isPackageIdentifier(const std::string& id)
{
    if (id.empty() || id.size() > 128)
        return false;
    int parts = 1;
    std::size_t partLength = 0;
    for (unsigned char c : id) {
        if (c == '.') {
            if (!partLength)
                return false;
            ++parts;
            partLength = 0;
            continue;
        }
        if (c <= 0x20 || c == 0x7F ||
            std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        if ((c & 0xC0) != 0x80 && ++partLength > 32)
            return false;
    }
    return partLength && parts >= 2 && parts <= 8;
}

// A YAML scalar in single quotes (nothing in it is read as a number, a date or a flag).
std::string yamlText(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "''";
        else if (c == '\n' || c == '\r' || c == '\t')
            out += ' ';
        else
            out += c;
    }
    return out + "'";
}

bool isWebAddress(const std::string& url)
{
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
    return (head.rfind("http://", 0) == 0 && url.size() > 7) ||
           (head.rfind("https://", 0) == 0 && url.size() > 8);
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw Failure("cannot write '" + path.string() + "': " + systemMessage());
}

std::string header(const char* type)
{
    return std::string("# Written by packager ") + "winget" +
           "\n# yaml-language-server: $schema=https://aka.ms/winget-manifest." + type + "." +
           kSchemaVersion + ".schema.json\n\n";
}

}  // namespace

// The name of the Uninstall key that an installation writes: the product's id when the
// setup carries one (the same in every language), else the language's product name (see
// WriteUninstallKey in installer/engine).
std::string uninstallEntryName(const std::string& productId, const std::string& productName)
{
    return productId.empty() ? productName : productId;
}

int runWinget(const WingetOptions& o, std::ostream& out, std::ostream& err)
{
    try {
        if (!isPackageIdentifier(o.id))
            throw Failure("--id '" + o.id +
                          "' is not a package identifier: 2 to 8 parts joined by '.' "
                          "(Publisher.Product), each of 1 to 32 characters without blanks or "
                          "\\ / : * ? \" < > |");
        if (!o.releaseDate.empty() && !isDate(o.releaseDate))
            throw Failure("--release-date '" + o.releaseDate + "' is not a date YYYY-MM-DD");
        if (!o.locale.empty() &&
            (o.locale.size() > 20 || !std::isalpha(static_cast<unsigned char>(o.locale[0])) ||
             o.locale.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                 std::string::npos))
            throw Failure("--locale '" + o.locale + "' is not a locale like en-US or fr-FR");
        if (!o.url.empty() && !isWebAddress(o.url))
            throw Failure("--url '" + o.url + "' is not an http:// or https:// address");

        VolumeSet volumes = loadVolumeSet(o.setup);
        ArchiveView view = readArchiveView(volumes);
        const std::string name = fs::path(o.setup).filename().string();
        if (volumes.files.size() > 1 || view.volumeData.size() > 1)
            throw Failure("'" + o.setup +
                          "' has data volumes: the package manager downloads one file; build "
                          "the product without 'volume_size'");
        if (!view.faults.empty())
            throw Failure("'" + o.setup + "': " + view.faults.front());
        InstallerVerdict verdict = installerCheck(volumes.files[0], name);
        if (!verdict.faults.empty())
            throw Failure("'" + o.setup +
                          "' is refused by the installer: " + verdict.faults.front());

        std::optional<IdentityView> identity;
        std::vector<Language> languages;
        for (const BlockView& b : view.blocks) {
            if (!b.fault.empty() || b.skipped)
                continue;
            if (b.kind == KindProductIdentityBlock && !identity)
                identity = readIdentityRecord(b.record);
            else if (b.kind == KindLanguageTextsBlock)
                languages.push_back(readLanguageTextsRecord(b.record, "LanguageTextsBlock"));
        }
        if (languages.empty() || !languages[0].productName || languages[0].productName->empty())
            throw Failure("'" + o.setup + "' names no product");
        StubFacts stub = readStubFacts(volumes.files[0], view.magicOffset);

        ProductIdentity fromManifest;
        if (!o.manifest.empty())
            fromManifest = readManifest(o.manifest, o.defines).identity;

        const std::string packageName = fromCp1252(*languages[0].productName);
        // The product identity is in the archive when the setup writes an Uninstall entry;
        // the version resource always names the version and the publisher.
        const std::string version =
            identity ? fromCp1252(identity->displayVersion) : stub.version.get("ProductVersion");
        const std::string publisher =
            identity ? fromCp1252(identity->publisher) : stub.version.get("CompanyName");
        const std::string productUrl =
            identity ? fromCp1252(identity->url) : fromCp1252(fromManifest.url);
        const std::string description =
            !o.description.empty() ? o.description : fromManifest.description;
        const std::string licence = !o.licence.empty() ? o.licence : fromManifest.licence;
        std::string copyright = stub.version.get("LegalCopyright");
        if (copyright.empty())
            copyright = fromCp1252(fromManifest.copyright);

        std::vector<std::string> missing;
        if (version.empty() || version.find_first_of("\\/:*?\"<>|") != std::string::npos ||
            version.size() > 128)
            missing.push_back(
                "a version without \\ / : * ? \" < > | ([product] version; its own: '" + version +
                "')");
        if (publisher.size() < 2)
            missing.push_back("a publisher of 2 characters or more ([product] publisher)");
        if (packageName.size() < 2)
            missing.push_back("a product name of 2 characters or more");
        if (description.empty())
            missing.push_back(
                "a description (--description, or [product] description with --manifest)");
        if (licence.empty())
            missing.push_back(
                "the licence's name (--licence, or [product] licence_name with --manifest)");
        std::string installerUrl = o.url;
        if (installerUrl.empty()) {
            if (!isWebAddress(productUrl))
                missing.push_back("the setup program's address (--url)");
            else
                installerUrl = productUrl + (productUrl.back() == '/' ? "" : "/") + name;
        }
        if (!missing.empty()) {
            std::string list;
            for (const std::string& m : missing)
                list += "\n  " + m;
            throw Failure("the package manager's manifest needs:" + list);
        }

        std::string scope;
        if (stub.level == "requireAdministrator" || stub.level == "highestAvailable")
            scope = "machine";
        else if (stub.level == "asInvoker")
            scope = "user";
        else
            throw Failure("'" + o.setup +
                          "' requests no execution level in its manifest: its scope is unknown");

        std::string releaseDate = o.releaseDate;
        if (releaseDate.empty()) {
            struct stat st;
            if (::stat(o.setup.c_str(), &st) != 0)
                throw Failure("cannot read '" + o.setup + "': " + systemMessage());
            std::tm t{};
            gmtime_r(&st.st_mtime, &t);
            char d[16];
            std::strftime(d, sizeof d, "%Y-%m-%d", &t);
            releaseDate = d;
        }
        const std::string locale = !o.locale.empty() ? o.locale : localeOf(stub.versionLanguage);
        const std::string sha256 = sha256Of(volumes.files[0]);
        const std::string productId = identity ? fromCp1252(identity->id) : std::string();

        // The names the list of installed programs shows, one per language: each with the
        // Uninstall entry its installation writes (one for all of them when the setup
        // carries a product id), for the package manager to recognise.
        std::vector<std::string> entries;
        for (const Language& l : languages)
            if ((l.options & RegisterUninstall) && l.productName && !l.productName->empty()) {
                std::string entry = fromCp1252(*l.productName);
                if (std::find(entries.begin(), entries.end(), entry) == entries.end())
                    entries.push_back(entry);
            }
        const bool registered = languages[0].options & RegisterUninstall;
        if (!registered && !o.quiet)
            err << "packager: note: '" << o.setup
                << "' writes no Uninstall entry: the package manager cannot see that the "
                   "product is installed (no ProductCode)\n";

        std::ostringstream v, d, in;
        auto identityLines = [&](std::ostringstream& s) {
            s << "PackageIdentifier: " << yamlText(o.id) << "\n";
            s << "PackageVersion: " << yamlText(version) << "\n";
        };
        v << header("version");
        identityLines(v);
        v << "DefaultLocale: " << yamlText(locale) << "\n";
        v << "ManifestType: version\nManifestVersion: " << kSchemaVersion << "\n";

        d << header("defaultLocale");
        identityLines(d);
        d << "PackageLocale: " << yamlText(locale) << "\n";
        d << "Publisher: " << yamlText(publisher) << "\n";
        if (isWebAddress(productUrl))
            d << "PackageUrl: " << yamlText(productUrl) << "\n";
        d << "PackageName: " << yamlText(packageName) << "\n";
        d << "License: " << yamlText(licence) << "\n";
        if (copyright.size() >= 3)
            d << "Copyright: " << yamlText(copyright) << "\n";
        d << "ShortDescription: " << yamlText(description) << "\n";
        d << "ManifestType: defaultLocale\nManifestVersion: " << kSchemaVersion << "\n";

        in << header("installer");
        identityLines(in);
        in << "InstallerLocale: " << yamlText(locale) << "\n";
        in << "InstallerType: exe\n";
        in << "Scope: " << scope << "\n";
        if (scope == "machine")
            in << "ElevationRequirement: elevatesSelf\n";
        in << "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n";
        in << "InstallerSwitches:\n";
        in << "  Silent: /Q\n  SilentWithProgress: /Q\n";
        in << "  InstallLocation: " << yamlText("/D=\"<INSTALLPATH>\"") << "\n";
        in << "  Log: " << yamlText("/L=\"<LOGPATH>\"") << "\n";
        in << "ExpectedReturnCodes:\n";
        for (const ReturnCode& r : kReturnCodes)
            in << "- InstallerReturnCode: " << r.code << "\n  ReturnResponse: " << r.response
               << "\n";
        in << "UpgradeBehavior: install\n";
        if (registered) {
            in << "ProductCode: " << yamlText(uninstallEntryName(productId, packageName)) << "\n";
            in << "AppsAndFeaturesEntries:\n";
            for (const std::string& e : entries) {
                in << "- DisplayName: " << yamlText(e) << "\n";
                if (!publisher.empty())
                    in << "  Publisher: " << yamlText(publisher) << "\n";
                in << "  DisplayVersion: " << yamlText(version) << "\n";
                in << "  ProductCode: " << yamlText(uninstallEntryName(productId, e)) << "\n";
            }
        }
        in << "ReleaseDate: " << yamlText(releaseDate) << "\n";
        in << "Installers:\n";
        in << "- Architecture: x86\n";
        in << "  InstallerUrl: " << yamlText(installerUrl) << "\n";
        in << "  InstallerSha256: " << sha256 << "\n";
        in << "ManifestType: installer\nManifestVersion: " << kSchemaVersion << "\n";

        fs::path folder = o.output.empty() ? fs::path(".") : fs::path(o.output);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            throw Failure("cannot create the folder '" + folder.string() + "': " + ec.message());
        const fs::path files[] = {folder / (o.id + ".yaml"),
                                  folder / (o.id + ".locale." + locale + ".yaml"),
                                  folder / (o.id + ".installer.yaml")};
        writeFile(files[0], v.str());
        writeFile(files[1], d.str());
        writeFile(files[2], in.str());
        if (!o.quiet) {
            for (const fs::path& f : files)
                out << f.string() << "\n";
            if (o.url.empty())
                err << "packager: note: the setup program's address is taken to be " << installerUrl
                    << " (give --url)\n";
        }
    } catch (const std::exception& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace pkg
