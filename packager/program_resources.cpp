// The packager's changes to the stub's and the uninstaller's resources (see
// program_resources.h).
//
// Format notes:
// - An .ico file is a 6-byte header (0, type 1, count) and 16-byte entries (width, height,
//   colours, reserved, planes, bit count, size, offset); in a program each image becomes an
//   RT_ICON resource and the directory an RT_GROUP_ICON whose 14-byte entries end with the
//   image's resource number instead of its offset.
// - A version resource is a tree of nodes (length, value length, type, UTF-16 key, value,
//   children), each aligned to 4 bytes from the start of the resource.
#include "program_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "pe_image.h"
#include "text_encoding.h"

namespace pkg {
namespace {

// The RT_GROUP_ICON number that replaceIcon rewrites in the stub; a stub without it is refused.
constexpr std::uint16_t kSetupIconGroup = 800;
// Upper bound on images per .ico file. Together with the 16-byte entries, it keeps the directory
// size small.
constexpr std::size_t kMaxIconImages = 64;

constexpr auto u16 = le16;
constexpr auto u32 = le32;

// Decodes UTF-8 by the lead byte's length without validating it. For "é", C3 A9 gives 0xC3 & 0x1F
// = 0x03, then 0x03 << 6 | 0x29 = 0xE9. Code points from 0x10000 up become surrogate pairs:
// U+1F600 gives D83D DE00. A sequence cut short at the end keeps the bits read so far.
std::u16string utf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            cp = c & (0x3F >> more);
        ++i;
        for (int k = 0; k < more && i < utf8.size(); ++k, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Aligns relative to the writer's own start. Each node begins on a 4-byte boundary of its parent,
// so this stays aligned from the resource's start.
void pad4(ByteWriter& w)
{
    while (w.size() % 4)
        w.u8(0);
}

// Writes the units followed by a terminating 0 unit.
void text16(ByteWriter& w, const std::u16string& s)
{
    for (char16_t c : s)
        w.u16(static_cast<std::uint16_t>(c));
    w.u16(0);
}

// One node of the version tree: `value` is text (type 1) when `text` is set, else binary.
Bytes versionNode(const std::string& key, const Bytes& binary, const std::string* text,
                  const std::vector<Bytes>& children)
{
    // The node's total length is written as 0 here and patched once the whole node, including its
    // children, is known.
    ByteWriter w;
    w.u16(0);
    std::u16string value = text ? utf16(*text) : std::u16string();
    // For text, the value length counts UTF-16 units including the terminator ("Acme" gives 5);
    // for binary, it counts bytes.
    w.u16(static_cast<std::uint16_t>(text ? value.size() + 1 : binary.size()));
    w.u16(text ? 1 : 0);
    text16(w, utf16(key));
    pad4(w);
    if (text)
        text16(w, value);
    else
        w.raw(binary);
    for (const Bytes& c : children) {
        pad4(w);
        w.raw(c);
    }
    // The length covers the node and its children but no padding after the last child.
    w.patchU16(0, static_cast<std::uint16_t>(w.size()));
    return w.bytes();
}

// "1.2.3.4" as the fixed part's two 32-bit halves; missing or non-numeric parts are 0.
void versionNumbers(const std::string& v, std::uint32_t& high, std::uint32_t& low)
{
    // Reads up to four dot-separated numbers and stops at the first non-digit or missing dot. Each
    // part is clamped at every step, so 70000 becomes 0xFFFF. "2.10.3" gives high 0x0002000A and
    // low 0x00030000, and "1.2beta" gives 1, 2, 0, 0.
    std::uint32_t part[4] = {};
    std::size_t i = 0;
    for (int n = 0; n < 4 && i < v.size() && v[i] >= '0' && v[i] <= '9'; ++n) {
        std::uint32_t x = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            x = std::min<std::uint32_t>(x * 10 + static_cast<std::uint32_t>(v[i++] - '0'), 0xFFFF);
        part[n] = x;
        if (i < v.size() && v[i] == '.')
            ++i;
        else
            break;
    }
    high = part[0] << 16 | part[1];
    low = part[2] << 16 | part[3];
}

Bytes readIcon(const std::string& path, const SourcePos& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(where, "cannot read the icon '" + path + "': " + std::strerror(errno));
    // Reads the whole file as raw bytes.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The resource number of every image that an RT_GROUP_ICON names.
std::vector<std::uint16_t> groupImageIds(const Bytes& group)
{
    // The group header is 6 bytes with the count at 4, and each 14-byte entry ends with the
    // image's id at +12. For example, entry 2's id is at 6 + 28 + 12 = 46. Entries cut short by
    // the data's end are dropped.
    std::vector<std::uint16_t> ids;
    if (group.size() < 6)
        return ids;
    std::size_t count = u16(group, 4);
    for (std::size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i)
        ids.push_back(u16(group, 6 + 14 * i + 12));
    return ids;
}

// Matches only numbered types and names, and returns the first such resource in any language.
Resource* findResource(std::vector<Resource>& list, std::uint16_t type, std::uint16_t id)
{
    for (Resource& r : list)
        if (r.type.id == type && r.type.name.empty() && r.name.name.empty() && r.name.id == id)
            return &r;
    return nullptr;
}

// Sets the level of the image's manifest; false when it has none that asks for a level.
bool setManifestLevel(std::vector<Resource>& list, const std::string& level,
                      const std::string& what)
{
    // Only the first manifest of numbered type 24 is looked at, and it decides the result. Its
    // bytes are handled as 8-bit text.
    for (Resource& r : list) {
        if (r.type.id != RtManifest || !r.type.name.empty())
            continue;
        std::string text(r.data.begin(), r.data.end());
        if (text.find("requestedExecutionLevel") == std::string::npos)
            return false;
        text = withExecutionLevel(text, level, what);
        r.data.assign(text.begin(), text.end());
        return true;
    }
    return false;
}

void replaceIcon(std::vector<Resource>& list, const std::vector<IconImage>& images,
                 const std::string& what)
{
    // The new images take the old group's language.
    Resource* group = findResource(list, RtGroupIcon, kSetupIconGroup);
    if (!group)
        throw Failure(what + ": it has no icon " + std::to_string(kSetupIconGroup) + " to replace");
    std::uint16_t language = group->language;
    std::vector<std::uint16_t> old = groupImageIds(group->data);
    // Removes group 800 and the RT_ICON images it named; images of other groups stay.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Resource& r) {
                                  if (!r.type.name.empty() || !r.name.name.empty())
                                      return false;
                                  if (r.type.id == RtGroupIcon)
                                      return r.name.id == kSetupIconGroup;
                                  return r.type.id == RtIcon &&
                                         std::find(old.begin(), old.end(), r.name.id) != old.end();
                              }),
               list.end());
    // Ids still in use are skipped, so new images take the smallest free ids from 1. With {1, 2,
    // 5} in use, three images get 3, 4 and 6.
    std::set<std::uint16_t> used;
    for (const Resource& r : list)
        if (r.type.id == RtIcon && r.type.name.empty())
            used.insert(r.name.id);
    // The group entry copies the image's directory fields but ends with the new resource id
    // instead of a file offset.
    ByteWriter g;
    g.u16(0);
    g.u16(1);
    g.u16(static_cast<std::uint16_t>(images.size()));
    std::uint16_t next = 1;
    for (const IconImage& img : images) {
        while (used.count(next))
            ++next;
        used.insert(next);
        Resource r;
        r.type.id = RtIcon;
        r.name.id = next;
        r.language = language;
        r.data = img.data;
        list.push_back(std::move(r));
        g.u8(img.width);
        g.u8(img.height);
        g.u8(img.colours);
        g.u8(0);
        g.u16(img.planes);
        g.u16(img.bitCount);
        g.u32(static_cast<std::uint32_t>(img.data.size()));
        g.u16(next);
    }
    Resource r;
    r.type.id = RtGroupIcon;
    r.name.id = kSetupIconGroup;
    r.language = language;
    r.data = g.bytes();
    list.push_back(std::move(r));
}

}  // namespace

