// The built installer stub must never hold the archive's magic in one piece: the reader
// takes the first occurrence, and one inside the program would hide the real archive.
// Reads installer.exe from the Windows build's bin folder, given as WIN32_BIN_DIR. (Its
// size is guarded by the bench guards, against the same StubSizeLimit the reader uses.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace {

std::vector<unsigned char> ReadImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

TEST(StubImage, InstallerHoldsNoMagic)
{
    std::string dir = WIN32_BIN_DIR;
    if (dir.empty())
        GTEST_SKIP() << "WIN32_BIN_DIR is not set: configure the native tree with "
                        "-DWIN32_BIN_DIR=<win32 build>/bin";
    std::vector<unsigned char> image = ReadImage(dir + "/installer.exe");
    // A full test run (scripts/test.sh sets RAV_REQUIRE_WINDOWS_BUILD) has built the stub:
    // there a missing stub fails the guard instead of skipping it.
    const char* required = std::getenv("RAV_REQUIRE_WINDOWS_BUILD");
    if (image.empty() && required && *required && std::string(required) != "0")
        FAIL() << "installer.exe is not built in " << dir;
    if (image.empty())
        GTEST_SKIP() << "installer.exe is not built in " << dir;
    std::cout << "installer.exe: " << image.size() << " bytes" << std::endl;
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    auto found = std::search(image.begin(), image.end(), magic, magic + MagicSize);
    EXPECT_EQ(found, image.end()) << "installer.exe holds the archive magic at offset "
                                  << (found - image.begin());
}

}  // namespace
