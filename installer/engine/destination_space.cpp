// The disk-space figures of the destination page and of the space check: cluster rounding,
// the required sum over a file list, megabytes for display and the too-small rule. All in
// 64 bits: a product above 4 GiB must not "fit" on a small disk, nor a disk of 4 TiB or
// more show 0 MB free. And the owners whose links the installer goes through. Pure logic.
#include "archive/filelist.h"
#include "base/shared.h"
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

bool IsTrustedOwnerSid(const unsigned char* sid, uint32_t size)
{
    // Revision 1, the NT authority (5), then the sub-authorities, little-endian.
    static const uint32_t System[] = {18};
    static const uint32_t Administrators[] = {32, 544};
    static const uint32_t TrustedInstaller[] = {80,          956008885u,  3418522649u,
                                                1831038044u, 1853292631u, 2271478464u};
    static const struct {
        const uint32_t* parts;
        uint32_t count;
    } Trusted[] = {{System, 1}, {Administrators, 2}, {TrustedInstaller, 6}};
    static const unsigned char NtAuthority[6] = {0, 0, 0, 0, 0, 5};
    if (!sid || size < 8 || sid[0] != 1 || size != 8 + 4u * sid[1])
        return false;
    for (uint32_t i = 0; i < 6; ++i)
        if (sid[2 + i] != NtAuthority[i])
            return false;
    for (const auto& t : Trusted) {
        if (sid[1] != t.count)
            continue;
        uint32_t i = 0;
        while (i < t.count && GetU32(sid + 8 + 4 * i) == t.parts[i])
            ++i;
        if (i == t.count)
            return true;
    }
    return false;
}
