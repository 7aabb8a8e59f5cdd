// The packager's memory stays bounded by the largest file and the number of threads, not by
// the size of the product: the real program builds, verifies and inspects a product of
// 200 MB in files of 1 MB, each run measured as a child process (its peak resident set),
// against a bound that holding the file data in memory would break several times over.
// Noise goes out in stored blocks at once, so the run is quick. The build codes per file
// (--per-file): the default solid chunks hold a chunk of up to 32 MiB and the LZMA coder's
// state per thread, a bound of their own (packager/README.md) that does not follow the
// largest file, and 200 MB of noise through the LZMA coder is not quick.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

constexpr std::size_t kFileSize = 1 << 20;
constexpr unsigned kFiles = 200;
constexpr unsigned kThreads = 2;

struct ChildRun {
    int status = -1;
    long peakKiB = 0;
    std::string output;
};

// Runs the packager with `args`, its output into `log`; its exit code and peak memory.
ChildRun runPackager(const std::vector<std::string>& args, const std::string& log)
{
    std::vector<char*> argv;
    std::string program = PACKAGER_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildRun r;
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.peakKiB = usage.ru_maxrss;
    }
    Bytes out = test::readFile(log);
    r.output.assign(out.begin(), out.end());
    return r;
}

TEST(Memory, LargeProductBuildsAndVerifiesInLittleMemory)
{
    test::ScratchDir dir;
    std::ofstream manifest(dir / "grand.toml");
    manifest
        << "[product]\nname = \"Grand\"\n\n[destination]\nfolder = \"#Program Files#\\\\Grand\"\n\n"
           "[[language]]\ncode = \"fr\"\n";
    for (unsigned i = 0; i < kFiles; ++i) {
        std::string name = "donnees/bloc" + std::to_string(i) + ".bin";
        dir.write(name, test::noise(kFileSize, i + 1));
        manifest << "\n[[file]]\nsource = \"" << name << "\"\n";
    }
    manifest.close();
    const std::string setup = dir / "setup.exe";
    const std::uint64_t product = std::uint64_t(kFiles) * kFileSize;

    // A small multiple of the largest file per thread, and room for the program itself;
    // a fifth of the product.
    const long bound = (16 << 10) + 8 * kThreads * (kFileSize >> 10);
    ASSERT_LT(bound * 1024, static_cast<long>(product / 4));
    struct Step {
        const char* what;
        std::vector<std::string> args;
    };
    for (const Step& s :
         {Step{"build",
               {"build", dir / "grand.toml", "-o", setup, "--stub", dir.stub(), "--quiet",
                "--threads", std::to_string(kThreads), "--per-file"}},
          Step{"verify", {"verify", setup}}, Step{"inspect", {"inspect", setup, "--no-texts"}}}) {
        ChildRun r = runPackager(s.args, dir / "log.txt");
        ASSERT_EQ(r.status, 0) << s.what << ":\n" << r.output.substr(0, 2000);
        EXPECT_GT(r.peakKiB, 0) << s.what;
        EXPECT_LT(r.peakKiB, bound) << s.what << " of a product of " << (product >> 20)
                                    << " MB took " << r.peakKiB << " KiB at its peak";
        if (std::string(s.what) == "build") {
            EXPECT_GT(fs::file_size(setup), product) << "the noise is stored, not coded smaller";
            // Nothing is left beside the output but the output.
            for (const auto& e : fs::directory_iterator(dir.path())) {
                std::string name = e.path().filename().string();
                EXPECT_NE(name[0], '.') << "left behind: " << name;
            }
        }
        if (std::string(s.what) == "verify")
            EXPECT_NE(r.output.find(": OK ("), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace pkg
