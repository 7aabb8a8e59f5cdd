// Checks of the records' offsets, counts and lengths: valid records load and read back,
// and every kind of out-of-bounds value makes the record damaged.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive_records.h"
#include "base/shared.h"
#include "archive/filelist.h"
#include "fixture_io.h"

namespace {

// Returns only the load status; the parsed Settings is thrown away.
int LoadSettingsBytes(const Bytes& b)
{
    Settings s;
    return LoadSettings(b.data(), uint32_t(b.size()), &s);
}

int LoadTextsBytes(const Bytes& b)
{
    LanguageTexts t;
    return LoadLanguageTexts(b.data(), uint32_t(b.size()), &t);
}

TEST(SettingsRecord, LoadsLayoutsAndControls)
{
    // Layouts exist only in slots 0 and 3, so slot 1 must load as null.
    Bytes b = SettingsRecord({0, 3});
    Settings s;
    ASSERT_EQ(LoadSettings(b.data(), uint32_t(b.size()), &s), RecordOk);
    EXPECT_EQ(s.wizardWidth, 490);
    EXPECT_EQ(s.barHeight, 48);
    EXPECT_EQ(s.barControlCount, 3);
    ControlRecord c;
    // Bar control 2 is the third button the builder writes: id 2, left edge 405.
    ReadControlRecord(s.barControls, 2, &c);
    EXPECT_EQ(c.id, 2);
    EXPECT_EQ(c.left, 405);
    EXPECT_EQ(s.pageLayouts[1], nullptr);
    ASSERT_NE(s.pageLayouts[3], nullptr);
    PageLayout layout;
    ReadPageLayout(s.pageLayouts[3], &layout);
    EXPECT_EQ(layout.layoutFlags, 0xB20u);
    EXPECT_EQ(layout.headerHeight, 60);
    EXPECT_EQ(layout.bodyCount, 1);
    ReadControlRecord(layout.bodyControls, 0, &c);
    EXPECT_EQ(c.kind, ControlRichText);
    // The builder writes 65535 as the body control's right edge, and it reads back as
    // FullSizeMarker.
    EXPECT_EQ(c.right, FullSizeMarker);
    ReadControlRecord(layout.headerControls, 0, &c);
    EXPECT_EQ(c.id, 1046);
}

// Each case damages a valid settings record in one place.
TEST(SettingsRecord, OutOfBoundsValuesAreDamage)
{
    // layout0 is the offset field of layout slot 0. Cases that damage a layout follow that offset
    // into the layout itself.
    const uint32_t layout0 = SettingsOffset::pageLayoutOffsets;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"shorter than its header", [](Bytes& b) { b.resize(SettingsHeaderSize - 1); }},
        {"bar controls past the end",
         [](Bytes& b) { Put32(b, SettingsOffset::barControlCount, 1000); }},
        {"negative bar control count",
         [](Bytes& b) { Put32(b, SettingsOffset::barControlCount, uint32_t(-1)); }},
        {"bar control offset past the end",
         [](Bytes& b) { Put32(b, SettingsOffset::barControlsOffset, uint32_t(b.size())); }},
        {"bar control count that wraps 32 bits",
         [](Bytes& b) { Put32(b, SettingsOffset::barControlCount, 0x08000000); }},
        {"layout offset past the end",
         [=](Bytes& b) { Put32(b, layout0, uint32_t(b.size()) - 10); }},
        {"layout offset near 4 GiB", [=](Bytes& b) { Put32(b, layout0, 0xFFFFFFF0u); }},
        {"body controls past the end",
         [=](Bytes& b) { Put16(b, GetU32(&b[layout0]) + PageLayoutOffset::bodyCount, 500); }},
        {"header control offset past the end",
         [=](Bytes& b) {
             // The header control offset is taken relative to the layout's start, so nearly 4 GiB
             // added to it must be refused without wrapping.
             Put32(b, GetU32(&b[layout0]) + PageLayoutOffset::headerOffset, 0xFFFFFFF0u);
         }},
        {"unterminated font face",
         [](Bytes& b) { std::memset(&b[SettingsOffset::wizardFont + 28], 'A', 32); }},
    };
    // The unchanged record loads, so each failure below is due to its single change.
    ASSERT_EQ(LoadSettingsBytes(SettingsRecord()), RecordOk);
    for (const auto& c : cases) {
        Bytes b = SettingsRecord();
        c.damage(b);
        EXPECT_EQ(LoadSettingsBytes(b), RecordDamaged) << c.what;
    }
    // When the bar control count is 0, the bar control offset is not checked at all.
    Bytes noControls = SettingsRecord();
    Put32(noControls, SettingsOffset::barControlCount, 0);
    Put32(noControls, SettingsOffset::barControlsOffset, 0xFFFFFFFFu);  // unused offset
    EXPECT_EQ(LoadSettingsBytes(noControls), RecordOk);
}

