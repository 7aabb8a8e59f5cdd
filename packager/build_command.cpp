// `packager build`: manifest in, setup program and volumes out. Nothing is written unless the
// whole archive could be built and read back through the checks of `verify`: the files go
// to temporary names beside their targets and are read back. Then they are put in place in
// an order that never leaves a set a reader could take for complete: the old setup program
// is removed first, the volumes renamed, the setup program renamed last. On any failure
// the temporaries are removed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "archive_builder.h"
#include "commands.h"
#include "manifest.h"
#include "program_resources.h"
#include "text_encoding.h"
#include "verify.h"
#include "volumes.h"

namespace fs = std::filesystem;

#ifndef PACKAGER_WIN32_STUB
// With the empty default, a build whose stub is given nowhere ends in runBuild's "no stub"
// failure.
#define PACKAGER_WIN32_STUB ""
#endif

namespace pkg {
namespace {

// Must be called right after the failing call, before anything else can change errno.
std::string cause()
{
    return std::strerror(errno);
}

Bytes readStub(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot open the stub '" + path + "': " + cause());
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file written under a temporary name in its target's folder, piece by piece; removed
// unless committed.
class PendingFile {
public:
    explicit PendingFile(std::string target) : target_(std::move(target))
    {
        fs::path t(target_);
        // The temporary is a dot-file in the target's folder, so the later rename stays within one
        // file system. mkstemp replaces the six X's and opens the file.
        std::string pattern =
            (t.parent_path() / ("." + t.filename().string() + ".XXXXXX")).string();
        fd_ = mkstemp(pattern.data());
        if (fd_ < 0)
            throw Failure("cannot create a file beside '" + target_ + "': " + cause());
        temp_ = pattern;
    }
    // Writes can be partial or interrupted: EINTR retries, and a write of nothing is treated as a
    // failure so the loop cannot spin.
    void write(const std::uint8_t* p, std::size_t left)
    {
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? cause() : "nothing written");
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // Everything written: on the disk, closed.
    void finish()
    {
        if (fd_ < 0)
            return;
        // mkstemp creates the file readable by its owner only, so its mode is widened before the
        // data is flushed to disk.
        if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0)
            fail(cause());
        // fd_ is cleared before close, so a failing close is reported once and the destructor does
        // not close it again. The temporary remains, and the destructor removes it.
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(cause());
    }
    // An uncommitted temporary is removed here, both on paths that return without committing and
    // when an exception unwinds.
    ~PendingFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temp_.empty())
            std::remove(temp_.c_str());
    }
    // Needed because PendingSet keeps these in a vector that moves them when it grows. The
    // moved-from file forgets its name and descriptor, so its destructor neither closes nor
    // removes anything.
    PendingFile(PendingFile&& o) noexcept
        : target_(std::move(o.target_)), temp_(std::move(o.temp_)), fd_(o.fd_)
    {
        o.temp_.clear();
        o.fd_ = -1;
    }
    PendingFile(const PendingFile&) = delete;

    const std::string& temp() const { return temp_; }
    const std::string& target() const { return target_; }
    // After a successful rename temp_ is cleared, so the destructor leaves the target alone.
    void commit()
    {
        if (std::rename(temp_.c_str(), target_.c_str()) != 0)
            throw Failure("cannot rename '" + temp_ + "' to '" + target_ + "': " + cause());
        temp_.clear();
    }

private:
    [[noreturn]] void fail(const std::string& why)
    {
        throw Failure("writing '" + temp_ + "' for '" + target_ + "' failed: " + why);
    }
    std::string target_, temp_;
    int fd_ = -1;
};

// The setup program and its volumes as the builder hands them over, each into a pending file.
class PendingSet : public ArchiveSink {
public:
    explicit PendingSet(std::string output) : output_(std::move(output)) {}
    void begin(std::size_t file) override
    {
        // The builder writes the files one after another, so a new file means the previous one is
        // complete. It is flushed and closed before the next one is created.
        if (!files.empty())
            files.back().finish();
        // File 0 is the setup program at the output path; file n is its volume n by volumePath.
        files.emplace_back(file == 0 ? output_ : volumePath(output_, static_cast<unsigned>(file)));
    }
    void write(const std::uint8_t* data, std::size_t count) override
    {
        files.back().write(data, count);
    }
    void finish()
    {
        if (!files.empty())
            files.back().finish();
    }
    std::vector<PendingFile> files;

private:
    std::string output_;
};

