// The engine's pure logic: the text formatter, the failure texts of every state, the
// shortened file path, temporary and RunOnce names, the WININIT.INI delete patch, the
// progress figure and the move to the end page.
#include <gtest/gtest.h>

#include <string>

#include "core/archive.h"
#include "core/globals.h"
#include "engine/install.h"
#include "engine/locked.h"
#include "texts_fixture.h"
#include "wizard/messages.h"
#include "wizard/progress.h"
#include "core/text_format.h"
#include "wizard/wizard_state.h"

namespace {

// Only "%s" and "%d" are replaced and "%%" gives one "%". Any other conversion, a width or a lone
// "%" stays as written, and a null text gives nothing for "%s".
TEST(FormatText, SubstitutesOnlyItsOwnConversions)
{
    struct Case {
        const char* format;
        const char* text;
        int32_t number;
        const char* expected;
    } cases[] = {
        {"Impossible d'ouvrir le fichier:\n%s", "C:\\a.txt", 0,
         "Impossible d'ouvrir le fichier:\nC:\\a.txt"},
        {"Veuillez ins\xe9rer le disque num\xe9ro %d.", nullptr, 2,
         "Veuillez ins\xe9rer le disque num\xe9ro 2."},
        {"%d Mo", nullptr, -7, "-7 Mo"},
        {"100%% %x %n %5s %", "t", 0, "100% %x %n %5s %"},  // never a format string
        {"%s and %s", "x", 0, "x and x"},
        {"%s", nullptr, 0, ""},
        {"%s", "%d%s", 3, "%d%s"},  // the argument is not rescanned
    };
    for (const Case& c : cases) {
        // 128 bytes holds every expected text, so each case must report success.
        char out[128];
        EXPECT_TRUE(FormatText(out, sizeof out, c.format, c.text, c.number)) << c.format;
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    // "abXYZcd" needs 8 bytes but only 6 are given: the call returns false and keeps the 5
    // characters that fit plus the terminator.
    char small[6];
    EXPECT_FALSE(FormatText(small, sizeof small, "ab%scd", "XYZ"));
    EXPECT_STREQ(small, "abXYZ");
}

class FailureTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Globals are reset before the texts load so that state left by another test does not
        // carry into these reports.
        ResetGlobals();
        TextsSpec desc;
        // 33 entries so that index 31 exists; entries left unset stay empty strings.
        std::vector<std::string> messages(33);
        messages[0] = "Titre";
        messages[5] = "R\xe9pertoire invalide.";
        messages[11] = "Disque trop petit.";
        messages[12] = "Pas assez de m\xe9moire!";
        messages[15] = "Ce programme n'a pas termin\xe9 l'installation.";
        messages[16] = "Impossible d'ouvrir le fichier:\n%s";
        // The literal is split because a hex escape takes every hex digit after it: "\xe9er" would
        // read the "e" as part of the escape.
        messages[17] = "Impossible de cr\xe9"
                       "er le fichier :\n%s";
        messages[18] = "Fichier corrompu ou illisible:\n%s";
        // Split for the same reason: "c" is a hex digit.
        messages[19] = "Impossible d'\xe9"
                       "crire dans le fichier suivant:\n%s";
        messages[21] = "erreur CRC - impossible d'installer le fichier suivant:\n%s";
        messages[22] = "L'acc\xe8s au fichier suivant est interdit:\n%s";
        messages[31] = "Ce fichier contient des donn\xe9"
                       "es invalides.";
        std::vector<std::string> end(10);
        // The end text's "%s" is where the reason for the failure goes.
        end[5] = "Non install\xe9.\n\n%s\n\nRelancez.";
        desc.groups = {{6, end}, {7, messages}};
        ASSERT_TRUE(LoadLanguage(desc));
    }
    void TearDown() override { FreeArchive(); }

    // Sets the three globals the report is built from and returns the report. A codec status of 0
    // adds no error code.
    std::string Report(int32_t state, const char* detail, uint32_t codec = 0)
    {
        InstallState = state;
        CopyText(ErrorDetail, PathBufferSize, detail);
        LastCodecStatus = codec;
        char buffer[FailureReportSize];
        FormatFailureReport(buffer, sizeof buffer);
        return buffer;
    }
};

