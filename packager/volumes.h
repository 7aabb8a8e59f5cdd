// Data volumes: how the file data is split between the setup program and its volume files
// (setup.D01, setup.D02 ...), and their names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkg {

// The path of volume `number` (1, 2, ...) of the setup program at `setupPath`, named by the
// installer's own rule applied to the program's file name.
std::string volumePath(const std::string& setupPath, unsigned number);

// How many data bytes each file holds: element 0 is the setup program (whose archive part,
// stub and blocks and file-data header, takes `headerSize` bytes), element i > 0 is volume i.
// `volumeSize` 0 puts everything in the setup program; otherwise no file grows beyond it
// (each volume spends 4 bytes on its length word). Throws Failure when the setup program
// alone is larger than a volume, or when more than 99 volumes would be needed.
std::vector<std::uint32_t> splitData(std::uint64_t headerSize, std::uint64_t dataSize,
                                     std::uint64_t volumeSize);

constexpr unsigned kMaxVolumes = 99;

}  // namespace pkg