// Parses only to check the file, and rethrows any failure with the manifest position.
void validateIconFile(const std::string& path, const SourcePos& where)
{
    Bytes file = readIcon(path, where);
    try {
        parseIconFile(file, "'icon' '" + path + "'");
    } catch (const Failure& e) {
        throw Failure(where, e.what());
    }
}

std::vector<IconImage> parseIconFile(const Bytes& file, const std::string& what)
{
    auto fail = [&](const std::string& why) -> std::vector<IconImage> {
        throw Failure(what + ": not a valid icon: " + why);
    };
    // The header must be reserved 0 and type 1.
    if (file.size() < 6 || u16(file, 0) != 0 || u16(file, 2) != 1)
        return fail("it does not start with an icon file's header (0, type 1)");
    std::size_t count = u16(file, 4);
    if (count == 0)
        return fail("it holds no image");
    if (count > kMaxIconImages)
        return fail("it holds " + std::to_string(count) + " images, more than " +
                    std::to_string(kMaxIconImages));
    // With at most 64 entries of 16 bytes, the size check cannot overflow.
    if (file.size() < 6 + 16 * count)
        return fail("its directory of " + std::to_string(count) + " images is cut short");
    std::vector<IconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = 6 + 16 * i;
        std::string which = "image " + std::to_string(i + 1);
        IconImage img;
        img.width = file[e];
        img.height = file[e + 1];
        img.colours = file[e + 2];
        img.planes = u16(file, e + 4);
        img.bitCount = u16(file, e + 6);
        std::uint32_t size = u32(file, e + 8), at = u32(file, e + 12);
        // The size is tested against file.size() - at, so at + size is never formed.
        if (size == 0 || at > file.size() || size > file.size() - at)
            return fail(which + " lies outside the file (" + std::to_string(size) +
                        " bytes at offset " + std::to_string(at) + ")");
        img.data.assign(file.begin() + at, file.begin() + at + size);
        // An image that starts with the 8-byte PNG signature is stored as it is; any other image
        // must start with a 40-byte bitmap header.
        static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bool isPng = size >= 8 && std::memcmp(img.data.data(), png, 8) == 0;
        if (!isPng) {
            if (size < 40 || u32(img.data, 0) != 40)
                return fail(which + " is neither a bitmap (a 40-byte BITMAPINFOHEADER) nor a PNG");
            std::uint32_t w = u32(img.data, 4), h2 = u32(img.data, 8);
            // A directory width or height of 0 means 256. The bitmap's height counts the colour
            // and mask halves, so a 32 x 32 entry needs 32 x 64.
            std::uint32_t expectW = img.width ? img.width : 256;
            std::uint32_t expectH = img.height ? img.height : 256;
            if (w != expectW || h2 != 2 * expectH)
                return fail(which + "'s bitmap is " + std::to_string(w) + " x " +
                            std::to_string(h2 / 2) + ", its directory says " +
                            std::to_string(expectW) + " x " + std::to_string(expectH));
            // A missing bit count is taken from the bitmap header's field at 14, and missing
            // planes become 1.
            if (img.bitCount == 0)
                img.bitCount = u16(img.data, 14);
            if (img.planes == 0)
                img.planes = 1;
        }
        images.push_back(std::move(img));
    }
    return images;
}

