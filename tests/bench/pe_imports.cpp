// Reading the import tables of a PE image: DOS header, PE signature, COFF header, optional
// header (PE32 or PE32+), section table, then the import and delay-load descriptors whose
// name RVAs are mapped to file offsets through the sections.
//
// Format notes:
// - e_lfanew (offset 0x3C) locates "PE\0\0"; the COFF header follows (20 bytes), then the
//   optional header, whose size the COFF header gives; the section table comes after it.
// - Data directory 1 is the import table (20-byte descriptors, name RVA at +12), 13 the
//   delay-load table (32-byte descriptors, name at +4); both end with an all-zero entry.
// - Old-style delay descriptors (attribute bit 0 clear) hold virtual addresses, not RVAs.
// - DllCharacteristics sits at offset 70 of both optional header forms. Directory 2 is the
//   resource tree (root: 16-byte header, named then numbered entry counts at +12 and +14,
//   8-byte entries), 5 the base relocations, 12 the import address table.
#include "pe_imports.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace pe {
namespace {

constexpr size_t kDosSize = 0x40;
constexpr size_t kCoffSize = 20;
constexpr size_t kSectionSize = 40;
constexpr size_t kImportDescSize = 20;
constexpr size_t kDelayDescSize = 32;
constexpr size_t kMaxDescriptors = 4096;  // far beyond any real program: a runaway guard
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr int kImportDirectory = 1;
constexpr int kDelayImportDirectory = 13;

struct Section {
    uint32_t va, rawSize, rawOffset, characteristics;
};
constexpr uint32_t kExecutable = 0x20000000;
constexpr int kResourceDirectory = 2, kRelocationDirectory = 5, kImportAddressDirectory = 12;

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& image) : image_(image) {}

    bool Has(size_t at, size_t n) const { return at <= image_.size() && n <= image_.size() - at; }
    uint16_t U16(size_t at) const { return uint16_t(image_[at] | image_[at + 1] << 8); }
    uint32_t U32(size_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
    uint64_t U64(size_t at) const { return uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32; }
    bool AllZero(size_t at, size_t n) const
    {
        return std::all_of(image_.begin() + at, image_.begin() + at + n,
                           [](uint8_t b) { return !b; });
    }

    // File offset of rva and how many bytes of its section (or of the headers) follow it in
    // the file; false when no file data holds it.
    bool Map(uint32_t rva, size_t* offset, size_t* room) const
    {
        size_t limit = 0;  // bytes of the holding region from rva on
        if (rva < headersSize) {
            *offset = rva;
            limit = headersSize - rva;
        } else {
            const Section* hit = nullptr;
            for (const Section& s : sections)
                if (rva >= s.va && rva - s.va < s.rawSize) {
                    hit = &s;
                    break;
                }
            if (!hit)
                return false;
            *offset = size_t(hit->rawOffset) + (rva - hit->va);
            limit = hit->rawSize - (rva - hit->va);
        }
        if (*offset >= image_.size())
            return false;
        *room = std::min(limit, image_.size() - *offset);
        return true;
    }

    // The NUL-terminated name at rva; false when unmapped or unterminated.
    bool Name(uint32_t rva, std::string* name) const
    {
        size_t at = 0, room = 0;
        if (!Map(rva, &at, &room))
            return false;
        const auto begin = image_.begin() + at, end = begin + room;
        const auto nul = std::find(begin, end, 0);
        if (nul == end)
            return false;
        name->assign(begin, nul);
        return !name->empty();
    }

    std::vector<Section> sections;
    uint32_t headersSize = 0;

private:
    const std::vector<uint8_t>& image_;
};

// Walks one descriptor table: entry size, where the name field sits, and (for old-style
// delay descriptors) the image base to subtract from addresses.
std::string ReadTable(const Reader& r, uint32_t rva, size_t entrySize, size_t nameField, bool delay,
                      uint64_t imageBase, std::vector<std::string>* dlls)
{
    const char* what = delay ? "delay-load table" : "import table";
    for (size_t i = 0;; ++i) {
        if (i == kMaxDescriptors)
            return std::string(what) + " has no end";
        size_t at = 0, room = 0;
        if (!r.Map(uint32_t(rva + i * entrySize), &at, &room) || room < entrySize)
            return std::string(what) + " lies outside the image's sections";
        if (r.AllZero(at, entrySize))
            return {};
        uint64_t nameRef = r.U32(at + nameField);
        if (delay && !(r.U32(at) & 1))
            nameRef -= imageBase;  // old style: a virtual address
        std::string name;
        if (nameRef > UINT32_MAX || !r.Name(uint32_t(nameRef), &name))
            return std::string(what) + " entry " + std::to_string(i) +
                   " has an unreadable DLL name";
        dlls->push_back(name);
    }
}

// The headers and section table of image, checked against its size; an error text or empty.
struct Headers {
    bool plus = false;
    uint64_t imageBase = 0;
    size_t opt = 0, directories = 0, directoryCount = 0;
};