// Each case expects the state's message inside the end text. Messages with "%s" carry the detail;
// state 5's message has none, so "C:\x" does not appear.
TEST_F(FailureTexts, EveryEngineStateNamesItsCauseAndDetail)
{
    const char* wrap = "Non install\xe9.\n\n";
    struct Case {
        int32_t state;
        const char* detail;
        std::string reason;
    } cases[] = {
        {5, "C:\\x", "R\xe9pertoire invalide."},  // no "%s": the detail is not shown
        {11, "", "Disque trop petit."},
        {12, "a.dll", "Pas assez de m\xe9moire!"},
        {15, "", "Ce programme n'a pas termin\xe9 l'installation."},
        {16, "D:\\setup.exe", "Impossible d'ouvrir le fichier:\nD:\\setup.exe"},
        {17, "C:\\App\\prog.$$A",
         "Impossible de cr\xe9"
         "er le fichier :\nC:\\App\\prog.$$A"},
        {18, "prog.exe", "Fichier corrompu ou illisible:\nprog.exe"},
        {19, "unins.exe",
         "Impossible d'\xe9"
         "crire dans le fichier suivant:\nunins.exe"},
        {21, "C:\\App\\prog.exe",
         "erreur CRC - impossible d'installer le fichier suivant:\nC:\\App\\prog.exe"},
        {22, "C:\\App\\prog.exe", "L'acc\xe8s au fichier suivant est interdit:\nC:\\App\\prog.exe"},
        {-1, "", ""},  // the destination was declined: no message of its own
    };
    // For example, state 16 with "D:\setup.exe" gives "Non installé.\n\nImpossible d'ouvrir le
    // fichier:\nD:\setup.exe\n\nRelancez.".
    for (const Case& c : cases)
        EXPECT_EQ(Report(c.state, c.detail), wrap + c.reason + "\n\nRelancez.") << c.state;
}

// State 31 puts "name: " in front only when there is a detail, and adds " (error XXXX)" only for a
// nonzero status, in upper-case hex padded to four digits: 0x2a becomes 002A.
TEST_F(FailureTexts, DamagedDataAddsNameAndCodecStatus)
{
    const char* invalid = "Ce fichier contient des donn\xe9"
                          "es invalides.";
    std::string wrap = "Non install\xe9.\n\n";
    EXPECT_EQ(Report(31, "", 0), wrap + invalid + "\n\nRelancez.");
    EXPECT_EQ(Report(31, "prog.exe", 0), wrap + "prog.exe: " + invalid + "\n\nRelancez.");
    EXPECT_EQ(Report(31, "prog.exe", 0x11FD),
              wrap + "prog.exe: " + invalid + " (error 11FD)\n\nRelancez.");
    EXPECT_EQ(Report(31, "", 0x2a), wrap + invalid + " (error 002A)\n\nRelancez.");
}

TEST_F(FailureTexts, DetailMessageIsLiteralWithoutPlaceholder)
{
    // A detail holding "%d%s" must come out as written: it is copied in, not used as a format.
    CopyText(ErrorDetail, PathBufferSize, "C:\\%d%s.txt");
    char buffer[MessageBufferSize];
    FormatDetailMessage(buffer, sizeof buffer, 16);
    EXPECT_STREQ(buffer, "Impossible d'ouvrir le fichier:\nC:\\%d%s.txt");
    FormatDetailMessage(buffer, sizeof buffer, 12);
    EXPECT_STREQ(buffer, "Pas assez de m\xe9moire!");
    // Index 40 lies beyond the 33 loaded messages and yields an empty text.
    FormatDetailMessage(buffer, sizeof buffer, 40);  // absent: empty
    EXPECT_STREQ(buffer, "");
}

// The first part and the last part are always kept, with as many leading folders as fit before
// "...". In case 7, turning "ab" into "..." would lengthen the path, so it stays whole. In case 6,
// "abc" and "..." are the same length and the cut is made.
TEST(ShortenPath, KeepsHeadAndLastPart)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Program Files\\App\\a.exe", "C:\\Program Files\\App\\a.exe"},  // 26 <= 30
        {"C:\\Program Files\\Produit\\Sous\\programme.exe", "C:\\...\\programme.exe"},
        {"C:\\Prog\\Produit\\Sous\\Dossier\\programme.exe",
         "C:\\Prog\\Produit\\...\\programme.exe"},
        {"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m\\programme.exe",
         "C:\\a\\b\\c\\d\\e\\f\\...\\programme.exe"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123456789"},  // no "\"
        {"C:\\abc\\defghijklmnopqrstuvwxyz0123456789",
         "C:\\...\\defghijklmnopqrstuvwxyz0123456789"},
        {"C:\\ab\\un_nom_de_fichier_vraiment_tres_long.txt",
         "C:\\ab\\un_nom_de_fichier_vraiment_tres_long.txt"},
        {"C:\\D\\E\\un_nom_de_fichier_vraiment_tres_long.txt",
         "C:\\...\\un_nom_de_fichier_vraiment_tres_long.txt"},
    };
    for (const Case& c : cases) {
        char path[260];
        // ShortenPath rewrites the buffer in place, so each case works on its own copy.
        CopyText(path, sizeof path, c.path);
        ShortenPath(path, 30);
        EXPECT_STREQ(path, c.expected) << c.path;
    }
}

