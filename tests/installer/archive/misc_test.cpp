// Volume names, system detection table, bounded texts and path backslashes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/globals.h"
#include "base/shared.h"
#include "core/upgrade.h"
#include "archive/filelist.h"

namespace {

// The order of the versions that the Uninstall entry and the archive give: a downgrade is
// refused on it.
TEST(Versions, ComparedPartByPartAsNumbers)
{
    // Each case gives the sign CompareVersions must return; parts compare as numbers, so 1.9 comes
    // before 1.10 and 10.0 after 9.9, while 1.0 equals 1.
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0", "1.0", 0},
        {"1.0", "1", 0},
        {"1.1", "1.0", 1},
        {"1.9", "1.10", -1},
        {"2", "1.99.99", 1},
        {"1.2.0.1", "1.2", 1},
        {"", "0.1", -1},
        {"1.2beta", "1.2", 1},
        {"1.2 beta", "1.2 gamma", -1},
        {"10.0", "9.9", 1},
        {"3.2 b\xeata", "3.2 b\xeata", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        int got = CompareVersions(c.a, c.b);
        // The result is folded to -1, 0 or 1 since only its sign is checked; the next lines check
        // that swapping the arguments flips it.
        EXPECT_EQ((got > 0) - (got < 0), c.order);
        int back = CompareVersions(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.order);
    }
}

// The last extension of the file name becomes .D and the volume number, padded to two digits:
// setup.exe with 12 gives setup.D12, with 100 setup.D100; a dot in a folder name is not an
// extension.
TEST(VolumeNames, ExtensionReplacedOrSuffixAppended)
{
    struct Case {
        const char* path;
        uint32_t number;
        const char* name;
    } cases[] = {
        {"D:\\setup.exe", 1, "D:\\setup.D01"},
        {"D:\\setup.exe", 2, "D:\\setup.D02"},
        {"D:\\setup.exe", 12, "D:\\setup.D12"},
        {"D:\\setup.exe", 100, "D:\\setup.D100"},
        {"D:\\setup", 1, "D:\\setup.D01"},
        {"D:\\v1.2\\setup", 3, "D:\\v1.2\\setup.D03"},
        {"D:\\v1.2\\setup.tar.exe", 1, "D:\\v1.2\\setup.tar.D01"},
        {"setup.", 1, "setup.D01"},
    };
    for (const auto& c : cases) {
        char out[260];
        ASSERT_TRUE(MakeVolumeName(out, sizeof out, c.path, c.number)) << c.path;
        EXPECT_STREQ(out, c.name);
    }
    char tiny[10];
    // C:\abcdef.D01 needs 13 characters plus the terminator, more than the 10 bytes here, so the
    // call fails, yet it leaves a terminated 9-character text.
    EXPECT_FALSE(MakeVolumeName(tiny, sizeof tiny, "C:\\abcdef", 1));
    EXPECT_EQ(std::strlen(tiny), 9u);
}

// Platform 1 is the Windows 95 family and 2 the NT family, as in OSVERSIONINFO; each case yields
// one bit, and a failed query or an unknown platform gets the Windows 95 bit.
TEST(SystemDetection, OneBitPerSystem)
{
    struct Case {
        bool queried;
        uint32_t platform, major, minor, mask;
    } cases[] = {
        {true, 1, 4, 0, 0x2000},                              // 95
        {true, 1, 3, 95, 0x2000},  {true, 1, 4, 10, 0x4000},  // 98
        {true, 1, 4, 89, 0x4000},  {true, 1, 4, 90, 0x8000},  // Me
        {true, 1, 5, 0, 0x8000},   {true, 2, 4, 0, 0x10000},  // NT 4
        {true, 2, 3, 51, 0x10000}, {true, 2, 5, 0, 0x20000},  // 2000
        {true, 2, 6, 0, 0x20000},                             // 6.0 counts here
        {true, 2, 5, 1, 0x40000},                             // XP
        {true, 2, 10, 0, 0x20000}, {true, 2, 6, 1, 0x40000},
        {true, 0, 3, 1, 0x2000},   // neither platform
        {false, 2, 5, 1, 0x2000},  // query failed
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsMaskFromVersion(c.queried, c.platform, c.major, c.minor), c.mask)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(Texts, BoundedCopiesAlwaysTerminate)
{
    char b[6];
    // Six bytes hold five characters and the terminator; a sixth character is cut and the call
    // reports false.
    EXPECT_TRUE(CopyText(b, sizeof b, "abcde"));
    EXPECT_STREQ(b, "abcde");
    EXPECT_FALSE(CopyText(b, sizeof b, "abcdef"));
    EXPECT_STREQ(b, "abcde");
    EXPECT_FALSE(AppendText(b, sizeof b, "x"));
    CopyText(b, sizeof b, "ab");
    // Appending truncates too: ab plus cdef keeps abcde and reports false.
    EXPECT_FALSE(AppendText(b, sizeof b, "cdef"));
    EXPECT_STREQ(b, "abcde");
    // Only the first two characters of the source are copied.
    EXPECT_TRUE(CopyTextPart(b, sizeof b, "xyzw", 2));
    EXPECT_STREQ(b, "xy");
    EXPECT_TRUE(EqualNoCase("#Parent#", "#PARENT#"));
    EXPECT_FALSE(EqualNoCase("#parent", "#parent#"));
    char d[11];
    // Returns the digit count; the largest 32-bit value needs ten digits, hence the 11-byte
    // buffer.
    EXPECT_EQ(FormatDecimal(d, sizeof d, 4294967295u), 10u);
    EXPECT_STREQ(d, "4294967295");
    FormatDecimal(d, sizeof d, 0);
    EXPECT_STREQ(d, "0");
}

// The stub's own 64-bit division against the compiler's, across the sizes it meets: files
// and disks beyond 4 GiB, cluster sizes, the largest values.
TEST(Helpers, DivideWideMatchesTheCompilersDivision)
{
    // Dividends and divisors straddle the 32-bit limit and reach the largest values, where an
    // error in a carry or shift of the division would show first.
    const uint64_t dividends[] = {0,
                                  1,
                                  4095,
                                  4096,
                                  0xFFFFFFFFull,
                                  0x100000000ull,
                                  5ull << 40 | 12345,
                                  0x8000000000000000ull,
                                  ~0ull};
    const uint32_t divisors[] = {1, 3, 512, 4096, 1000003, 0x80000000u, 0xFFFFFFFFu};
    for (uint64_t n : dividends)
        for (uint32_t d : divisors) {
            // The remainder starts at 7 so a call that leaves it unwritten is caught.
            uint32_t rest = 7;
            EXPECT_EQ(DivideWide(n, d, &rest), n / d) << n << " / " << d;
            EXPECT_EQ(rest, n % d) << n << " % " << d;
        }
    // The remainder pointer can be left out.
    EXPECT_EQ(DivideWide(10, 4), 2u);
}

TEST(Paths, BackslashesAtTheEnd)
{
    struct Case {
        const char* path;
        const char* appended;
        const char* stripped;
    } cases[] = {
        {"", "", ""},
        {"C:", "C:\\", "C:"},
        {"C:\\", "C:\\", "C:\\"},
        {"C:\\Dir", "C:\\Dir\\", "C:\\Dir"},
        {"C:\\Dir\\", "C:\\Dir\\", "C:\\Dir"},
        {"D\\", "D\\", "D\\"},
    };
    for (const auto& c : cases) {
        char p[260];
        CopyText(p, sizeof p, c.path);
        AppendBackslash(p);
        EXPECT_STREQ(p, c.appended) << c.path;
        CopyText(p, sizeof p, c.path);
        StripBackslash(p);
        EXPECT_STREQ(p, c.stripped) << c.path;
    }
    // 259 characters fill the 260-byte buffer, leaving no room for the backslash.
    std::string full(259, 'a');
    char p[260];
    CopyText(p, sizeof p, full.c_str());
    AppendBackslash(p);  // no room: unchanged, still terminated
    EXPECT_EQ(std::strlen(p), 259u);
}

TEST(Memory, AllocateAndClear)
{
    unsigned char* block = nullptr;
    // The block comes back zero-filled.
    ASSERT_TRUE(AllocateZeroed(64, &block));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    FreeAndClear(&block);
    EXPECT_EQ(block, nullptr);
    // FreeAndClear sets the pointer to null, so a second call gets null and does nothing.
    FreeAndClear(&block);                   // a second free does nothing
    // A zero size is accepted.
    ASSERT_TRUE(AllocateRetry(0, &block));  // an empty record still gets a block
    FreeAndClear(&block);
}

}  // namespace
