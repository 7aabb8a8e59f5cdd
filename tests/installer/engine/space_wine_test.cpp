// The free-space query over injected system answers (sizes beyond 4 TiB, the older query
// alone, unknown space), the destination check of relative and missing folders, and the
// making of a folder path.
#include <gtest/gtest.h>

#include "engine_support.h"
#include "engine/destination.h"

namespace {

struct FakeDisk {
    bool extended;  // the extended query answers
    uint64_t bytes;
    bool clusters;  // the older query answers
    uint32_t sectorsPerCluster, bytesPerSector, freeClusters;
};
FakeDisk Disk;
std::string AskedExtended, AskedOlder;

bool FakeExtended(const char* path, uint64_t* bytes, bool* supported)
{
    AskedExtended = path;
    *supported = true;
    *bytes = Disk.bytes;
    return Disk.extended;
}
bool FakeOlder(const char* root, uint32_t* spc, uint32_t* bps, uint32_t* freeClusters)
{
    AskedOlder = root;
    *spc = Disk.sectorsPerCluster;
    *bps = Disk.bytesPerSector;
    *freeClusters = Disk.freeClusters;
    return Disk.clusters;
}

class Space : public ::testing::Test {
protected:
    void SetUp() override { DiskSpace = {FakeExtended, FakeOlder}; }
    void TearDown() override { DiskSpace = SystemDiskSpace; }
};

TEST_F(Space, FreeSpaceFromEitherQuery)
{
    struct Case {
        FakeDisk disk;
        bool askCluster;
        uint32_t kilobytes;
        uint32_t clusterKB;
    } cases[] = {
        {{true, 10ull << 30, true, 8, 512, 5}, false, 10u << 20, 1},
        {{true, 10ull << 30, true, 64, 512, 5}, true, 10u << 20, 32},
        {{true, 4ull << 40, true, 8, 512, 5}, false, FreeSpaceHuge, 1},
        {{true, (4ull << 40) - 4096, false, 0, 0, 0}, true, 0xFFFFFFFCu, 1},  // just below 4 TiB
        {{false, 0, true, 8, 512, 1000}, true, 4000, 4},                      // older query only
        {{false, 0, true, 1, 512, 3}, false, 1, 1},                           // (512 / 256) * 3 / 4
        {{false, 0, false, 0, 0, 0}, true, FreeSpaceUnknown, 1},
    };
    for (const Case& c : cases) {
        Disk = c.disk;
        uint32_t cluster = 0;
        EXPECT_EQ(FreeSpaceKB("C:\\Programmes\\App\\", c.askCluster ? &cluster : nullptr),
                  c.kilobytes)
            << c.disk.bytes << " " << c.disk.freeClusters;
        if (c.askCluster)
            EXPECT_EQ(cluster, c.clusterKB);
    }
    EXPECT_EQ(AskedExtended, "C:\\");
    EXPECT_EQ(AskedOlder, "C:\\");
    EXPECT_EQ(FreeSpaceKB("", nullptr), FreeSpaceUnknown);
    Disk = {true, 1 << 20, true, 8, 512, 5};
    FreeSpaceKB("\\\\serveur\\partage", nullptr);
    EXPECT_EQ(AskedExtended, "\\\\serveur\\partage\\");
}

// A folder typed on the page is made absolute (the page shows where that is); the final dots
// and blanks of its names go, as the system drops them, so that the folder the uninstall
// data names is the one that exists.
TEST_F(Space, DestinationIsMadeAbsoluteAndKeepsItsBackslash)
{
    DiskSpace = SystemDiskSpace;
    std::string base = InstallFolder("relative");
    CreateDirectoryA((base + "\\dossier").c_str(), nullptr);
    SetCurrentDirectoryA(base.c_str());
    CopyText(InstallDir, PathBufferSize, "dossier");
    EXPECT_EQ(ValidateDestination(), DestinationUsable);
    EXPECT_EQ(std::string(InstallDir), base + "\\dossier\\");

    CopyText(InstallDir, PathBufferSize, "");
    EXPECT_EQ(ValidateDestination(), DestinationInvalid);
    CopyText(InstallDir, PathBufferSize, (base + "\\Acme Inc.\\Lumen. ").c_str());
    EXPECT_EQ(ValidateDestination(), DestinationUsable);
    EXPECT_EQ(std::string(InstallDir), base + "\\Acme Inc\\Lumen\\");
    EXPECT_NE(GetFileAttributesA((base + "\\Acme Inc\\Lumen").c_str()), INVALID_FILE_ATTRIBUTES);
    CopyText(InstallDir, PathBufferSize, "c:\\");
    EXPECT_EQ(ValidateDestination(), DestinationUsable);
    EXPECT_STREQ(InstallDir, "c:\\");
}

// A link planted on the way (a junction a standard user made under C:\, which Wine cannot
// make: the seam says which folder is one) refuses the destination and every folder path
// through it, before anything is made behind it.
std::string Planted;
TEST_F(Space, ForeignLinkOnTheWayIsNeverGoneThrough)
{
    DiskSpace = SystemDiskSpace;
    std::string base = InstallFolder("links");
    Planted = base + "\\planted";
    CreateDirectoryA(Planted.c_str(), nullptr);
    bool (*saved)(const char*) = FolderIsForeignLink;
    FolderIsForeignLink = [](const char* folder) { return EqualNoCase(folder, Planted.c_str()); };
    for (const std::string& destination : {Planted + "\\Produit", Planted}) {
        CopyText(InstallDir, PathBufferSize, destination.c_str());
        EXPECT_EQ(ValidateDestination(), DestinationInvalid) << destination;
    }
    EXPECT_EQ(CreateFolderPath((Planted + "\\Produit\\sous\\f.txt").c_str()), 2);
    EXPECT_EQ(GetFileAttributesA((Planted + "\\Produit").c_str()), INVALID_FILE_ATTRIBUTES);
    char found[PathBufferSize];
    EXPECT_TRUE(FindForeignLink((Planted + "\\a\\f.txt").c_str(), found));
    EXPECT_EQ(std::string(found), Planted);
    EXPECT_FALSE(FindForeignLink((base + "\\autre\\f.txt").c_str(), found));
    EXPECT_EQ(CreateFolderPath((base + "\\autre\\f.txt").c_str()), 0);
    FolderIsForeignLink = saved;
    // A plain folder is no link for the system's own test either.
    EXPECT_FALSE(FindForeignLink((Planted + "\\a\\f.txt").c_str(), found));
}

// Every missing level is made whatever part of the path exists, a level that is a file
// fails the path, and the deepest folder is left as the current directory.
TEST_F(Space, FolderPathIsMadeFromItsDeepestExistingLevel)
{
    std::string base = InstallFolder("levels");
    CreateDirectoryA((base + "\\a").c_str(), nullptr);
    CreateDirectoryA((base + "\\a\\b").c_str(), nullptr);
    CloseHandle(CreateFileA((base + "\\fichier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr));
    struct Case {
        const char* path;  // below base
        int result;
        const char* current;  // the current directory afterwards, below base
    } cases[] = {
        {"\\x\\y\\z\\f.txt", 0, "\\x\\y\\z"},        // nothing below base
        {"\\a\\b\\c\\d\\f.txt", 0, "\\a\\b\\c\\d"},  // two levels exist
        {"\\a\\b\\f.txt", 0, "\\a\\b"},              // the whole folder exists
        {"\\a\\b\\c\\", 0, "\\a\\b\\c"},             // up to the last backslash only
        {"\\fichier\\e\\f.txt", 1, nullptr},         // a level is a file
    };
    for (const Case& c : cases) {
        SetCurrentDirectoryA(base.c_str());
        EXPECT_EQ(CreateFolderPath((base + c.path).c_str()), c.result) << c.path;
        if (!c.current)
            continue;
        char current[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, current);
        EXPECT_EQ(std::string(current), base + c.current) << c.path;
    }
    DWORD attributes = GetFileAttributesA((base + "\\fichier").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// The system's own test on a link Wine can make: a symbolic link to a folder, which this
// test program (no administrator's identity as its owner) made, is gone through by nothing.
TEST_F(Space, SymbolicLinkMadeByAUserIsNeverGoneThrough)
{
    DiskSpace = SystemDiskSpace;
    std::string base = InstallFolder("symlink");
    std::string target = base + "\\autre editeur", link = base + "\\Produit";
    CreateDirectoryA(target.c_str(), nullptr);
    typedef BOOLEAN(WINAPI * MakeLinkFn)(LPCSTR, LPCSTR, DWORD);
    MakeLinkFn makeLink = reinterpret_cast<MakeLinkFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (makeLink && makeLink(link.c_str(), target.c_str(), 1 /* a folder */))
        attributes = GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system makes no folder link that reads as one";
    char found[PathBufferSize];
    EXPECT_TRUE(FindForeignLink((link + "\\readme.txt").c_str(), found));
    EXPECT_EQ(std::string(found), link);
    CopyText(InstallDir, PathBufferSize, link.c_str());
    EXPECT_EQ(ValidateDestination(), DestinationInvalid);
    EXPECT_EQ(CreateFolderPath((link + "\\doc\\a.txt").c_str()), 2);
    EXPECT_EQ(GetFileAttributesA((target + "\\doc").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Space, ProductAndDiskBeyondThirtyTwoBits)
{
    // Two records of 3 GiB each (the need and the largest add up to 9 GiB) on disks of
    // 5 GiB and of 20 TiB, through the free-space seam.
    Bytes list = FileList({{AllSystems, DestInstallDir, 3u << 30, 0, 0, 1, {"un.bin"}},
                           {AllSystems, DestInstallDir, 3u << 30, 0, 0, 1, {"deux.bin"}}});
    unsigned char* savedRecords = FileRecords;
    uint32_t savedCount = FileCount;
    FileRecords = list.data() + 4;
    FileCount = 2;
    std::string folder = InstallFolder("huge");
    CopyText(InstallDir, PathBufferSize, (folder + "\\").c_str());
    Disk = {true, 5ull << 30, true, 8, 512, 5};
    EXPECT_TRUE(CheckSpace());
    Disk = {true, 20ull << 40, true, 8, 512, 5};
    EXPECT_FALSE(CheckSpace());
    uint32_t cluster = 0;
    EXPECT_EQ(FreeSpaceKB64(InstallDir, &cluster), 20ull << 30);
    EXPECT_EQ(FreeSpaceKB(InstallDir, nullptr), FreeSpaceHuge);
    FileRecords = savedRecords;
    FileCount = savedCount;
}

}  // namespace
