// The space figures of the destination page and of the space check, in 64 bits: products
// above 4 GiB and disks of 4 TiB or more show and compare their real sizes.
#include <gtest/gtest.h>

#include "test_records.h"
#include "engine/destination.h"

namespace {

constexpr uint64_t GiB = 1ull << 30;

TEST(SpaceFigures, ClusterRoundingAndMegabytes)
{
    struct Case {
        uint64_t size;
        uint32_t cluster;
        uint64_t rounded;
    } rounding[] = {
        {0, 4096, 0},
        {1, 4096, 4096},
        {4096, 4096, 4096},
        {4097, 4096, 8192},
        {3 * GiB + 1, 32768, 3 * GiB + 32768},
        {5, 0, 5},
        {0xFFFFFFFFull, 4096, 0x100000000ull},  // wrapped to 0 in 32 bits
    };
    for (const Case& c : rounding)
        EXPECT_EQ(RoundToClusters(c.size, c.cluster), c.rounded) << c.size << "/" << c.cluster;

    EXPECT_EQ(MegabytesOfBytes(0), 0);
    EXPECT_EQ(MegabytesOfBytes(1), 1);
    EXPECT_EQ(MegabytesOfBytes(1048576), 1);
    EXPECT_EQ(MegabytesOfBytes(6 * GiB), 6144);
    EXPECT_EQ(MegabytesOfKilobytes(1025), 2);
    EXPECT_EQ(MegabytesOfKilobytes(5ull << 32), 5 * 4194304);  // 20 TiB: real figure
    EXPECT_EQ(MegabytesOfKilobytes(~0ull - 1), 0x7FFFFFFF);    // clamped for "%d"
}

TEST(SpaceFigures, TwoRecordsOfThreeGigabytesNeedSixAndDoNotFitOnFive)
{
    Bytes list = FileList({{AllSystems, DestInstallDir, uint32_t(3 * GiB)},
                           {AllSystems, DestInstallDir, uint32_t(3 * GiB)},
                           {AllSystems, DestInstallDir, 100}});
    uint64_t need = RequiredBytes(list.data() + 4, 3, 4096);
    EXPECT_EQ(need, 6 * GiB + 4096);
    EXPECT_EQ(MegabytesOfBytes(need), 6145);
    EXPECT_EQ(RequiredBytes(nullptr, 0, 4096), 0u);

    // The check adds the largest file once more: 6 GiB + 3 GiB against the free kilobytes.
    struct Case {
        uint64_t freeKB;
        bool tooSmall;
    } cases[] = {
        {5 * GiB / 1024, true},    // 32-bit sums (1 GiB) would call it enough
        {(9 * GiB) / 1024, true},  // equal counts as too small
        {(9 * GiB) / 1024 + 1, false},
        {5ull << 32, false},          // 20 TiB free
        {FreeSpaceUnknown64, false},  // unknown: go on
        {0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceTooSmall(6 * GiB, 3 * GiB, c.freeKB), c.tooSmall) << c.freeKB;
}

}  // namespace
