// The markup language of archive texts, without the controls: ParseMarkup strips the tags
// of one text in a single pass and gives its plain text, the spans of its tags in the
// order they were recorded, and its link targets; the link table keeps the targets of the
// texts on screen, per control. The rich-edit formatting lives in markup_win32.cpp.
// Pure logic: no windows.h (a control is the incomplete struct that HWND points to), so
// the rules are unit-tested and fuzzed natively.
#pragma once

#include <cstdint>

struct HWND__;

// Tag numbers, in the fixed order in which a "<" is tried against the tags.
enum MarkupTagNumber {
    TagBold,
    TagItalic,
    TagUnderline,
    TagStrikeOut,
    TagLink,
    TagFontSize,
    TagBlack,
    TagWhite,
    TagRed,
    TagGreen,
    TagBlue,
    MarkupTagCount
};

// One formatted range of the plain text: [start, end) gets the format of `tag`. `size` is
// the font-size number current when the span was recorded (only TagFontSize reads it).
struct MarkupSpan {
    int32_t tag;
    int32_t start;
    int32_t end;
    int32_t size;
};

// A parsed text. `plain` and `spans` share one allocation; `links` is a second one, null
// when the text added no link target. Link targets are packed: for each, an i32 position
// (the start of the link's text) and the target text with its NUL; a position of -1 ends
// the list.
struct MarkupText {
    char* plain;
    MarkupSpan* spans;
    uint32_t spanCount;
    unsigned char* links;
};

// Parses `text` into `out`. With `pairsAsOne`, positions count a CR LF pair of the plain
// text as one character, as the version 2 rich edit stores it; otherwise every byte counts.
// False (nothing allocated) when memory runs out.
bool ParseMarkup(const char* text, bool pairsAsOne, MarkupText* out);
// Frees what the parse allocated and still holds (`links` is null once handed on).
void FreeMarkup(MarkupText* text);

// The target of the first link of a packed list that starts at `position`, or null.
const char* FindLinkInList(const unsigned char* links, int32_t position);

// The extension under which a link target is opened when the shell cannot open it: its last
// four characters when the fourth-last is ".", else ".htm".
const char* LinkExtension(const char* target);

// ---- link table -------------------------------------------------------------------------
constexpr uint32_t LinkTableSize = 50;

// Gives `control` the packed list `links` (the table owns it from now on), replacing and
// freeing the control's earlier list. A control beyond the table's 50 is not recorded and
// its list is freed.
void RecordLinkTargets(HWND__* control, unsigned char* links);
// The target recorded for `control` at `position`, or null.
const char* FindLinkTarget(HWND__* control, int32_t position);
// Frees every list and empties the table.
void DiscardLinkTargets();
