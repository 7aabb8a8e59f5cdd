// Whole packages installed through the engine under Wine: files in place with contents,
// times and attributes; temporary names stepped and cleaned up; records for other systems
// skipped while the progress advances; NeverOverwrite; damaged streams and damaged
// records with and without /R; a stream across two volumes; missing volumes with and
// without the disk prompt; the failure states of the data and of the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/install.h"
#include "engine/components.h"
#include "engine_support.h"
#include "engine/destination.h"
#include "engine/uninstall.h"
#include "wizard/progress.h"
#include "archive/filelist.h"
#include "engine/target.h"

namespace {

// Records are of variable length, so record N is reached by stepping over the N records before it;
// index 0 is FileRecords itself.
unsigned char* RecordAt(uint32_t index)
{
    unsigned char* record = FileRecords;
    while (index--)
        record = NextFileRecord(record);
    return record;
}

// Some tests replace DiskSpace with fakes, so it is restored here; records and archive are freed
// so each test loads its own package.
class Install : public ::testing::Test {
protected:
    void TearDown() override
    {
        DiskSpace = SystemDiskSpace;
        FreeInstallRecords();
        FreeArchive();
    }
};

TEST_F(Install, PutsEveryFileInPlaceWithContentsTimesAndAttributes)
{
    const uint64_t written = 126250000000000000ull;  // 2001-01-26, as a FILETIME
    Package p;
    p.files = {
        {"lisezmoi.txt", TextBytes("Bonjour\r\n")},
        {"bin\\moteur.dll", NoisyBytes(150000, 7), AllSystems | HasFileTimes, 0, DestInstallDir, 0,
         MethodBzip2, written},
        {"vide.dat", Bytes()},
        {"doc\\notice.txt", TextBytes(std::string(5000, 'n')), AllSystems, ReadOnly},
    };
    // The same setup is installed twice into one folder, to see first installs and then
    // replacements.
    std::string setup = p.Build("complete.exe");
    std::string folder = InstallFolder("complete");
    // A leftover of an earlier run under the first temporary name: it is stepped over,
    // and left alone.
    WriteWholeFile(folder + "\\lisezmoi.$$A", TextBytes("ancien"));
    ReadyInstall(setup, folder);
    RunInstall();

    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_FALSE(installing);
    // RunInstall drives the whole page: prepare, every record, finish.
    EXPECT_EQ(PageResult, ResultNext);  // moved on to the end page
    EXPECT_EQ(LastProgress, 100u);
    for (const PackFile& f : p.files)
        EXPECT_EQ(ReadWholeFile(folder + "\\" + f.name), f.contents) << f.name;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(OutcomeOfIndex(i), Outcome::Installed) << i;

    // The file is opened for reading only, to read its last-write time.
    HANDLE dll = CreateFileA((folder + "\\bin\\moteur.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME lastWrite;
    ASSERT_TRUE(GetFileTime(dll, nullptr, nullptr, &lastWrite));
    CloseHandle(dll);
    // The time placed on the file is expected to be the record's value plus two 100-nanosecond
    // units.
    EXPECT_EQ((uint64_t(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime, written + 2);

    EXPECT_TRUE(GetFileAttributesA((folder + "\\doc\\notice.txt").c_str()) &
                FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesA((folder + "\\lisezmoi.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

    // The leftover .$$A is not overwritten; the file went through .$$B, and no .$$B remains once
    // it was renamed.
    EXPECT_EQ(ReadWholeFile(folder + "\\lisezmoi.$$A"), TextBytes("ancien"));
    EXPECT_TRUE(Matching(folder, "*.$$B").empty());
    EXPECT_TRUE(Matching(folder + "\\bin", "*.$$*").empty());
    EXPECT_TRUE(Matching(folder + "\\doc", "*.$$*").empty());

    // A second run replaces what is there, the read-only file included.
    ReadyInstall(setup, folder);
    // On the second run every target exists, so each record ends as Replaced rather than
    // Installed.
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(OutcomeOfIndex(i), Outcome::Replaced) << i;
    EXPECT_EQ(ReadWholeFile(folder + "\\doc\\notice.txt"), p.files[3].contents);
    EXPECT_TRUE(GetFileAttributesA((folder + "\\doc\\notice.txt").c_str()) &
                FILE_ATTRIBUTE_READONLY);
}

TEST_F(Install, SkipsRecordsForOtherSystemsWhileProgressAdvances)
{
    Package p;
    p.files = {
        {"un.txt", TextBytes("1")},
        {"autre.txt", TextBytes("2")},  // flags set below: only a system that is not running
        {"dossier\\vide\\", Bytes(), AllSystems | FolderOnly},
        {"quatre.txt", TextBytes("4")},
    };
    std::string folder = InstallFolder("systems");
    // The first build only lets ReadyInstall set OsMask; the flags of record 1 are then chosen to
    // exclude the running system, and the package is rebuilt.
    ReadyInstall(p.Build("systems.exe"), folder);  // for OsMask
    p.files[1].flags = AllSystems & ~OsMask;
    ReadyInstall(p.Build("systems.exe"), folder);

    ASSERT_TRUE(PrepareInstall());
    std::vector<uint32_t> progress;
    while (InstallNextFile())
        progress.push_back(LastProgress);
    FinishInstall();
    // Four records give steps of 25; the skipped record still counts, so the progress reaches 100.
    EXPECT_EQ(progress, (std::vector<uint32_t>{25, 50, 75, 100}));
    EXPECT_EQ(InstallState, 0);
    EXPECT_TRUE(FileExists(folder + "\\un.txt"));
    EXPECT_FALSE(FileExists(folder + "\\autre.txt"));
    // A skipped record gets no outcome of its own.
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::None);
    // A folder-only record whose name ends in "\" creates the folder without the trailing
    // separator.
    EXPECT_TRUE(GetFileAttributesA((folder + "\\dossier\\vide").c_str()) &
                FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FileExists(folder + "\\quatre.txt"));
}

TEST_F(Install, NeverOverwriteKeepsAnExistingFileOnly)
{
    Package p;
    p.files = {
        {"config.ini", TextBytes("[neuf]"), AllSystems | NeverOverwrite},
        {"absent.ini", TextBytes("[neuf]"), AllSystems | NeverOverwrite},
    };
    std::string folder = InstallFolder("never");
    WriteWholeFile(folder + "\\config.ini", TextBytes("[mien]"));
    ReadyInstall(p.Build("never.exe"), folder);
    RunInstall();
    EXPECT_EQ(InstallState, 0);
    EXPECT_EQ(ReadWholeFile(folder + "\\config.ini"), TextBytes("[mien]"));
    // The existing file is kept and reported as Unchanged; the absent one is written as usual.
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Unchanged);
    EXPECT_EQ(ReadWholeFile(folder + "\\absent.ini"), TextBytes("[neuf]"));
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::Installed);
}

TEST_F(Install, ReadOnlyTargetIsReplacedAndStaysReadOnly)
{
    Package p;
    p.files = {{"protege.txt", TextBytes("nouveau")}};  // no ReadOnly option of its own
    std::string folder = InstallFolder("readonly");
    std::string target = folder + "\\protege.txt";
    WriteWholeFile(target, TextBytes("ancien"));
    // The target is read-only before the run; the record itself has no ReadOnly flag.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    ReadyInstall(p.Build("readonly.exe"), folder);
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Replaced);
    EXPECT_EQ(ReadWholeFile(target), TextBytes("nouveau"));
    // The read-only attribute of the replaced file is put back after the replacement.
    EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

TEST_F(Install, DamagedStreamStopsWithStateThirtyOne)
{
    Package p;
    p.files = {
        {"avant.txt", TextBytes("ok")},
        {"casse.bin", NoisyBytes(20000, 3)},
        {"apres.txt", TextBytes("jamais")},
    };
    // One coded byte is altered, so decoding fails before any checksum is compared.
    p.files[1].flipCodedByte = true;
    std::string folder = InstallFolder("flipped");
    ReadyInstall(p.Build("flipped.exe"), folder);
    AcceptChecksumErrors = true;  // /R does not let damaged coded data through
    RunInstall();
    // State 31 is a failed decode; ErrorDetail names the record and LastCodecStatus holds the
    // decoder's status.
    EXPECT_EQ(InstallState, 31);
    EXPECT_STREQ(ErrorDetail, "casse.bin");
    EXPECT_NE(LastCodecStatus, 0u);
    EXPECT_TRUE(FileExists(folder + "\\avant.txt"));  // files already in place stay
    EXPECT_FALSE(FileExists(folder + "\\casse.bin"));
    EXPECT_FALSE(FileExists(folder + "\\apres.txt"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    // A decoding failure ends the run without the damaged-file question.
    EXPECT_TRUE(Talk.texts.empty());
    EXPECT_FALSE(installing);
}

TEST_F(Install, ChecksumMismatchAsksUnlessAcceptChecksumErrors)
{
    // The cases cover a refused question (state 21, file removed), an accepted question
    // (installed) and /R (installed, no question).
    struct Case {
        bool acceptSwitch;
        std::deque<int> answers;
        int32_t state;
        bool installed;
        size_t questions;
    } cases[] = {
        {false, {AnswerNo}, 21, false, 1},
        {false, {AnswerYes}, 0, true, 1},
        {true, {}, 0, true, 0},
    };
    Package p;
    p.files = {{"suspect.txt", TextBytes("contenu")}};
    // checksumDelta makes the record's stored checksum differ from the data, which itself decodes
    // correctly.
    p.files[0].checksumDelta = 1;
    std::string setup = p.Build("checksum.exe");
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = InstallFolder("checksum" + std::to_string(n++));
        ReadyInstall(setup, folder);
        AcceptChecksumErrors = c.acceptSwitch;
        Talk.answers = c.answers;
        RunInstall();
        std::string target = folder + "\\suspect.txt";
        EXPECT_EQ(InstallState, c.state) << n;
        EXPECT_EQ(FileExists(target), c.installed) << n;
        EXPECT_TRUE(Matching(folder, "*.$$*").empty()) << n;
        ASSERT_EQ(Talk.texts.size(), c.questions) << n;
        if (c.questions) {
            EXPECT_EQ(Talk.texts[0], "Le fichier " + target + " est endommag\xe9. Continuer ?");
            EXPECT_EQ(Talk.styles[0], StyleQuestion);
        }
        // On a refusal ErrorDetail holds the full target path, not the record's name.
        if (c.state)
            EXPECT_EQ(ErrorDetail, target);
    }
}

TEST_F(Install, StreamCrossesIntoTheNextVolume)
{
    Package p;
    p.files = {
        {"petit.txt", TextBytes("dans le programme")},
        {"grand.bin", NoisyBytes(60000, 11)},
        {"suite.txt", TextBytes("dans le volume")},
    };
    // The first build only measures p.data; the second puts the split inside grand.bin's stream.
    p.Build("volumes.exe");
    p.programDataBytes = uint32_t(p.data.size() / 2);  // inside grand.bin's stream
    std::string setup = p.Build("volumes.exe");
    std::string folder = InstallFolder("volumes");
    ReadyInstall(setup, folder);
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    for (const PackFile& f : p.files)
        EXPECT_EQ(ReadWholeFile(folder + "\\" + f.name), f.contents) << f.name;
    // VolumeNumber ends at 1: 0 is the program file and 1 the first volume.
    EXPECT_EQ(VolumeNumber, 1u);
}

// A solid chunk: its members read back byte for byte in list order, also when one is kept
// (NeverOverwrite over an existing file: decoded and dropped), when the chunk is split over
// the program file and a volume, and before a record with a stream of its own.
TEST_F(Install, SolidChunkMembersReadBack)
{
    struct Case {
        const char* name;
        bool keepFirst;
        bool split;
    } cases[] = {
        {"solid", false, false},
        {"solid-kept", true, false},
        {"solid-split", false, true},
        {"solid-kept-split", true, true},
    };
    for (const Case& c : cases) {
        Package p;
        p.solid = true;
        p.files = {
            {"premier.txt", TextBytes("le premier membre")},
            {"grand.bin", NoisyBytes(150000, 21)},  // more than the 64 KiB dictionary
            {"vide.txt", Bytes()},
            {"dernier.txt", TextBytes("le dernier membre")},
            {"dossier", Bytes(), AllSystems | FolderOnly},
            {"seul.txt", TextBytes("un flux à lui")},
        };
        // With NeverOverwrite over an existing file the first member is decoded but dropped, so
        // the members after it still read from the right place in the chunk.
        if (c.keepFirst)
            p.files[0].flags |= NeverOverwrite;
        std::string setup = p.Build(std::string(c.name) + ".exe");
        // Again a first build to size the data, then a rebuild with the split placed inside
        // grand.bin.
        if (c.split) {
            p.programDataBytes = uint32_t(p.data.size() / 2);  // inside grand.bin
            setup = p.Build(std::string(c.name) + ".exe");
        }
        std::string folder = InstallFolder(c.name);
        if (c.keepFirst)
            WriteWholeFile(folder + "\\premier.txt", TextBytes("ancien"));
        ReadyInstall(setup, folder);
        RunInstall();
        EXPECT_EQ(InstallState, 0) << c.name << ": " << ErrorDetail;
        for (size_t i = 0; i < p.files.size(); ++i) {
            const PackFile& f = p.files[i];
            if (f.flags & FolderOnly)
                continue;
            // Only the kept member keeps its earlier contents; every other member must read back
            // exactly.
            Bytes expected = i == 0 && c.keepFirst ? TextBytes("ancien") : f.contents;
            EXPECT_EQ(ReadWholeFile(folder + "\\" + f.name), expected) << c.name << ": " << f.name;
        }
        EXPECT_EQ(VolumeNumber, c.split ? 1u : 0u) << c.name;
        EXPECT_TRUE(Matching(folder, "*.$$*").empty()) << c.name;
    }
}

// A damaged chunk fails the member whose bytes it changed with state 31 and the member's
// name, as a damaged stream does, without the damaged-file question (the record's checksum
// is the only check of a member's coded bytes, so /R does not let it through either); the
// members before it stay in place, the ones after it are not installed.
TEST_F(Install, DamagedSolidChunkStopsWithStateThirtyOne)
{
    // /R changes nothing here: the damage is reported the same way with and without it.
    for (bool acceptSwitch : {false, true}) {
        Package p;
        p.solid = true;
        p.files = {
            {"avant.txt", TextBytes("ok")},
            {"casse.bin", NoisyBytes(20000, 3)},
            {"apres.txt", TextBytes("jamais")},
        };
        p.damageChunkAt = 2 + 12345;  // inside casse.bin
        std::string folder = InstallFolder(acceptSwitch ? "solid-flipped-r" : "solid-flipped");
        ReadyInstall(p.Build("solid-flipped.exe"), folder);
        AcceptChecksumErrors = acceptSwitch;
        RunInstall();
        EXPECT_EQ(InstallState, 31);
        EXPECT_STREQ(ErrorDetail, "casse.bin");
        EXPECT_TRUE(FileExists(folder + "\\avant.txt"));
        EXPECT_FALSE(FileExists(folder + "\\casse.bin"));
        EXPECT_FALSE(FileExists(folder + "\\apres.txt"));
        EXPECT_TRUE(Matching(folder, "*.$$*").empty());
        EXPECT_TRUE(Talk.texts.empty());
        EXPECT_FALSE(installing);
    }

    // Coded bytes cut short (the volume that holds the chunk's end is missing): the member
    // being read fails as a stream cut short does.
    Package p;
    p.solid = true;
    p.files = {{"un.txt", TextBytes("un")}, {"deux.bin", NoisyBytes(30000, 4)}};
    p.Build("solid-cut.exe");
    p.programDataBytes = uint32_t(p.data.size() / 2);
    std::string setup = p.Build("solid-cut.exe");
    // Volume 1 holds the second half of the chunk; deleting it cuts the coded bytes short.
    DeleteFileA(Package::VolumePath(setup, 1).c_str());
    std::string folder = InstallFolder("solid-cut");
    ReadyInstall(setup, folder);
    RunInstall();
    // State 18 is a volume that cannot be found; ErrorDetail names the member being read when the
    // data ran out.
    EXPECT_EQ(InstallState, 18);
    EXPECT_STREQ(ErrorDetail, "deux.bin");
    EXPECT_TRUE(FileExists(folder + "\\un.txt"));
    EXPECT_FALSE(FileExists(folder + "\\deux.bin"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

TEST_F(Install, SharedStreamInAnEarlierVolumeIsReadAgain)
{
    Package p;
    p.files = {
        {"original.txt", TextBytes("le meme contenu")},
        {"grand.bin", NoisyBytes(40000, 13)},
        {"copie.txt", TextBytes("le meme contenu")},
    };
    // copie.txt reuses original.txt's stream, which lies in the program file, while grand.bin ends
    // in volume 1.
    p.files[2].sameStreamAs = 0;
    p.Build("shared.exe");
    // Only grand.bin's last 1000 bytes go to the volume, so copie.txt has to read from the earlier
    // program file again.
    p.programDataBytes = uint32_t(p.data.size() - 1000);  // grand.bin ends in the volume
    std::string setup = p.Build("shared.exe");
    std::string folder = InstallFolder("sharedstream");
    ReadyInstall(setup, folder);
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    for (const PackFile& f : p.files)
        EXPECT_EQ(ReadWholeFile(folder + "\\" + f.name), f.contents) << f.name;
}

TEST_F(Install, HeldFilesArePutInPlaceByFinishInstall)
{
    Package p;
    p.files = {
        {"composant.dll", TextBytes("pas une vraie DLL"), AllSystems | SelfRegister},
        {"commun.dll", TextBytes("fichier partage"), AllSystems, 0, DestSharedFile},
        {"simple.txt", TextBytes("direct")},
    };
    std::string folder = InstallFolder("held");
    ReadyInstall(p.Build("held.exe"), folder);
    ASSERT_TRUE(PrepareInstall());
    while (InstallNextFile()) {
    }
    // Self-registering and shared-file records wait as Deferred; the self-registering one stays
    // under its temporary name until FinishInstall.
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Deferred);
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::Deferred);
    EXPECT_EQ(OutcomeOfIndex(2), Outcome::Installed);
    EXPECT_FALSE(FileExists(folder + "\\composant.dll"));
    EXPECT_EQ(ReadWholeFile(folder + "\\composant.$$A"), p.files[0].contents);
    // ResolveTarget fills TargetPath, so the shared file's location is known before FinishInstall
    // moves it there.
    ResolveTarget(RecordAt(1));
    std::string shared = TargetPath;
    FinishInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_FALSE(installing);
    EXPECT_EQ(ReadWholeFile(folder + "\\composant.dll"), p.files[0].contents);
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Installed);
    EXPECT_EQ(ReadWholeFile(shared), p.files[1].contents) << shared;
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::Installed);
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_TRUE(Matching(shared.substr(0, shared.rfind('\\')), "commun.$$*").empty());
}

TEST_F(Install, LockedSharedFileWithTheSameContentsIsUnchanged)
{
    Package p;
    // A shared file whose contents already match the record.
    p.files = {{"identique.dll", NoisyBytes(9000, 17), AllSystems | SharedFile, 0, DestSharedFile}};
    std::string folder = InstallFolder("sameshared");
    ReadyInstall(p.Build("sameshared.exe"), folder);
    ResolveTarget(FileRecords);
    std::string target = TargetPath;
    WriteWholeFile(target, p.files[0].contents);
    // The handle keeps the target open, allowing reading only, so it cannot be replaced during the
    // run.
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    RunInstall();
    CloseHandle(inUse);
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(OutcomeOfIndex(0), Outcome::Unchanged);
    // Identical contents need neither a replacement at restart nor a temporary file.
    EXPECT_EQ(RestartNeeded, 0);
    EXPECT_TRUE(Matching(target.substr(0, target.rfind('\\')), "identique.$$*").empty());
    DeleteFileA(target.c_str());
}

TEST_F(Install, FailureDeletesTheHeldFiles)
{
    Package p;
    p.files = {
        {"composant.dll", TextBytes("retenu"), AllSystems | SelfRegister},
        {"casse.bin", NoisyBytes(5000, 8)},
    };
    // composant.dll is held as Deferred when casse.bin fails; the failure removes its temporary
    // file as well.
    p.files[1].flipCodedByte = true;
    std::string folder = InstallFolder("heldfail");
    ReadyInstall(p.Build("heldfail.exe"), folder);
    RunInstall();
    EXPECT_EQ(InstallState, 31);
    EXPECT_FALSE(FileExists(folder + "\\composant.dll"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

// A system library with version information, copied as an existing target.
std::string CopyOfVersionedLibrary(const std::string& folder, const std::string& name)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string target = folder + "\\" + name;
    // FALSE lets CopyFileA overwrite an existing target, so a folder can be reused.
    CopyFileA((std::string(system) + "\\kernel32.dll").c_str(), target.c_str(), FALSE);
    return target;
}

// The file version (MS, LS) of an existing file, from its version resource.
bool FileVersionOf(const std::string& path, uint32_t* ms, uint32_t* ls)
{
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource.
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // The buffer keeps at least one byte so that info.data() is valid even when size is 0.
    std::vector<unsigned char> info(size ? size : 1);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query "\" returns the root VS_FIXEDFILEINFO, which holds the file version as two 32-bit
    // halves.
    if (!size || !GetFileVersionInfoA(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return false;
    *ms = fixed->dwFileVersionMS;
    *ls = fixed->dwFileVersionLS;
    return true;
}

TEST_F(Install, NewerOrForeignVersionAsksBeforeReplacing)
{
    // The record's version against the existing file's: older asks (or keeps without a
    // question when text 7.29 is empty), equal and newer replace without a question.
    enum RecordVersion { Older, Equal, Newer };
    struct Case {
        const char* question29;
        uint32_t flags;
        RecordVersion version;
        std::deque<int> answers;
        size_t questions;
        bool replaced;
    } cases[] = {
        {"", CheckVersion, Older, {}, 0, false},  // kept without a question
        {"Le fichier %s est plus r\xe9"
         "cent. Remplacer ?",
         CheckVersion,
         Older,
         {AnswerNo},
         1,
         false},
        {"Le fichier %s est plus r\xe9"
         "cent. Remplacer ?",
         CheckVersion,
         Older,
         {AnswerYes},
         1,
         true},
        {"Le fichier %s est plus r\xe9"
         "cent. Remplacer ?",
         CheckVersion,
         Equal,
         {},
         0,
         true},
        {"Le fichier %s est plus r\xe9"
         "cent. Remplacer ?",
         CheckVersion,
         Newer,
         {},
         0,
         true},
        {"", CheckLanguage, Older, {AnswerNo}, 1, false},  // language: always asked
        {"", CheckLanguage, Older, {AnswerYes}, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        Package p;
        // Text 29 is the older-version question and text 30 the other-language one; an empty text
        // 29 keeps the file without asking.
        p.texts.groups[0].second[29] = c.question29;
        p.texts.groups[0].second[30] = "Le fichier %s est dans une autre langue. Remplacer ?";
        p.files = {
            {"systeme.dll", TextBytes("version 0.0.0.1, langue 0x7FFF"), AllSystems | c.flags}};
        std::string folder = InstallFolder("version" + std::to_string(n));
        std::string target = CopyOfVersionedLibrary(folder, "systeme.dll");
        uint32_t existingMS = 0, existingLS = 0;
        ASSERT_TRUE(FileVersionOf(target, &existingMS, &existingLS)) << target;
        ReadyInstall(p.Build("version" + std::to_string(n++) + ".exe"), folder);
        // The record's version (set in the built list) and language 0x7FFF.
        uint32_t ms = 0, ls = 1;
        if (c.version != Older) {
            ms = existingMS;
            ls = existingLS + (c.version == Newer ? 1 : 0);
        }
        // The loaded list is patched after ReadyInstall and before RunInstall; the version data of
        // the first record follows its fixed part.
        unsigned char* record = FileRecords;
        PutU32(record + FileRecordFixedSize + VersionInfoOffset::fileVersionMS, ms);
        PutU32(record + FileRecordFixedSize + VersionInfoOffset::fileVersionLS, ls);
        // With CheckLanguage the cases expect one question, whatever the version.
        PutU32(record + FileRecordFixedSize + VersionInfoOffset::languageId, 0x7FFF);
        Talk.answers = c.answers;
        RunInstall();
        EXPECT_EQ(InstallState, 0) << n;
        ASSERT_EQ(Talk.texts.size(), c.questions) << n;
        if (c.questions) {
            // The question names the full target path and uses the file-question style.
            EXPECT_NE(Talk.texts[0].find(target), std::string::npos) << Talk.texts[0];
            EXPECT_EQ(Talk.styles[0], StyleFileQuestion);
        }
        EXPECT_EQ(ReadWholeFile(target) == p.files[0].contents, c.replaced) << n;
        EXPECT_EQ(OutcomeOfIndex(0), c.replaced ? Outcome::Replaced : Outcome::Unchanged) << n;
    }
}

// The cancel of the progress page, as a window message handled while data is read.
constexpr UINT CancelMessage = WM_APP + 7;
LRESULT CALLBACK CancellingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message does what the progress page's cancel does: it sets the page result, stops the
    // install and marks the run incomplete.
    if (message == CancelMessage) {
        PageResult = ResultCancel;
        AbortInstall();
        InstallIncomplete = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Install, CancelDuringAReadStopsWithoutAState)
{
    Package p;
    p.files = {{"premier.txt", TextBytes("1")},
               {"long.bin", NoisyBytes(80000, 21)},
               {"dernier.txt", TextBytes("3")}};
    std::string folder = InstallFolder("cancel");
    ReadyInstall(p.Build("cancel.exe"), folder);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CancellingWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "EngineCancelTest";
    RegisterClassA(&windowClass);
    // HWND_MESSAGE makes a window that only receives messages and never shows.
    HWND window = CreateWindowA("EngineCancelTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_TRUE(window);

    // The first call installs premier.txt; the cancel is posted before long.bin is read.
    ASSERT_TRUE(PrepareInstall());
    EXPECT_TRUE(InstallNextFile());
    PostMessageA(window, CancelMessage, 0, 0);  // handled at the first pump inside the read
    EXPECT_FALSE(InstallNextFile());
    DestroyWindow(window);
    // A cancel is no failure: the state stays 0, and the open data volume is closed (nullptr).
    EXPECT_EQ(InstallState, 0);
    EXPECT_FALSE(installing);
    EXPECT_EQ(DataVolume, nullptr);
    EXPECT_TRUE(FileExists(folder + "\\premier.txt"));
    EXPECT_FALSE(FileExists(folder + "\\long.bin"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

TEST_F(Install, UninstallerIsItsImageFollowedByItsStream)
{
    Package p;
    Bytes stream = TextBytes("donnees de desinstallation");
    p.files = {{"a.txt", TextBytes("a")}, {"desinst.exe", stream}};
    p.files[1].role = RoleUninstaller;
    std::string setup = p.Build("uninstaller.exe");
    // The program image travels in its own block, before the file data.
    Bytes image = TextBytes("MZ image du programme de desinstallation");
    {
        // The setup is rebuilt: its bytes up to the file data's block header are kept, the
        // uninstaller block is inserted, then the file data follows.
        ASSERT_TRUE(ReadSetup(setup));
        Bytes whole = ReadWholeFile(setup);
        SetupFile s;
        s.bytes.assign(whole.begin(), whole.begin() + (FileDataSizePos - BlockHeaderSize));
        s.Block(KindUninstallerBlock, image);
        s.FileData(uint32_t(p.data.size()), p.data);
        setup = s.Write("uninstaller.exe");
    }
    std::string folder = InstallFolder("uninstaller");
    ReadyInstall(setup, folder);
    ASSERT_TRUE(PrepareInstall());
    while (InstallNextFile()) {
    }
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    std::string target = folder + "\\desinst.exe";
    // UninstallerPath names the final target at once, although the file is still under its
    // temporary name.
    EXPECT_EQ(std::string(UninstallerPath), target);
    EXPECT_EQ(OutcomeOfIndex(1), Outcome::None);
    Bytes expected = image;
    AppendBytes(expected, stream);
    // It waits beside its target until it holds the uninstall data.
    EXPECT_EQ(std::string(UninstallDataPath), folder + "\\desinst.$$A");
    // The waiting file is the program image followed by the record's stream.
    EXPECT_EQ(ReadWholeFile(UninstallDataPath), expected);
    EXPECT_FALSE(FileExists(target));
    FinishInstall();
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    Bytes written = ReadWholeFile(target);
    // After FinishInstall the uninstaller may hold appended data, so only its start is compared
    // with the image.
    ASSERT_GE(written.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin()));
}

TEST_F(Install, MissingVolumeWithoutDelFailsWithStateEighteen)
{
    Package p;
    p.files = {{"petit.txt", TextBytes("ici")}, {"grand.bin", NoisyBytes(30000, 5)}};
    p.Build("missing.exe");
    // Only grand.bin's last 100 bytes are in volume 1, which is then deleted.
    p.programDataBytes = uint32_t(p.data.size() - 100);
    std::string setup = p.Build("missing.exe");
    DeleteFileA(Package::VolumePath(setup, 1).c_str());
    std::string folder = InstallFolder("missing");
    ReadyInstall(setup, folder);
    RunInstall();
    EXPECT_EQ(InstallState, 18);
    EXPECT_STREQ(ErrorDetail, "grand.bin");
    // Without DeleteSelfAtRestart (/DEL) a missing volume fails at once with no disk prompt.
    EXPECT_TRUE(Talk.texts.empty());  // no disk prompt without /DEL
    EXPECT_TRUE(FileExists(folder + "\\petit.txt"));
    EXPECT_FALSE(FileExists(folder + "\\grand.bin"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

// InsertDisk writes the saved volume back when the prompt is shown, so the answer OK finds it.
std::string PendingVolume;
Bytes PendingVolumeBytes;
void InsertDisk(const char*)
{
    WriteWholeFile(PendingVolume, PendingVolumeBytes);
}

TEST_F(Install, DiskPromptWaitsForTheVolumeOrCancels)
{
    Package p;
    p.files = {{"petit.txt", TextBytes("ici")}, {"grand.bin", NoisyBytes(30000, 9)}};
    p.Build("prompt.exe");
    // Only 10 bytes stay in the program file, so nearly all data, grand.bin included, needs volume
    // 2.
    p.programDataBytes = 10;
    std::string setup = p.Build("prompt.exe");
    PendingVolume = Package::VolumePath(setup, 1);
    PendingVolumeBytes = ReadWholeFile(PendingVolume);
    DeleteFileA(PendingVolume.c_str());

    // The user inserts the disk and presses OK.
    std::string folder = InstallFolder("prompt");
    ReadyInstall(setup, folder);
    // DeleteSelfAtRestart (/DEL) is what lets the disk prompt appear.
    DeleteSelfAtRestart = true;
    Talk.answers = {AnswerOk};
    Talk.onShow = InsertDisk;
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    ASSERT_EQ(Talk.texts.size(), 1u);
    // The program file is disk 1, so the first volume is asked for as disk 2.
    EXPECT_EQ(Talk.texts[0], "Veuillez ins\xe9rer le disque num\xe9ro 2.");
    EXPECT_EQ(Talk.styles[0], StyleDiskRequest);
    EXPECT_EQ(ReadWholeFile(folder + "\\grand.bin"), p.files[1].contents);

    // The user cancels the prompt, then confirms leaving.
    DeleteFileA(PendingVolume.c_str());
    folder = InstallFolder("promptcancel");
    ReadyInstall(setup, folder);
    DeleteSelfAtRestart = true;
    // Cancel on the disk prompt, then Yes to the leave question: state 15 and an incomplete run.
    Talk.answers = {AnswerCancel, AnswerYes};
    RunInstall();
    EXPECT_EQ(InstallState, 15);
    EXPECT_TRUE(InstallIncomplete);
    EXPECT_FALSE(installing);
    ASSERT_EQ(Talk.texts.size(), 2u);
    EXPECT_EQ(Talk.texts[1], "Voulez-vous vraiment quitter ?");
    EXPECT_FALSE(FileExists(folder + "\\grand.bin"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

TEST_F(Install, DataThatCannotBeOpenedIsStateSixteen)
{
    Package p;
    p.files = {{"a.txt", TextBytes("a")}};
    std::string setup = p.Build("vanished.exe");
    std::string folder = InstallFolder("vanished");
    ReadyInstall(setup, folder);
    // The setup disappears after ReadyInstall, so PrepareInstall cannot open the data.
    DeleteFileA(setup.c_str());
    EXPECT_FALSE(PrepareInstall());
    EXPECT_EQ(InstallState, 16);
    EXPECT_EQ(ErrorDetail, setup);
    EXPECT_FALSE(installing);
}

TEST_F(Install, TemporaryFileThatCannotBeCreatedIsStateSeventeen)
{
    Package p;
    p.files = {{"bloque\\a.txt", TextBytes("a")}};
    std::string folder = InstallFolder("blocked");
    // A file named bloque takes the place of the folder the record needs.
    WriteWholeFile(folder + "\\bloque", TextBytes("un fichier, pas un dossier"));
    ReadyInstall(p.Build("blocked.exe"), folder);
    RunInstall();
    EXPECT_EQ(InstallState, 17);
    // ErrorDetail names the temporary file that could not be created, not the target.
    EXPECT_EQ(ErrorDetail, folder + "\\bloque\\a.$$A");
}

// Temporary names taken by what lies beside the target: a folder is stepped over like a
// file. When every name from ".$$A" to ".$$[" is taken, the next one (".$$\\") is no file
// name: the record fails with state 17 on it, and none of the files that hold the names
// before it is touched.
TEST_F(Install, TemporaryNamesTakenByFilesAndFoldersAreSteppedOver)
{
    struct Case {
        const char* tag;
        std::vector<std::string> files, folders;
        int state;
        const char* temporary;  // the name of the error detail, or the free one used
    };
    std::vector<std::string> every;
    // 'A' through '[' are 27 names, since '[' follows 'Z' in ASCII; the next character, '\', makes
    // "a.$$\" a path rather than a file name.
    for (char c = 'A'; c <= '['; ++c)
        every.push_back(std::string("a.$$") + c);
    const Case cases[] = {
        {"folder", {}, {"a.$$A", "a.$$B"}, 0, "a.$$C"},
        {"full", every, {}, 17, "a.$$\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Package p;
        p.files = {{"a.txt", TextBytes("a")}};
        std::string folder = InstallFolder(std::string("names-") + c.tag);
        for (const std::string& name : c.files)
            WriteWholeFile(folder + "\\" + name, TextBytes(name));
        for (const std::string& name : c.folders)
            CreateDirectoryA((folder + "\\" + name).c_str(), nullptr);
        ReadyInstall(p.Build(std::string("names-") + c.tag + ".exe"), folder);
        RunInstall();
        EXPECT_EQ(InstallState, c.state) << ErrorDetail;
        if (c.state)
            EXPECT_EQ(ErrorDetail, folder + "\\" + c.temporary);
        else
            EXPECT_EQ(ReadWholeFile(folder + "\\a.txt"), TextBytes("a"));
        if (!c.state)  // used, then renamed
            EXPECT_FALSE(FileExists(folder + "\\" + c.temporary));
        for (const std::string& name : c.files)
            EXPECT_EQ(ReadWholeFile(folder + "\\" + name), TextBytes(name)) << name;
        for (const std::string& name : c.folders)
            EXPECT_TRUE(FolderExists((folder + "\\" + name).c_str())) << name;
        FreeInstallRecords();
        FreeArchive();
    }
}

// The fakes report FakeFreeBytes both as a byte count and as clusters of 8 × 512 = 4096 bytes.
uint64_t FakeFreeBytes;
bool FakeBytesAvailable(const char*, uint64_t* bytes, bool* supported)
{
    *supported = true;
    *bytes = FakeFreeBytes;
    return true;
}
bool FakeClusters(const char*, uint32_t* sectors, uint32_t* bytes, uint32_t* freeClusters)
{
    *sectors = 8;
    *bytes = 512;
    *freeClusters = uint32_t(FakeFreeBytes / 4096);
    return true;
}

TEST_F(Install, DiskTooSmallIsStateElevenBeforeAnythingIsWritten)
{
    Package p;
    p.files = {{"a.bin", NoisyBytes(40000, 1)}, {"b.bin", NoisyBytes(40000, 2)}};
    std::string setup = p.Build("space.exe");
    DiskSpace = {FakeBytesAvailable, FakeClusters};
    // Need: two files of 10 clusters (40960 bytes each) plus the largest once more: 120 KB.
    struct Case {
        uint64_t freeBytes;
        bool tooSmall;
    } cases[] = {{119 * 1024, true}, {120 * 1024, true}, {121 * 1024, false}};
    int n = 0;
    for (const Case& c : cases) {
        FakeFreeBytes = c.freeBytes;
        std::string folder = InstallFolder("space" + std::to_string(n++));
        ReadyInstall(setup, folder);
        EXPECT_EQ(PrepareInstall(), !c.tooSmall) << c.freeBytes;
        EXPECT_EQ(InstallState, c.tooSmall ? 11 : 0) << c.freeBytes;
        // A successful prepare is undone with AbortInstall, so no file is written in either case.
        if (!c.tooSmall)
            AbortInstall();
        EXPECT_FALSE(FileExists(folder + "\\a.bin"));
    }
}

TEST_F(Install, MissingDestinationIsCreatedAfterTheQuestion)
{
    Package p;
    p.files = {{"a.txt", TextBytes("a")}};
    // Text 6 is the question asked before a missing destination is created.
    p.texts.groups[0].second[6] = "Le r\xe9pertoire n'existe pas. Le cr\xe9"
                                  "er ?";
    std::string setup = p.Build("create.exe");
    std::string parent = InstallFolder("create");
    ReadyInstall(setup, parent + "\\un\\deux");
    Talk.answers = {AnswerYes};
    RunInstall();
    EXPECT_EQ(InstallState, 0);
    EXPECT_EQ(ReadWholeFile(parent + "\\un\\deux\\a.txt"), TextBytes("a"));
    // Both levels of the folder are created, and InstallDir ends with "\".
    EXPECT_EQ(std::string(InstallDir), parent + "\\un\\deux\\");

    ReadyInstall(setup, parent + "\\trois");
    Talk.answers = {AnswerNo};
    RunInstall();
    // A declined creation ends with state -1 and no folder.
    EXPECT_EQ(InstallState, -1);  // declined: no message of its own
    EXPECT_FALSE(FileExists(parent + "\\trois"));
}

// Not a limit, a figure: the extraction rate of a 16 MB package (half noise, half text)
// across two volumes, printed and recorded with the test's results.
TEST_F(Install, ExtractionThroughputOfALargePackage)
{
    Package p;
    std::string text;
    // The text grows to at least 4 MiB; each line holds the current size, so the lines differ.
    while (text.size() < (4u << 20))
        text += "Ligne de texte num\xe9rot\xe9"
                "e " +
                std::to_string(text.size()) + "\r\n";
    p.files = {{"bruit1.bin", NoisyBytes(4u << 20, 1)},
               {"texte1.txt", TextBytes(text)},
               {"bruit2.bin", NoisyBytes(4u << 20, 2)},
               {"texte2.txt", TextBytes(text)}};
    p.Build("large.exe");
    p.programDataBytes = uint32_t(p.data.size() / 2);
    std::string setup = p.Build("large.exe");
    std::string folder = InstallFolder("large");
    ReadyInstall(setup, folder);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    RunInstall();
    QueryPerformanceCounter(&end);
    ASSERT_EQ(InstallState, 0) << ErrorDetail;
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    // 16 MB is taken as the payload: two 4 MiB noise files and two texts of about 4 MiB.
    double megabytes = 16.0;
    std::printf("[ rate     ] %.1f MB installed in %.2f s: %.1f MB/s\n", megabytes, seconds,
                megabytes / seconds);
    // RecordProperty stores the rate, truncated to whole MB/s, with the test's results.
    RecordProperty("MBPerSecond", int(megabytes / seconds));
    EXPECT_EQ(ReadWholeFile(folder + "\\texte2.txt").size(), text.size());
}

}  // namespace