TEST(LanguageTextsRecord, OutOfBoundsValuesAreDamage)
{
    Bytes golden = Fixture("language_texts_2groups");
    ASSERT_EQ(LoadTextsBytes(golden), RecordOk);
    // Offset field of text group 3, 4 bytes per group. Some cases follow it to the group's u16
    // count.
    const uint32_t group3 = LanguageTextsOffset::textGroups + 12;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"shorter than its header", [](Bytes& b) { b.resize(LanguageTextsHeaderSize - 1); }},
        {"text offset past the end",
         [](Bytes& b) { Put32(b, LanguageTextsOffset::productName, uint32_t(b.size())); }},
        {"text offset near 4 GiB",
         [](Bytes& b) { Put32(b, LanguageTextsOffset::defaultFolder, 0xFFFFFFFFu); }},
        {"last text unterminated", [](Bytes& b) { b.back() = 'x'; }},
        {"page sequence without its end byte",
         [](Bytes& b) { std::memset(&b[LanguageTextsOffset::pageSequence], 1, PageSequenceSize); }},
        {"group offset at the last byte",
         [=](Bytes& b) { Put32(b, group3, uint32_t(b.size()) - 1); }},
        {"group count beyond its strings", [=](Bytes& b) { Put16(b, GetU32(&b[group3]), 40); }},
        {"group of 65535 strings", [=](Bytes& b) { Put16(b, GetU32(&b[group3]), 0xFFFF); }},
        {"cut inside group 7", [](Bytes& b) { b.resize(b.size() - 3); }},
    };
    for (const auto& c : cases) {
        Bytes b = golden;
        c.damage(b);
        EXPECT_EQ(LoadTextsBytes(b), RecordDamaged) << c.what;
    }
}

TEST(LanguageTextsRecord, EmptyGroupAndZeroOffsetsAreFine)
{
    TextsSpec desc;
    desc.groups = {{7, {}}, {8, {"", "", ""}}};
    Bytes b = LanguageTextsRecord(desc);
    LanguageTexts t;
    ASSERT_EQ(LoadLanguageTexts(b.data(), uint32_t(b.size()), &t), RecordOk);
    // TextOfGroup gives null for an index past its group; GetText turns such misses into empty
    // strings. A group with count 0 has no text 0.
    EXPECT_EQ(TextOfGroup(t.textGroups[7], 0), nullptr);
    EXPECT_STREQ(TextOfGroup(t.textGroups[8], 2), "");
    EXPECT_EQ(TextOfGroup(t.textGroups[8], 3), nullptr);
}

