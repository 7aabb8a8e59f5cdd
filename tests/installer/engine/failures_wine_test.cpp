// Failures that a test cannot cause on a healthy disk, reached through the engine's
// replaceable system calls (EngineCalls): a write of extracted data that fails (state 19),
// a flush to the disk that fails (state 19 too) and memory that runs out (state 12), with
// the failing file as the detail of the message, nothing left half-written, and the
// records before the failure in place.
#include <gtest/gtest.h>

#include <string>

#include "core/decode.h"
#include "engine/components.h"
#include "engine/destination.h"
#include "engine/install.h"
#include "engine_support.h"

namespace {

constexpr int32_t StateNoMemory = 12;
constexpr int32_t StateWriteFailed = 19;

int DecodeCalls = 0;

// The real decoding for the first stream; from the second on it writes through a handle
// to the same temporary file that may only read, so every write fails as on a failing disk.
int DecodeThenFailWrites(FileHandle output, FileHandle source, uint32_t length, uint32_t* count,
                         uint32_t* checksum)
{
    if (DecodeCalls++ == 0)
        return DecodeToFile(output, source, length, count, checksum);
    HANDLE reading = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &reading, GENERIC_READ,
                         FALSE, 0))
        return DecodeOk;  // the test then sees no failure
    int result = DecodeToFile(reading, source, length, count, checksum);
    CloseHandle(reading);
    return result;
}

// The temporary file whose flush fails, by the end of its name (flushes of a group run on
// several threads, in no fixed order).
const wchar_t* FailingFlush = L"";

bool FlushFailingFor(FileHandle file)
{
    struct {
        FILE_NAME_INFO info;
        wchar_t more[MAX_PATH];
    } name = {};
    if (GetFileInformationByHandleEx(file, FileNameInfo, &name, sizeof name)) {
        std::wstring n(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t));
        if (n.size() >= wcslen(FailingFlush) &&
            n.compare(n.size() - wcslen(FailingFlush), std::wstring::npos, FailingFlush) == 0)
            return false;
    }
    return FlushFileBuffers(file);
}

bool NoMemory(uint32_t, void** pointer)
{
    *pointer = nullptr;
    return false;
}

TextsSpec FailureTexts()
{
    TextsSpec texts = EngineTexts();
    texts.groups[0].second[12] = "M\xe9moire insuffisante.";
    texts.groups[0].second[19] = "Impossible d'\xe9"
                                 "crire le fichier:\n%s";
    return texts;
}

std::string DetailMessage(int index)
{
    char text[MessageBufferSize];
    FormatDetailMessage(text, sizeof text, index);
    return text;
}

class Failures : public ::testing::Test {
protected:
    EngineSystemCalls saved = EngineCalls;
    void TearDown() override
    {
        EngineCalls = saved;
        FreeInstallRecords();
        FreeArchive();
    }
};