// Only a dot in the last part counts as an extension. "App.d" is a folder, so README gets ".$$A"
// added, and in "archive.tar.gz" only ".gz" is replaced.
TEST(EngineNames, TemporaryNameReplacesOnlyAnExtension)
{
    struct Case {
        const char* target;
        const char* expected;
    } cases[] = {
        {"C:\\App\\prog.exe", "C:\\App\\prog.$$A"},
        {"C:\\App\\archive.tar.gz", "C:\\App\\archive.tar.$$A"},
        {"C:\\App.d\\README", "C:\\App.d\\README.$$A"},
        {"C:\\App\\noext", "C:\\App\\noext.$$A"},
    };
    for (const Case& c : cases) {
        char out[260];
        ASSERT_TRUE(MakeTempName(out, sizeof out, c.target));
        EXPECT_STREQ(out, c.expected);
    }
    char small[10];
    // "C:\abc.$$A" is 10 characters and needs 11 bytes with the terminator, so 10 bytes fail.
    EXPECT_FALSE(MakeTempName(small, sizeof small, "C:\\abc.exe"));

    char name[16];
    // The number is padded to three digits.
    RunOnceValueName(name, sizeof name, 0);
    EXPECT_STREQ(name, "QDLaunch000");
    RunOnceValueName(name, sizeof name, 42);
    EXPECT_STREQ(name, "QDLaunch042");
    RunOnceValueName(name, sizeof name, 99);
    EXPECT_STREQ(name, "QDLaunch099");
}

TEST(EngineNames, DeletePatchTurnsOnlyTheNewLineIntoNul)
{
    // The value must match the whole path. "_INST1.EX" is only a prefix of a longer name, and the
    // existing NUL line is a different file, so both stay as they are.
    std::string ini = "[Rename]\r\nNUL=C:\\TEMP\\_INST1.EXE\r\nC:\\APP\\A.DLL=C:\\APP\\A.$$A\r\n"
                      "xyz=C:\\TEMP\\_INST1.EX\r\nxyz=C:\\TEMP\\_INST2.EXE\r\n";
    EXPECT_TRUE(PatchDeleteLine(ini.data(), uint32_t(ini.size()), "C:\\TEMP\\_INST2.EXE"));
    // "xyz" and "NUL" are both three characters, so only the key changes and the buffer keeps its
    // size.
    EXPECT_EQ(ini, "[Rename]\r\nNUL=C:\\TEMP\\_INST1.EXE\r\nC:\\APP\\A.DLL=C:\\APP\\A.$$A\r\n"
                   "xyz=C:\\TEMP\\_INST1.EX\r\nNUL=C:\\TEMP\\_INST2.EXE\r\n");
    std::string none = "[Rename]\r\nxyz=C:\\OTHER.EXE\r\nxyz=C:\\TEMP\\_INST3";
    // No line holds exactly "C:\TEMP\_INST3.EXE", so nothing is changed and the call returns
    // false.
    EXPECT_FALSE(PatchDeleteLine(none.data(), uint32_t(none.size()), "C:\\TEMP\\_INST3.EXE"));
}

TEST(EngineProgress, IntegerPercentAfterEachRecord)
{
    // The expected figures follow (index + 1) * 100 / count in whole numbers: (2 + 1) * 100 / 4 =
    // 75, and (0 + 1) * 100 / 3 = 33.
    EXPECT_EQ(ProgressAfter(2, 4), 75u);
    EXPECT_EQ(ProgressAfter(0, 3), 33u);
    EXPECT_EQ(ProgressAfter(2, 3), 100u);
    EXPECT_EQ(ProgressAfter(0, 1), 100u);
}

TEST(EngineProgress, FinishMovesToTheFirstEndPage)
{
    TextsSpec desc;
    // Page 6 first appears at position 3 of this sequence.
    desc.pageSequence = {0, 3, 5, 6, 6, PageSequenceEnd};
    ASSERT_TRUE(LoadLanguage(desc));
    // The wizard state is reset before each move so that no earlier page result carries over.
    Wizard = WizardState();
    SequenceIndex = 2;
    // The index is set one short of the end page and the result is set to next, so the wizard's
    // next step lands on that page.
    MoveToEndPage();
    EXPECT_EQ(SequenceIndex, 2);  // one less than the end page's position 3
    EXPECT_EQ(PageResult, ResultNext);

    desc.pageSequence = {0, 6, PageSequenceEnd};
    ASSERT_TRUE(LoadLanguage(desc));
    Wizard = WizardState();
    MoveToEndPage();
    // Page 6 sits at position 1 here, so the index becomes 0.
    EXPECT_EQ(SequenceIndex, 0);
    desc.pageSequence = {0, 3, PageSequenceEnd};
    ASSERT_TRUE(LoadLanguage(desc));
    Wizard = WizardState();
    SequenceIndex = 1;
    MoveToEndPage();
    EXPECT_EQ(SequenceIndex, 1);  // no end page: only the result
    EXPECT_EQ(PageResult, ResultNext);
    // This test has no fixture, so it releases the archive itself.
    FreeArchive();
}

}  // namespace
