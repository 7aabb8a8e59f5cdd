// The PE import reader on small hand-made images: PE32 and PE32+, import and delay-load
// tables, and damaged images, which must be reported rather than read as "no imports".
#include "pe_imports.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A minimal image: DOS header, PE headers, one section at RVA 0x1000 (file offset 0x200)
// holding the import descriptors, then the delay-load descriptors, then the names.
struct ImageSpec {
    // PE32+ layout when true (machine 0x8664, optional header magic 0x20B, 240-byte optional
    // header); PE32 otherwise.
    bool plus = false;
    std::vector<std::string> imports;
    std::vector<std::string> delayed;
    // When true each delay descriptor gets attributes 0 and its name as a virtual address (name
    // RVA plus kImageBase); when false, attributes 1 and the plain RVA.
    bool oldStyleDelay = false;  // delay descriptors with virtual addresses
    // For the image facts: loader flags, resource types at the root (their tree is put at the
    // data section's end), and a code section at RVA 0x2000 (file 0x600) whose calls are
    // checked against an import address table at kIatRva.
    uint16_t dllCharacteristics = 0;
    std::vector<uint32_t> resourceTypes;
    std::vector<uint8_t> code;
};

// The data section spans RVA 0x1000 to 0x1400 and file 0x200 to 0x600; 0x200 is also the size of
// headers, so RVAs below it lie in the headers.
constexpr uint32_t kSectionRva = 0x1000, kSectionFile = 0x200, kSectionSize = 0x400;
constexpr uint32_t kImageBase = 0x400000;
// The PE signature sits at 0x40; the optional header follows its 4 bytes and the 20-byte file
// header, at 0x58.
constexpr size_t kPe = 0x40, kOpt = kPe + 24;
// The code section follows the data section in the file: 0x200 + 0x400 = 0x600.
constexpr uint32_t kCodeRva = 0x2000, kCodeFile = kSectionFile + kSectionSize, kCodeSize = 0x200;
// Both the import address table (0x1200 to 0x1240) and the resource root (0x1380) lie inside the
// data section.
constexpr uint32_t kIatRva = kSectionRva + 0x200, kIatSize = 0x40,
                   kResourceRva = kSectionRva + 0x380;

// Little-endian, as PE fields are stored.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Data directories are 8 bytes each (RVA, size), starting 96 bytes into a PE32 optional header and
// 112 into PE32+; e.g. DirectoryAt(false, 1) = 0x58 + 96 + 8 = 0xC0.
size_t DirectoryAt(bool plus, int index)
{
    return kOpt + (plus ? 112 : 96) + size_t(index) * 8;
}

