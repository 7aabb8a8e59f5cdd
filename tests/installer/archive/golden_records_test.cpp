// The hand-written golden records read back through the installer's record code: the
// 172-byte file record, a file list with optional parts, and a language texts block.
#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/globals.h"
#include "archive/filelist.h"
#include "fixture_io.h"

namespace {

// An empty .bin fails here even when its .hex is missing too, so two empty results can never pass
// as a match.
TEST(GoldenRecords, HexSourcesAndBinariesAgree)
{
    for (const char* name : {"file_record_172", "file_list_3", "language_texts_2groups"}) {
        Bytes hex = ReadHex(FixturePath(std::string(name) + ".hex"));
        Bytes bin = Fixture(name);
        EXPECT_FALSE(bin.empty()) << name;
        EXPECT_EQ(hex, bin) << name;
    }
}

TEST(GoldenRecords, FileRecordOf172Bytes)
{
    Bytes r = Fixture("file_record_172");
    ASSERT_EQ(r.size(), 172u);
    FileRecordView v;
    ASSERT_EQ(ParseFileRecord(r.data(), uint32_t(r.size()), &v), RecordOk);
    EXPECT_EQ(v.recordSize, 172u);
    EXPECT_EQ(v.role, 0);
    EXPECT_EQ(v.flags, 0x0007E008u);
    // The masks below pin the bits of the flags the reader acts on: every system bit, file times
    // present, no version info.
    EXPECT_EQ(v.flags & AllSystems, AllSystems);
    EXPECT_TRUE(v.flags & HasFileTimes);
    EXPECT_FALSE(v.hasVersionInfo);
    EXPECT_EQ(v.checksum, 0x5A3C96E1u);
    EXPECT_EQ(v.size, 81920u);
    EXPECT_EQ(v.streamOffset, 468u);
    EXPECT_EQ(v.streamLength, 23817u);
    ASSERT_NE(v.fileTimes, nullptr);
    // With no version info, the file times start at offset 40 and take 24 bytes, up to the strings
    // at 64.
    EXPECT_EQ(v.fileTimes - r.data(), 40);
    EXPECT_EQ(GetU32(v.fileTimes + 20), 0x01C4CF20u);  // last write, high part
    const char* expected[] = {"Ravelin.exe",
                              "Ravelin menu contextuel",
                              "Configuration de Ravelin.lnk",
                              "",
                              "",
                              "Ravelin menu contextuel.lnk",
                              "",
                              "icone.ico",
                              "",
                              ""};
    // The parsed view and the direct lookup must give the same ten strings, the empty ones
    // included.
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(v.strings[i], expected[i]) << "string " << i;
        EXPECT_STREQ(FileRecordStringOf(r.data(), i), expected[i]) << "string " << i;
    }
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.strings[0]) - r.data(), 64);
}

TEST(GoldenRecords, FileListWalksOptionalParts)
{
    Bytes b = Fixture("file_list_3");
    ASSERT_EQ(CheckFileList(b.data(), uint32_t(b.size())), RecordOk);
    // The list opens with a 4-byte header, so the first record starts at 4 and the second at 4 +
    // 172 = 176.
    const unsigned char* rec = b.data() + 4;
    FileRecordView v;

    ReadFileRecord(rec, &v);
    EXPECT_EQ(v.recordSize, 172u);

    rec = NextFileRecord(rec);
    EXPECT_EQ(rec - b.data(), 176);
    ReadFileRecord(rec, &v);
    EXPECT_TRUE(v.hasVersionInfo);
    EXPECT_EQ(v.fileVersionMS, 0x00050001u);
    EXPECT_EQ(v.fileVersionLS, 0x0A280000u);
    EXPECT_EQ(v.languageId, 0x040Cu);
    // Version info moves both the times and the strings by 20 bytes: times at 60 instead of 40,
    // and strings at 84 instead of 64.
    EXPECT_EQ(v.fileTimes - rec, 60);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.strings[0]) - rec, 84);
    EXPECT_STREQ(v.strings[StringName], "ravhelp.dll");
    EXPECT_EQ(v.destination, DestSharedFile);
    EXPECT_TRUE(v.flags & SharedFile);

    rec = NextFileRecord(rec);
    ReadFileRecord(rec, &v);
    EXPECT_EQ(v.role, RoleUninstaller);
    EXPECT_EQ(v.flags, 0x0007E000u);
    EXPECT_EQ(v.checksum, 0u);
    EXPECT_EQ(v.size, 691u);
    EXPECT_STREQ(v.strings[StringName], "uninstall.exe");
    EXPECT_EQ(NextFileRecord(rec) - b.data(), 344);
}

