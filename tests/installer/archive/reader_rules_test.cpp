// The reading rules over archives built in memory: which blocks are kept for which
// language, languages beyond the sixteenth, lists before any language, a repeated block,
// the completeness rule and the choice of language.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/archive.h"
#include "core/globals.h"
#include "core/upgrade.h"
#include "fixture_io.h"
#include "walk_in_memory.h"
#include "test_records.h"

namespace {

// Builds an archive in memory, block after block in the order of the calls, so each test sets the
// order in which the reader meets them.
struct ArchiveBytes {
    Bytes bytes;
    void Block(uint16_t kind, const Bytes& payload, uint16_t flags = 0)
    {
        AppendBlock(bytes, kind, payload.data(), uint32_t(payload.size()), flags);
    }
    // Writes an empty file data block, the 32-bit announced size, then `present` filler bytes; an
    // announced size above `present` models an archive cut short.
    void FileData(uint32_t announced, uint32_t present)
    {
        AppendBlock(bytes, KindFileDataBlock, nullptr, 0);
        Append32(bytes, announced);
        bytes.resize(bytes.size() + present, 0x5A);
    }
    // Every walk here starts at offset 0 with the 1024 by 768 size, and DefaultFolderOnly supplies
    // each language's initial destination.
    int Walk(bool postRestart = false)
    {
        return WalkArchiveInMemory(bytes.data(), bytes.size(), 0, postRestart, 1024, 768,
                                   DefaultFolderOnly);
    }
    // The initial destination without registry or macros: the default folder as it is.
    static void DefaultFolderOnly(const LanguageTexts* texts)
    {
        // A language without a default folder leaves InstallDir as it was.
        if (texts->defaultFolder)
            CopyText(InstallDir, PathBufferSize, texts->defaultFolder);
    }
};

// Puts the title as the only text of group 7, which GetText(7, 0) reads back, so each language can
// be told apart.
Bytes Texts(const std::string& title, const char* folder = nullptr)
{
    TextsSpec desc;
    desc.groups = {{7, {title}}};
    desc.defaultFolder = folder;
    return LanguageTextsRecord(desc);
}

class ReaderRules : public ::testing::Test {
protected:
    // Each test starts from reset globals and frees what its walk kept, so records do not carry
    // over between tests.
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { FreeArchive(); }
};

TEST_F(ReaderRules, ListsBelongToTheLastLanguageBeforeThem)
{
    ArchiveBytes a;
    a.Block(KindSettingsBlock, SettingsRecord());
    // With no language yet there is nothing to attach this list to, so the reader drops it.
    a.Block(KindFileListBlock, FileList({FileSpec{}}));  // before any language: skipped
    a.Block(KindLanguageTextsBlock, Texts("un"));
    a.Block(KindFileListBlock, FileList({FileSpec{}, FileSpec{}}));
    a.Block(KindRegistryListBlock, Bytes{1, 2, 3});
    a.Block(KindLanguageTextsBlock, Texts("deux"));
    a.Block(KindFileListBlock, FileList({FileSpec{}, FileSpec{}, FileSpec{}}));
    a.FileData(0, 0);
    ASSERT_EQ(a.Walk(), 0);
    // Language 0 holds the second file list (two records) and the registry list; language 1 holds
    // the third list and no registry list.
    EXPECT_EQ(LanguageCount, 2u);
    EXPECT_EQ(CurrentLanguage, 0);
    EXPECT_STREQ(GetText(7, 0), "un");
    EXPECT_EQ(FileCount, 2u);
    uint32_t size;
    EXPECT_NE(CurrentRegistryList(&size), nullptr);
    EXPECT_EQ(size, 3u);
    ASSERT_TRUE(SelectLanguage(1));
    EXPECT_STREQ(GetText(7, 0), "deux");
    EXPECT_EQ(FileCount, 3u);
    EXPECT_EQ(CurrentRegistryList(&size), nullptr);
    // There is no language 2, so the call fails and the current language stays 1.
    EXPECT_FALSE(SelectLanguage(2));
    EXPECT_EQ(CurrentLanguage, 1);
}

// Each language keeps its own destination: a change made while language 0 is current comes back
// when language 0 is selected again, and language 1 starts from its default folder.
TEST_F(ReaderRules, SelectLanguageRemembersTheFolderPerLanguage)
{
    ArchiveBytes a;
    a.Block(KindSettingsBlock, SettingsRecord());
    a.Block(KindLanguageTextsBlock, Texts("un", "C:\\Un"));
    a.Block(KindLanguageTextsBlock, Texts("deux", "C:\\Deux"));
    a.FileData(0, 0);
    ASSERT_EQ(a.Walk(), 0);
    EXPECT_STREQ(InstallDir, "C:\\Un");
    CopyText(InstallDir, PathBufferSize, "C:\\Choisi");
    ASSERT_TRUE(SelectLanguage(1));
    EXPECT_STREQ(InstallDir, "C:\\Deux");
    // Selecting the current language again keeps its destination.
    ASSERT_TRUE(SelectLanguage(1));  // the same language again: unchanged
    EXPECT_STREQ(InstallDir, "C:\\Deux");
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_STREQ(InstallDir, "C:\\Choisi");
}

TEST_F(ReaderRules, SixteenLanguagesAtMost)
{
    ArchiveBytes a;
    a.Block(KindSettingsBlock, SettingsRecord());
    // Eighteen languages, each followed by a list of i + 1 records; only the first sixteen are
    // kept, and language 15's list has 16 records.
    for (int i = 0; i < 18; ++i) {
        a.Block(KindLanguageTextsBlock, Texts("langue " + std::to_string(i)));
        a.Block(KindFileListBlock, FileList(std::vector<FileSpec>(size_t(i) + 1)));
    }
    a.FileData(0, 0);
    ASSERT_EQ(a.Walk(), 0);
    EXPECT_EQ(LanguageCount, 16u);
    ASSERT_TRUE(SelectLanguage(15));
    EXPECT_STREQ(GetText(7, 0), "langue 15");
    EXPECT_EQ(FileCount, 16u);
}

// The second settings block replaces the first, so the width of 111 gives way to the default
// record's 490.
TEST_F(ReaderRules, ARepeatedBlockKeepsTheLastOne)
{
    ArchiveBytes a;
    Bytes first = SettingsRecord();
    Put32(first, SettingsOffset::wizardWidth, 111);
    a.Block(KindSettingsBlock, first);
    a.Block(KindSettingsBlock, SettingsRecord());
    a.Block(KindLanguageTextsBlock, Texts("un"));
    a.FileData(0, 0);
    ASSERT_EQ(a.Walk(), 0);
    EXPECT_EQ(Archive.settings.wizardWidth, 490);
}

// The product's identity is kept when whole and of a known version or a later one (which
// only appends; from version 2 with the product's id); any other is left out and the
// archive still installs.
TEST_F(ReaderRules, IdentityBlockIsKeptOrLeftOutNeverRefused)
{
    // Record layout: 32-bit signature, 16-bit little-endian version, a flags byte, a zero byte,
    // then texts each ended by a zero byte.
    auto identity = [](uint32_t signature, uint16_t version, const std::string& texts) {
        Bytes b;
        Append32(b, signature);
        b.push_back(uint8_t(version));
        b.push_back(uint8_t(version >> 8));
        b.push_back(uint8_t(IdentityNoRepair));
        b.push_back(0);
        b.insert(b.end(), texts.begin(), texts.end());
        return b;
    };
    // Four zero-ended texts in 32 bytes; the length argument keeps the embedded zeros that a plain
    // literal would cut off at the first one.
    const std::string four("2.1\0Editions\0https://x/\0app.ico\0", 32);
    struct Case {
        const char* what;
        Bytes record;
        bool kept;
        // Defaults to empty for the cases whose identity is dropped.
        const char* id = "";
    } cases[] = {
        {"version 1, no id", identity(IdentitySignature, 1, four), true, ""},
        {"version 2 with its id",
         identity(IdentitySignature, 2, four + std::string("Lumen.Notes", 12)), true,
         "Lumen.Notes"},
        {"later version, more fields",
         identity(IdentitySignature, 3, four + std::string("Lumen\0plus", 11)), true, "Lumen"},
        {"version 2 without its id", identity(IdentitySignature, 2, four), false},
        {"other signature", identity(IdentitySignature ^ 1, IdentityVersion, four), false},
        {"version 0", identity(IdentitySignature, 0, four), false},
        {"a text not ended", identity(IdentitySignature, 1, four.substr(0, 31)), false},
        {"three texts", identity(IdentitySignature, 1, "2.1\0E\0u\0"), false},
        {"header cut", Bytes{0x49, 0x44, 0x54}, false},
    };
    // A record is dropped for a wrong signature or version 0, a text without its zero, fewer than
    // four texts, or a missing id from version 2; version 3 takes the fifth text as the id and
    // ignores what follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset inside the loop because each case walks its own archive.
        ResetGlobals();
        ArchiveBytes a;
        a.Block(KindSettingsBlock, SettingsRecord());
        a.Block(KindProductIdentityBlock, c.record);
        a.Block(KindLanguageTextsBlock, Texts("un"));
        a.FileData(0, 0);
        // The walk succeeds whether the identity is kept or dropped.
        ASSERT_EQ(a.Walk(), 0);
        ASSERT_EQ(Archive.identity != nullptr, c.kept);
        if (c.kept) {
            EXPECT_STREQ(IdentityTextOf(Archive.identity, IdentityDisplayVersion), "2.1");
            EXPECT_STREQ(IdentityTextOf(Archive.identity, IdentityIcon), "app.ico");
            EXPECT_STREQ(ProductIdOf(Archive.identity), c.id);
            // The id names the Uninstall entry; without one, the language's product name.
            char key[300];
            ASSERT_TRUE(UninstallKeyName(key, sizeof key));
            EXPECT_EQ(std::string(key),
                      std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                          (c.id[0] ? c.id : CurrentTexts->productName));
        }
        // Freed here before the next case, since the fixture's TearDown runs once after the whole
        // loop.
        FreeArchive();
    }
}

