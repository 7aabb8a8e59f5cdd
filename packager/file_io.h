// Files read and written in pieces at given offsets (POSIX), so that neither the build nor
// `verify` and `inspect` ever hold a whole setup program in memory: an input file, a scratch
// file that coded streams are spilled to while a build runs, and an output file written from
// start to end. Every failure throws Failure naming the file and the system's message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "bytes.h"

namespace pkg {

// The system's message for errno.
std::string systemMessage();

// A file opened for reading. Move-only; closes on destruction.
class InputFile {
public:
    InputFile() = default;
    // Throws Failure ("cannot open 'path': ...") when it cannot be opened.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(InputFile&& o) noexcept;
    InputFile& operator=(InputFile&& o) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Reads up to `count` bytes at `offset`; fewer only at the end of the file. Thread-safe.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    // `count` bytes at `offset`, or fewer where the file ends.
    Bytes read(std::uint64_t offset, std::size_t count) const;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A nameless scratch file in a folder (created and unlinked at once, so that nothing is
// left behind whatever happens). Several threads may append at the same time: each append
// takes its own range.
class ScratchFile {
public:
    // `folder` empty: the system's temporary folder.
    explicit ScratchFile(const std::string& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes `count` bytes after everything appended so far; returns where they start.
    std::uint64_t append(const void* data, std::size_t count);
    // Reads exactly `count` bytes at `offset` (appended before).
    void readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    std::uint64_t size() const { return end_; }

private:
    std::string what_;
    int fd_ = -1;
    std::atomic<std::uint64_t> end_{0};
};

}  // namespace pkg
