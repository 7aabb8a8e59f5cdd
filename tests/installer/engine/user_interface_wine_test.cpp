// The engine without the wizard: with an empty user interface table it neither crashes nor
// waits for a user (a question is not shown and counts as unanswered, the disk request of a
// /DEL run ends the run as cancelled); with a table of the test's own it reports its
// progress, the file being installed, its questions, the message pumps and the end of the
// run there, and learns of a cancel from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failures.h"
#include "core/read_data.h"
#include "core/user_interface.h"
#include "engine/install.h"
#include "engine_support.h"

namespace {

class UserInterfaceTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        UserInterface = UserInterfaceCalls();
        PumpSpacing = DefaultPumpSpacing;
        FreeInstallRecords();
        FreeArchive();
    }
};

// Three files; the last one's record claims another checksum (the damaged-file question).
Package Products(bool damaged)
{
    Package p;
    p.files = {{"un.txt", TextBytes("premier")},
               {"deux.bin", NoisyBytes(30000, 4)},
               {"trois.txt", TextBytes("dernier")}};
    if (damaged)
        p.files[2].checksumDelta = 1;
    return p;
}

TEST_F(UserInterfaceTable, EmptyTableRunsWithoutAUser)
{
    struct Case {
        const char* name;
        bool damaged;
        bool missingVolume;  // a /DEL run whose second volume is not there
        int32_t state;
        bool incomplete;
        std::vector<bool> present;
    } cases[] = {
        {"plain", false, false, 0, false, {true, true, true}},
        // The damaged-file question cannot be asked: no answer is not a yes.
        {"damaged", true, false, 21, false, {true, true, false}},
        // The disk request cannot be shown: the run ends as cancelled at the disk.
        {"nodisk", false, true, StateCancelledAtDisk, true, {true, false, false}},
    };
    for (const Case& c : cases) {
        Package p = Products(c.damaged);
        if (c.missingVolume) {
            p.Build(std::string(c.name) + ".exe");
            p.programDataBytes = 100;
        }
        std::string setup = p.Build(std::string(c.name) + ".exe");
        if (c.missingVolume)
            DeleteFileA(Package::VolumePath(setup, 1).c_str());
        std::string folder = InstallFolder(std::string("empty_") + c.name);
        ReadyInstall(setup, folder);
        UserInterface = UserInterfaceCalls();
        DeleteSelfAtRestart = c.missingVolume;
        RunInstall();
        EXPECT_EQ(InstallState, c.state) << c.name;
        EXPECT_EQ(InstallIncomplete, c.incomplete) << c.name;
        EXPECT_FALSE(installing) << c.name;
        EXPECT_EQ(PageResult, 0) << c.name;  // no wizard to move on
        EXPECT_TRUE(Talk.texts.empty()) << c.name;
        for (size_t i = 0; i < c.present.size(); ++i)
            EXPECT_EQ(FileExists(folder + "\\" + p.files[i].name), c.present[i]) << c.name << i;
        EXPECT_TRUE(Matching(folder, "*.$$*").empty()) << c.name;
    }
}

// What the test's own table saw.
struct Seen {
    std::vector<uint32_t> progress;
    std::vector<std::string> files;
    std::vector<std::string> questions;
    int pumps = 0;
    int ends = 0;
    int cancelAtPump = 0;  // 0: never; n: the user cancels at the n-th pump
    bool cancelled = false;
};
Seen Table;

int TableMessage(const char* text, unsigned)
{
    Table.questions.push_back(text);
    return AnswerYes;
}
void TableProgress(uint32_t percent)
{
    Table.progress.push_back(percent);
}
void TableProgressFile(const char* path)
{
    Table.files.push_back(path);
}
void TablePump(bool)
{
    if (++Table.pumps == Table.cancelAtPump) {
        // What the wizard's Cancel does while the engine runs.
        Table.cancelled = true;
        AbortInstall();
    }
}
bool TableCancelled()
{
    return Table.cancelled;
}
void TableEnd()
{
    ++Table.ends;
}

// The test's table in place of the wizard's.
void UseTheTestsTable()
{
    Table = Seen();
    UserInterface = UserInterfaceCalls();
    UserInterface.showMessage = TableMessage;
    UserInterface.setProgress = TableProgress;
    UserInterface.setProgressFile = TableProgressFile;
    UserInterface.pumpMessages = TablePump;
    UserInterface.cancelled = TableCancelled;
    UserInterface.moveToEndPage = TableEnd;
    PumpSpacing = 0;  // a pump at every 4096 bytes, however fast the reads go
}

TEST_F(UserInterfaceTable, EngineReportsThroughATableOfItsOwn)
{
    Package p = Products(true);
    // The progress page names the file being installed when its label text is set.
    p.texts.groups.push_back({PageType::ProgressPage, {"", "", "Fichier :"}});
    std::string folder = InstallFolder("own_table");
    ReadyInstall(p.Build("own_table.exe"), folder);
    UseTheTestsTable();
    RunInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_EQ(Table.progress, (std::vector<uint32_t>{33, 66, 100}));
    ASSERT_EQ(Table.files.size(), 3u);
    EXPECT_EQ(Table.files[1], folder + "\\deux.bin");
    ASSERT_EQ(Table.questions.size(), 1u);  // the damaged file, answered yes
    EXPECT_EQ(Table.questions[0],
              "Le fichier " + folder + "\\trois.txt est endommag\xe9. Continuer ?");
    EXPECT_GE(Table.pumps, 3);  // 30000 bytes read in 8 KiB pieces, a pump after each
    EXPECT_EQ(Table.ends, 1);
    EXPECT_EQ(PageResult, 0);  // the wizard's state is not the engine's business
    EXPECT_EQ(LastProgress, 0u);
    EXPECT_TRUE(FileExists(folder + "\\trois.txt"));
}

TEST_F(UserInterfaceTable, CancelSeenThroughTheTableStopsTheRun)
{
    Package p = Products(false);
    std::string folder = InstallFolder("own_cancel");
    ReadyInstall(p.Build("own_cancel.exe"), folder);
    UseTheTestsTable();
    Table.cancelAtPump = 1;  // inside the read of the large file
    ASSERT_TRUE(PrepareInstall());
    while (InstallNextFile()) {
    }
    EXPECT_EQ(InstallState, 0);
    EXPECT_FALSE(installing);
    EXPECT_EQ(DataVolume, nullptr);
    EXPECT_TRUE(FileExists(folder + "\\un.txt"));
    EXPECT_FALSE(FileExists(folder + "\\deux.bin"));
    EXPECT_FALSE(FileExists(folder + "\\trois.txt"));
    EXPECT_TRUE(Matching(folder, "*.$$*").empty());
}

}  // namespace
