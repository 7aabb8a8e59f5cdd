// The destination folder check, the disk-space check and the folder creation: the
// engine's, which the destination page calls too.
#pragma once

#include <cstdint>

// Free-space results besides a number of kilobytes.
constexpr uint32_t FreeSpaceUnknown = 0xFFFFFFFFu;
constexpr uint32_t FreeSpaceHuge = 0xFFFFFFFEu;  // 4 TiB or more

// Results of ValidateDestination.
constexpr int DestinationUsable = 0;
constexpr int DestinationInvalid = 5;
constexpr int DestinationDeclined = -1;

// The destination folder (InstallDir) made absolute, created after asking text 7.6 when
// missing (not in preview mode), and left with a trailing "\" as the current directory.
// The final dots and blanks of its names are dropped, as the system drops them; a folder
// on the way that is a link neither the system nor an administrator owns makes it unusable.
// 0 usable, 5 not usable, -1 the user declined to create it.
int ValidateDestination();

// True when the disk of InstallDir looks too small for the current file list; also sets
// ReadOnlyExisting and, for fonts already present, the records' FontWasPresent flag.
bool CheckSpace();

// Kilobytes available to the user on the disk of `path`, FreeSpaceUnknown or
// FreeSpaceHuge; `clusterKB` (may be null) receives the cluster size in kilobytes.
uint32_t FreeSpaceKB(const char* path, uint32_t* clusterKB);

// Kilobytes available as FreeSpaceKB finds them, in 64 bits: FreeSpaceUnknown64 when
// unknown, the real figure (never FreeSpaceHuge) from 4 TiB up.
constexpr uint64_t FreeSpaceUnknown64 = ~0ull;
uint64_t FreeSpaceKB64(const char* path, uint32_t* clusterKB);

// ---- the space figures, pure logic (sizes in 64 bits: products and disks beyond 4 GiB)
// `size` rounded up to whole clusters of `clusterBytes` (0 counts as 1).
uint64_t RoundToClusters(uint64_t size, uint32_t clusterBytes);
// The displayed need: every record of the list, each rounded up to whole clusters.
uint64_t RequiredBytes(const unsigned char* records, uint32_t count, uint32_t clusterBytes);
// Whole megabytes, rounded up, for a figure in bytes or in kilobytes; at most 2^31 - 1 so
// that the "%d" of the archive's format shows it.
int32_t MegabytesOfBytes(uint64_t bytes);
int32_t MegabytesOfKilobytes(uint64_t kilobytes);
// The disk looks too small: (total + largest) / 1024 not below the free kilobytes; an
// unknown free space never is.
bool SpaceTooSmall(uint64_t total, uint64_t largest, uint64_t freeKB);

// Creates every missing folder of `path` up to its last "\". 0 done, 1 a folder could
// not be created, -1 out of memory, 2 a folder on the way is a link that neither the system
// nor an administrator owns (FindForeignLink: nothing may be written through it). Leaves
// the last folder tried as current directory.
int CreateFolderPath(const char* path);

// A link (a junction or a symbolic link) in a folder that the installer fills would send
// its files wherever the link's maker wanted: a standard user can plant one under C:\ or
// C:\ProgramData before an administrator installs there. Only links that the system or
// administrators own are gone through.
// The first level of `path` up to its last "\" (drive or share root excepted) that is such
// a foreign link, copied into `found` (PathBufferSize bytes); false when there is none.
bool FindForeignLink(const char* path, char* found);
// True when `folder` is a link that the system or administrators do not own. Tests put
// their own where the file system cannot make the link (a junction under Wine).
extern bool (*FolderIsForeignLink)(const char* folder);
// True when the binary SID (`size` bytes) is SYSTEM (S-1-5-18), the Administrators group
// (S-1-5-32-544) or TrustedInstaller (S-1-5-80-956008885-3418522649-1831038044-1853292631-
// 2271478464): the owners whose links no standard user made.
bool IsTrustedOwnerSid(const unsigned char* sid, uint32_t size);

// The system's free-space queries, replaceable by tests (a small disk, a failing query).
struct FreeSpaceCalls {
    // Bytes available to the caller on the disk of `path`; false when the query failed.
    // `supported` false: the system lacks the extended query.
    bool (*bytesAvailable)(const char* path, uint64_t* bytes, bool* supported);
    // The older query on a drive root.
    bool (*clusters)(const char* root, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                     uint32_t* freeClusters);
};
extern FreeSpaceCalls DiskSpace;
extern const FreeSpaceCalls SystemDiskSpace;
