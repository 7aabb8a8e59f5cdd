// The full check of a setup program: the installer's own verdict on the archive (its block
// walk, see installer_check.h), every volume's announced size, and every file stream decoded
// across the volumes by the installer's decoder and compared with its record's size and
// checksum. The packager's own parsers add notes, never faults. Used by `verify` and by
// `build` before it reports success.
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"

namespace pkg {

struct VerifyReport {
    std::vector<std::string> faults;  // each names what is wrong and where
    std::vector<std::string>
        notes;  // what the installer accepts or skips (bytes after the data...)
    int languages = 0;
    std::size_t records = 0, streams = 0, blocks = 0;
    std::uint64_t dataSize = 0;
    std::string signature;  // "signed by ..." of a signed setup program; empty: unsigned
};

VerifyReport verifyArchive(const VolumeSet& volumes);

}  // namespace pkg
