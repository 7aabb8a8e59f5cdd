// The markup parser: plain text, spans in recorded order and link targets of texts that
// exercise each rule of the tag language; the link table; the fallback extension of links.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "wizard/markup_parse.h"

namespace {

// Comparable copy of MarkupSpan, so a case can give its expected spans in order and gtest compares
// whole vectors.
struct Span {
    int32_t tag, start, end, size;
    bool operator==(const Span&) const = default;
};
// One entry of the packed link list: the plain-text position where the link starts, and its
// target.
struct Link {
    int32_t position;
    std::string target;
    bool operator==(const Link&) const = default;
};

// gtest finds these overloads by argument-dependent lookup, so a failing comparison prints
// readable spans and links.
void PrintTo(const Span& s, std::ostream* os)
{
    *os << "{tag " << s.tag << ", " << s.start << ".." << s.end << ", size " << s.size << "}";
}
void PrintTo(const Link& l, std::ostream* os)
{
    *os << "{" << l.position << ", " << l.target << "}";
}

// pairsAsOne false counts CR and LF as two positions, true counts a CR LF pair as one; either way
// the plain text keeps both characters.
struct Case {
    const char* name;
    const char* text;
    bool pairsAsOne;
    const char* plain;
    std::vector<Span> spans;  // size compared for the size tag only
    std::vector<Link> links;
};

// Spans are in recorded order: an inner span closes first and comes before its outer one. Ends are
// exclusive, so in <b>a<i>b</i>c</b> italic is 1..2 and bold 0..3. Unclosed spans end where the
// last tag ended: in <blue>x<b>y that is 1, so bold is the empty 1..1. In \r<b>\n</b>x with pairs
// as one, the \n completes the pair at 0 without advancing, so bold opens and closes at 1.
const Case Cases[] = {
    {"no tags", "Hello, world", false, "Hello, world", {}, {}},
    {"nested kinds, inner recorded first",
     "<b>a<i>b</i>c</b>",
     false,
     "abc",
     {{TagItalic, 1, 2}, {TagBold, 0, 3}},
     {}},
    {"repeated opening keeps its start, second closing is text",
     "<b>a<b>b</b>c</b>",
     false,
     "abc</b>",
     {{TagBold, 0, 2}},
     {}},
    {"same kind nested: the outer span comes last and wins",
     "<red>x<blue>y</blue>z</red>",
     false,
     "xyz",
     {{TagBlue, 1, 2}, {TagRed, 0, 3}},
     {}},
    {"closing tags without opening stay as text",
     "a</i>b</link></font>",
     false,
     "a</i>b</link></font>",
     {},
     {}},
    {"lone and unknown < stay as text",
     "1 < 2 <x> <bold> <b",
     false,
     "1 < 2 <x> <bold> <b",
     {},
     {}},
    {"all eleven tags",
     "<b>1</b><i>2</i><u>3</u><s>4</s><link=t>5</link><fontsize=9>6</font>"
     "<black>7</black><white>8</white><red>9</red><green>A</green><blue>B</blue>",
     false,
     "123456789AB",
     {{TagBold, 0, 1},
      {TagItalic, 1, 2},
      {TagUnderline, 2, 3},
      {TagStrikeOut, 3, 4},
      {TagLink, 4, 5},
      {TagFontSize, 5, 6, 9},
      {TagBlack, 6, 7},
      {TagWhite, 7, 8},
      {TagRed, 8, 9},
      {TagGreen, 9, 10},
      {TagBlue, 10, 11}},
     {{4, "t"}}},
    {"size takes only the digits",
     "<fontsize=x1 .2>big</font>",
     false,
     "big",
     {{TagFontSize, 0, 3, 12}},
     {}},
    {"empty size is 0", "<fontsize=>t</font>", false, "t", {{TagFontSize, 0, 1, 0}}, {}},
    {"size current at the close is recorded",
     "<fontsize=8>a<fontsize=20>b</font>",
     false,
     "ab",
     {{TagFontSize, 0, 2, 20}},
     {}},
    {"link with a target",
     "See <link=#InstallDir#\\lisezmoi.txt>here</link>.",
     false,
     "See here.",
     {{TagLink, 4, 8}},
     {{4, "#InstallDir#\\lisezmoi.txt"}}},
    {"empty link target records none",
     "<link=>www.example.org</link>",
     false,
     "www.example.org",
     {{TagLink, 0, 15}},
     {}},
    {"two links, each with its target",
     "<link=a>x</link> and <link=b.txt>y</link>",
     false,
     "x and y",
     {{TagLink, 0, 1}, {TagLink, 6, 7}},
     {{0, "a"}, {6, "b.txt"}}},
    {"a later empty opening clears the target",
     "<link=a><link=>x</link>",
     false,
     "x",
     {{TagLink, 0, 1}},
     {}},
    {"unclosed tags end where the text after the last tag begins",
     "<b>bold<i>it</i> tail",
     false,
     "boldit tail",
     {{TagItalic, 4, 6}, {TagBold, 0, 6}},
     {}},
    {"unclosed tags close in table order",
     "<blue>x<b>y",
     false,
     "xy",
     {{TagBold, 1, 1}, {TagBlue, 0, 1}},
     {}},
    {"link without > takes the rest as target and ends",
     "a<link=xyz <b",
     false,
     "a",
     {{TagLink, 1, 1}},
     {}},
    {"size without > ends the text", "a<fontsize=1", false, "a", {{TagFontSize, 1, 1, 1}}, {}},
    {"names match in any case",
     "<B>x</b><LINK=T>y</Link><Red>z</RED><FontSize=7>w</FONT>",
     false,
     "xyzw",
     {{TagBold, 0, 1}, {TagLink, 1, 2}, {TagRed, 2, 3}, {TagFontSize, 3, 4, 7}},
     {{1, "T"}}},
    {"CR LF counts twice for the old control",
     "a\r\n<b>b</b>",
     false,
     "a\r\nb",
     {{TagBold, 3, 4}},
     {}},
    {"CR LF counts once for the version 2 control",
     "a\r\n<b>b</b>\r\n<link=t>c</link>",
     true,
     "a\r\nb\r\nc",
     {{TagBold, 2, 3}, {TagLink, 4, 5}},
     {{4, "t"}}},
    {"a pair split by a tag still counts once",
     "\r<b>\n</b>x",
     true,
     "\r\nx",
     {{TagBold, 1, 1}},
     {}},
};

// Each Case runs as its own test.
class MarkupParse : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupParse, GivesPlainTextSpansAndLinks)
{
    const Case& c = GetParam();
    MarkupText parsed;
    // Every case is expected to parse, including texts with tags that never end.
    ASSERT_TRUE(ParseMarkup(c.text, c.pairsAsOne, &parsed));
    EXPECT_STREQ(parsed.plain, c.plain);
    std::vector<Span> spans;
    for (uint32_t i = 0; i < parsed.spanCount; ++i) {
        const MarkupSpan& s = parsed.spans[i];
        // The size is kept only for TagFontSize spans, so what other spans hold in that field does
        // not affect the comparison.
        spans.push_back({s.tag, s.start, s.end, s.tag == TagFontSize ? s.size : 0});
    }
    EXPECT_EQ(spans, c.spans);
    std::vector<Link> links;
    // Packed layout: a 4-byte little-endian position and a NUL-terminated target, repeated until
    // the position -1. A null list gives no entries.
    for (const unsigned char* p = parsed.links; p;) {
        int32_t at = int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        if (at == -1)
            break;
        links.push_back({at, reinterpret_cast<const char*>(p + 4)});
        // The step of 5 plus the target length skips the position bytes, the target and its NUL.
        p += 5 + links.back().target.size();
    }
    EXPECT_EQ(links, c.links);
    // Looking up each link start in the same list must give back its target.
    for (const Link& l : c.links)
        EXPECT_STREQ(FindLinkInList(parsed.links, l.position), l.target.c_str());
    FreeMarkup(&parsed);
}

