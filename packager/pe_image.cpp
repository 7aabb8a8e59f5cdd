// Reading and rewriting Windows program images (see pe_image.h).
#include "pe_image.h"

#include <algorithm>
#include <map>

namespace pkg {
namespace {

// Each section table entry is 40 bytes. The fields read and written below (at 8, 12, 16, 20 and
// 36) all lie inside it.
constexpr std::uint32_t kSectionHeaderSize = 40;
// Caps the number of directories TreeReader::level visits, counted across the whole tree. A
// directory entry that points back at an ancestor then ends in a Failure instead of recursing
// forever.
constexpr std::uint32_t kMaxResources = 65536;

constexpr auto u16At = le16;
constexpr auto u32At = le32;

// Writes `v` low byte first over four bytes that already exist at `at`. Nothing is resized, so the
// caller must make sure `b` holds at least at + 4 bytes.
void putU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rounds `v` up to a multiple of `a`, e.g. alignUp(13, 8) = (13 + 7) / 8 * 8 = 16. An alignment of
// 0 leaves `v` unchanged, so a header with a zero alignment field does not divide by zero.
std::uint32_t alignUp(std::uint32_t v, std::uint32_t a)
{
    return a ? (v + a - 1) / a * a : v;
}

// The section whose addresses hold `rva`, or -1.
int sectionOf(const PeHeaders& h, std::uint32_t rva)
{
    // A section claims addresses from its virtualAddress for the larger of its virtual and raw
    // sizes, so raw data longer than the virtual size still counts. The subtraction only runs
    // after the >= test, so it cannot wrap. The first matching section wins.
    for (std::size_t i = 0; i < h.sections.size(); ++i) {
        const PeSection& s = h.sections[i];
        if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the resource tree of one section; every offset is checked against the section.
class TreeReader {
public:
    // Keeps references to `file` and `s`, so both must outlive the reader; readResources uses it
    // only as a temporary.
    TreeReader(const Bytes& file, const PeSection& s, std::string what)
        : file_(file), s_(s), what_(std::move(what))
    {
    }

    // `at` is an offset from the section's start, and `depth` is 0 for types, 1 for names and 2
    // for languages. `path` is shared by the whole walk: each entry overwrites its own level's key
    // before descending. A leaf therefore copies `path` into `out` before the next sibling changes
    // it, and the resources come out in the tree's order.
    void level(std::uint32_t at, int depth, Resource& path, std::vector<Resource>& out)
    {
        if (++visited_ > kMaxResources)
            fail("its resource tree is too large or loops");
        // A directory header is 16 bytes, and its last two 16-bit fields count the named entries
        // and the numbered entries that follow it.
        need(at, 16);
        std::uint32_t named = u16At(file_, s_.rawAt + at + 12);
        std::uint32_t ids = u16At(file_, s_.rawAt + at + 14);
        // The 8-byte entries (key, target) follow the header directly, e.g. 2 named + 3 numbered
        // need 40 bytes at at + 16. Both counts are at most 0xFFFF, so the product fits in 32
        // bits.
        need(at + 16, (named + ids) * 8);
        for (std::uint32_t i = 0; i < named + ids; ++i) {
            // `entry` is a file offset (rawAt is added), whereas `at` and every offset stored in
            // the tree are relative to the section.
            std::uint32_t entry = s_.rawAt + at + 16 + i * 8;
            std::uint32_t key = u32At(file_, entry), target = u32At(file_, entry + 4);
            ResourceKey k;
            // With the key's high bit set, the low 31 bits are the section offset of a name: a
            // 16-bit length followed by that many UTF-16 units. Otherwise the low 16 bits are the
            // numeric id.
            if (key & 0x80000000u) {
                std::uint32_t off = key & 0x7FFFFFFFu;
                need(off, 2);
                std::uint32_t n = u16At(file_, s_.rawAt + off);
                // The name's units follow its length, e.g. a length of 5 needs 10 bytes at off +
                // 2.
                need(off + 2, n * 2);
                for (std::uint32_t c = 0; c < n; ++c)
                    k.name.push_back(
                        static_cast<char16_t>(u16At(file_, s_.rawAt + off + 2 + c * 2)));
            } else {
                k.id = static_cast<std::uint16_t>(key);
            }
            // At the language level only the numeric id is kept. A named key there leaves
            // `language` at 0, because `k.id` stays 0.
            if (depth == 0)
                path.type = k;
            else if (depth == 1)
                path.name = k;
            else
                path.language = k.id;
            // The target's high bit marks a subdirectory whose section offset is the low 31 bits.
            // Levels 0 and 1 must point to directories and level 2 to data entries; anything else
            // is refused.
            bool directory = (target & 0x80000000u) != 0;
            if (depth < 2) {
                if (!directory)
                    fail("a resource directory entry of level " + std::to_string(depth + 1) +
                         " points to data");
                level(target & 0x7FFFFFFFu, depth + 1, path, out);
                continue;
            }
            if (directory)
                fail("a language entry of its resources points to a directory");
            // A data entry is 16 bytes: the data's RVA, its size, its codepage, and one unread
            // field.
            need(target, 16);
            std::uint32_t rva = u32At(file_, s_.rawAt + target);
            std::uint32_t size = u32At(file_, s_.rawAt + target + 4);
            // The RVA is judged against this section alone, and the data must end within its raw
            // bytes. With virtualAddress 0x5000 and rawSize 0x200, RVA 0x5180 with size 0x80 ends
            // exactly at the end and passes, while size 0x81 fails. The checks are ordered so that
            // nothing wraps.
            if (rva < s_.virtualAddress || rva - s_.virtualAddress > s_.rawSize ||
                size > s_.rawSize - (rva - s_.virtualAddress))
                fail("a resource's data lies outside the resource section");
            Resource r = path;
            r.codepage = u32At(file_, s_.rawAt + target + 8);
            // An RVA inside the section becomes a file offset as rawAt plus its distance from
            // virtualAddress.
            auto begin = file_.begin() + s_.rawAt + (rva - s_.virtualAddress);
            r.data.assign(begin, begin + size);
            out.push_back(std::move(r));
        }
    }

private:
    // Checks that `count` bytes at section offset `at` lie within the raw data. It tests `at`
    // first and then compares against rawSize - at, so at + count is never formed and cannot
    // overflow.
    void need(std::uint32_t at, std::uint64_t count)
    {
        if (at > s_.rawSize || count > s_.rawSize - at)
            fail("its resource tree points outside the resource section");
    }
    [[noreturn]] void fail(const std::string& why) { throw Failure(what_ + ": " + why); }

    const Bytes& file_;
    const PeSection& s_;
    std::string what_;
    // Counts `level` calls over the whole tree, not per depth.
    std::uint32_t visited_ = 0;
};

// Named keys first, in the order of their names; then numbers, ascending (the order the
// system's lookups expect).
bool keyLess(const ResourceKey& a, const ResourceKey& b)
{
    // A named key sorts before any numbered one. Two named keys compare by UTF-16 code units in
    // lexicographic order, and two numbered keys by id. For example, "ABC" < "B" < id 1 < id 3.
    if (a.name.empty() != b.name.empty())
        return !a.name.empty();
    return a.name.empty() ? a.id < b.id : a.name < b.name;
}

}  // namespace

// The data directories start after the fixed part of the optional header: 96 bytes for PE32, 112
// for PE32+, and 8 bytes per entry. For PE32 with optionalAt 0x98, entry 2 lies at 0x98 + 96 + 16
// = 0x108. A negative index casts to a huge unsigned value and also yields 0. No directory can sit
// at offset 0, so 0 can mean "none".
std::uint32_t PeHeaders::directoryAt(int index) const
{
    if (static_cast<std::uint32_t>(index) >= directoryCount)
        return 0;
    return optionalAt + (plus ? 112 : 96) + 8 * static_cast<std::uint32_t>(index);
}

PeHeaders readPeHeaders(const Bytes& file, const std::string& what)
{
    // The lambda is typed to return PeHeaders only so that `return fail(...)` compiles; it always
    // throws.
    auto fail = [&](const std::string& why) -> PeHeaders {
        throw Failure(what + ": not a Windows program image (" + why + ")");
    };
    PeHeaders h;
    // At least 64 bytes are needed so that the 32-bit offset of the PE header at 0x3C can be read.
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
        return fail("no MZ header");
    h.peAt = u32At(file, 0x3C);
    // The PE header needs 24 bytes: the signature plus the file header. Because of the 64-byte
    // check, file.size() - 24 cannot wrap.
    if (h.peAt > file.size() - 24 || file[h.peAt] != 'P' || file[h.peAt + 1] != 'E' ||
        file[h.peAt + 2] != 0 || file[h.peAt + 3] != 0)
        return fail("no PE signature");
    // The section count sits at offset 6 and the optional header size at offset 20, counted from
    // the signature.
    std::uint32_t sectionCount = u16At(file, h.peAt + 6);
    std::uint32_t optionalSize = u16At(file, h.peAt + 20);
    h.optionalAt = h.peAt + 24;
    // 96 bytes, the smaller fixed size, is enough to read the magic and the fields at 32, 36 and
    // 60 before the kind of header is known. PE32+ is checked against 112 once the magic is read.
    if (optionalSize < 96 || file.size() - h.optionalAt < optionalSize)
        return fail("its optional header is cut short");
    std::uint16_t magic = u16At(file, h.optionalAt);
    if (magic != 0x10b && magic != 0x20b)
        return fail("unknown optional header magic");
    h.plus = magic == 0x20b;
    h.sectionAlignment = u32At(file, h.optionalAt + 32);
    h.fileAlignment = u32At(file, h.optionalAt + 36);
    h.headersSize = u32At(file, h.optionalAt + 60);
    std::uint32_t fixedSize = h.plus ? 112 : 96;
    if (optionalSize < fixedSize)
        return fail("its optional header is cut short");
    // The directory count is the last field of the fixed part, capped by how many 8-byte entries
    // the header really holds. For example, a 224-byte PE32 header holds at most (224 - 96) / 8 =
    // 16.
    h.directoryCount = std::min<std::uint32_t>(u32At(file, h.optionalAt + fixedSize - 4),
                                               (optionalSize - fixedSize) / 8);
    h.sectionTableAt = h.optionalAt + optionalSize;
    // Dividing instead of multiplying keeps a huge count from overflowing. sectionTableAt is at
    // most file.size() after the earlier check.
    if (sectionCount > (file.size() - h.sectionTableAt) / kSectionHeaderSize)
        return fail("its section table is cut short");
    // imageEnd starts at the larger of the header size and the end of the section table, then
    // grows to each section's raw end.
    h.imageEnd = std::max<std::uint32_t>(h.headersSize,
                                         h.sectionTableAt + sectionCount * kSectionHeaderSize);
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        std::uint32_t at = h.sectionTableAt + i * kSectionHeaderSize;
        PeSection s;
        s.name.assign(reinterpret_cast<const char*>(&file[at]), 8);
        // The name field is 8 bytes padded with NULs. The name is cut at the first NUL, or kept
        // whole when there is none.
        s.name.resize(s.name.find('\0') == std::string::npos ? 8 : s.name.find('\0'));
        s.virtualSize = u32At(file, at + 8);
        s.virtualAddress = u32At(file, at + 12);
        s.rawSize = u32At(file, at + 16);
        s.rawAt = u32At(file, at + 20);
        s.characteristics = u32At(file, at + 36);
        // A section without raw bytes may hold any rawAt and does not count towards imageEnd. Only
        // sections with bytes must lie inside the file.
        if (s.rawSize && (s.rawAt > file.size() || s.rawSize > file.size() - s.rawAt))
            return fail("section " + s.name + " ends after the file");
        if (s.rawSize)
            h.imageEnd = std::max(h.imageEnd, s.rawAt + s.rawSize);
        h.sections.push_back(s);
    }
    if (h.imageEnd > file.size())
        return fail("its headers end after the file");
    return h;
}

// Returns an all-zero entry when the header has no directory `index`, so callers test `address`
// for 0.
PeDirectoryEntry peDirectory(const Bytes& file, const PeHeaders& h, int index)
{
    std::uint32_t at = h.directoryAt(index);
    if (!at)
        return {};
    return {u32At(file, at), u32At(file, at + 4)};
}

std::vector<Resource> readResources(const Bytes& file, const PeHeaders& h, const std::string& what)
{
    PeDirectoryEntry d = peDirectory(file, h, DirResources);
    if (d.address == 0)
        return {};
    int i = sectionOf(h, d.address);
    // TreeReader takes every offset from the section's start, so the directory must begin exactly
    // where a section begins.
    if (i < 0 || h.sections[i].virtualAddress != d.address)
        throw Failure(what + ": its resources do not start a section");
    std::vector<Resource> out;
    Resource path;
    TreeReader(file, h.sections[i], what).level(0, 0, path, out);
    return out;
}

// Lays out, in order: every directory, the 16-byte data entries, the name strings, and then the
// data. All offsets are fixed before any byte is written, so each entry can point forward.
Bytes writeResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva)
{
    // The tree: type -> name -> language -> index into `resources`.
    struct KeyOrder {
        bool operator()(const ResourceKey& a, const ResourceKey& b) const { return keyLess(a, b); }
    };
    // Each map level sorts its keys with keyLess, and languages sort ascending, which gives the
    // written order. A repeated (type, name, language) keeps the later resource's index.
    std::map<ResourceKey, std::map<ResourceKey, std::map<std::uint16_t, std::size_t>, KeyOrder>,
             KeyOrder>
        tree;
    for (std::size_t i = 0; i < resources.size(); ++i)
        tree[resources[i].type][resources[i].name][resources[i].language] = i;

    // Sizes first: every directory, then the data entries, then the names, then the data.
    std::uint32_t dirBytes = 16 + 8 * static_cast<std::uint32_t>(tree.size());
    // Counts the root (16 bytes + 8 per type), then one directory per type (8 per name) and one
    // per name (8 per language).
    for (const auto& [type, names] : tree) {
        dirBytes += 16 + 8 * static_cast<std::uint32_t>(names.size());
        for (const auto& [name, langs] : names)
            dirBytes += 16 + 8 * static_cast<std::uint32_t>(langs.size());
    }
    std::uint32_t entriesAt = dirBytes;
    // The data entries follow the directories, with one 16-byte slot per element of `resources`.
    std::uint32_t namesAt = entriesAt + 16 * static_cast<std::uint32_t>(resources.size());
    std::uint32_t namesBytes = 0;
    std::map<std::u16string, std::uint32_t> nameOffsets;
    // Each distinct name is stored once and shared by every key that uses it. It takes 2 bytes of
    // length plus 2 per unit, so "ICON" takes 10. Offsets are handed out in tree order.
    auto noteName = [&](const ResourceKey& k) {
        if (!k.name.empty() && !nameOffsets.count(k.name)) {
            nameOffsets[k.name] = namesAt + namesBytes;
            namesBytes += 2 + 2 * static_cast<std::uint32_t>(k.name.size());
        }
    };
    for (const auto& [type, names] : tree) {
        noteName(type);
        for (const auto& [name, langs] : names)
            noteName(name);
    }
    // The data starts on an 8-byte boundary, e.g. names ending at 0x13A push it to 0x140.
    std::uint32_t dataAt = alignUp(namesAt + namesBytes, 8);

    // `out` first holds only the zero-filled header parts; each resource's data is appended to it
    // later.
    Bytes out(dataAt, 0);
    std::uint32_t nextDir = 0, nextEntry = entriesAt, nextData = dataAt;
    // Hands out directories in the order of the calls: the root, then each type's directory
    // followed by the language directories of its names. The same sum as dirBytes makes them end
    // exactly at entriesAt. Only the two counts are written; the other header fields stay 0.
    auto directory = [&](std::uint32_t named, std::uint32_t ids) {
        std::uint32_t at = nextDir;
        nextDir += 16 + 8 * (named + ids);
        out[at + 12] = static_cast<std::uint8_t>(named);
        out[at + 13] = static_cast<std::uint8_t>(named >> 8);
        out[at + 14] = static_cast<std::uint8_t>(ids);
        out[at + 15] = static_cast<std::uint8_t>(ids >> 8);
        return at;
    };
    auto keyField = [&](const ResourceKey& k) {
        // A named key stores its name's offset with the high bit set, and a numbered key stores
        // the plain id.
        return k.name.empty() ? k.id : 0x80000000u | nameOffsets[k.name];
    };
    // keyLess puts named keys first, so in every directory the named entries precede the numbered
    // ones, as the two counts in the header describe.
    auto counts = [](const auto& m) {
        std::uint32_t named = 0;
        for (const auto& kv : m)
            named += kv.first.name.empty() ? 0 : 1;
        return std::pair<std::uint32_t, std::uint32_t>(named, static_cast<std::uint32_t>(m.size()) -
                                                                  named);
    };

    auto [rootNamed, rootIds] = counts(tree);
    std::uint32_t root = directory(rootNamed, rootIds);
    std::uint32_t slot = 0;
    for (const auto& [type, names] : tree) {
        auto [named, ids] = counts(names);
        std::uint32_t typeDir = directory(named, ids);
        // Root entry `slot`: the key goes at +16, and the type directory's offset, with the high
        // bit marking a directory, goes at +20.
        putU32(out, root + 16 + 8 * slot, keyField(type));
        putU32(out, root + 20 + 8 * slot, 0x80000000u | typeDir);
        ++slot;
        std::uint32_t nameSlot = 0;
        for (const auto& [name, langs] : names) {
            std::uint32_t langDir = directory(0, static_cast<std::uint32_t>(langs.size()));
            putU32(out, typeDir + 16 + 8 * nameSlot, keyField(name));
            putU32(out, typeDir + 20 + 8 * nameSlot, 0x80000000u | langDir);
            ++nameSlot;
            std::uint32_t langSlot = 0;
            for (const auto& [language, index] : langs) {
                const Resource& r = resources[index];
                putU32(out, langDir + 16 + 8 * langSlot, language);
                // The target has no high bit, which marks a data entry and not a directory.
                putU32(out, langDir + 20 + 8 * langSlot, nextEntry);
                ++langSlot;
                // The data entry stores an RVA, so the section is valid only at `sectionRva`. Each
                // resource's data is padded to 8 bytes, e.g. 13 bytes at 0x140 put the next
                // resource at 0x150.
                putU32(out, nextEntry, sectionRva + nextData);
                putU32(out, nextEntry + 4, static_cast<std::uint32_t>(r.data.size()));
                putU32(out, nextEntry + 8, r.codepage);
                nextEntry += 16;
                out.insert(out.end(), r.data.begin(), r.data.end());
                nextData += static_cast<std::uint32_t>(r.data.size());
                std::uint32_t padded = alignUp(nextData, 8);
                out.resize(out.size() + (padded - nextData), 0);
                nextData = padded;
            }
        }
    }
    // The name offsets were fixed earlier but their bytes are still zero. The length and the units
    // are written here, low byte first.
    for (const auto& [name, at] : nameOffsets) {
        out[at] = static_cast<std::uint8_t>(name.size());
        out[at + 1] = static_cast<std::uint8_t>(name.size() >> 8);
        for (std::size_t c = 0; c < name.size(); ++c) {
            out[at + 2 + 2 * c] = static_cast<std::uint8_t>(name[c]);
            out[at + 3 + 2 * c] = static_cast<std::uint8_t>(name[c] >> 8);
        }
    }
    return out;
}

// Rebuilds the resource section for its current RVA, cuts the file at that section's raw start,
// appends the new section and any moved relocation section, then rewrites the section table and
// the affected header fields.
void replaceResources(Bytes& file, const std::vector<Resource>& resources, const std::string& what)
{
    PeHeaders h = readPeHeaders(file, what);
    // The file is cut at the resource section's raw start, so nothing may lie past the image's
    // end.
    if (h.imageEnd != file.size())
        throw Failure(what + ": " + std::to_string(file.size() - h.imageEnd) +
                      " bytes follow its sections (a signature or appended data); give the "
                      "program as it was built");
    PeDirectoryEntry d = peDirectory(file, h, DirResources);
    int ri = d.address ? sectionOf(h, d.address) : -1;
    if (ri < 0 || h.sections[ri].virtualAddress != d.address)
        throw Failure(what + ": it has no resource section to replace");
    PeSection& rs = h.sections[ri];
    // Sections after the resources (by address): only the relocations may follow, and they
    // must also lie after it in the file.
    int reloc = -1;
    // Every section at or above the resource's address must be the one the relocation directory
    // points at, and it must not lie earlier in the file. No other directory may point into it.
    // Certificates are skipped because their address is a file offset.
    for (std::size_t i = 0; i < h.sections.size(); ++i) {
        const PeSection& s = h.sections[i];
        if (static_cast<int>(i) == ri || s.virtualAddress < rs.virtualAddress)
            continue;
        PeDirectoryEntry rd = peDirectory(file, h, DirRelocations);
        bool onlyRelocations = rd.address == s.virtualAddress && reloc < 0 && s.rawAt >= rs.rawAt;
        for (int dir = 0; dir < static_cast<int>(h.directoryCount); ++dir) {
            PeDirectoryEntry other = peDirectory(file, h, dir);
            if (dir != DirRelocations && dir != DirCertificates && other.address &&
                sectionOf(h, other.address) == static_cast<int>(i))
                onlyRelocations = false;
        }
        if (!onlyRelocations)
            throw Failure(what + ": section " + s.name +
                          " follows its resources; only base relocations may");
        reloc = static_cast<int>(i);
    }

    Bytes section = writeResourceSection(resources, rs.virtualAddress);
    // The virtual size is the exact number of bytes built, and the raw size is that rounded up to
    // the file alignment.
    std::uint32_t newVirtual = static_cast<std::uint32_t>(section.size());
    std::uint32_t newRaw = alignUp(newVirtual, h.fileAlignment);
    Bytes relocData;
    PeSection relocOld;
    // The relocation bytes are copied out before the file is cut, because the resize below
    // discards them.
    if (reloc >= 0) {
        relocOld = h.sections[reloc];
        relocData.assign(file.begin() + relocOld.rawAt,
                         file.begin() + relocOld.rawAt + relocOld.rawSize);
    }
    std::uint32_t oldRawSize = rs.rawSize;
    file.resize(rs.rawAt);
    section.resize(newRaw, 0);
    file.insert(file.end(), section.begin(), section.end());
    rs.virtualSize = newVirtual;
    rs.rawSize = newRaw;
    // `end` is the first free RVA after the resources, e.g. VA 0x6000 with 0x1234 bytes and
    // alignment 0x1000 gives 0x8000.
    std::uint32_t end = rs.virtualAddress + alignUp(newVirtual, h.sectionAlignment);
    // SizeOfInitializedData changes by the difference in raw size, computed signed so that a
    // shrink subtracts.
    std::int64_t initialisedDelta = static_cast<std::int64_t>(newRaw) - oldRawSize;
    if (reloc >= 0) {
        PeSection& s = h.sections[reloc];
        // The relocations follow the resources directly, wherever those now end.
        std::uint32_t shift = end - s.virtualAddress;
        s.virtualAddress = end;
        s.rawAt = static_cast<std::uint32_t>(file.size());
        file.insert(file.end(), relocData.begin(), relocData.end());
        std::uint32_t at = h.directoryAt(DirRelocations);
        // Only the relocation directory's address moves; its size stays.
        putU32(file, at, u32At(file, at) + shift);
        end = s.virtualAddress + alignUp(s.virtualSize, h.sectionAlignment);
    }
    // All four size and position fields are rewritten for every section; names and characteristics
    // are left as they were.
    for (std::size_t i = 0; i < h.sections.size(); ++i) {
        const PeSection& s = h.sections[i];
        std::uint32_t at = h.sectionTableAt + static_cast<std::uint32_t>(i) * kSectionHeaderSize;
        putU32(file, at + 8, s.virtualSize);
        putU32(file, at + 12, s.virtualAddress);
        putU32(file, at + 16, s.rawSize);
        putU32(file, at + 20, s.rawAt);
    }
    putU32(file, h.directoryAt(DirResources) + 4, newVirtual);
    std::uint32_t imageSize = u32At(file, h.optionalAt + 56);
    // SizeOfImage at offset 56 only ever grows here: a smaller computed `end` keeps the old value.
    putU32(file, h.optionalAt + 56, std::max(imageSize, end));
    std::uint32_t initialised = u32At(file, h.optionalAt + 8);
    // A raw-size drop larger than the recorded total clamps to 0.
    putU32(file, h.optionalAt + 8,
           static_cast<std::uint32_t>(std::max<std::int64_t>(0, initialised + initialisedDelta)));
}

// Adds 16-bit words, low byte first, across calls. An odd byte waits in pendingLow_, so piece
// boundaries do not matter. The four checksum bytes read as zero, e.g. the bytes 0x34 0x12 add
// 0x1234.
void PeChecksum::add(const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, ++position_) {
        std::uint8_t b = position_ >= skipAt_ && position_ < skipAt_ + 4 ? 0 : data[i];
        if (pendingLow_ < 0) {
            pendingLow_ = b;
        } else {
            sum_ += static_cast<std::uint32_t>(pendingLow_ | b << 8);
            pendingLow_ = -1;
        }
    }
}

// An odd final byte counts as a word's low half. Carries are folded into 16 bits until none
// remain, e.g. 0x12345 becomes 0x2345 + 1 = 0x2346. The file's length is then added.
std::uint32_t PeChecksum::value() const
{
    std::uint64_t sum = sum_ + (pendingLow_ >= 0 ? static_cast<std::uint32_t>(pendingLow_) : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + position_);
}

std::uint32_t peChecksum(const Bytes& file, const PeHeaders& h)
{
    PeChecksum c(h.checksumAt());
    c.add(file.data(), file.size());
    return c.value();
}

}  // namespace pkg
