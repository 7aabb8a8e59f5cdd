// The installer's command line: one table of switch forms and what each sets (the
// administrators' /Q, /D= and /L= among their neighbours), and the path argument's reading
// (quotes, blanks, length).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry/command_line.h"
#include "core/globals.h"
#include "entry/entry_state.h"

namespace {

struct SwitchCase {
    const char* line;
    int32_t language;  // PostRestartLanguage
    bool deleteSelf;
    bool force;
    bool runAtExit;
    bool acceptChecksums;
    const char* path;  // ProgramPath afterwards ("" = untouched)
    bool quiet = false;
    const char* destination = nullptr;  // DestinationSwitch; null: /D= not given
    const char* log = nullptr;          // LogPath; null: /L= not given
};

const SwitchCase kCases[] = {
    {"", 0, false, false, true, false, ""},
    {"/b12", 12, false, false, true, false, ""},
    {"/B", 0, false, false, true, false, ""},
    {"/B0", 0, false, false, true, false, ""},
    {"/B123", 12, false, false, true, false, ""},
    {"/B7x", 7, false, false, true, false, ""},
    {"/del", 0, true, false, true, false, ""},
    {"/DELETE", 0, true, false, true, false, ""},
    {"-Del", 0, true, false, true, false, ""},
    {"/DX", 0, false, false, true, false, ""},
    {"/DE", 0, false, false, true, false, ""},
    {"/R", 0, false, false, true, true, ""},
    {"/R /F", 0, false, true, true, true, ""},
    {"/RX", 0, false, false, true, false, ""},
    {"/R/F", 0, false, true, true, false, ""},
    {"/F/N", 0, false, true, false, false, ""},
    {"/F x /N", 0, false, true, true, false, ""},
    {"   /n   /f  ", 0, false, true, false, false, ""},
    {"/V /F", 0, false, true, true, false, ""},
    {"/", 0, false, false, true, false, ""},
    {"/S \"C:\\Mes Documents\\setup 2.exe\" /DEL", 0, true, false, true, false,
     "C:\\Mes Documents\\setup 2.exe"},
    {"/S\"D:\\setup.exe\" /DEL", 0, true, false, true, false, "D:\\setup.exe"},
    {"/S   D:\\dist\\setup.exe /F", 0, false, true, true, false, "D:\\dist\\setup.exe"},
    {"/SD:\\setup.exe", 0, false, false, true, false, "D:\\setup.exe"},
    {"/S \"D:\\no end", 0, false, false, true, false, "D:\\no end"},
    {"/B2 /DEL /N", 2, true, false, false, false, ""},
    {"setup /F", 0, false, false, true, false, ""},
    // The administrators' switches: values read whole, neighbours unchanged.
    {"/Q", 0, false, false, true, false, "", true},
    {"-q/N", 0, false, false, false, false, "", true},
    {"/QUIET /F", 0, false, true, true, false, "", true},
    {"/D=C:\\Carnet", 0, false, false, true, false, "", false, "C:\\Carnet"},
    {"/d=\\\\srv\\share\\Carnet /Q", 0, false, false, true, false, "", true,
     "\\\\srv\\share\\Carnet"},
    {"/D=\"C:\\Program Files\\Carnet\" /Q", 0, false, false, true, false, "", true,
     "C:\\Program Files\\Carnet"},
    {"/D=C:\\a-b/c\\x-y /N", 0, false, false, false, false, "", false, "C:\\a-b/c\\x-y"},
    {"/D=\"C:\\a /Q -b\"/F", 0, false, true, true, false, "", false, "C:\\a /Q -b"},
    {"/D= /Q", 0, false, false, true, false, "", true, ""},
    {"/D=", 0, false, false, true, false, "", false, ""},
    {"/D=\"\"", 0, false, false, true, false, "", false, ""},
    {"/D /F", 0, false, true, true, false, ""},
    {"/DEL=C:\\x", 0, true, false, true, false, ""},
    {"/D=C:\\x /DEL", 0, true, false, true, false, "", false, "C:\\x"},
    {"/L=C:\\logs\\setup.log /Q", 0, false, false, true, false, "", true, nullptr,
     "C:\\logs\\setup.log"},
    {"/l=\"C:\\my logs\\a-b.log\" /D=D:\\x", 0, false, false, true, false, "", false, "D:\\x",
     "C:\\my logs\\a-b.log"},
    {"/L= /Q", 0, false, false, true, false, "", true, nullptr, ""},
    {"/L /Q", 0, false, false, true, false, "", true},
    {"/S \"D:\\setup.exe\" /Q /D=E:\\p /L=E:\\l.txt /R", 0, false, false, true, true,
     "D:\\setup.exe", true, "E:\\p", "E:\\l.txt"},
    // The scan stops at the stray word; the quiet switch after it still makes the run quiet,
    // so that the line is refused rather than left waiting for a person.
    {"x /Q", 0, false, false, true, false, "", true},
};

TEST(CommandLine, EachSwitchFormSetsWhatItNames)
{
    for (const SwitchCase& c : kCases) {
        ResetGlobals();
        ParseCommandLine(c.line);
        SCOPED_TRACE(std::string("command line: ") + c.line);
        EXPECT_EQ(PostRestartLanguage, c.language);
        EXPECT_EQ(DeleteSelfAtRestart, c.deleteSelf);
        EXPECT_EQ(ForceRegistration, c.force);
        EXPECT_EQ(RunAtExit, c.runAtExit);
        EXPECT_EQ(AcceptChecksumErrors, c.acceptChecksums);
        EXPECT_STREQ(ProgramPath, c.path);
        EXPECT_EQ(Quiet, c.quiet);
        EXPECT_EQ(DestinationGiven, c.destination != nullptr);
        EXPECT_STREQ(DestinationSwitch, c.destination ? c.destination : "");
        EXPECT_EQ(LogGiven, c.log != nullptr);
        EXPECT_STREQ(LogPath, c.log ? c.log : "");
    }
}

// Command lines as deployment tools and administrators write them: what the run is given
// (quiet, folder, log) and the first token that is not understood ("" when all is), on
// which a quiet run refuses to start.
TEST(CommandLine, AsDeploymentToolsWriteIt)
{
    struct Case {
        const char* line;
        bool quiet;
        const char* destination;  // null: /D= not given
        const char* log;          // null: /L= not given
        const char* notUnderstood;
    } cases[] = {
        // A switch quoted as a whole, as `start`, PowerShell and most tools quote a blank.
        {"/Q \"/D=C:\\Apps\\Lumen C\"", true, "C:\\Apps\\Lumen C", nullptr, ""},
        {"\"/D=C:\\Apps\\Lumen C\" /Q", true, "C:\\Apps\\Lumen C", nullptr, ""},
        {"\"/Q\" \"/L=C:\\my logs\\a.log\" \"/D=C:\\x y\"", true, "C:\\x y", "C:\\my logs\\a.log",
         ""},
        {"\"/d=\"", false, "", nullptr, ""},
        {"\"/D=C:\\a b\"x /Q", true, "C:\\a b", nullptr, "\"/D=C:\\a b\"x"},
        {"\"/D=C:\\open", false, "C:\\open", nullptr, ""},
        // /D= last and unquoted takes the rest of the line, blanks included.
        {"/Q /D=C:\\Apps\\Lumen Notes", true, "C:\\Apps\\Lumen Notes", nullptr, ""},
        {"/Q /D=C:\\Apps\\Lumen Notes   ", true, "C:\\Apps\\Lumen Notes", nullptr, ""},
        {"/D=C:\\Apps\\A - B 2 /Q", true, "C:\\Apps\\A - B 2", nullptr, ""},
        {"/D=C:\\Apps\\Lumen Notes /L=C:\\l.txt /Q", true, "C:\\Apps\\Lumen Notes", "C:\\l.txt",
         ""},
        {"/L=C:\\my logs\\x.log /Q", true, nullptr, "C:\\my logs\\x.log", ""},
        {"/D=C:\\x \"/Q\"", true, "C:\\x", nullptr, ""},
        // Quoted values keep working.
        {"/Q /D=\"C:\\Program Files\\Lumen\"", true, "C:\\Program Files\\Lumen", nullptr, ""},
        // Not understood: unknown letters and words, malformed forms, stray words.
        {"/DIR=C:\\x /bogus /Q", true, nullptr, nullptr, "/DIR=C:\\x"},
        {"/Q /bogus", true, nullptr, nullptr, "/bogus"},
        {"/SILENT", false, nullptr, nullptr, "/SILENT"},
        {"/SILENT /Q", true, nullptr, nullptr, "/SILENT"},
        {"/VERYSILENT /Q", true, nullptr, nullptr, "/VERYSILENT"},
        {"/Q /S ILENT", true, nullptr, nullptr, "/S ILENT"},
        {"/Q /D", true, nullptr, nullptr, "/D"},
        {"/Q /L", true, nullptr, nullptr, "/L"},
        {"/Q /B123", true, nullptr, nullptr, "/B123"},
        {"/Q /RX", true, nullptr, nullptr, "/RX"},
        {"/Q /R/F", true, nullptr, nullptr, "/R"},
        {"/QX", true, nullptr, nullptr, "/QX"},
        {"/Q /V", true, nullptr, nullptr, "/V"},
        {"/Q C:\\x", true, nullptr, nullptr, "C:\\x"},
        {"C:\\x /F -q", true, nullptr, nullptr, "C:\\x"},
        {"install /QUIET", true, nullptr, nullptr, "install"},
        {"/F x /N", false, nullptr, nullptr, "x"},
        {"\"/ \" /Q", true, nullptr, nullptr, "\"/ \""},
        // Understood: every form of the table.
        {"/QUIET /N /F /R /DELETE /B2", true, nullptr, nullptr, ""},
        {"-q -d=C:\\x -l=C:\\y", true, "C:\\x", "C:\\y", ""},
        {"/S \"D:\\a b\\setup.exe\" /DEL /Q", true, nullptr, nullptr, ""},
        {"/F/N/Q", true, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ResetGlobals();
        ParseCommandLine(c.line);
        SCOPED_TRACE(std::string("command line: ") + c.line);
        EXPECT_EQ(Quiet, c.quiet);
        EXPECT_EQ(DestinationGiven, c.destination != nullptr);
        EXPECT_STREQ(DestinationSwitch, c.destination ? c.destination : "");
        EXPECT_EQ(LogGiven, c.log != nullptr);
        EXPECT_STREQ(LogPath, c.log ? c.log : "");
        EXPECT_STREQ(NotUnderstood, c.notUnderstood);
    }
}

TEST(CommandLine, LongPathIsCutTo259Characters)
{
    const std::string path = "C:\\" + std::string(297, 'p');  // 300 characters
    for (const std::string& line : {"/S" + path + " /F", "/S \"" + path + "\" /F"}) {
        ResetGlobals();
        ParseCommandLine(line.c_str());
        EXPECT_EQ(std::string(ProgramPath), path.substr(0, 259));
        EXPECT_TRUE(ForceRegistration) << "the switch after the long path was lost";
    }
}

// The folder of /D= must be complete: what a relative folder would mean depends on where
// the script happened to start the setup.
TEST(CommandLine, OnlyACompleteFolderIsAcceptedForTheDestination)
{
    struct Case {
        const char* path;
        bool complete;
    } cases[] = {
        {"C:\\Carnet", true}, {"c:\\", true},        {"\\\\srv\\share\\x", true},
        {"", false},          {"Carnet", false},     {"C:Carnet", false},
        {"C:", false},        {"\\Carnet", false},   {"\\\\", false},
        {"\\\\\\x", false},   {"..\\Carnet", false}, {"1:\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsoluteFolder(c.path), c.complete) << c.path;
}

TEST(ArgumentPath, ReadsOneArgumentAndReturnsWhatFollows)
{
    struct Case {
        const char* text;
        uint32_t size;
        const char* stored;
        const char* rest;
    } cases[] = {
        {"  plain next", 260, "plain", " next"},
        {"\"with blank\" next", 260, "with blank", " next"},
        {"\"\" next", 260, "", " next"},
        {"\"open quote", 260, "open quote", ""},
        {"abcdef rest", 4, "abc", " rest"},
        {"\"abcdef\"rest", 4, "abc", "rest"},
        {"abc", 1, "", ""},
        {"", 260, "", ""},
    };
    for (const Case& c : cases) {
        char buffer[264];
        std::memset(buffer, 'X', sizeof buffer);
        const char* rest = ParseArgumentPath(c.text, buffer, c.size);
        EXPECT_STREQ(buffer, c.stored) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
        EXPECT_EQ(buffer[c.size], 'X') << c.text << ": wrote past the buffer";
    }
}

TEST(CommandLine, ProgramNameIsSkippedAsWinMainWould)
{
    struct Case {
        const char* line;
        const char* rest;
    } cases[] = {
        {"setup.exe /B2 /DEL", "/B2 /DEL"},
        {"\"C:\\Mes Documents\\setup.exe\" /N", "/N"},
        {"\"C:\\Mes Documents\\setup.exe\"/N", ""},
        {"C:\\\"Mes Documents\"\\setup.exe  \t /F", "/F"},
        {"\"C:\\no end quote /N", ""},
        {"setup.exe", ""},
        {"setup.exe   ", ""},
        {"", ""},
        {"\xE9t\xE9.exe /S \"D:\\a b\\setup.exe\"", "/S \"D:\\a b\\setup.exe\""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SkipProgramName(c.line), c.rest) << c.line;
}

}  // namespace