Bytes versionResource(const VersionStrings& v)
{
    // The file and product versions both come from `v.version`.
    std::uint32_t high = 0, low = 0;
    versionNumbers(v.version, high, low);
    ByteWriter fixed;
    fixed.u32(0xFEEF04BD);  // signature
    fixed.u32(0x00010000);  // structure version
    fixed.u32(high);        // file version
    fixed.u32(low);
    fixed.u32(high);  // product version
    fixed.u32(low);
    fixed.u32(0x3F);     // flags mask
    fixed.u32(0);        // flags
    fixed.u32(0x40004);  // VOS_NT_WINDOWS32
    fixed.u32(1);        // VFT_APP
    fixed.u32(0);
    fixed.u32(0);  // date
    fixed.u32(0);

    // Entries with empty values are left out. InternalName and OriginalFilename both take
    // fileName.
    const std::pair<const char*, const std::string*> strings[] = {
        {"CompanyName", &v.company},      {"FileDescription", &v.description},
        {"FileVersion", &v.version},      {"InternalName", &v.fileName},
        {"LegalCopyright", &v.copyright}, {"OriginalFilename", &v.fileName},
        {"ProductName", &v.productName},  {"ProductVersion", &v.version},
    };
    std::vector<Bytes> table;
    for (const auto& [key, value] : strings)
        if (!value->empty())
            table.push_back(versionNode(key, {}, value, {}));
    char tableKey[9];
    // The key is the language in hex followed by 04E4 (1252 in hex), matching the Translation
    // value. For example, 0x040C gives "040C04E4" in 8 characters plus the NUL.
    std::snprintf(tableKey, sizeof tableKey, "%04X04E4", v.language);
    Bytes stringTable = versionNode(tableKey, {}, nullptr, table);
    // Byte 4 is the low byte of the type field. versionNode writes 0 for a node without text, so
    // this and the lines like it mark the table nodes as text.
    stringTable[4] = 1;  // a table: text type, no value
    Bytes stringInfo = versionNode("StringFileInfo", {}, nullptr, {stringTable});
    stringInfo[4] = 1;
    ByteWriter translation;
    translation.u16(v.language);
    translation.u16(1252);
    Bytes var = versionNode("Translation", translation.bytes(), nullptr, {});
    Bytes varInfo = versionNode("VarFileInfo", {}, nullptr, {var});
    varInfo[4] = 1;
    return versionNode("VS_VERSION_INFO", fixed.bytes(), nullptr, {stringInfo, varInfo});
}