// Each build leaves out or breaks one part; the expected code separates damaged records, a missing
// file data block (1) and incomplete data.
TEST_F(ReaderRules, UnusableArchives)
{
    struct Case {
        const char* what;
        std::function<void(ArchiveBytes&)> build;
        int code;
    } cases[] = {
        {"no settings",
         [](ArchiveBytes& a) {
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.FileData(0, 0);
         },
         RecordDamaged},
        {"no language",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.FileData(0, 0);
         },
         RecordDamaged},
        {"no file data block",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.Block(KindLanguageTextsBlock, Texts("un"));
         },
         1},
        {"file data announced but missing",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.Block(KindLanguageTextsBlock, Texts("un"));
             // 100 bytes announced, 99 present: one byte short.
             a.FileData(100, 99);
         },
         ArchiveIncomplete},
        {"preview of a language not held",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.Block(KindLanguageTextsBlock, Texts("un"));
             // The preview names page 3 of language 1, but only language 0 exists.
             a.Block(KindPreviewBlock, Bytes{3, 0, 1, 0});
             a.FileData(0, 0);
         },
         ArchiveIncomplete},
        {"preview block too short",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.Block(KindLanguageTextsBlock, Texts("un"));
             // Two bytes carry the page but not the language.
             a.Block(KindPreviewBlock, Bytes{3, 0});
             a.FileData(0, 0);
         },
         RecordDamaged},
        {"block length past the end",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             // A block header written by hand: 16-bit kind at offset 0 and 32-bit length at offset
             // 4, with a length far past the archive's end.
             Bytes header(8, 0);
             Put16(header, 0, 0x1439);
             // Adding the 8-byte header to this length gives exactly 2^32, which is 0 in 32 bits.
             Put32(header, 4, 0xFFFFFFF8u);  // would wrap a 32-bit position
             AppendBytes(a.bytes, header);
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.FileData(0, 0);
         },
         1},
        {"coded payload shorter than its size field",
         [](ArchiveBytes& a) {
             // Nothing follows this block, so the walk must fail on it alone.
             a.Block(KindSettingsBlock, Bytes{1, 2, 3, 4}, BlockCoded);
         },
         RecordDamaged},
        {"file data size that wraps 32 bits",
         [](ArchiveBytes& a) {
             a.Block(KindSettingsBlock, SettingsRecord());
             a.Block(KindLanguageTextsBlock, Texts("un"));
             // 0xFFFFFFF0 announced with 40 present: position plus size passes 2^32, and the walk
             // must report incomplete data rather than accept the wrapped sum.
             a.FileData(0xFFFFFFF0u, 40);
         },
         ArchiveIncomplete},
    };
    for (const auto& c : cases) {
        ResetGlobals();
        ArchiveBytes a;
        c.build(a);
        EXPECT_EQ(a.Walk(), c.code) << c.what;
        // A failed walk must free what it kept before returning.
        EXPECT_EQ(Archive.settingsRecord, nullptr) << c.what;  // freed again
    }
}

