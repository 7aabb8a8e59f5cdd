// The one place where the packager reads and changes Windows program images (PE32 and PE32+):
// the headers and section table, the resource section as a flat list of resources that can
// be rewritten whole, the image checksum, and the certificate table of a signed file.
//
// Format notes:
// - The resource section is a three-level tree (type, name, language) of directories whose
//   leaves are data entries holding the RVA and size of each resource. It is written back
//   as one block: directories, data entries, name strings, then the data, 8-byte aligned.
// - A rewritten resource section that no longer fits its slot grows in place; a section
//   after it may only be the base relocations (nothing points into them but their data
//   directory), which then move up. Any other section after the resources is refused.
// - The certificate table lies outside the image: its directory entry holds a file offset,
//   not an RVA, and it is not covered by the sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace pkg {

struct PeSection {
    std::string name;
    std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawAt = 0;
    std::uint32_t characteristics = 0;
};

enum PeDirectory : int { DirResources = 2, DirCertificates = 4, DirRelocations = 5 };

struct PeHeaders {
    std::uint32_t peAt = 0;        // offset of "PE\0\0"
    std::uint32_t optionalAt = 0;  // offset of the optional header
    bool plus = false;             // PE32+ (x86_64)
    std::uint32_t sectionTableAt = 0;
    std::uint32_t fileAlignment = 0, sectionAlignment = 0, headersSize = 0;
    std::uint32_t directoryCount = 0;
    std::vector<PeSection> sections;
    std::uint32_t imageEnd = 0;  // end of the headers and of every section's raw data

    std::uint32_t checksumAt() const { return optionalAt + 64; }
    // File offset of data directory `index` (address, size); 0 when the header has none.
    std::uint32_t directoryAt(int index) const;
};

// Reads and checks the headers of `file`; throws Failure naming `what` and the fault.
PeHeaders readPeHeaders(const Bytes& file, const std::string& what);

struct PeDirectoryEntry {
    std::uint32_t address = 0, size = 0;
};
PeDirectoryEntry peDirectory(const Bytes& file, const PeHeaders& h, int index);

// A resource's type or name: a number, or a name (stored upper case by convention; kept as
// given here, as UTF-16 code units).
struct ResourceKey {
    std::uint16_t id = 0;
    std::u16string name;  // non-empty: a named key, `id` unused
    bool operator==(const ResourceKey& o) const { return id == o.id && name == o.name; }
};

struct Resource {
    ResourceKey type, name;
    std::uint16_t language = 0;
    std::uint32_t codepage = 0;
    Bytes data;
};

enum : std::uint16_t { RtIcon = 3, RtGroupIcon = 14, RtVersion = 16, RtManifest = 24 };

// Every resource of the image, in the tree's order. Throws Failure on a damaged tree.
std::vector<Resource> readResources(const Bytes& file, const PeHeaders& h, const std::string& what);

// The resource section for `resources`, laid out to sit at `sectionRva`.
Bytes writeResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva);

// Replaces the resource section of `file` (an image without anything after its sections)
// by one holding `resources`; fixes the section table, SizeOfImage, SizeOfInitializedData
// and the data directories; moves a relocation section that follows. The checksum is left
// for the caller (see peChecksum).
void replaceResources(Bytes& file, const std::vector<Resource>& resources, const std::string& what);

// The image checksum of a whole file, computed in pieces: feed the file from its start in
// order (any piece sizes), then `value`. The checksum field itself counts as zero.
class PeChecksum {
public:
    explicit PeChecksum(std::uint32_t checksumAt) : skipAt_(checksumAt) {}
    void add(const std::uint8_t* data, std::size_t count);
    std::uint32_t value() const;

private:
    std::uint32_t skipAt_;
    std::uint64_t position_ = 0;
    std::uint64_t sum_ = 0;
    int pendingLow_ = -1;  // a byte waiting for its high half
};
std::uint32_t peChecksum(const Bytes& file, const PeHeaders& h);

}  // namespace pkg