std::uint16_t languageId(const std::string& code)
{
    // Unknown codes give 0. "nb" and "no" map to the same id.
    static const std::pair<const char*, std::uint16_t> ids[] = {
        {"fr", 0x040C}, {"en", 0x0409}, {"de", 0x0407}, {"es", 0x0C0A}, {"it", 0x0410},
        {"nl", 0x0413}, {"pt", 0x0816}, {"sv", 0x041D}, {"da", 0x0406}, {"nb", 0x0414},
        {"no", 0x0414}, {"fi", 0x040B}, {"pl", 0x0415}, {"cs", 0x0405}, {"ca", 0x0403},
    };
    for (const auto& [c, id] : ids)
        if (code == c)
            return id;
    return 0;
}

VersionStrings productVersionStrings(const Product& p)
{
    // Uses the first language, so p.languages must not be empty. The French description is chosen
    // only when that language is "fr".
    VersionStrings v;
    const Language& first = p.languages.front();
    v.productName = fromCp1252(first.productName.value_or(""));
    v.language = languageId(first.code);
    v.version = fromCp1252(p.identity.version);
    v.company = fromCp1252(p.identity.publisher);
    v.copyright = fromCp1252(p.identity.copyright);
    v.description = (first.code == "fr" ? "Installation de " : "Setup of ") + v.productName;
    v.fileName = "setup.exe";
    return v;
}

std::string withExecutionLevel(const std::string& manifest, const std::string& level,
                               const std::string& what)
{
    // Takes the first requestedExecutionLevel element. The level attribute and its closing quote
    // must both lie before that tag's first '>'.
    std::size_t element = manifest.find("<requestedExecutionLevel");
    std::size_t close = element == std::string::npos ? element : manifest.find('>', element);
    std::size_t attr = element == std::string::npos ? element : manifest.find("level=\"", element);
    if (attr == std::string::npos || attr > close)
        throw Failure(what + ": its manifest has no requestedExecutionLevel with a level");
    // 7 is the length of `level="`.
    std::size_t valueAt = attr + 7;
    std::size_t end = manifest.find('"', valueAt);
    if (end == std::string::npos || end > close)
        throw Failure(what + ": its manifest's requestedExecutionLevel is not closed");
    // Only the text between the quotes changes, e.g. level="asInvoker" becomes
    // level="requireAdministrator".
    std::string out = manifest.substr(0, valueAt) + level + manifest.substr(end);
    // The Windows versions the programs were tested for, so that the system applies no
    // compatibility layer (Vista, 7, 8, 8.1, 10 and 11). The stub leaves them to this copy: its
    // own image has no byte to spare.
    static const char kCompatibility[] =
        "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n<application>\n"
        "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\n"
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n"
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"
        "</application>\n</compatibility>\n";
    std::size_t assemblyEnd = out.rfind("</assembly>");
    // The block goes before the last </assembly>, and only when the manifest has no
    // <compatibility> already and that end tag exists.
    if (out.find("<compatibility") == std::string::npos && assemblyEnd != std::string::npos)
        out.insert(assemblyEnd, kCompatibility);
    return out;
}

