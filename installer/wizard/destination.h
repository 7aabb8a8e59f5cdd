// The destination folder check, the disk-space check and the folder creation that the
// destination page and the install engine share.
#pragma once

#include <cstdint>

// Free-space results besides a number of kilobytes.
constexpr uint32_t FreeSpaceUnknown = 0xFFFFFFFFu;
constexpr uint32_t FreeSpaceHuge = 0xFFFFFFFEu;   // 4 TiB or more

// Results of ValidateDestination.
constexpr int DestinationUsable = 0;
constexpr int DestinationInvalid = 5;
constexpr int DestinationDeclined = -1;

// The destination folder (InstallDir) made absolute, created after asking text 7.6 when
// missing (not in preview mode), and left with a trailing "\" as the current directory.
// 0 usable, 5 not usable, -1 the user declined to create it.
int ValidateDestination();

// True when the disk of InstallDir looks too small for the current file list; also sets
// ReadOnlyExisting and, for fonts already present, the records' FontWasPresent flag.
bool CheckSpace();

// Kilobytes available to the user on the disk of `path`, FreeSpaceUnknown or
// FreeSpaceHuge; `clusterKB` (may be null) receives the cluster size in kilobytes.
uint32_t FreeSpaceKB(const char* path, uint32_t* clusterKB);

// Creates every missing folder of `path` up to its last "\". 0 done, 1 a folder could
// not be created, -1 out of memory. Leaves the last folder tried as current directory.
int CreateFolderPath(const char* path);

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
