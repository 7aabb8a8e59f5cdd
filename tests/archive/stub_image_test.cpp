// The built installer stub (and the size probe that links the whole archive reader) must
// never hold the archive's magic in one piece, and must leave room for the magic before
// its limit offset. Reads the Windows build's bin folder, given as WIN32_BIN_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive_format.h"

namespace {

std::vector<unsigned char> ReadImage(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

void CheckImage(const char* name)
{
    std::string dir = WIN32_BIN_DIR;
    if (dir.empty())
        GTEST_SKIP() << "WIN32_BIN_DIR is not set: configure the native tree with "
                        "-DWIN32_BIN_DIR=<win32 build>/bin";
    std::vector<unsigned char> image = ReadImage(dir + "/" + name);
    if (image.empty())
        GTEST_SKIP() << name << " is not built in " << dir;
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    auto found = std::search(image.begin(), image.end(), magic, magic + MagicSize);
    EXPECT_EQ(found, image.end()) << name << " holds the archive magic at offset "
                                  << (found - image.begin());
    EXPECT_LT(image.size(), StubSizeLimit) << name << " is too large for the archive search";
    std::cout << name << ": " << image.size() << " bytes" << std::endl;
}

TEST(StubImage, InstallerHoldsNoMagicAndFitsTheLimit)
{
    CheckImage("installer.exe");
}

TEST(StubImage, ReaderProbeHoldsNoMagicAndFitsTheLimit)
{
    CheckImage("archive_size_probe.exe");
}

} // namespace
