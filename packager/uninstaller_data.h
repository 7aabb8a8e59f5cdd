// Finding the uninstall data that an installation appended to an installed uninstaller
// program, so that `inspect` can describe such a file as well as a setup program.
#pragma once

#include <cstddef>
#include <optional>

#include "bytes.h"

namespace pkg {

// The offset of the uninstall data in an uninstaller file: the first UninstallTextsBlock
// from which a chain of well-framed blocks runs exactly to the end of the file, ending with
// an end block. Nothing when the file holds no such chain.
std::optional<std::size_t> findUninstallData(const Bytes& file);

}  // namespace pkg
