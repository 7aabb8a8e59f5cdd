// Programs started and documents opened after the installation: the program starter's
// command line, folder and wait, and which records of each run kind run when.
#include "finish_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/document.h"
#include "engine/runafter.h"

namespace {

std::string Child()
{
    return ProgramFolder() + "\\finish_child.exe";
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits up to 10 s for `path` to hold `count` lines.
std::vector<std::string> WaitForLines(const std::string& path, size_t count)
{
    for (int i = 0; i < 200 && Lines(path).size() < count; ++i)
        Sleep(50);
    return Lines(path);
}

TEST(RunProgram, QuotedPathArgumentsFolderAndWait)
{
    ResetGlobals();
    std::string folder = TestFolder("run program");
    std::string out = folder + "\\out.txt";
    std::string program = folder + "\\sub dir\\child.exe";
    CreateDirectoryA((folder + "\\sub dir").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(Child().c_str(), program.c_str(), FALSE));
    SetCurrentDirectoryA(folder.c_str());

    EXPECT_TRUE(RunProgram(program.c_str(), ("\"" + out + "\" deux").c_str(), true));
    // Waited: the line is there at once (the child pauses before writing).
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"" + program + "\" \"" + out + "\" deux|" + folder + "\\sub dir");
    char now[MAX_PATH];
    GetCurrentDirectoryA(sizeof now, now);
    EXPECT_EQ(std::string(now), folder);  // the caller's folder is restored

    EXPECT_FALSE(RunProgram((folder + "\\absent.exe").c_str(), nullptr, true));
}

// The started program gets none of the installer's handles: a file that the installer
// holds open without sharing (through a handle marked inheritable) is free as soon as the
// installer closes it, while the program still runs.
TEST(RunProgram, ProgramInheritsNoHandle)
{
    ResetGlobals();
    std::string folder = TestFolder("no inheritance");
    std::string out = folder + "\\out.txt", held = folder + "\\archive.bin";
    DeleteFileA(out.c_str());
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(RunProgram(Child().c_str(), ("\"" + out + "\"").c_str(), false));
    CloseHandle(file);
    HANDLE again = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the program holds the installer's file";
    if (again != INVALID_HANDLE_VALUE)
        CloseHandle(again);
    EXPECT_EQ(WaitForLines(out, 1).size(), 1u);  // the program ran (and has ended)
}

class RunAfter : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        out = folder + "\\out.txt";
        DeleteFileA(out.c_str());
        lstrcpyA(InstallDir, (folder + "\\").c_str());
        CopyFileA(Child().c_str(), (folder + "\\prog.exe").c_str(), FALSE);
        // Documents of type .finishdoc open with the child, which records them.
        HKEY key;
        RegCreateKeyA(HKEY_CLASSES_ROOT, ".finishdoc", &key);
        RegSetValueA(key, nullptr, REG_SZ, "FinishDoc", 9);
        RegCloseKey(key);
        std::string command = "\"" + Child() + "\" \"" + out + "\" \"%1\"";
        RegSetValueA(HKEY_CLASSES_ROOT, "FinishDoc\\shell\\open\\command", REG_SZ, command.c_str(),
                     DWORD(command.size()));
        WriteWholeFile(folder + "\\lisez.finishdoc", Bytes{'d'});
    }

    // A program record of `kind` whose run arguments carry `label`.
    RecordSpec Program(uint32_t kind, const std::string& label, uint32_t more = 0)
    {
        RecordSpec r;
        r.strings = {"prog.exe", "", "", "", "", "", "", "", "\"" + out + "\" " + label};
        r.flags = AllSystems | kind << RunKindShift | WaitForExit | more;
        return r;
    }
    RecordSpec Document(uint32_t kind, uint32_t more = 0)
    {
        RecordSpec r;
        r.strings = {"lisez.finishdoc"};
        r.flags = AllSystems | kind << RunKindShift | OpenAsDocument | more;
        return r;
    }
    // The labels of the program lines written so far (the last word of each command line).
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (const std::string& line : Lines(out)) {
            std::string command = line.substr(0, line.find('|'));
            labels.push_back(command.substr(command.rfind(' ') + 1));
        }
        return labels;
    }

    FinishState state;
    std::string folder, out;
};

TEST_F(RunAfter, RestartDecidesWhatRunsNowAndWhatWaits)
{
    state.SetFiles({
        Program(1, "un"),
        Program(1, "un-apres", AfterRestart),
        Program(2, "deux"),
        Program(3, "trois"),
        Program(4, "quatre"),
        Program(0, "jamais"),
    });
    RestartNeeded = 1;
    RunAfterActions(1, RunProgramsAndDocuments, true);
    RunAfterActions(3, RunProgramsAndDocuments, true);
    RunAfterActions(4, RunProgramsOnly, true);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"un"}));

    // The copy started after the restart.
    DeleteFileA(out.c_str());
    RunAfterActions(1, RunProgramsAndDocuments, false);
    RunAfterActions(2, RunProgramsAndDocuments, false);
    RunAfterActions(3, RunProgramsAndDocuments, false);
    RunAfterActions(4, RunProgramsOnly, false);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"un-apres", "trois", "quatre"}));

    // Without a restart, every kind runs after the installation; its folder is InstallDir.
    DeleteFileA(out.c_str());
    RestartNeeded = 0;
    for (uint32_t kind = 1; kind <= 4; ++kind)
        RunAfterActions(kind, RunProgramsOnly, true);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"un", "un-apres", "deux", "trois", "quatre"}));
    EXPECT_EQ(Lines(out)[0].substr(Lines(out)[0].find('|') + 1), folder);

    // Nothing in preview mode.
    DeleteFileA(out.c_str());
    PreviewMode = true;
    RunAfterActions(1, RunProgramsAndDocuments, true);
    EXPECT_TRUE(Lines(out).empty());
}

TEST_F(RunAfter, DocumentsOpenWithTheirProgram)
{
    state.SetFiles({Program(4, "programme"), Document(4), Document(2, AfterRestart)});
    RestartNeeded = 1;
    // The end page's run button: documents of kind 4 only, even while a restart waits.
    RunAfterActions(4, RunDocumentsOnly, true);
    std::vector<std::string> lines = WaitForLines(out, 1);
    ASSERT_EQ(lines.size(), 1u);
    char shortName[MAX_PATH];
    GetShortPathNameA((folder + "\\lisez.finishdoc").c_str(), shortName, sizeof shortName);
    EXPECT_NE(lines[0].find(shortName), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("programme"), std::string::npos);

    // A document that cannot be read is skipped.
    DeleteFileA((folder + "\\lisez.finishdoc").c_str());
    RunAfterActions(2, RunProgramsAndDocuments, false);
    Sleep(1000);
    EXPECT_EQ(Lines(out).size(), 1u);
}

TEST_F(RunAfter, OpenerFallsBackToTheRegisteredCommand)
{
    // The shell refuses a file that does not exist; the type's open command then runs
    // with the target appended, unquoted, in place of its quoted "%1".
    std::string target = folder + "\\absent.finishdoc";
    OpenDocument(target.c_str(), ".finishdoc");
    std::vector<std::string> lines = WaitForLines(out, 1);
    ASSERT_EQ(lines.size(), 1u);
    std::string command = lines[0].substr(0, lines[0].find('|'));
    EXPECT_EQ(command, "\"" + Child() + "\" \"" + out + "\"  " + target);

    // An extension without a registered type: nothing happens.
    OpenDocument((folder + "\\absent.sanstype").c_str(), ".sanstype");
    Sleep(500);
    EXPECT_EQ(Lines(out).size(), 1u);
}

}  // namespace