// A ChunkListBlock of `first`, `count` records (one chunk).
Bytes ChunkList(uint32_t first, uint32_t count)
{
    // Layout: signature, version, a 16-bit zero, the chunk count 1, then one chunk of five 32-bit
    // fields starting with the first record and the record count, and the coding method.
    Bytes r;
    Append32(r, ChunkListSignature);
    Append16(r, ChunkListVersion);
    Append16(r, 0);
    Append32(r, 1);
    for (uint32_t v : {first, count, 0u, 100u, 300u})
        Append32(r, v);
    Append32(r, ChunkLzma);
    return r;
}

// The chunk list belongs to the file list before it, of the same language: kept when it
// fits that list, the archive refused when it names records the list does not hold, comes
// before any list of its language, or comes twice; before the first language it is skipped
// as every language's list is.
TEST_F(ReaderRules, ChunkListFollowsItsFileList)
{
    // Three records, indices 0 to 2: ChunkList(1, 2) covers 1 and 2, while ChunkList(2, 2) would
    // reach index 3.
    const Bytes three = FileList({FileSpec(), FileSpec(), FileSpec()});
    struct Case {
        const char* what;
        std::function<void(ArchiveBytes&)> build;
        int code;
        bool kept;
    } cases[] = {
        {"after its list",
         [&](ArchiveBytes& a) {
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.Block(KindFileListBlock, three);
             a.Block(KindChunkListBlock, ChunkList(1, 2));
         },
         0, true},
        {"records beyond its list",
         [&](ArchiveBytes& a) {
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.Block(KindFileListBlock, three);
             a.Block(KindChunkListBlock, ChunkList(2, 2));
         },
         RecordDamaged, false},
        {"before any list of its language",
         [&](ArchiveBytes& a) {
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.Block(KindChunkListBlock, ChunkList(0, 1));
             a.Block(KindFileListBlock, three);
         },
         RecordDamaged, false},
        {"twice",
         [&](ArchiveBytes& a) {
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.Block(KindFileListBlock, three);
             a.Block(KindChunkListBlock, ChunkList(0, 1));
             a.Block(KindChunkListBlock, ChunkList(1, 1));
         },
         RecordDamaged, false},
        {"before the first language",
         [&](ArchiveBytes& a) {
             a.Block(KindChunkListBlock, ChunkList(0, 1));
             a.Block(KindLanguageTextsBlock, Texts("un"));
             a.Block(KindFileListBlock, three);
         },
         0, false},
    };
    for (const auto& c : cases) {
        ResetGlobals();
        ArchiveBytes a;
        // Every case starts with settings and ends with an empty file data block, so only the
        // order of the other blocks differs.
        a.Block(KindSettingsBlock, SettingsRecord());
        c.build(a);
        a.FileData(0, 0);
        ASSERT_EQ(a.Walk(), c.code) << c.what;
        // Only a successful walk holds records to select and free; a failing one frees its own.
        if (c.code == 0) {
            ASSERT_TRUE(SelectLanguage(0)) << c.what;
            EXPECT_EQ(CurrentChunkList() != nullptr, c.kept) << c.what;
            FreeArchive();
        }
    }
}

}  // namespace