// Only letters, digits and '_' are kept in the generated test names; every other character of the
// description becomes '_'.
INSTANTIATE_TEST_SUITE_P(Texts, MarkupParse, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A target ending in a dot and three characters keeps those four, even when nothing comes before
// them. Anything else gets .htm: "index.html" has four after its dot, "a.b" one, and the URL ends
// in a slash.
TEST(MarkupLinks, FallbackExtension)
{
    const struct {
        const char* target;
        const char* extension;
    } cases[] = {
        {"C:\\App\\lisezmoi.txt", ".txt"},
        {"www.example.org", ".org"},
        {"index.html", ".htm"},
        {"a.b", ".htm"},
        {"http://example.com/", ".htm"},
        {"", ".htm"},
        {".doc", ".doc"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(LinkExtension(c.target), c.extension) << c.target;
}

// Parses with CR LF counted twice and returns only the link list. EXPECT is used because ASSERT
// cannot be used in a function that returns a value.
unsigned char* ListOf(const char* text)
{
    MarkupText parsed;
    EXPECT_TRUE(ParseMarkup(text, false, &parsed));
    unsigned char* links = parsed.links;
    // Clearing links before FreeMarkup keeps the list, which is returned for RecordLinkTargets.
    parsed.links = nullptr;
    FreeMarkup(&parsed);
    return links;
}

// Distinct nonzero values used only as keys of the link table.
HWND__* Control(uintptr_t n)
{
    return reinterpret_cast<HWND__*>(n * 16);
}

// The first LinkTableSize controls get entries and control 51 finds no room, while "t50" confirms
// the fiftieth was kept. A position that is not a link start gives null. Recording again for
// control 7 replaces its list, so position 0 no longer matches. After a discard, a control refused
// earlier is accepted.
TEST(MarkupLinks, TableHoldsFiftyControlsReplacesAndDiscards)
{
    // The table is shared, so the test starts it empty and empties it again at the end.
    DiscardLinkTargets();
    for (uintptr_t n = 1; n <= LinkTableSize + 1; ++n)
        RecordLinkTargets(Control(n),
                          ListOf(("<link=t" + std::to_string(n) + ">x</link>").c_str()));
    EXPECT_STREQ(FindLinkTarget(Control(1), 0), "t1");
    EXPECT_STREQ(FindLinkTarget(Control(LinkTableSize), 0), "t50");
    EXPECT_EQ(FindLinkTarget(Control(LinkTableSize + 1), 0), nullptr);  // no room
    EXPECT_EQ(FindLinkTarget(Control(1), 1), nullptr);                  // not a link start

    RecordLinkTargets(Control(7), ListOf("ab<link=new>x</link>"));  // replaces
    EXPECT_EQ(FindLinkTarget(Control(7), 0), nullptr);
    EXPECT_STREQ(FindLinkTarget(Control(7), 2), "new");

    DiscardLinkTargets();
    EXPECT_EQ(FindLinkTarget(Control(1), 0), nullptr);
    RecordLinkTargets(Control(LinkTableSize + 1), ListOf("<link=late>x</link>"));
    EXPECT_STREQ(FindLinkTarget(Control(LinkTableSize + 1), 0), "late");
    DiscardLinkTargets();
}

}  // namespace