TEST(FileListRecord, OutOfBoundsValuesAreDamage)
{
    // The fixture's records begin at 4 and 176, with the third at 4 + 172 + 105. The first record
    // is 172 bytes, so the second is 105.
    Bytes golden = Fixture("file_list_3");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"no count", [](Bytes& b) { b.resize(3); }},
        {"more records than the block holds", [](Bytes& b) { Put32(b, 0, 4); }},
        {"count near 4 GiB", [](Bytes& b) { Put32(b, 0, 0xFFFFFFFFu); }},
        {"record size past the block", [](Bytes& b) { Put32(b, 4, 10000); }},
        {"record size below the fixed part", [](Bytes& b) { Put32(b, 4, 20); }},
        {"record size 0", [](Bytes& b) { Put32(b, 4, 0); }},
        {"versionInfo added to the 172-byte record leaves eight strings",
         [](Bytes& b) { b[4 + FileRecordOffset::flags] |= CheckVersion; }},
        {"flag that adds versionInfo the record lacks",
         [](Bytes& b) { b[4 + 172 + 105 + FileRecordOffset::flags] |= CheckLanguage; }},
        {"string without its zero", [](Bytes& b) { b.back() = 'x'; }},
        {"nine strings only",
         [](Bytes& b) {
             Put32(b, 4 + 172 + 105, 62);  // the uninstaller record one byte short
         }},
    };
    ASSERT_EQ(CheckFileList(golden.data(), uint32_t(golden.size())), RecordOk);
    for (const auto& c : cases) {
        Bytes b = golden;
        c.damage(b);
        EXPECT_EQ(CheckFileList(b.data(), uint32_t(b.size())), RecordDamaged) << c.what;
    }
    // A list whose count is 0 is valid.
    Bytes empty = FileList({});
    EXPECT_EQ(CheckFileList(empty.data(), uint32_t(empty.size())), RecordOk);
}

