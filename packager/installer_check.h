// The installer's own reading rules, run natively over a setup program: the same code that
// the stub uses to accept or refuse each block (installer_logic), so that the packager
// never reports success for an archive that the installer would refuse.
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"

namespace pkg {

// Walks the archive as the installer does and returns what it refuses (empty: accepted).
// Also checks every record that a normal run would skip: each backdrop picture and each
// language's file list.
std::vector<std::string> installerCheck(const ArchiveView& view, const VolumeSet& volumes);

}  // namespace pkg
