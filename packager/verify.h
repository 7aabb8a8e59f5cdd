// The full check of a setup program: framing, every block decoded and parsed, the
// installer's own reading rules, every volume's announced size, and every file stream
// decoded across the volumes and compared with its record's size and checksum. Used by
// `verify` and by `build` before it reports success.
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"

namespace pkg {

struct VerifyReport {
    std::vector<std::string> faults;  // each names what is wrong and where
    std::vector<std::string> notes;   // harmless oddities (bytes after the data...)
    int languages = 0;
    std::size_t records = 0, streams = 0, blocks = 0;
    std::uint64_t dataSize = 0;
};

VerifyReport verifyArchive(const VolumeSet& volumes);

}  // namespace pkg
