// The class library's pure routines that Ravelin relies on: command-line splitting, the
// folder part of a path (double-byte aware), and 1-based string positions.
#include <gtest/gtest.h>

#include "forms/CommandLine.h"
#include "forms/FilePath.h"
#include "forms/StrUtils.h"

namespace {

using forms::SplitCommandLine;
using Args = std::vector<std::string>;

TEST(SplitCommandLine, BlanksQuotesAndEmptyArguments)
{
    const struct {
        const char* ligne;
        Args attendu;
    } cas[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"\"C:\\Program Files\\R.exe\" /c x", {"C:\\Program Files\\R.exe", "/c", "x"}},
        {"r /c \"C:\\a b\\c d.txt\"", {"r", "/c", "C:\\a b\\c d.txt"}},
        {"r  /e\t/f   \"x\"", {"r", "/e", "/f", "x"}},
        // A quoted stretch belongs to the argument it touches; the quotes go.
        {"r a\"b c\"d e", {"r", "ab cd", "e"}},
        {"r \"\" x", {"r", "", "x"}},
        // An unclosed quote runs to the end.
        {"r \"a b", {"r", "a b"}},
        // Control characters separate like blanks.
        {"r a\nb", {"r", "a", "b"}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(SplitCommandLine(c.ligne), c.attendu) << c.ligne;
}

bool Cp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(ExtractFilePath, LastSeparatorOutsideDoubleByteCharacters)
{
    using forms::ExtractFilePath;
    EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt", nullptr), "C:\\a\\");
    EXPECT_EQ(ExtractFilePath("C:b.txt", nullptr), "C:");
    EXPECT_EQ(ExtractFilePath("C:\\a\\dir\\", nullptr), "C:\\a\\dir\\");
    EXPECT_EQ(ExtractFilePath("name", nullptr), "");
    EXPECT_EQ(ExtractFilePath("", nullptr), "");
    // 0x95 0x5C is one character of code page 932: its trailing 0x5C is no "\".
    const std::string dbcs = "C:\\d\\\x95\x5C.txt";
    EXPECT_EQ(ExtractFilePath(dbcs, Cp932Lead), "C:\\d\\");
    EXPECT_EQ(ExtractFilePath(dbcs, nullptr), "C:\\d\\\x95\\");
    // A lead byte at the very end has no trailing byte.
    EXPECT_EQ(ExtractFilePath("a\\\x95", Cp932Lead), "a\\");
}

TEST(StrUtils, OneBasedPositions)
{
    EXPECT_EQ(forms::Pos("b", "abcb"), 2);
    EXPECT_EQ(forms::Pos("z", "abc"), 0);
    EXPECT_EQ(forms::Pos("", "abc"), 0);
    std::string s = "ac";
    forms::Insert("b", s, 2);
    EXPECT_EQ(s, "abc");
    forms::Insert("d", s, 99);
    EXPECT_EQ(s, "abcd");
    forms::Insert("_", s, 0);
    EXPECT_EQ(s, "_abcd");
    forms::Delete(s, 2, 2);
    EXPECT_EQ(s, "_cd");
    forms::Delete(s, 3, 10);
    EXPECT_EQ(s, "_c");
    forms::Delete(s, 5, 1);
    EXPECT_EQ(s, "_c");
}

}  // namespace
