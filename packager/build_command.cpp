// `packager build`: manifest in, setup program and volumes out. Nothing is written unless the
// whole archive could be built and read back through the checks of `verify`: the files go
// to temporary names beside their targets, are read back, and only then renamed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "archive_builder.h"
#include "commands.h"
#include "manifest.h"
#include "verify.h"
#include "volumes.h"

namespace fs = std::filesystem;

#ifndef PACKAGER_WIN32_STUB
#define PACKAGER_WIN32_STUB ""
#endif

namespace pkg {
namespace {

Bytes readStub(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot open the stub '" + path + "'");
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file written under a temporary name in its target's folder; removed unless committed.
class PendingFile {
public:
    PendingFile(std::string target, const Bytes& bytes) : target_(std::move(target)) {
        fs::path t(target_);
        std::string pattern = (t.parent_path() / ("." + t.filename().string() + ".XXXXXX")).string();
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw Failure("cannot create a file beside '" + target_ + "'");
        temp_ = pattern;
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n <= 0) {
                ::close(fd);
                throw Failure("writing '" + temp_ + "' failed");
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) throw Failure("writing '" + temp_ + "' failed");
        fs::permissions(temp_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }
    ~PendingFile() {
        if (!temp_.empty()) std::remove(temp_.c_str());
    }
    PendingFile(PendingFile&& o) noexcept : target_(std::move(o.target_)), temp_(std::move(o.temp_)) { o.temp_.clear(); }
    PendingFile(const PendingFile&) = delete;

    const std::string& temp() const { return temp_; }
    void commit() {
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) throw Failure("cannot rename '" + temp_ + "' to '" + target_ + "'");
        temp_.clear();
    }

private:
    std::string target_, temp_;
};

std::string sizeText(std::uint64_t n) {
    char buf[32];
    if (n < 10 * 1024) std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(n));
    else if (n < 10 * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else std::snprintf(buf, sizeof buf, "%.1f MiB", n / (1024.0 * 1024.0));
    return buf;
}

}  // namespace

std::string defaultStubPath() {
    if (const char* env = std::getenv("PACKAGER_STUB"); env && *env) return env;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = self.parent_path() / "installer.exe";
        if (fs::exists(beside, ec)) return beside.string();
    }
    return PACKAGER_WIN32_STUB;
}

int runBuild(const BuildOptions& o, std::ostream& out, std::ostream& err) {
    try {
        Product product = readManifest(o.manifest);
        std::string stubPath = !o.stub.empty() ? o.stub : !product.stub.empty() ? product.stub : defaultStubPath();
        if (stubPath.empty() || !fs::exists(stubPath))
            throw Failure("no stub: give --stub PATH (the installer.exe of the Windows build)" +
                          (stubPath.empty() ? std::string() : "; '" + stubPath + "' does not exist"));
        Bytes stub = readStub(stubPath);
        checkStub(stub, stubPath);

        CodecOptions codec;
        codec.fast = o.fast;
        codec.zopfliIterations = product.zopfliIterations;
        BuiltArchive built = buildArchive(product, stub, codec);

        std::error_code ec;
        fs::path folder = fs::absolute(o.output).parent_path();
        if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))
            throw Failure("cannot create the folder '" + folder.string() + "' for " + o.output);
        std::vector<std::string> targets;
        for (std::size_t i = 0; i < built.files.size(); ++i)
            targets.push_back(i == 0 ? o.output : volumePath(o.output, static_cast<unsigned>(i)));
        std::vector<PendingFile> pending;
        for (std::size_t i = 0; i < built.files.size(); ++i) pending.emplace_back(targets[i], built.files[i]);

        // Read back what was written, through the same checks as `verify`.
        VolumeSet back;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            back.paths.push_back(targets[i]);
            back.files.push_back(readStub(pending[i].temp()));
        }
        VerifyReport report = verifyArchive(back);
        if (!report.faults.empty()) {
            err << "packager: the archive built from " << o.manifest << " does not read back:\n";
            for (const std::string& f : report.faults) err << "  " << f << "\n";
            return 1;
        }
        for (std::size_t i = pending.size(); i-- > 0;) pending[i].commit();
        // Volumes of an earlier build that this one no longer has.
        for (unsigned n = static_cast<unsigned>(built.files.size()); n <= kMaxVolumes; ++n) {
            std::string stale = volumePath(o.output, n);
            if (!fs::exists(stale)) break;
            fs::remove(stale);
            if (!o.quiet) out << "removed " << stale << " (left from an earlier build)\n";
        }

        if (!o.quiet) {
            out << o.output << ": " << sizeText(built.files[0].size()) << " (stub " << sizeText(stub.size()) << ")";
            for (std::size_t i = 1; i < built.files.size(); ++i)
                out << (i == 1 ? ", volumes: " : ", ") << fs::path(targets[i]).filename().string() << " "
                    << sizeText(built.files[i].size());
            out << "\n  " << product.languages.size() << " language(s), " << product.files.size() << " file record(s), "
                << built.blocks.size() << " blocks; file data " << sizeText(built.dataSize) << " from "
                << sizeText(built.contentSize) << " in " << built.streams << " stream(s); verified\n";
        }
        return 0;
    } catch (const Failure& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "packager: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace pkg
