// The archive reader over real program files: block walking, languages, the backdrop
// picture choice, completeness (normal, preview, post-restart), damaged and cut files,
// coded records, and the file decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/decode.h"
#include "archive/filelist.h"
#include "fixture_io.h"
#include "wine_support.h"

namespace {

// Each test reads setups into the reader's global state (LanguageCount, FileCount, Archive, Shown
// and the rest). TearDown releases it with FreeArchive after every test, so no test sees another
// test's archive.
class Reader : public ::testing::Test {
protected:
    void TearDown() override { FreeArchive(); }
};

// Headers of length 0 and blocks of kinds the reader does not handle sit between the real
// settings, texts and file list. The read must still find exactly one language, two files and the
// file data behind them.
TEST_F(Reader, SkipsUnknownKindsAndZeroLengthHeaders)
{
    SetupFile s;
    s.Header(KindSettingsBlock, 0, 0);       // length 0: skipped, not read
    s.Header(KindLanguageTextsBlock, 0, 0);  // not a language either
    // The unhandled blocks carry payloads of 100, 3 and 1 bytes. The reader must step over each by
    // its header length; a wrong step would misalign every header that follows.
    s.Block(0x1439, Bytes(100, 0xEE));
    s.Block(KindSettingsBlock, SettingsRecord());
    s.Header(0x2222, 0, 0);
    s.Block(KindLanguageTextsBlock, LanguageTextsRecord(TextsWithMessages("Un")));
    s.Block(0x1439, Bytes(3, 0xEE));
    s.Block(KindFileListBlock, FileList({FileSpec{}, FileSpec{}}));
    s.Block(0x6000, Bytes(1, 0));
    s.FileData(4, {1, 2, 3, 4}, 0);  // the file data header keeps its length 0
    ASSERT_TRUE(ReadSetup(s.Write("unknown.exe")));
    EXPECT_EQ(LanguageCount, 1u);
    EXPECT_STREQ(GetText(7, 0), "Un");
    EXPECT_EQ(FileCount, 2u);
    // The u32 data size sits in the 4 bytes just before FileDataStart. The 4 announced bytes give
    // FileDataSize 4, while the header's own length field stays 0.
    EXPECT_EQ(FileDataStart, s.fileDataStart);
    EXPECT_EQ(FileDataSizePos, s.fileDataStart - 4);
    EXPECT_EQ(FileDataSize, 4u);
    // Without an argument, SetupFile puts the magic at 4096, as SetupFile(4096) does below. The
    // archive starts right after the magic.
    EXPECT_EQ(ArchiveStart, 4096u + MagicSize);
    // Shown counts message boxes; a successful read shows none.
    EXPECT_EQ(Shown.count, 0);

    // A FileDataBlock header's length is not used.
    SetupFile t;
    t.Basics();
    // If the reader used the header length 0x12345678, it would run far past the file.
    // FileDataSize must still come from the 2 announced bytes.
    t.FileData(2, {7, 7}, 0x12345678);
    ASSERT_TRUE(ReadSetup(t.Write("datalength.exe")));
    EXPECT_EQ(FileDataSize, 2u);
}

// Two languages, each with its own texts, file list and registry list. Language B's blocks are
// coded with zlib and bzip2, so decoding must not mix up which language a block belongs to.
TEST_F(Reader, KeepsTwoLanguagesApart)
{
    SetupFile s;
    s.Block(KindSettingsBlock, SettingsRecord());
    TextsSpec a = TextsWithMessages("Langue A");
    a.defaultFolder = "C:\\A";
    TextsSpec b = TextsWithMessages("Langue B");
    b.defaultFolder = "C:\\B";
    s.Block(KindLanguageTextsBlock, LanguageTextsRecord(a));
    // The file list and registry list that follow A's texts are the ones checked for language A
    // below. The later pair is checked for B.
    s.Block(KindFileListBlock, FileList({FileSpec{AllSystems, 0, 0, 0, 0, 1, {"a.txt"}}}));
    s.Block(KindRegistryListBlock, Bytes(4, 'A'));
    s.Block(KindLanguageTextsBlock, LanguageTextsRecord(b), Zlib);
    s.Block(KindRegistryListBlock, Bytes(6, 'B'), Bzip2);
    s.Block(KindFileListBlock, FileList({FileSpec{AllSystems, 0, 0, 0, 0, 1, {"b1.txt"}},
                                         FileSpec{AllSystems, 0, 0, 0, 0, 1, {"b2.txt"}}}));
    s.FileData(0, {});
    ASSERT_TRUE(ReadSetup(s.Write("twolanguages.exe")));
    EXPECT_EQ(LanguageCount, 2u);
    // After the read, language 0 is selected, so the globals show A's texts, folder, files and
    // registry list.
    EXPECT_EQ(CurrentLanguage, 0);
    uint32_t size;
    EXPECT_STREQ(GetText(7, 0), "Langue A");
    // InstallDir comes from the current language's defaultFolder.
    EXPECT_STREQ(InstallDir, "C:\\A");
    ASSERT_EQ(FileCount, 1u);
    EXPECT_STREQ(FileRecordStringOf(FileRecords, StringName), "a.txt");
    const unsigned char* list = CurrentRegistryList(&size);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(list[0], 'A');

    // One SelectLanguage call switches every per-language view at once: texts, InstallDir,
    // FileCount and FileRecords, and the registry list.
    ASSERT_TRUE(SelectLanguage(1));
    EXPECT_STREQ(GetText(7, 0), "Langue B");
    EXPECT_STREQ(InstallDir, "C:\\B");
    ASSERT_EQ(FileCount, 2u);
    // NextFileRecord steps from the first record to the second, b2.txt.
    EXPECT_STREQ(FileRecordStringOf(NextFileRecord(FileRecords), StringName), "b2.txt");
    list = CurrentRegistryList(&size);
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(list[5], 'B');
}

// Only the picture chosen for the screen is decoded: the others are coded with a method
// the reader rejects, and would fail the read.
TEST_F(Reader, DecodesOnlyThePictureChosenForTheScreen)
{
    // The three sizes are smaller than, equal to and larger than the screen. Index 1 matches
    // exactly, so only the second picture (16 x 8, fill 2) may be decoded.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    SetupFile s;
    s.Basics();
    s.Block(KindWizardPictureBlock, WizardPictures({Dib(16, 16, 8), Dib(8, 8, 24)}), Zlib);
    s.Block(KindScreenSizesBlock, ScreenSizes({{w - 100, h - 100}, {w, h}, {w + 100, h + 100}}));
    // Decoding a Method3 block fails the read (see RefusesDamagedBlocksWithoutMessage). A passing
    // read therefore proves pictures 0 and 2 were never decoded.
    s.Block(KindBackdropPictureBlock, BmpFile(10, 10, 1), Method3);
    s.Block(KindBackdropPictureBlock, BmpFile(16, 8, 2), Zlib);
    s.Block(KindBackdropPictureBlock, BmpFile(12, 12, 3), Method3);
    s.FileData(0, {});
    std::string path = s.Write("pictures.exe");
    ASSERT_TRUE(ReadSetup(path));
    const unsigned char* picture = GetBackdropPicture();
    ASSERT_NE(picture, nullptr);
    // A width of 16 and a first pixel byte of 2 identify the second BMP.
    EXPECT_EQ(GetI32(picture + DibHeaderOffset::biWidth), 16);
    EXPECT_EQ(DibPixels(picture, BackdropDib)[0], 2);
    // With two wizard pictures, 2 is the last index that yields a picture, and 3 gives null.
    ASSERT_NE(GetWizardPicture(2), nullptr);
    EXPECT_EQ(GetWizardPicture(3), nullptr);

    // The post-restart run reads no pictures and no screen sizes at all.
    ASSERT_TRUE(ReadSetup(path, 1));
    EXPECT_EQ(GetBackdropPicture(), nullptr);
    EXPECT_EQ(GetWizardPicture(1), nullptr);
}

// Without a ScreenSizesBlock no backdrop index can be chosen, so even a valid stored BMP stays
// unread.
TEST_F(Reader, NoScreenSizesMeansNoPicture)
{
    SetupFile s;
    s.Basics();
    s.Block(KindBackdropPictureBlock, BmpFile(16, 8, 2));
    s.FileData(0, {});
    ASSERT_TRUE(ReadSetup(s.Write("nosizes.exe")));
    EXPECT_EQ(GetBackdropPicture(), nullptr);
}

TEST_F(Reader, PreviewNeedsNoFileData)
{
    // build writes two languages, an optional preview block and optional file data. The file data
    // is cut short: 1000 bytes announced, 10 present.
    auto build = [](bool preview, bool fileData) {
        SetupFile s;
        s.Block(KindSettingsBlock, SettingsRecord());
        s.Block(KindLanguageTextsBlock, LanguageTextsRecord(TextsWithMessages("Un")));
        s.Block(KindLanguageTextsBlock, LanguageTextsRecord(TextsWithMessages("Deux")));
        if (preview)
            s.Block(KindPreviewBlock, Bytes{3, 0, 1, 0});
        if (fileData)
            s.FileData(1000, Bytes(10, 0));  // announces more than the file holds
        return s;
    };
    // The preview read succeeds even though the file data is cut, so preview runs skip the
    // completeness check.
    ASSERT_TRUE(ReadSetup(build(true, true).Write("preview.exe")));
    EXPECT_TRUE(PreviewMode);
    EXPECT_EQ(PreviewPage, 3);
    EXPECT_EQ(CurrentLanguage, 1);
    EXPECT_STREQ(GetText(7, 0), "Deux");
    EXPECT_EQ(Shown.count, 0);

    // Without the preview block, the same cut data fails and one message box appears. Its text
    // comes from the language texts: the next test, with no group 7, shows nothing.
    EXPECT_FALSE(ReadSetup(build(false, true).Write("nopreview.exe")));
    EXPECT_FALSE(PreviewMode);
    EXPECT_EQ(Shown.count, 1);
    EXPECT_EQ(Shown.text, "Ce fichier contient des donn\xe9"
                          "es invalides.");
    EXPECT_EQ(Shown.style, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(Archive.settingsRecord, nullptr);  // nothing is kept

    // Preview still needs a file data header: without one, the read fails, and silently. Shown is
    // counted again for each read, since it drops from 1 back to 0.
    EXPECT_FALSE(ReadSetup(build(true, false).Write("nodatablock.exe")));
    EXPECT_EQ(Shown.count, 0);
}

TEST_F(Reader, IncompleteArchiveWithoutItsMessageShowsNothing)
{
    SetupFile s;
    s.Basics(TextsSpec());  // no group 7
    // 50 bytes are announced and 49 are present, one short. The read fails, but with no group 7
    // there is no text to show.
    s.FileData(50, Bytes(49, 0));
    EXPECT_FALSE(ReadSetup(s.Write("nomessage.exe")));
    EXPECT_EQ(Shown.count, 0);
}

// A whole file is read first to prove the builder is sound. Then copies are cut at chosen points.
TEST_F(Reader, CutProgramFiles)
{
    SetupFile s;
    s.Basics(TextsWithMessages());
    s.Block(KindUninstallerBlock, Bytes(5000, 'U'), Bzip2);
    s.FileData(300, Bytes(300, 0x33));
    ASSERT_TRUE(ReadSetup(s.Write("whole.exe")));
    // The bzip2 uninstaller decodes back to all 5000 bytes.
    EXPECT_EQ(Archive.uninstallerSize, 5000u);
    EXPECT_EQ(Archive.uninstaller[4999], 'U');

    // keep is how many bytes of the whole file remain; messages is how many boxes the failure
    // shows. Only cuts at or after fileDataStart, where the data size is still readable, reach the
    // incomplete-archive message. Every earlier cut is refused silently, as damage.
    struct Case {
        const char* what;
        size_t keep;
        int messages;
    } cases[] = {
        {"inside the file data", s.bytes.size() - 1, 1},
        {"just after the data size", s.fileDataStart, 1},
        {"inside the data size", s.fileDataStart - 2, 0},
        {"inside the file data header", s.fileDataStart - 6, 0},
        {"inside the uninstaller block", s.fileDataStart - 20, 0},
        {"inside the magic", 4096 + 3, 0},
    };
    for (const auto& c : cases) {
        // Each case copies the builder, so every cut starts again from the whole file.
        SetupFile cut = s;
        cut.bytes.resize(c.keep);
        EXPECT_FALSE(ReadSetup(cut.Write("cut.exe"))) << c.what;
        EXPECT_EQ(Shown.count, c.messages) << c.what;
    }
}

TEST_F(Reader, PostRestartCopyEndsAtTheFileData)
{
    SetupFile s;
    s.Basics(TextsWithMessages());
    TextsSpec second = TextsWithMessages("Deux");
    s.Block(KindLanguageTextsBlock, LanguageTextsRecord(second));
    s.FileData(5000, {});  // the copy: program and archive up to FileDataStart
    std::string exact = s.Write("copy.exe");
    // Mode 2 reads a copy that ends exactly at FileDataStart. The 5000 announced bytes are not
    // required there.
    ASSERT_TRUE(ReadSetup(exact, 2));
    EXPECT_EQ(FileDataStart, s.bytes.size());
    EXPECT_EQ(CurrentLanguage, 0);  // the entry selects /B's language afterwards
    // The second language, index 1, holds Deux, so the test expects PostRestartLanguage to be 2.
    ASSERT_TRUE(SelectLanguage(PostRestartLanguage - 1));
    EXPECT_STREQ(GetText(7, 0), "Deux");

    // One byte beyond FileDataStart makes the copy fail in mode 2, with the message shown.
    SetupFile longer = s;
    longer.bytes.push_back(0);
    EXPECT_FALSE(ReadSetup(longer.Write("copy1.exe"), 2));
    EXPECT_EQ(Shown.count, 1);

    // The same copy in a normal run lacks its file data.
    EXPECT_FALSE(ReadSetup(exact, 0));
    EXPECT_EQ(Shown.count, 1);
}

// The same three records are written stored, zlib-coded and bzip2-coded. Each read must give
// byte-identical records and the same parsed values.
TEST_F(Reader, CodedRecordsReadLikeStoredOnes)
{
    Settings views[3];
    Coding codings[] = {Stored, Zlib, Bzip2};
    for (int i = 0; i < 3; ++i) {
        SetupFile s;
        s.Block(KindSettingsBlock, SettingsRecord(), codings[i]);
        s.Block(KindLanguageTextsBlock, LanguageTextsRecord(TextsWithMessages("Codé")), codings[i]);
        s.Block(KindFileListBlock, Fixture("file_list_3"), codings[i]);
        s.FileData(0, {});
        ASSERT_TRUE(ReadSetup(s.Write("coded.exe"))) << i;
        // Settings points into its own record buffer. Runs are therefore compared by value fields
        // and by offsets from record, never by raw pointers.
        views[i] = Archive.settings;
        EXPECT_EQ(Archive.settings.size, SettingsRecord().size());
        // The decoded settings bytes must equal the builder's bytes exactly.
        EXPECT_EQ(
            0, std::memcmp(Archive.settingsRecord, SettingsRecord().data(), Archive.settings.size));
        EXPECT_STREQ(GetText(7, 0), "Codé");
        EXPECT_EQ(FileCount, 3u);
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(views[i].wizardWidth, views[0].wizardWidth);
        EXPECT_EQ(views[i].barControlCount, views[0].barControlCount);
        EXPECT_EQ(views[i].pageLayouts[3] - views[i].record,
                  views[0].pageLayouts[3] - views[0].record);
    }
}

// Each case adds one damaged block after valid basics. The read must fail, show nothing and keep
// nothing, unlike an incomplete archive, which shows a message.
TEST_F(Reader, RefusesDamagedBlocksWithoutMessage)
{
    struct Case {
        const char* what;
        std::function<void(SetupFile&)> add;
    } cases[] = {
        {"method 3",
         [](SetupFile& s) {
             // A title block is decoded rather than skipped, so its Method3 coding is refused.
             s.Block(KindTitleBlock, Bytes{'T', 0}, Method3);
         }},
        {"stream that does not decode",
         [](SetupFile& s) {
             // A coded payload: u32 decoded size 100, the method byte, then 40 bytes of 0xA5 that
             // do not form a valid stream. The header marks it BlockCoded.
             Bytes payload;
             Append32(payload, 100);
             payload.push_back(MethodZlib);
             payload.resize(payload.size() + 40, 0xA5);
             s.Header(KindTitleBlock, BlockCoded, uint32_t(payload.size()));
             AppendBytes(s.bytes, payload);
         }},
        {"text group past its record",
         [](SetupFile& s) {
             Bytes t = LanguageTextsRecord(TextsWithMessages());
             // Group offsets are u32s, 4 bytes per group, so group 7's field is at +28. It is
             // pointed 100 bytes past the record's end.
             Put32(t, LanguageTextsOffset::textGroups + 4 * 7, uint32_t(t.size()) + 100);
             s.Block(KindLanguageTextsBlock, t);
         }},
        {"file record past its list",
         [](SetupFile& s) {
             Bytes list = Fixture("file_list_3");
             // The fixture holds three records; a count of 4 asks for one more than the list
             // contains.
             Put32(list, 0, 4);
             s.Block(KindFileListBlock, list, Zlib);
         }},
        {"page layout past the settings",
         [](SetupFile& s) {
             Bytes settings = SettingsRecord();
             // +8 is the offset field of layout slot 2.
             Put32(settings, SettingsOffset::pageLayoutOffsets + 8, 0x7FFFFFFF);
             s.Block(KindSettingsBlock, settings);
         }},
        {"picture rows past the block",
         [](SetupFile& s) {
             Bytes pictures = WizardPictures({Dib(16, 16, 8)});
             // 16 bytes are cut from the end of the picture's pixel rows.
             pictures.resize(pictures.size() - 16);
             s.Block(KindWizardPictureBlock, pictures);
         }},
        {"screen sizes past the block",
         [](SetupFile& s) {
             Bytes sizes = ScreenSizes({{640, 480}});
             // A count of 1000, with one entry present.
             Put32(sizes, 0, 1000);
             s.Block(KindScreenSizesBlock, sizes);
         }},
        {"title without its end",
         [](SetupFile& s) {
             s.Block(KindTitleBlock, Bytes{'T', 'T'});
         }},
        {"block length past the file", [](SetupFile& s) { s.Header(0x1439, 0, 0xFFFFFFF0u); }},
        {"decoded size of nearly 4 GiB",
         [](SetupFile& s) {
             // A 64-bit build could allocate it: refused as no memory, before any decoding.
             Bytes payload;
             Append32(payload, 0xFFFFFFF0u);
             payload.push_back(MethodZlib);
             payload.resize(payload.size() + 8, 0);
             // The whole block is only 13 bytes (4 + 1 + 8). The refusal therefore has to come
             // from the announced size alone.
             s.Header(KindTitleBlock, BlockCoded, uint32_t(payload.size()));
             AppendBytes(s.bytes, payload);
         }},
    };
    for (const auto& c : cases) {
        SetupFile s;
        s.Basics(TextsWithMessages());
        c.add(s);
        s.FileData(0, {});
        EXPECT_FALSE(ReadSetup(s.Write("damaged.exe"))) << c.what;
        EXPECT_EQ(Shown.count, 0) << c.what;
        // A null settingsRecord shows that nothing from the failed read was kept.
        EXPECT_EQ(Archive.settingsRecord, nullptr) << c.what;
    }
}

TEST_F(Reader, FindsTheFirstMagicInsideTheWindow)
{
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    // A magic before offset 1020 is not looked at; the first one after it counts.
    SetupFile s(4096);
    // This copy of the magic at 1000 lies before the window, which starts at 1020. It must be
    // passed over in favour of the one at 4096.
    std::memcpy(&s.bytes[1000], magic, MagicSize);
    s.Basics();
    s.FileData(0, {});
    ASSERT_TRUE(ReadSetup(s.Write("early.exe")));
    EXPECT_EQ(ArchiveStart, 4096u + MagicSize);

    // A magic that starts at 1020 is found; one beyond the window is not.
    SetupFile first(1020);
    first.Basics();
    first.FileData(0, {});
    ASSERT_TRUE(ReadSetup(first.Write("at1020.exe")));
    EXPECT_EQ(ArchiveStart, 1020u + MagicSize);

    // The whole magic must lie before offset 200000. One ending exactly there (last) is found; one
    // starting at 200000 - 5 (late) is not.
    SetupFile late(200000 - 5);
    late.Basics();
    late.FileData(0, {});
    EXPECT_FALSE(ReadSetup(late.Write("late.exe")));
    SetupFile last(200000 - MagicSize);
    last.Basics();
    last.FileData(0, {});
    EXPECT_TRUE(ReadSetup(last.Write("last.exe")));

    // A missing file and a 10-byte file both fail.
    EXPECT_FALSE(ReadSetup(TestFolder("setups") + "\\missing.exe"));
    SetupFile tiny(10);
    EXPECT_FALSE(ReadSetup(tiny.Write("tiny.exe")));
}

TEST_F(Reader, TextsOfTheGoldenLanguageBlock)
{
    SetupFile s;
    s.Block(KindSettingsBlock, SettingsRecord());
    s.Block(KindLanguageTextsBlock, Fixture("language_texts_2groups"), Bzip2);
    s.FileData(0, {});
    ASSERT_TRUE(ReadSetup(s.Write("golden.exe")));
    // GetText gives an empty string, never null, for an empty string in a group, an index past its
    // group (up to 65535) and a group the record lacks (8, 12).
    struct Case {
        int group, index;
        const char* text;
    } cases[] = {
        {3, 0, "Dossier de destination"},
        {3, 1, ""},
        {3, 2, "%d Mo"},
        {3, 3, ""},
        {3, 65535, ""},
        {7, 0, "Installation de Ravelin"},
        {7, 1, "Pr\xe9paration"},
        {7, 31, ""},
        {8, 0, ""},
        {12, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetText(c.group, c.index), c.text) << c.group << "." << c.index;
    EXPECT_STREQ(CurrentTexts->productName, "Ravelin");
}

// DecodeToFile over real files: the empty stream, and count and checksum of a file.
TEST_F(Reader, DecodeToFileCountsAndSums)
{
    std::string folder = TestFolder("decode");
    Bytes data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * 7) ^ (i >> 9));
    Bytes source = {MethodZlib};  // an empty stream: the method alone
    AppendBytes(source, CodedUnit(MethodZlib, data));
    // Lengths leave out the single method byte at offset 0. So the zlib unit spans secondLength
    // bytes from offset 1, and the bzip2 unit follows it.
    size_t secondLength = source.size() - 1;
    AppendBytes(source, CodedUnit(MethodBzip2, data));
    size_t thirdLength = source.size() - 1 - secondLength;
    WriteWholeFile(folder + "\\data.bin", source);

    FileHandle in = OpenExisting((folder + "\\data.bin").c_str(), OpenRead);
    ASSERT_NE(in, NO_FILE);
    std::string outPath = folder + "\\out.bin";
    FileHandle out = CreateAlways(outPath.c_str());
    // count and sum start at 9, so the zeros checked next prove the call wrote them.
    uint32_t count = 9, sum = 9;
    // A length of 1 covers only the method byte: nothing is written, and count and sum come back
    // 0.
    EXPECT_EQ(DecodeToFile(out, in, 1, &count, &sum), DecodeOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(sum, 0u);
    CloseFile(out);
    EXPECT_TRUE(ReadWholeFile(outPath).empty());

    // The same input handle reads on. Each call uses exactly its coded length, so the second call
    // starts right at the bzip2 unit.
    for (size_t length : {secondLength, thirdLength}) {
        out = CreateAlways(outPath.c_str());
        EXPECT_EQ(DecodeToFile(out, in, uint32_t(length), &count, &sum), DecodeOk);
        CloseFile(out);
        EXPECT_EQ(count, data.size());
        // The checksum is RollingSum seeded with 0 over the whole decoded data.
        EXPECT_EQ(sum, RollingSum(0, data.data(), uint32_t(data.size())));
        EXPECT_EQ(ReadWholeFile(outPath), data);
    }
    // The source is used up: a further read fails.
    out = CreateAlways(outPath.c_str());
    EXPECT_EQ(DecodeToFile(out, in, 10, nullptr, nullptr), DecodeCodecError);
    CloseFile(out);
    CloseFile(in);
}

TEST_F(Reader, DecodeToMemoryFromAFile)
{
    std::string folder = TestFolder("decode");
    Bytes data(3000, 'm');
    Bytes unit = CodedUnit(MethodBzip2, data);
    unit.resize(unit.size() + 10000, 0);  // the stream ends inside the first 8192 bytes
    WriteWholeFile(folder + "\\unit.bin", unit);
    FileHandle in = OpenExisting((folder + "\\unit.bin").c_str(), OpenRead);
    // out has room for exactly the decoded size, which is passed as the third argument.
    Bytes out(data.size());
    // Coded length 0: the size of the source file counts as the coded bytes.
    EXPECT_EQ(DecodeToMemory(out.data(), in, uint32_t(out.size()), 0), DecodeOk);
    EXPECT_EQ(out, data);
    CloseFile(in);
}

}  // namespace
