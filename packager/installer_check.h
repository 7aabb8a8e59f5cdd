// The installer's verdict on a setup program: the installer's own block walk (the archive
// library, installer/archive/) run natively over the program file, read in pieces as the
// installer reads it, so that the packager
// accepts exactly the setup programs that the installer accepts. The walk is run once for
// a 1024 x 768 screen and once more for each screen size that the archive lists, since
// the backdrop picture that the installer decodes depends on the screen.
#pragma once

#include <string>
#include <vector>

#include "bytes.h"
#include "file_io.h"

namespace pkg {

struct InstallerVerdict {
    std::vector<std::string> faults;  // why the installer refuses the archive (empty: accepted)
    std::vector<std::string> notes;   // blocks that the installer skips, though not refused
    int languages = 0;
    std::vector<Bytes> fileLists;   // per language, the file list the installer holds
    std::vector<Bytes> chunkLists;  // per language, its ChunkListBlock (empty: none)
};

// `program` is the setup program, `name` its file name for the messages.
InstallerVerdict installerCheck(const InputFile& program, const std::string& name);

}  // namespace pkg