namespace {

// The fuzz seeds are whole archives the reader accepts, so the fuzzer starts from inputs
// that reach every record kind (stored and coded with both methods, with a preview).
TEST_F(ReaderRules, FuzzSeedArchivesAreUsable)
{
    // ARCHIVE_FUZZ_SEEDS names the seed folder at build time; each seed must walk cleanly with two
    // languages and both kinds of picture.
    for (const char* name : {"archive_0", "archive_1", "archive_2"}) {
        Bytes a = ReadBinary(std::string(ARCHIVE_FUZZ_SEEDS) + "/" + name);
        ResetGlobals();
        // Called without a destination callback here.
        ASSERT_EQ(WalkArchiveInMemory(a.data(), a.size(), 0, false, 1024, 768), 0) << name;
        EXPECT_EQ(LanguageCount, 2u);
        EXPECT_NE(GetWizardPicture(2), nullptr);
        ASSERT_NE(GetBackdropPicture(), nullptr);  // the 1024 x 768 one: 8 pixels wide
        // GetI32 reads the width field of the bitmap header; 8 pixels marks the picture kept for
        // the 1024 by 768 size.
        EXPECT_EQ(GetI32(GetBackdropPicture() + DibHeaderOffset::biWidth), 8);
        FreeArchive();
    }
}

}  // namespace

