// Files read and written in pieces (see file_io.h).
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "failure.h"

namespace pkg {

// Reads errno at the moment of the call, so a caller that must make another system call first
// (such as close) has to take the message beforehand.
std::string systemMessage()
{
    return std::strerror(errno);
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    // O_CLOEXEC keeps the descriptor out of any program that this process starts.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw Failure("cannot open '" + path + "': " + systemMessage());
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        // The message is taken before close, which may change errno.
        std::string why = systemMessage();
        ::close(fd_);
        fd_ = -1;
        throw Failure("cannot read '" + path + "': " + why);
    }
    // On POSIX a folder opens read-only without error, so it is refused here rather than at the
    // first read.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Failure("cannot read '" + path + "': it is a folder");
    }
    // The size is taken once, at open. read() clamps to it, so bytes that the file gains later are
    // not returned by read().
    size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with fd -1, so only this object closes the descriptor.
InputFile::InputFile(InputFile&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), size_(o.size_)
{
    o.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& o) noexcept
{
    if (this != &o) {
        // The descriptor held so far is closed before the other's is taken over.
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(o.path_);
        fd_ = o.fd_;
        size_ = o.size_;
        o.fd_ = -1;
    }
    return *this;
}

std::size_t InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // pread takes its own offset and moves no shared file position, so calls from several
        // threads do not disturb each other. A short count is continued from where it stopped.
        ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure("reading '" + path_ + "' at byte " + std::to_string(offset + done) +
                          " failed: " + systemMessage());
        }
        // Zero means the end of the file: the loop stops and the caller gets fewer bytes than it
        // asked for.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Bytes InputFile::read(std::uint64_t offset, std::size_t count) const
{
    if (offset >= size_)
        return {};
    // The buffer is sized to what the file holds from the offset: size 100, offset 90, count 50
    // gives 10 bytes. The resize after the read trims it if fewer bytes came.
    Bytes b(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset)));
    b.resize(readAt(offset, b.data(), b.size()));
    return b;
}

ScratchFile::ScratchFile(const std::string& folder)
{
    std::filesystem::path dir =
        folder.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder);
    std::string pattern = (dir / ".packager-scratch-XXXXXX").string();
    // mkstemp fills in the six X of the writable pattern, then creates and opens the file. Its
    // name is unlinked right after, so the data lives only as long as the descriptor.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        throw Failure("cannot create a scratch file in '" + dir.string() + "': " + systemMessage());
    ::unlink(pattern.c_str());
    what_ = "the scratch file in '" + dir.string() + "'";
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t ScratchFile::append(const void* data, std::size_t count)
{
    // fetch_add reserves the range before writing, so concurrent appends never overlap. From end
    // 100, appends of 10 and 20 start at 100 and 110, or at 120 and 100, depending on which
    // reserves first. size() reports the reserved end, which may include ranges still being
    // written.
    std::uint64_t at = end_.fetch_add(count);
    auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, since retrying it would loop without end.
        if (n <= 0)
            throw Failure("writing " + what_ +
                          " failed: " + (n < 0 ? systemMessage() : "nothing written"));
        done += static_cast<std::size_t>(n);
    }
    return at;
}

void ScratchFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike InputFile::readAt, a short read here throws, since only bytes already appended
        // are read back.
        if (n <= 0)
            throw Failure("reading " + what_ +
                          " failed: " + (n < 0 ? systemMessage() : "it ends early"));
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace pkg