std::vector<uint8_t> BuildImage(const ImageSpec& desc)
{
    // Zero-filled, so the descriptor after the last one written is all zeros and ends its table.
    std::vector<uint8_t> b(kSectionFile + kSectionSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPe);
    std::memcpy(&b[kPe], "PE\0\0", 4);
    const uint32_t optSize = desc.plus ? 240 : 224;
    Put16(b, kPe + 4, desc.plus ? 0x8664 : 0x14C);
    Put16(b, kPe + 6, 1);
    Put16(b, kPe + 20, optSize);
    Put16(b, kOpt, desc.plus ? 0x20B : 0x10B);
    if (desc.plus) {
        // The image base is at offset 24 in PE32+ (an 8-byte field, low half written) and 28 in
        // PE32; the directory count at 108 or 92 is set to 16.
        Put32(b, kOpt + 24, kImageBase);
        Put32(b, kOpt + 108, 16);
    } else {
        Put32(b, kOpt + 28, kImageBase);
        Put32(b, kOpt + 92, 16);
    }
    Put32(b, kOpt + 60, kSectionFile);  // size of headers
    // Each section header is 40 bytes and follows the optional header directly.
    const size_t section = kOpt + optSize;
    std::memcpy(&b[section], ".idata", 6);
    Put32(b, section + 8, kSectionSize);
    Put32(b, section + 12, kSectionRva);
    Put32(b, section + 16, kSectionSize);
    Put32(b, section + 20, kSectionFile);

    const uint32_t importRva = kSectionRva;
    // Import descriptors are 20 bytes, with a zero one closing the table; e.g. two imports put the
    // delay table at 0x1000 + 3 * 20 = 0x103C.
    const uint32_t delayRva = importRva + uint32_t(desc.imports.size() + 1) * 20;
    // Delay descriptors are 32 bytes, again closed by a zero one; the names follow.
    uint32_t nameRva = delayRva + uint32_t(desc.delayed.size() + 1) * 32;
    // Writes the name with its NUL at nameRva, returns that RVA and moves nameRva past it.
    auto addName = [&](const std::string& name) {
        std::memcpy(&b[kSectionFile + (nameRva - kSectionRva)], name.c_str(), name.size() + 1);
        const uint32_t at = nameRva;
        nameRva += uint32_t(name.size() + 1);
        return at;
    };
    // The name RVA is at offset 12 of an import descriptor.
    for (size_t i = 0; i < desc.imports.size(); ++i)
        Put32(b, kSectionFile + (importRva - kSectionRva) + i * 20 + 12, addName(desc.imports[i]));
    for (size_t i = 0; i < desc.delayed.size(); ++i) {
        const size_t d = kSectionFile + (delayRva - kSectionRva) + i * 32;
        Put32(b, d, desc.oldStyleDelay ? 0 : 1);
        const uint32_t name = addName(desc.delayed[i]);
        Put32(b, d + 4, desc.oldStyleDelay ? name + kImageBase : name);
    }
    // The directory's size stays zero; an image with no imports has its import directory all zero.
    if (!desc.imports.empty())
        Put32(b, DirectoryAt(desc.plus, 1), importRva);
    if (!desc.delayed.empty())
        Put32(b, DirectoryAt(desc.plus, 13), delayRva);

    // DllCharacteristics is at offset 70 in both layouts.
    Put16(b, kOpt + 70, desc.dllCharacteristics);
    if (!desc.resourceTypes.empty()) {
        // Root directory: a 16-byte header whose count of ID entries is at offset 14, then 8-byte
        // entries from 16 holding the type ID; their offsets stay zero.
        const size_t root = kSectionFile + (kResourceRva - kSectionRva);
        Put16(b, root + 14, uint32_t(desc.resourceTypes.size()));
        for (size_t i = 0; i < desc.resourceTypes.size(); ++i)
            Put32(b, root + 16 + i * 8, desc.resourceTypes[i]);
        Put32(b, DirectoryAt(desc.plus, 2), kResourceRva);
        Put32(b, DirectoryAt(desc.plus, 2) + 4, uint32_t(16 + desc.resourceTypes.size() * 8));
    }
    if (!desc.code.empty()) {
        // A second section header, right after the first, makes the file header's count 2.
        Put16(b, kPe + 6, 2);
        const size_t text = kOpt + optSize + 40;
        std::memcpy(&b[text], ".text", 5);
        Put32(b, text + 8, kCodeSize);
        Put32(b, text + 12, kCodeRva);
        Put32(b, text + 16, kCodeSize);
        Put32(b, text + 20, kCodeFile);
        Put32(b, text + 36, 0x60000020);  // code, executable, readable
        // The file grows to 0x800 to hold the code.
        b.resize(kCodeFile + kCodeSize, 0);
        std::memcpy(&b[kCodeFile], desc.code.data(), desc.code.size());
        // The import address table directory is set only alongside code, pointing into the data
        // section.
        Put32(b, DirectoryAt(desc.plus, 12), kIatRva);
        Put32(b, DirectoryAt(desc.plus, 12) + 4, kIatSize);
    }
    return b;
}

using Names = std::vector<std::string>;

TEST(PeImports, ReadsImportAndDelayLoadTables)
{
    struct Case {
        const char* what;
        ImageSpec desc;
        Names expected;
    } cases[] = {
        {"PE32",
         {.imports = {"KERNEL32.dll", "msvcrt.dll", "USER32.dll"}},
         {"KERNEL32.dll", "msvcrt.dll", "USER32.dll"}},
        {"PE32+", {.plus = true, .imports = {"kernel32.dll"}}, {"kernel32.dll"}},
        {"delay-load",
         {.imports = {"kernel32.dll"}, .delayed = {"ws2_32.dll"}},
         {"kernel32.dll", "ws2_32.dll"}},
        {"old-style delay-load", {.delayed = {"winmm.dll"}, .oldStyleDelay = true}, {"winmm.dll"}},
        {"no imports", {}, {}},
    };
    for (const Case& c : cases) {
        const pe::Imports got = pe::ReadImports(BuildImage(c.desc));
        // Even the image with no imports must read as ok with an empty list.
        EXPECT_TRUE(got.ok()) << c.what << ": " << got.error;
        EXPECT_EQ(got.dlls, c.expected) << c.what;
    }
}