// The library's walk fills the records and the reading state its caller owns and nothing
// else: two walks side by side keep their own records, the installer's program state and
// archive stay as they were, and the preview, the file data's place, the language count and
// each language's initial destination (through the caller's context) are in the state.
TEST_F(ReaderRules, AWalkFillsOnlyTheStateItsCallerOwns)
{
    // Archive a has two languages with default folders, a preview and 7 bytes of file data; b has
    // one language without a folder.
    ArchiveBytes a;
    a.Block(KindSettingsBlock, SettingsRecord());
    a.Block(KindLanguageTextsBlock, Texts("un", "C:\\Un"));
    a.Block(KindLanguageTextsBlock, Texts("deux", "C:\\Deux"));
    a.Block(KindPreviewBlock, Bytes{3, 0, 1, 0});
    a.FileData(7, 7);
    ArchiveBytes b;
    b.Block(KindSettingsBlock, SettingsRecord());
    b.Block(KindLanguageTextsBlock, Texts("seul"));
    b.FileData(0, 0);
    // A destination set beforehand, to check that neither walk changes it.
    CopyText(InstallDir, PathBufferSize, "C:\\Avant");

    // Each Walk owns its records and state, and its destructor frees the records even when an
    // assertion ends the test early.
    struct Walk {
        ArchiveRecords records{};
        ReaderState state;
        int calls = 0;
        ~Walk() { FreeArchiveRecords(&records); }
        int Run(const Bytes& bytes)
        {
            ArchiveSource source;
            MemoryCursor cursor;
            OpenMemorySource(&source, &cursor, bytes.data(), bytes.size());
            StartReading(&state, &records, false, 1024, 768);
            // The callback is a lambda without captures, which converts to a plain function
            // pointer, so it reaches this Walk through state.context.
            state.context = this;
            state.initialDestination = [](void* context, const LanguageTexts* texts, char* out) {
                // Counting calls shows the callback runs once per language: two for archive a.
                ++static_cast<Walk*>(context)->calls;
                if (texts->defaultFolder)
                    CopyText(out, DestinationBufferSize, texts->defaultFolder);
            };
            return WalkArchive(&source, 0, &state, nullptr);
        }
    } first, second;
    ASSERT_EQ(first.Run(a.bytes), 0);
    ASSERT_EQ(second.Run(b.bytes), 0);

    EXPECT_EQ(first.state.languageCount, 2u);
    EXPECT_EQ(first.calls, 2);
    EXPECT_STREQ(first.records.languages[0].destination, "C:\\Un");
    EXPECT_STREQ(first.records.languages[1].destination, "C:\\Deux");
    EXPECT_TRUE(first.state.preview);
    EXPECT_EQ(first.state.previewPage, 3u);
    EXPECT_EQ(first.state.previewLanguage, 1u);
    EXPECT_TRUE(first.state.fileData);
    EXPECT_EQ(first.state.fileDataSize, 7u);
    // The size field is the four bytes just before the seven data bytes at the archive's end.
    EXPECT_EQ(first.state.fileDataSizePos, uint32_t(a.bytes.size() - 7 - 4));
    EXPECT_EQ(second.state.languageCount, 1u);
    EXPECT_FALSE(second.state.preview);
    // The language without a default folder gets an empty destination.
    EXPECT_STREQ(second.records.languages[0].destination, "");
    EXPECT_NE(first.records.settingsRecord, second.records.settingsRecord);

    // The installer's state is its own to set, from the results (AdoptArchive).
    EXPECT_EQ(Archive.settingsRecord, nullptr);
    EXPECT_EQ(LanguageCount, 0u);
    EXPECT_EQ(CurrentLanguage, -1);
    EXPECT_STREQ(InstallDir, "C:\\Avant");
    EXPECT_FALSE(PreviewMode);
    EXPECT_EQ(FileDataSize, 0u);
    EXPECT_EQ(FileDataSizePos, 0u);
}