TEST(PictureRecords, WizardPicturesAndTheirBounds)
{
    // The middle entry is empty and gets offset 0. The 8-bit picture has a 256-entry colour table
    // of 1024 bytes; the 24-bit one has none.
    Bytes block = WizardPictures({Dib(140, 316, 8), Bytes(), Dib(57, 57, 24)});
    ASSERT_EQ(CheckWizardPictures(block.data(), uint32_t(block.size())), RecordOk);
    // Indices start at 1: 0 gives null, 2 is the empty entry and 4 is past the count of 3.
    EXPECT_EQ(WizardPicture(block.data(), 0), nullptr);
    EXPECT_EQ(WizardPicture(block.data(), 2), nullptr);  // offset 0
    EXPECT_EQ(WizardPicture(block.data(), 4), nullptr);  // beyond the count
    const unsigned char* p1 = WizardPicture(block.data(), 1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(GetI32(p1 + DibHeaderOffset::biWidth), 140);
    // The pixels start after the 40-byte header and the 1024-byte colour table.
    EXPECT_EQ(DibPixels(p1, WizardDib) - p1, 40 + 1024);
    const unsigned char* p3 = WizardPicture(block.data(), 3);
    EXPECT_EQ(DibPixels(p3, WizardDib) - p3, 40);

    // Each case changes the first picture's header, found through its offset at byte 4. +4 is
    // width, +8 height, +14 bit count, +16 compression, +32 colours used.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"count beyond the offsets", [](Bytes& b) { Put32(b, 0, 1000); }},
        {"picture offset past the end", [](Bytes& b) { Put32(b, 4, uint32_t(b.size())); }},
        {"rows cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"height near 2^31", [](Bytes& b) { Put32(b, GetU32(&b[4]) + 8, 0x7FFFFFFF); }},
        {"width near 2^31", [](Bytes& b) { Put32(b, GetU32(&b[4]) + 4, 0x7FFFFFFF); }},
        {"negative height", [](Bytes& b) { Put32(b, GetU32(&b[4]) + 8, uint32_t(-316)); }},
        {"colour count above 256", [](Bytes& b) { Put32(b, GetU32(&b[4]) + 32, 257); }},
        {"header size not 40", [](Bytes& b) { Put32(b, GetU32(&b[4]), 108); }},
        {"compressed rows", [](Bytes& b) { Put32(b, GetU32(&b[4]) + 16, 1); }},
        {"odd bit count", [](Bytes& b) { Put16(b, GetU32(&b[4]) + 14, 7); }},
    };
    for (const auto& c : cases) {
        Bytes b = block;
        c.damage(b);
        EXPECT_EQ(CheckWizardPictures(b.data(), uint32_t(b.size())), RecordDamaged) << c.what;
    }
}

TEST(PictureRecords, BackdropPictureStyleTitleAndScreenSizes)
{
    Bytes bmp = BmpFile(64, 48, 0x22);
    EXPECT_EQ(CheckBackdropPicture(bmp.data(), uint32_t(bmp.size())), RecordOk);
    bmp.resize(bmp.size() - 1);
    EXPECT_EQ(CheckBackdropPicture(bmp.data(), uint32_t(bmp.size())), RecordDamaged);
    // The backdrop rule counts biClrUsed entries even above 8 bits per pixel.
    Bytes withTable = BmpFile(4, 4, 0);
    Put32(withTable, BmpFileHeaderSize + DibHeaderOffset::biClrUsed, 1000);
    EXPECT_EQ(CheckBackdropPicture(withTable.data(), uint32_t(withTable.size())), RecordDamaged);

    Bytes style = BackdropStyle();
    EXPECT_EQ(CheckBackdropStyle(style.data(), uint32_t(style.size())), RecordOk);
    EXPECT_EQ(CheckBackdropStyle(style.data(), 71), RecordDamaged);

    const unsigned char title[] = {'T', 'i', 't', 'r', 'e', 0};
    // Six bytes include the terminating zero; five stop before it.
    EXPECT_EQ(CheckTitle(title, 6), RecordOk);
    EXPECT_EQ(CheckTitle(title, 5), RecordDamaged);

    Bytes sizes = ScreenSizes({{800, 600}, {1024, 768}});
    EXPECT_EQ(CheckScreenSizes(sizes.data(), uint32_t(sizes.size())), RecordOk);
    EXPECT_EQ(CheckScreenSizes(sizes.data(), uint32_t(sizes.size()) - 1), RecordDamaged);
    // Each entry is 8 bytes, so a count of 0x20000000 asks for 2^32 bytes. That must be refused,
    // not wrapped to 0.
    Put32(sizes, 0, 0x20000000);
    EXPECT_EQ(CheckScreenSizes(sizes.data(), uint32_t(sizes.size())), RecordDamaged);
    Put32(sizes, 0, uint32_t(-3));  // a count of 0 or less holds no entries
    EXPECT_EQ(CheckScreenSizes(sizes.data(), uint32_t(sizes.size())), RecordOk);
    // With no entries, no picture is chosen and the result is -1.
    EXPECT_EQ(ChooseBackdropPicture(sizes.data(), 1024, 768), -1);
}

TEST(BackdropChoice, PrefersExactThenReachingThenLargestInside)
{
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        Sizes sizes;
        int expected;
    } cases[] = {
        {{{800, 600}, {1280, 1024}, {1152, 864}, {1600, 1200}}, 2},
        {{{640, 480}, {800, 600}}, 1},
        {{{800, 600}, {1024, 768}}, 1},
        {{{1024, 768}, {800, 600}}, 0},
        {{{1024, 600}, {1280, 1024}}, 0},
        {{{800, 600}, {800, 600}}, 0},
        {{{1600, 1200}, {1280, 1024}}, 1},
        {{{1280, 600}, {900, 1000}}, 0},  // neither smaller in both directions
        {{}, -1},
    };
    // The screen is 1024 x 768 in every case, and indices count from 0 in block order. For
    // example, {1600,1200},{1280,1024} gives 1, the smaller of two sizes that reach the screen; a
    // duplicate resolves to its first copy.
    for (const auto& c : cases) {
        Bytes b = ScreenSizes(c.sizes);
        EXPECT_EQ(ChooseBackdropPicture(b.data(), 1024, 768), c.expected)
            << "first of " << c.sizes.size();
    }
}

}  // namespace