TEST_F(Failures, WriteFailureStopsWithStateNineteenAndLeavesNoTemporaryFile)
{
    Package p;
    p.texts = FailureTexts();
    p.files = {{"a.txt", TextBytes("premier")},
               {"b.bin", NoisyBytes(40000, 3)},
               {"c.txt", TextBytes("jamais")}};
    std::string folder = InstallFolder("write-failure");
    ReadyInstall(p.Build("write-failure.exe"), folder);
    DecodeCalls = 0;
    EngineCalls.decodeToFile = DecodeThenFailWrites;
    RunInstall();

    EXPECT_EQ(InstallState, StateWriteFailed);
    EXPECT_STREQ(ErrorDetail, "b.bin");
    EXPECT_EQ(DetailMessage(StateWriteFailed), "Impossible d'\xe9"
                                               "crire le fichier:\nb.bin");
    EXPECT_EQ(ReadWholeFile(folder + "\\a.txt"), TextBytes("premier"));
    EXPECT_FALSE(FileExists(folder + "\\b.bin"));
    EXPECT_FALSE(FileExists(folder + "\\c.txt"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_EQ(DecodeCalls, 2);
}

// A file whose flush fails never takes its target's name: the disk may not hold what was
// written. Small files are flushed in a group before they take their names, a large one on
// its own; either way the records before it stay in place, it and the files after it leave
// the targets as they were.
TEST_F(Failures, FlushFailureIsAWriteFailureAndTheTargetKeepsItsBytes)
{
    struct Case {
        const char* name;
        const wchar_t* failingFlush;
        const char* detail;
    } cases[] = {
        {"flush-small", L"\\a.$$A", "a.txt"},  // the second of the group x, a, b, c
        {"flush-large", L"\\grand.$$A", "grand.bin"},
    };
    for (const Case& c : cases) {
        Package p;
        p.texts = FailureTexts();
        const bool large = std::string(c.detail) == "grand.bin";
        p.files = {{"x.txt", TextBytes("x")},
                   {large ? "grand.bin" : "a.txt", large ? NoisyBytes(400000, 5) : TextBytes("a")},
                   {"b.txt", TextBytes("b")},
                   {"c.txt", TextBytes("c")}};
        std::string folder = InstallFolder(c.name);
        for (const char* name : {"a.txt", "grand.bin", "b.txt"})
            WriteWholeFile(folder + "\\" + name, TextBytes("ancien"));
        ReadyInstall(p.Build(std::string(c.name) + ".exe"), folder);
        FailingFlush = c.failingFlush;
        EngineCalls.flush = FlushFailingFor;
        RunInstall();

        EXPECT_EQ(InstallState, StateWriteFailed) << c.name;
        EXPECT_STREQ(ErrorDetail, c.detail) << c.name;
        EXPECT_EQ(ReadWholeFile(folder + "\\x.txt"), TextBytes("x")) << c.name;
        EXPECT_EQ(OutcomeOfIndex(0), Outcome::Installed) << c.name;
        for (const char* name : {"a.txt", "grand.bin", "b.txt"})
            EXPECT_EQ(ReadWholeFile(folder + "\\" + name), TextBytes("ancien")) << c.name << name;
        EXPECT_FALSE(FileExists(folder + "\\c.txt")) << c.name;
        EXPECT_TRUE(Matching(folder, "*.$$*").empty()) << c.name;
        for (uint32_t i = 1; i < 4; ++i)  // none is in place, none waits any more
            EXPECT_EQ(OutcomeOfIndex(i), Outcome::None) << c.name << i;
    }
}

// A destination that nobody typed (the archive's default of a quiet run) and that is not a
// complete path would install beside the current directory: state 5, nothing made.
TEST_F(Failures, RelativeDestinationOfAQuietRunIsStateFive)
{
    Package p;
    p.texts = FailureTexts();
    p.files = {{"a.txt", TextBytes("a")}};
    std::string folder = InstallFolder("relative-default");
    ReadyInstall(p.Build("relative-default.exe"), folder);
    SetCurrentDirectoryA(folder.c_str());
    for (const char* relative : {"#Program Files\\Lumen Notes\\", "Lumen\\", "\\Lumen\\"}) {
        InstallState = 0;
        CopyText(InstallDir, PathBufferSize, relative);
        RunInstall();
        EXPECT_EQ(InstallState, 5) << relative;
        FreeInstallRecords();
    }
    EXPECT_TRUE(Matching(folder, "*").size() == 2u);  // "." and ".." only
}

// A link planted in a folder the product fills (a junction, which Wine cannot make: the seam
// names it) stops the installation before anything is written behind it: state 22, the
// link as the detail, the files before it in place.
std::string PlantedLink;
TEST_F(Failures, LinkPlantedInAProductFolderIsStateTwentyTwo)
{
    Package p;
    p.texts = FailureTexts();
    p.files = {{"a.txt", TextBytes("a")}, {"doc\\b.txt", TextBytes("b")}};
    std::string folder = InstallFolder("planted-link");
    PlantedLink = folder + "\\doc";
    CreateDirectoryA(PlantedLink.c_str(), nullptr);
    ReadyInstall(p.Build("planted-link.exe"), folder);
    bool (*saved)(const char*) = FolderIsForeignLink;
    FolderIsForeignLink = [](const char* f) { return EqualNoCase(f, PlantedLink.c_str()); };
    RunInstall();
    FolderIsForeignLink = saved;
    EXPECT_EQ(InstallState, 22);
    EXPECT_EQ(std::string(ErrorDetail), PlantedLink + "\\b.txt");
    EXPECT_EQ(ReadWholeFile(folder + "\\a.txt"), TextBytes("a"));
    EXPECT_FALSE(FileExists(PlantedLink + "\\b.txt"));
    EXPECT_TRUE(Matching(PlantedLink, "*.$$*").empty());
}

TEST_F(Failures, NoMemoryAtTheStartStopsWithStateTwelve)
{
    Package p;
    p.texts = FailureTexts();
    p.files = {{"a.txt", TextBytes("x")}};
    std::string folder = InstallFolder("no-memory-start");
    ReadyInstall(p.Build("no-memory-start.exe"), folder);
    EngineCalls.allocate = NoMemory;
    EXPECT_FALSE(PrepareInstall());
    EXPECT_EQ(InstallState, StateNoMemory);
    EXPECT_STREQ(ErrorDetail, "");
    EXPECT_EQ(DetailMessage(StateNoMemory), "M\xe9moire insuffisante.");
    EXPECT_FALSE(FileExists(folder + "\\a.txt"));
}

// A self-registering file is held back until the end of the run; with no memory for its
// path the run stops on it and its temporary file is deleted.
TEST_F(Failures, NoMemoryForAHeldFileStopsOnItAndDeletesItsTemporaryFile)
{
    Package p;
    p.texts = FailureTexts();
    p.files = {{"serveur.dll", NoisyBytes(3000, 8), AllSystems | SelfRegister}};
    std::string folder = InstallFolder("no-memory-held");
    ReadyInstall(p.Build("no-memory-held.exe"), folder);
    ASSERT_TRUE(PrepareInstall());
    EngineCalls.allocate = NoMemory;
    EXPECT_FALSE(InstallNextFile());
    FinishInstall();
    EXPECT_EQ(InstallState, StateNoMemory);
    EXPECT_STREQ(ErrorDetail, "serveur.dll");
    EXPECT_FALSE(FileExists(folder + "\\serveur.dll"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

}  // namespace