TEST(GoldenRecords, RunTimeFlagsKeepTheLayoutBits)
{
    Bytes b = Fixture("file_list_3");
    unsigned char* second = NextFileRecord(b.data() + 4);
    // The second record already has other bits set; adding NeverOverwrite must leave them as they
    // are, which gives 0x0007E44A.
    SetFileRecordFlags(second, FileRecordFlags(second) | NeverOverwrite);
    EXPECT_EQ(FileRecordFlags(second), 0x0007E44Au);
    // The bits that decide the record's layout survive a zero write, so the name string is still
    // found at its offset afterwards.
    SetFileRecordFlags(second, 0);  // cannot drop versionInfo / fileTimes
    EXPECT_EQ(FileRecordFlags(second), CheckVersion | HasFileTimes);
    EXPECT_STREQ(FileRecordStringOf(second, StringName), "ravhelp.dll");
}

TEST(GoldenRecords, LanguageTextsFieldsAndGroups)
{
    Bytes r = Fixture("language_texts_2groups");
    LanguageTexts t;
    // The texts point into r: textGroups[3] lies at r + 167, so r must outlive t.
    ASSERT_EQ(LoadLanguageTexts(r.data(), uint32_t(r.size()), &t), RecordOk);
    EXPECT_EQ(t.options, FolderChangeable | RegisterUninstall);
    EXPECT_EQ(t.moreOptions, InstallBeforeEndPage);
    EXPECT_STREQ(t.productName, "Ravelin");
    EXPECT_EQ(t.secondName, nullptr);
    EXPECT_EQ(t.folderRegistryRoot, FolderRootLocalMachine);
    EXPECT_STREQ(t.folderRegistryKey, "Software\\Ravelin");
    EXPECT_STREQ(t.folderRegistryValue, "Dossier");
    EXPECT_STREQ(t.defaultFolder, "#Program Files#\\Ravelin");
    EXPECT_EQ(t.folderIniFile, nullptr);
    EXPECT_EQ(t.pageSequence[3], PageType::EndPage);
    EXPECT_EQ(t.pageSequence[4], PageSequenceEnd);
    // Only groups 3 and 7 are present in this record.
    for (int g : {0, 1, 2, 4, 5, 6, 8, 9})
        EXPECT_EQ(t.textGroups[g], nullptr) << g;
    EXPECT_EQ(t.textGroups[3] - r.data(), 167);
    EXPECT_EQ(t.textGroups[7] - r.data(), 199);
}

// GetText over the golden texts: indexes, empty strings, absent groups, bounds.
TEST(GoldenRecords, GetTextLooksUpGroupAndIndex)
{
    Bytes r = Fixture("language_texts_2groups");
    LanguageTexts t;
    ASSERT_EQ(LoadLanguageTexts(r.data(), uint32_t(r.size()), &t), RecordOk);
    // GetText reads the global CurrentTexts, so it has to point at t for these lookups to reach
    // the groups.
    CurrentTexts = &t;
    struct Case {
        int group, index;
        const char* text;
    } cases[] = {
        {3, 0, "Dossier de destination"},
        {3, 1, ""},       // an empty string inside the group
        {3, 2, "%d Mo"},  // keeps its index after the empty one
        {3, 3, ""},       // beyond the count
        {3, 65535, ""},
        {3, -1, ""},                           // taken as 65535
        {3, 65536, "Dossier de destination"},  // taken as a 16-bit index: 0
        {7, 0, "Installation de Ravelin"},
        {7, 1, "Pr\xe9paration"},
        {7, 31, ""},
        {0, 0, ""},   // absent group
        {10, 0, ""},  // no such group
        {-1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetText(c.group, c.index), c.text) << c.group << "." << c.index;
    // The global is cleared so it never points at t once t is gone; after that every lookup gives
    // an empty string.
    CurrentTexts = nullptr;
    EXPECT_STREQ(GetText(3, 0), "");
}

}  // namespace
