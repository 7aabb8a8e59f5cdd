// Small plain files wait after their extraction and are flushed together, then put in place
// in list order. Shown here: at most a group of them waits at any time; a record that could
// see their targets (a file that is never overwritten, a large file, the end of the list, a
// cancel) finds them in place; every record ends with its final outcome; and the log tells
// each file once, in list order, the waiting ones included; a run ended during a question
// leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "engine/components.h"
#include "engine/target.h"
#include "engine_support.h"
#include "wizard/quiet.h"
#include "wizard/wizard.h"

namespace {

// Twenty small files (more than a group), a large one, the fourth small file again with
// other contents and NeverOverwrite, and a last small one.
Package Listing()
{
    Package p;
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        p.files.push_back({name, TextBytes("fichier " + std::to_string(i))});
    }
    p.files.push_back({"grand.bin", NoisyBytes(300000, 4)});
    p.files.push_back({"f03.txt", TextBytes("autre"), AllSystems | NeverOverwrite});
    p.files.push_back({"dernier.txt", TextBytes("fin")});
    return p;
}

constexpr uint32_t Large = 20, NeverOverwritten = 21;

class Grouped : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseLog();
        FreeInstallRecords();
        FreeArchive();
    }
};

TEST_F(Grouped, WaitingFilesAreInPlaceBeforeAnythingCouldSeeTheirTargets)
{
    Package p = Listing();
    std::string folder = InstallFolder("grouped");
    ReadyInstall(p.Build("grouped.exe"), folder);
    ASSERT_TRUE(PrepareInstall());
    while (InstallNextFile()) {
        uint32_t waiting = 0;
        for (int32_t i = 0; i <= RecordIndex; ++i) {
            const std::string target = folder + "\\" + p.files[i].name;
            if (OutcomeOfIndex(i) == Outcome::Deferred) {
                ++waiting;
                EXPECT_FALSE(FileExists(target)) << i;  // only its temporary file exists
            } else if (i != int32_t(NeverOverwritten)) {
                EXPECT_EQ(OutcomeOfIndex(i), Outcome::Installed) << i;
                EXPECT_EQ(ReadWholeFile(target), p.files[i].contents) << i;
            }
        }
        EXPECT_LE(waiting, PendingLimit) << RecordIndex;
        if (RecordIndex == int32_t(Large))
            EXPECT_EQ(waiting, 0u);  // the large file does not wait, nor lets others wait
    }
    // The record that must not overwrite f03.txt saw it in place.
    EXPECT_EQ(OutcomeOfIndex(NeverOverwritten), Outcome::Unchanged);
    EXPECT_EQ(ReadWholeFile(folder + "\\f03.txt"), p.files[3].contents);
    // The end of the list put the last waiting file in place, before FinishInstall.
    EXPECT_EQ(OutcomeOfIndex(NeverOverwritten + 1), Outcome::Installed);
    EXPECT_EQ(ReadWholeFile(folder + "\\dernier.txt"), TextBytes("fin"));
    FinishInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

// The lines "Installed: <target>" of the log, in their order.
std::vector<std::string> InstalledLines(const std::string& log)
{
    std::vector<std::string> lines;
    const Bytes bytes = ReadWholeFile(log);
    const std::string text(bytes.begin(), bytes.end());
    const std::string mark = "Installed: ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        size_t end = text.find_first_of("\r\n", at);
        lines.push_back(text.substr(at + mark.size(), end - at - mark.size()));
    }
    return lines;
}

TEST_F(Grouped, LogTellsEachFileOnceInListOrder)
{
    Package p = Listing();
    std::vector<std::string> expected;
    std::string folder = InstallFolder("grouped-log");
    for (uint32_t i = 0; i < p.files.size(); ++i)
        if (i != NeverOverwritten)
            expected.push_back(folder + "\\" + p.files[i].name);
    std::string log = TestFolder("install") + "\\grouped.log";
    ReadyInstall(p.Build("grouped-log.exe"), folder);
    ASSERT_TRUE(OpenLog(log.c_str()));
    LogUserInterface();
    RunInstall();
    CloseLog();
    EXPECT_EQ(InstalledLines(log), expected);

    // Cancelled while files wait: they are put in place and the end of the run tells them.
    folder = InstallFolder("grouped-cancel");
    ReadyInstall(p.Build("grouped-cancel.exe"), folder);
    ASSERT_TRUE(OpenLog(log.c_str()));
    LogUserInterface();
    ASSERT_TRUE(PrepareInstall());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(InstallNextFile());
    EXPECT_EQ(OutcomeOfIndex(4), Outcome::Deferred);
    AbortInstall();
    LogPlacedFiles();
    CloseLog();
    expected.clear();
    for (uint32_t i = 0; i < 5; ++i) {
        expected.push_back(folder + "\\" + p.files[i].name);
        EXPECT_EQ(OutcomeOfIndex(i), Outcome::Installed) << i;
        EXPECT_EQ(ReadWholeFile(expected.back()), p.files[i].contents) << i;
    }
    EXPECT_EQ(InstalledLines(log), expected);
    EXPECT_FALSE(FileExists(folder + "\\f05.txt"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

// The window closed (or the session ending) while the damaged-file question is shown: the
// run ends as cancelled there. The file asked about goes, the one waiting before it is put
// in place, and nothing stays open or behind.
int AbortThenYes(const char*, unsigned)
{
    EndWizardNow();
    return AnswerYes;
}

TEST_F(Grouped, RunEndedDuringTheDamagedFileQuestionLeavesNothingBehind)
{
    Package p;
    p.files = {{"bon.txt", TextBytes("bon")}, {"abime.txt", TextBytes("abime")}};
    p.files[1].checksumDelta = 1;
    std::string folder = InstallFolder("grouped-question");
    ReadyInstall(p.Build("grouped-question.exe"), folder);
    ShowMessageBox = AbortThenYes;
    ASSERT_TRUE(PrepareInstall());
    EXPECT_TRUE(InstallNextFile());
    EXPECT_FALSE(InstallNextFile());
    EXPECT_FALSE(installing);
    EXPECT_EQ(ReadWholeFile(folder + "\\bon.txt"), TextBytes("bon"));
    EXPECT_FALSE(FileExists(folder + "\\abime.txt"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
    EXPECT_EQ(PendingCount, 0u);
}

}  // namespace