std::string ReadHeaders(const std::vector<uint8_t>& image, Reader& r, Headers* h)
{
    if (!r.Has(0, kDosSize) || image[0] != 'M' || image[1] != 'Z')
        return "not an MZ image";
    const size_t pe = r.U32(0x3C);
    if (!r.Has(pe, 4 + kCoffSize) || r.U32(pe) != 0x00004550)
        return "no PE signature";
    const size_t coff = pe + 4;
    const size_t sectionCount = r.U16(coff + 2);
    const size_t optSize = r.U16(coff + 16);
    const size_t opt = coff + kCoffSize;
    if (!r.Has(opt, optSize) || optSize < 2)
        return "optional header cut short";

    const uint16_t magic = r.U16(opt);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus)
        return "unknown optional header";
    const bool plus = magic == kMagicPe32Plus;
    const size_t countField = plus ? 108 : 92, directories = plus ? 112 : 96;
    if (optSize < directories)
        return "optional header cut short";
    h->plus = plus;
    h->opt = opt;
    h->directories = opt + directories;
    h->imageBase = plus ? r.U64(opt + 24) : r.U32(opt + 28);
    r.headersSize = r.U32(opt + 60);
    h->directoryCount = std::min<size_t>(r.U32(opt + countField), (optSize - directories) / 8);

    const size_t table = opt + optSize;
    if (!r.Has(table, sectionCount * kSectionSize))
        return "section table cut short";
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t s = table + i * kSectionSize;
        r.sections.push_back({r.U32(s + 12), r.U32(s + 16), r.U32(s + 20), r.U32(s + 36)});
    }
    return {};
}

// RVA and size of data directory index (zeros when the image has fewer directories).
std::pair<uint32_t, uint32_t> Directory(const Reader& r, const Headers& h, int index)
{
    if (size_t(index) >= h.directoryCount)
        return {0, 0};
    const size_t at = h.directories + size_t(index) * 8;
    return {r.U32(at), r.U32(at + 4)};
}

}  // namespace

Imports ReadImports(const std::vector<uint8_t>& image)
{
    Imports result;
    Reader r(image);
    auto fail = [&](const std::string& why) {
        result.dlls.clear();
        result.error = why;
        return result;
    };
    Headers h;
    if (std::string error = ReadHeaders(image, r, &h); !error.empty())
        return fail(error);

    struct Table {
        int directory;
        size_t entrySize, nameField;
        bool delay;
    };
    for (const Table& t : {Table{kImportDirectory, kImportDescSize, 12, false},
                           Table{kDelayImportDirectory, kDelayDescSize, 4, true}}) {
        const uint32_t rva = Directory(r, h, t.directory).first;
        if (rva == 0)
            continue;
        std::string error =
            ReadTable(r, rva, t.entrySize, t.nameField, t.delay, h.imageBase, &result.dlls);
        if (!error.empty())
            return fail(error);
    }
    return result;
}

ImageFacts ReadImageFacts(const std::vector<uint8_t>& image)
{
    ImageFacts facts;
    Reader r(image);
    Headers h;
    if (std::string error = ReadHeaders(image, r, &h); !error.empty()) {
        facts.error = error;
        return facts;
    }
    if (!r.Has(h.opt + 70, 2)) {
        facts.error = "optional header cut short";
        return facts;
    }
    facts.dllCharacteristics = r.U16(h.opt + 70);
    facts.relocationBytes = Directory(r, h, kRelocationDirectory).second;

    if (const uint32_t rva = Directory(r, h, kResourceDirectory).first; rva != 0) {
        size_t at = 0, room = 0;
        if (!r.Map(rva, &at, &room) || room < 16) {
            facts.error = "resource directory lies outside the image's sections";
            return facts;
        }
        const size_t named = r.U16(at + 12), numbered = r.U16(at + 14);
        if (room < 16 + (named + numbered) * 8) {
            facts.error = "resource directory cut short";
            return facts;
        }
        for (size_t i = named; i < named + numbered; ++i)
            facts.resourceTypes.push_back(r.U32(at + 16 + i * 8) & 0xFFFF);
    }

    const auto [iat, iatSize] = Directory(r, h, kImportAddressDirectory);
    for (const Section& s : r.sections) {
        if (!(s.characteristics & kExecutable) || !r.Has(s.rawOffset, s.rawSize))
            continue;
        for (size_t i = 0; i + 5 <= s.rawSize; ++i) {
            const uint8_t op = image[s.rawOffset + i];
            if (op != 0xE8 && op != 0xE9)
                continue;
            const int32_t displacement = int32_t(r.U32(s.rawOffset + i + 1));
            const int64_t target = int64_t(s.va) + int64_t(i) + 5 + displacement;
            // A call into the table lands on one of its 4-byte slots; bytes that only look
            // like a call (an E8 inside another instruction) mostly land between them.
            if (target >= int64_t(iat) && target < int64_t(iat) + int64_t(iatSize) &&
                (target - int64_t(iat)) % 4 == 0)
                ++facts.jumpsIntoImportTable;
        }
    }
    return facts;
}

bool IsAllowedDll(const std::string& dll)
{
    static const char* const kAllowed[] = {"kernel32", "user32",  "gdi32",    "advapi32",
                                           "shell32",  "ole32",   "oleaut32", "comctl32",
                                           "comdlg32", "version", "msvcrt"};
    std::string lower;
    for (char c : dll)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : kAllowed)
        if (lower == std::string(name) + ".dll")
            return true;
    return false;
}

}  // namespace pe