void removeIfThere(const std::string& path)
{
    // A file that is already missing is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Failure("cannot remove '" + path + "': " + cause());
}

// An existing file whose owner may not write it: the user protected it.
bool isReadOnly(const std::string& path)
{
    // lstat does not follow a symbolic link, so a link is never taken as read-only; only a regular
    // file without the owner's write bit counts.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

unsigned threadCount(unsigned asked)
{
    // An explicit count wins, then PACKAGER_THREADS when it parses to 1 to 256, then the
    // hardware's count. That count may be reported as 0, hence the floor of 1.
    if (asked > 0)
        return asked;
    if (const char* env = std::getenv("PACKAGER_THREADS"); env && *env) {
        long n = std::strtol(env, nullptr, 10);
        if (n > 0 && n <= 256)
            return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string sizeText(std::uint64_t n)
{
    char buf[32];
    // Bytes below 10 KiB, KiB below 10 MiB, otherwise MiB: 10239 gives "10239 bytes" and 10240
    // gives "10.0 KiB".
    if (n < 10 * 1024)
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(n));
    else if (n < 10 * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", n / (1024.0 * 1024.0));
    return buf;
}

std::string clockText(double seconds)
{
    char buf[32];
    // Rounded to whole seconds: 65.4 gives "1:05" and 3725 gives "1:02:05".
    long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The progress line, redrawn a few times a second on `err` while the files are coded.
class ProgressLine {
public:
    ProgressLine(const BuildProgress& p, std::ostream& err)
        : p_(p), err_(err), start_(std::chrono::steady_clock::now())
    {
        // The thread starts drawing as soon as the object exists, reading the counters while the
        // coding threads update them.
        thread_ = std::thread([this] { run(); });
    }
    ~ProgressLine() { stop(); }
    // A second call, such as the destructor's after an explicit stop, returns at once because the
    // thread is no longer joinable. After the join, one last draw shows the final counts and the
    // newline leaves the line in place.
    void stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        draw();
        err_ << "\n" << std::flush;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        // wait_for returns false on each 250 ms timeout while done_ is unset, which triggers a
        // draw. It returns true once stop sets done_ and notifies.
        while (!cv_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; }))
            draw();
    }
    void draw()
    {
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The total is raised to the bytes done so the remaining bytes never go below zero. The
        // time left is the remaining bytes over the rate: 60 MiB of 90 MiB in 20 s is 3 MiB/s,
        // leaving "0:10".
        std::uint64_t bytes = p_.bytesDone, total = std::max<std::uint64_t>(p_.bytesTotal, bytes);
        double rate = elapsed > 0 ? bytes / elapsed : 0;
        std::string left = rate > 0 && bytes > 0 ? clockText((total - bytes) / rate) : "?";
        char line[160];
        std::snprintf(
            line, sizeof line, "\rcoding: %llu/%llu files, %s of %s, %.1f MiB/s, %s left   ",
            static_cast<unsigned long long>(p_.filesDone.load()),
            static_cast<unsigned long long>(p_.filesTotal.load()), sizeText(bytes).c_str(),
            sizeText(total).c_str(), rate / (1024 * 1024), left.c_str());
        err_ << line << std::flush;
    }

    const BuildProgress& p_;
    std::ostream& err_;
    std::chrono::steady_clock::time_point start_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

std::string defaultStubPath()
{
    // PACKAGER_STUB wins; then installer.exe beside this program, found through /proc/self/exe on
    // Linux; then the compiled-in path.
    if (const char* env = std::getenv("PACKAGER_STUB"); env && *env)
        return env;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = self.parent_path() / "installer.exe";
        if (fs::exists(beside, ec))
            return beside.string();
    }
    return PACKAGER_WIN32_STUB;
}

int runBuild(const BuildOptions& o, std::ostream& out, std::ostream& err)
{
    try {
        Product product = readManifest(o.manifest, o.defines);
        for (const Warning& w : product.warnings)
            err << w.where.str() << ": warning: " << w.message << "\n";
        if (o.strict && !product.warnings.empty()) {
            err << "packager: " << product.warnings.size()
                << " warning(s) and --strict: nothing was built\n";
            return 1;
        }
        std::string stubPath = !o.stub.empty()         ? o.stub
                               : !product.stub.empty() ? product.stub
                                                       : defaultStubPath();
        if (stubPath.empty() || !fs::exists(stubPath))
            throw Failure(
                "no stub: give --stub PATH (the installer.exe of the Windows build)" +
                (stubPath.empty() ? std::string() : "; '" + stubPath + "' does not exist"));
        Bytes stub = readStub(stubPath);
        // The dressed copy is checked again, since it, not the stub read from disk, goes in front
        // of the archive.
        checkStub(stub, stubPath);
        // The product's execution level, icon and version resource go into its copy.
        stub = dressSetupStub(stub, product, "the stub '" + stubPath + "'");
        checkStub(stub, stubPath + "' with the product's resources '");

        // The output folder must exist (a typing mistake should not scatter setups), and a
        // file the user made read-only is replaced only when asked to.
        fs::path folder = fs::absolute(o.output).parent_path();
        struct stat fst;
        if (::stat(folder.c_str(), &fst) != 0)
            throw Failure("the output folder '" + folder.string() + "': " + cause());
        if (!S_ISDIR(fst.st_mode))
            throw Failure("the output folder '" + folder.string() + "' is not a folder");
        if (fs::is_directory(o.output))
            throw Failure("the output '" + o.output + "' is a folder, not a file");
        // Collects the output and the volumes that follow it, up to the first missing one; those
        // past the new build's count are removed later.
        std::vector<std::string> existing;
        for (unsigned n = 0; n <= kMaxVolumes; ++n) {
            std::string path = n == 0 ? o.output : volumePath(o.output, n);
            if (n > 0 && !fs::exists(path))
                break;
            existing.push_back(path);
        }
        if (!o.force)
            for (const std::string& path : existing)
                if (isReadOnly(path))
                    throw Failure("'" + path + "' is read-only; give --force to replace it");

        CodecOptions codec;
        codec.fast = o.fast;
        codec.best = o.best;
        // Solid coding is used unless per-file coding or fast coding is asked for.
        codec.solid = !o.perFile && !o.fast;
        codec.zopfliIterations = product.zopfliIterations;
        unsigned threads = threadCount(o.threads);
        // A positive setting forces the line, a negative one shows it only when not quiet and
        // standard error is a terminal, and zero never shows it.
        bool showProgress =
            o.progress > 0 || (o.progress < 0 && !o.quiet && ::isatty(STDERR_FILENO));
        BuildProgress progress;
        auto start = std::chrono::steady_clock::now();
        // The coded streams wait beside the output, on the disk that will hold it.
        PendingSet pending(o.output);
        // The progress line lives only inside this lambda. Its thread is therefore stopped and
        // joined when the builder returns or throws, before `pending` is finished or unwound.
        BuiltArchive built = [&] {
            std::optional<ProgressLine> line;
            if (showProgress)
                line.emplace(progress, err);
            return buildArchive(product, stub, codec, pending, threads, &progress, folder.string());
        }();
        // Closes the last file, which no later begin call finishes.
        pending.finish();
        writeImageChecksum(pending.files[0].temp());
        if (!o.sign.key.empty()) {
            // Signed after the archive is in place, so that the signature covers it.
            SignOptions sign = o.sign;
            if (sign.description.empty())
                sign.description = fromCp1252(product.languages.front().productName.value_or(""));
            signFile(pending.files[0].temp(), pending.files[0].temp(), sign);
            // Signing rewrites the setup program, so its checksum is written again afterwards.
            writeImageChecksum(pending.files[0].temp());
        }
        double codingSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::uint64_t> sizes = built.fileSizes;
        std::vector<std::string> targets;
        for (const PendingFile& f : pending.files)
            targets.push_back(f.target());
        // The setup program's size is taken from the disk, since the checksum and signing steps
        // rewrote it after the builder counted it.
        sizes[0] = fs::file_size(pending.files[0].temp());

        // Read back what was written, through the same checks as `verify`.
        {
            VolumeSet back;
            // The temporaries are read under their final names, so any fault names the file the
            // user will see.
            for (const PendingFile& f : pending.files)
                back.add(f.target(), f.temp());
            VerifyReport report = verifyArchive(back);
            if (!report.faults.empty()) {
                err << "packager: the archive built from " << o.manifest
                    << " does not read back:\n";
                for (const std::string& f : report.faults)
                    err << "  " << f << "\n";
                // Returning here leaves every file uncommitted, so their destructors remove the
                // temporaries and the old set stays untouched.
                return 1;
            }
        }

        // Into place: without the old setup program no reader takes the set for complete
        // while the volumes change; the new one comes last. Volumes of an earlier build that
        // this one no longer has go too.
        auto step = [&](const std::string& what) {
            // A caller's hook, told about each step that changes the folder just before it
            // happens.
            if (o.beforeStep)
                o.beforeStep(what);
        };
        step("remove " + o.output);
        // If this or a later step throws, the uncommitted temporaries are removed as `pending`
        // unwinds, leaving no setup program beside whatever volumes are in place.
        removeIfThere(o.output);
        for (std::size_t i = 1; i < pending.files.size(); ++i) {
            step("rename " + targets[i]);
            pending.files[i].commit();
        }
        // Example: an earlier build had three volumes and this one has one. existing holds four
        // paths and pending two files, so the old second and third volumes are removed.
        for (std::size_t n = pending.files.size(); n < existing.size(); ++n) {
            step("remove " + existing[n]);
            removeIfThere(existing[n]);
            if (!o.quiet)
                out << "removed " << existing[n] << " (left from an earlier build)\n";
        }
        step("rename " + o.output);
        pending.files[0].commit();

        if (!o.quiet) {
            std::uint64_t total = 0;
            for (std::uint64_t n : sizes)
                total += n;
            out << o.output << ": " << sizeText(sizes[0]) << " (stub " << sizeText(stub.size())
                << ")";
            for (std::size_t i = 1; i < sizes.size(); ++i)
                out << (i == 1 ? ", volumes: " : ", ") << fs::path(targets[i]).filename().string()
                    << " " << sizeText(sizes[i]);
            out << "\n  " << product.languages.size() << " language(s), " << product.files.size()
                << " file record(s), " << built.blocks.size() << " blocks; verified"
                << (o.sign.key.empty() ? "" : "; signed") << "\n";
            // The files against their coded data; the setup's other parts apart, so that
            // the ratio says what coding did.
            std::uint64_t pictures = 0, uninstaller = 0, blocks = 0;
            for (const BlockSummary& b : built.blocks) {
                // Each block counts its header as well as its payload.
                std::uint64_t n = BlockHeaderSize + b.payloadSize;
                if (b.kind == KindWizardPictureBlock || b.kind == KindBackdropPictureBlock)
                    pictures += n;
                else if (b.kind == KindUninstallerBlock)
                    uninstaller += n;
                else
                    blocks += n;
            }
            const CodecStats& st = built.stats;
            char line[480];
            // The ratio is the coded file data over the files' contents, or 0 when there is no
            // content: 40 MiB coded from 100 MiB prints 40.0 %.
            std::snprintf(line, sizeof line,
                          "  files %s coded to %s (%.1f %%) in %llu stream(s), %.1f s on %u "
                          "thread(s)\n"
                          "  setup %s: stub %s, pictures %s, uninstaller %s, other blocks %s, "
                          "file data %s\n"
                          "  streams: %llu zlib, %llu bzip2, %llu stored; processor time: deflate "
                          "%.1f s, bzip2 %.1f s, "
                          "zopfli %.1f s, trial %.1f s\n",
                          sizeText(built.contentSize).c_str(), sizeText(built.fileDataSize).c_str(),
                          built.contentSize ? 100.0 * built.fileDataSize / built.contentSize : 0.0,
                          static_cast<unsigned long long>(built.fileStreams), codingSeconds,
                          threads, sizeText(total).c_str(), sizeText(stub.size()).c_str(),
                          sizeText(pictures).c_str(), sizeText(uninstaller).c_str(),
                          sizeText(blocks).c_str(), sizeText(built.dataSize).c_str(),
                          static_cast<unsigned long long>(st.zlib),
                          static_cast<unsigned long long>(st.bzip2),
                          static_cast<unsigned long long>(st.stored), st.seconds[ClockDeflate],
                          st.seconds[ClockBzip2], st.seconds[ClockZopfli], st.seconds[ClockTrial]);
            out << line;
        }
        return 0;
    } catch (const Failure& e) {
        // Failures carry their own context; like other standard exceptions, each becomes one line
        // and exit status 1.
        err << "packager: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pkg
