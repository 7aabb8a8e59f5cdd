// The disk-space figures of the destination page and of the space check: cluster rounding,
// the required sum over a file list, megabytes for display and the too-small rule. All in
// 64 bits: a product above 4 GiB must not "fit" on a small disk, nor a disk of 4 TiB or
// more show 0 MB free. Pure logic.
#include "archive/filelist.h"
#include "core/shared.h"
#include "engine/destination.h"

uint64_t RoundToClusters(uint64_t size, uint32_t clusterBytes)
{
    if (!clusterBytes)
        clusterBytes = 1;
    uint32_t rest;
    DivideWide(size, clusterBytes, &rest);
    return rest ? size + (clusterBytes - rest) : size;
}

uint64_t RequiredBytes(const unsigned char* records, uint32_t count, uint32_t clusterBytes)
{
    uint64_t total = 0;
    const unsigned char* record = records;
    for (uint32_t i = 0; record && i < count; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        total += RoundToClusters(view.size, clusterBytes);
    }
    return total;
}

namespace {

int32_t Clamped(uint64_t megabytes)
{
    return megabytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(megabytes);
}

}  // namespace

int32_t MegabytesOfBytes(uint64_t bytes)
{
    return Clamped(bytes / 1048576 + (bytes % 1048576 != 0));
}

int32_t MegabytesOfKilobytes(uint64_t kilobytes)
{
    return Clamped(kilobytes / 1024 + (kilobytes % 1024 != 0));
}

bool SpaceTooSmall(uint64_t total, uint64_t largest, uint64_t freeKB)
{
    if (freeKB == FreeSpaceUnknown64)
        return false;
    return (total + largest) / 1024 >= freeKB;
}
