// Helpers of the packager tests (see support.h).
#include "support.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iterator>

#include "archive/decode.h"

namespace fs = std::filesystem;

namespace pkg::test {

// mkdtemp replaces the trailing XXXXXX in place inside the string's buffer and creates that
// folder, so the pattern becomes the real path; a null return means no folder was made, and
// construction throws.
ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "packager-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload of remove_all keeps a failed cleanup from throwing out of the
// destructor.
ScratchDir::~ScratchDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& contents) const
{
    return write(name, Bytes(contents.begin(), contents.end()));
}

// Missing parent folders are made first, so names such as "dist/sub/b.txt" work; out closes when
// the function returns, so the file is complete for the caller.
std::string ScratchDir::write(const std::string& name, const Bytes& contents) const
{
    fs::path p = fs::path(path_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
    return p.string();
}

// Byte i is i * 7 modulo 256 (byte 40 holds 24), then bytes 0 and 1 become 'M' and 'Z', so size
// must be at least 2; each call rewrites the same installer.exe.
std::string ScratchDir::stub(std::size_t size) const
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7);
    b[0] = 'M';
    b[1] = 'Z';
    return write("installer.exe", b);
}

// Only the top level is listed, not subfolders.
std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened yields empty Bytes; the extra parentheses keep the declaration from
// parsing as a function.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same size and seed always give the same bytes: each byte is the low 8 bits of the state
// after three shift-xor steps.
Bytes noise(std::size_t size, unsigned seed)
{
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<std::uint8_t>(x);
    }
    return b;
}

Bytes decodeToBytes(const std::uint8_t* in, std::size_t n, const std::string& what)
{
    struct Memory {
        const std::uint8_t* at;
        std::size_t left;
    } memory{in, n};
    // Returns 1 instead of reading past the n bytes given, and advances the cursor only on
    // success.
    auto read = [](void* context, void* buffer, std::uint32_t count) {
        auto* m = static_cast<Memory*>(context);
        if (count > m->left)
            return 1;
        std::memcpy(buffer, m->at, count);
        m->at += count;
        m->left -= count;
        return 0;
    };
    auto write = [](void* context, const void* data, std::uint32_t count) {
        auto* p = static_cast<const std::uint8_t*>(data);
        static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), p, p + count);
        return 0;
    };
    Bytes out;
    DecodeSource source{read, &memory, static_cast<std::uint32_t>(n)};
    DecodeTarget target{nullptr, 0, write, &out, nullptr, nullptr, 0};
    // out fills only through the write callback, which appends each chunk the decoder hands over.
    int code = DecodeUnit(&source, static_cast<std::uint32_t>(n), &target);
    if (code != DecodeOk)
        throw Failure(what + ": the installer cannot decode it (code " + std::to_string(code) +
                      ", status " + std::to_string(target.status) + ")");
    return out;
}

}  // namespace pkg::test