const char* executionLevel(const Product& p)
{
    return p.userPrivileges ? "asInvoker" : "requireAdministrator";
}

Bytes dressSetupStub(const Bytes& stub, const Product& p, const std::string& what)
{
    // The product's icon is the setup's unless [setup] names another; its images are checked
    // here, where they go into the stub.
    const bool ownIcon = !p.setupIcon.empty();
    // An empty `icon` keeps the stub's own icons.
    const std::string& icon = ownIcon ? p.setupIcon : p.identity.icon;
    const SourcePos& iconWhere = ownIcon ? p.setupIconWhere : p.identity.where;
    // A stand-in stub without a program image (the packager's own tests use such) ships as
    // it is, unless the manifest asks for what only an image can carry (the product's own
    // icon is then simply not shown).
    Bytes out = stub;
    PeHeaders h;
    try {
        h = readPeHeaders(out, what);
    } catch (const Failure&) {
        if (p.userPrivileges || ownIcon)
            throw;
        return out;
    }
    std::vector<Resource> list = readResources(out, h, what);
    // The stub's manifest must already name a level, because setManifestLevel only replaces an
    // existing one.
    if (!setManifestLevel(list, executionLevel(p), what))
        throw Failure(what +
                      ": its manifest asks for no execution level (requestedExecutionLevel); "
                      "give a stub of this version");
    if (!icon.empty()) {
        Bytes file = readIcon(icon, iconWhere);
        std::vector<IconImage> images;
        try {
            images = parseIconFile(file, "'" + icon + "'");
        } catch (const Failure& e) {
            throw Failure(iconWhere, "the icon " + std::string(e.what()));
        }
        replaceIcon(list, images, what);
    }
    VersionStrings v = productVersionStrings(p);
    // Removes every numbered RT_VERSION resource in every language and name, then adds a single
    // one, number 1, in the product's language, or 0x0409 when the code is unknown.
    list.erase(std::remove_if(
                   list.begin(), list.end(),
                   [](const Resource& r) { return r.type.id == RtVersion && r.type.name.empty(); }),
               list.end());
    Resource version;
    version.type.id = RtVersion;
    version.name.id = 1;
    version.language = v.language ? v.language : 0x0409;
    version.data = versionResource(v);
    list.push_back(std::move(version));
    replaceResources(out, list, what);
    return out;
}

Bytes dressUninstaller(const Bytes& program, const Product& p, const std::string& what)
{
    // A program of the product's own that is no image, has no level to set or is signed
    // (a change would break its signature) ships as it is.
    Bytes out = program;
    std::vector<Resource> list;
    try {
        PeHeaders h = readPeHeaders(out, what);
        // Bytes after the sections, such as a signature, make the program ship unchanged.
        if (h.imageEnd != out.size())
            return out;
        list = readResources(out, h, what);
    } catch (const Failure&) {
        return out;
    }
    if (!setManifestLevel(list, executionLevel(p), what))
        return out;
    replaceResources(out, list, what);
    // The headers are read again because the file changed. The checksum is computed with its own
    // field counted as zero, then stored low byte first.
    PeHeaders after = readPeHeaders(out, what);
    std::uint32_t sum = peChecksum(out, after);
    for (int i = 0; i < 4; ++i)
        out[after.checksumAt() + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    return out;
}

}  // namespace pkg