TEST(PeImports, ReportsDamagedImages)
{
    const std::vector<uint8_t> good = BuildImage({.imports = {"kernel32.dll", "user32.dll"}});
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"not MZ", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"PE header past the end", [](std::vector<uint8_t>& b) { Put32(b, 0x3C, 0x10000); }},
        {"no PE signature", [](std::vector<uint8_t>& b) { b[kPe] = 'N'; }},
        {"unknown optional header", [](std::vector<uint8_t>& b) { Put16(b, kOpt, 0x107); }},
        {"section table past the end", [](std::vector<uint8_t>& b) { Put16(b, kPe + 6, 60); }},
        {"import table outside sections",
         [](std::vector<uint8_t>& b) { Put32(b, DirectoryAt(false, 1), 0x9000); }},
        {"file cut inside the table", [](std::vector<uint8_t>& b) { b.resize(kSectionFile + 30); }},
        {"name outside sections",
         [](std::vector<uint8_t>& b) { Put32(b, kSectionFile + 12, 0x7000); }},
        {"name without its end",
         [](std::vector<uint8_t>& b) {
             // From RVA 0x103C, just past the zero descriptor, to the section's end: the names at
             // 0x105C and their NULs become 'a', so no name ends inside the section.
             std::memset(&b[kSectionFile + 3 * 20], 'a', kSectionSize - 3 * 20);
         }},
        {"table without its end",
         [](std::vector<uint8_t>& b) {
             // Descriptors all the way to the section's end, none of them zero, each naming a
             // DLL whose name lies in the headers.
             std::memcpy(&b[0x180], "a.dll", 6);
             // Every 20-byte slot up to the file's end gets name RVA 0x180, which lies in the
             // headers, so no descriptor is zero.
             for (size_t at = kSectionFile; at + 20 <= b.size(); at += 20)
                 Put32(b, at + 12, 0x180);
         }},
    };
    // The undamaged image reads cleanly, so every failure below comes from its damage.
    ASSERT_TRUE(pe::ReadImports(good).ok());
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        c.damage(image);
        const pe::Imports got = pe::ReadImports(image);
        EXPECT_FALSE(got.ok()) << c.what;
        // A damaged image yields no names at all, not those read before the damage.
        EXPECT_TRUE(got.dlls.empty()) << c.what;
    }
}

// A call or jump instruction at the code section's start aimed at target (an RVA).
std::vector<uint8_t> Branch(uint8_t opcode, uint32_t target)
{
    std::vector<uint8_t> code(5, 0);
    code[0] = opcode;
    // rel32 counts from the end of the 5-byte instruction at kCodeRva; e.g. target 0x1208 gives
    // 0x1208 - 0x2005, wrapping to 0xFFFFF203.
    Put32(code, 1, target - (kCodeRva + 5));
    return code;
}

TEST(PeImageFacts, ReadsLoaderFlagsResourcesAndCallsIntoTheImportTable)
{
    // 0x140 is dynamic base (0x40) plus NX compatible (0x100).
    const pe::ImageFacts flags =
        pe::ReadImageFacts(BuildImage({.dllCharacteristics = 0x140, .resourceTypes = {3, 14, 24}}));
    ASSERT_TRUE(flags.ok()) << flags.error;
    EXPECT_EQ(flags.dllCharacteristics, 0x140);
    EXPECT_EQ(flags.resourceTypes, (std::vector<uint32_t>{3, 14, 24}));

    // The expected counts count targets at table offsets 8 and 0x3C, and not offset 6 or 0x40,
    // just past the table.
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        size_t jumps;
    } cases[] = {
        {"call into the table", Branch(0xE8, kIatRva + 8), 1},
        {"jump into the table's last slot", Branch(0xE9, kIatRva + kIatSize - 4), 1},
        {"call within the code", Branch(0xE8, kCodeRva + 0x100), 0},
        {"call just past the table", Branch(0xE8, kIatRva + kIatSize), 0},
        {"indirect call through the table", {0xFF, 0x15, 0x08, 0x12, 0x40, 0x00}, 0},
        // lea -0x18(%ebp),%edx then mov $imm,%eax: the E8 of the first and the bytes of the
        // second read as a call between two slots (as the i686 stub once held).
        {"call-like bytes between slots", Branch(0xE8, kIatRva + 6), 0},
    };
    for (const Case& c : cases) {
        // Each image holds code only, so the reading does not rest on any import table.
        const pe::ImageFacts got = pe::ReadImageFacts(BuildImage({.code = c.code}));
        ASSERT_TRUE(got.ok()) << c.what << ": " << got.error;
        EXPECT_EQ(got.jumpsIntoImportTable, c.jumps) << c.what;
    }

    // The root claims 200 entries; 16 + 200 * 8 bytes from 0x1380 runs past the section's end at
    // 0x1400.
    std::vector<uint8_t> cut = BuildImage({.resourceTypes = {3}});
    Put16(cut, kSectionFile + (kResourceRva - kSectionRva) + 14, 200);  // entries past the section
    EXPECT_FALSE(pe::ReadImageFacts(cut).ok());
}

TEST(PeImports, AllowsOnlyTheSystemDlls)
{
    // Case differs from the list in the header yet is accepted; a missing or doubled extension, a
    // suffix on the name or an empty string is not.
    for (const char* dll : {"KERNEL32.dll", "user32.DLL", "msvcrt.dll", "COMDLG32.dll",
                            "version.dll", "OLEAUT32.dll"})
        EXPECT_TRUE(pe::IsAllowedDll(dll)) << dll;
    for (const char* dll : {"libwinpthread-1.dll", "libstdc++-6.dll", "ws2_32.dll", "shlwapi.dll",
                            "user32x.dll", "kernel32", "msvcrt.dll.dll", "ntdll.dll", ""})
        EXPECT_FALSE(pe::IsAllowedDll(dll)) << dll;
}

}  // namespace
