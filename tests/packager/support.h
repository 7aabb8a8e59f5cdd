// Helpers of the packager tests: a scratch folder with files written into it, and a stub
// that stands for installer.exe (the tests never run it).
#pragma once

#include <string>
#include <vector>

#include "bytes.h"
#include "commands.h"

namespace pkg::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (folders made as needed) and returns its path.
    std::string write(const std::string& name, const std::string& contents) const;
    std::string write(const std::string& name, const Bytes& contents) const;
    // A stub of `size` bytes that holds no magic.
    std::string stub(std::size_t size = 2048) const;
    // The names of the entries of the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// The options of a quick build (fast coding, no report) of `manifest` into `output`, on the
// folder's stand-in stub.
inline BuildOptions quickBuild(const ScratchDir& dir, const std::string& manifest,
                               const std::string& output)
{
    BuildOptions o;
    o.manifest = manifest;
    o.output = output;
    o.stub = dir.stub();
    o.fast = true;
    o.quiet = true;
    return o;
}

Bytes readFile(const std::string& path);
// Bytes that do not compress: a fixed pseudo-random sequence.
Bytes noise(std::size_t size, unsigned seed = 1);

// A stream (method byte first, `n` coded bytes) decoded by the installer's decoder (the
// archive library's DecodeUnit), as it decodes a file. Throws Failure ("<what>: ...") when
// the decoder refuses it.
Bytes decodeToBytes(const std::uint8_t* in, std::size_t n, const std::string& what);

}  // namespace pkg::test
