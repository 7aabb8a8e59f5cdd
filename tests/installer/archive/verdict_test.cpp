// The verdicts of `packager verify` and `inspect` on a table of setup programs: each is read
// by the installer's block walk into the installer's state (the archive library over the
// bytes in memory, as the stub reads its file), and verify and inspect, formatters over the
// same library, must accept and refuse the same ones and say why. Then what only verify and
// inspect judge: a file's checksum, inspect's exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/archive.h"
#include "codec_helpers.h"
#include "commands.h"
#include "core/globals.h"
#include "test_records.h"

namespace {

namespace fs = std::filesystem;

// The magic comes after this many filler bytes, so FindArchiveMagic must search past a leading
// part.
constexpr uint32_t StubSize = 1024;  // a stand-in for the stub, before the magic

// A setup program under construction: stub, magic, blocks.
struct Program {
    // The whole program image. Each builder appends to it, and tests resize it directly to cut the
    // file.
    Bytes bytes;
    Program()
    {
        bytes.assign(StubSize, 0x90);
        unsigned char magic[MagicSize];
        ComposeArchiveMagic(magic);
        bytes.insert(bytes.end(), magic, magic + MagicSize);
    }
    // Appends one block header and its payload through AppendBlock; flags such as BlockCoded mark
    // a coded payload.
    void Block(uint16_t kind, const Bytes& payload, uint16_t flags = 0)
    {
        AppendBlock(bytes, kind, payload.data(), uint32_t(payload.size()), flags);
    }
    // A coded payload: decoded size, method byte, stream.
    void Coded(uint16_t kind, uint32_t decodedSize, const Bytes& unit)
    {
        Bytes p;
        // The announced size is independent of the stream. This lets cases announce 40 bytes for a
        // 6-byte title, or 0xFFFFFFF0.
        Append32(p, decodedSize);
        AppendBytes(p, unit);
        Block(kind, p, BlockCoded);
    }
    void FileData(uint32_t announced, const Bytes& data = {})
    {
        // The block's own length is zero. The 4-byte announced size and the data follow outside
        // that count, so announcing 100 and giving 99 bytes leaves the archive incomplete.
        AppendBlock(bytes, KindFileDataBlock, nullptr, 0);
        Append32(bytes, announced);
        AppendBytes(bytes, data);
    }
    // Settings plus one language's texts. The table shows the walk refuses an archive without
    // settings, and one without a file data block even when this is present.
    void Usable()
    {
        Block(KindSettingsBlock, SettingsRecord());
        Block(KindLanguageTextsBlock, Texts());
    }
    static Bytes Texts()
    {
        TextsSpec t;
        t.groups = {{7, {"Titre"}}};
        return LanguageTextsRecord(t);
    }
};

// The installer's verdict: its walk over the bytes, for each screen that picks another
// backdrop picture. 0 = accepted.
int InstallerCode(const Bytes& program)
{
    // Keeps the first nonzero code across both screen sizes, so a backdrop picture read at only
    // one size still fails the archive.
    int worst = 0;
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        // Globals are reset before each walk, and the archive is freed after it, so one size's
        // load leaves nothing behind for the next.
        ResetGlobals();
        ArchiveSource source;
        MemoryCursor cursor;
        OpenMemorySource(&source, &cursor, program.data(), program.size());
        // The search buffer FindArchiveMagic uses must span both the skip and the search length.
        Bytes search(ArchiveSearchSkip + ArchiveSearchLength);
        uint32_t start = 0;
        if (!FindArchiveMagic(&source, search.data(), &start))
            return -1;
        // The walk does not run as after a restart; w and h give the screen size the backdrop
        // choice is made for.
        int code = LoadArchive(&source, start, false, w, h, nullptr);
        FreeArchive();
        if (code && !worst)
            worst = code;
    }
    return worst;
}

class Verdict : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart; TearDown removes the folder with
        // its contents.
        dir = fs::temp_directory_path() / ("verdict_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const Bytes& program)
    {
        // Each call overwrites the same setup.exe, so Verify and Inspect each see the program they
        // were given.
        std::string path = (dir / "setup.exe").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
        return path;
    }
    int Verify(const Bytes& program, std::string* text = nullptr)
    {
        std::ostringstream out, err;
        int rc = pkg::runVerify({Write(program), false}, out, err);
        if (text)
            *text = out.str() + err.str();
        return rc;
    }
    int Inspect(const Bytes& program, std::string* text = nullptr)
    {
        std::ostringstream out, err;
        int rc = pkg::runInspect({Write(program), true, true}, out, err);
        if (text)
            *text = out.str() + err.str();
        return rc;
    }
    fs::path dir;
};

TEST_F(Verdict, InstallerAndVerifyAcceptAndRefuseTheSameArchives)
{
    const Bytes title = {'T', 'i', 't', 'r', 'e', 0};
    struct Case {
        const char* what;
        std::function<void(Program&)> build;
        int installer;     // the walk's code; 0 accepted
        const char* note;  // a text verify notes (accepted archives), or null
    } cases[] = {
        {"a usable archive",
         [](Program& p) {
             p.Usable();
             p.FileData(0);
         },
         0, nullptr},
        {"an unknown kind, coded with an unknown method, is skipped",
         [](Program& p) {
             p.Usable();
             p.Coded(0x1439, 100, Bytes{9, 1, 2, 3, 4});
             p.FileData(0);
         },
         0, "not a kind the installer reads"},
        {"empty headers of known kinds, coded ones too, are skipped",
         [](Program& p) {
             // These empty coded headers carry no decoded-size word, yet they are skipped, while a
             // 4-byte coded payload with no method byte is RecordDamaged.
             AppendBlock(p.bytes, KindTitleBlock, nullptr, 0, BlockCoded);
             AppendBlock(p.bytes, KindSettingsBlock, nullptr, 0, BlockCoded);
             AppendBlock(p.bytes, KindLanguageTextsBlock, nullptr, 0);
             p.Usable();
             AppendBlock(p.bytes, KindFileListBlock, nullptr, 0, BlockCoded);
             p.FileData(0);
         },
         0, "is empty; the installer skips it"},
        {"a file list before any language is skipped, however damaged",
         [](Program& p) {
             p.Block(KindSettingsBlock, SettingsRecord());
             p.Coded(KindFileListBlock, 50, Bytes{7, 7, 7});
             p.Block(KindLanguageTextsBlock, Program::Texts());
             p.FileData(0);
         },
         0, "belongs to no language"},
        {"a stream shorter than its announced size leaves zeros",
         [&](Program& p) {
             p.Usable();
             // 40 bytes are announced for a 6-byte title, so the rest of the decoded record stays
             // zero.
             p.Coded(KindTitleBlock, 40, CodedUnit(MethodZlib, title));
             p.FileData(0);
         },
         0, nullptr},
        {"a file cut inside a block",
         [](Program& p) {
             p.Usable();
             // Cutting 10 bytes ends the file inside the language texts block, before any file
             // data.
             p.bytes.resize(p.bytes.size() - 10);
         },
         1, nullptr},
        {"no file data block", [](Program& p) { p.Usable(); }, 1, nullptr},
        {"file data announced but missing",
         [](Program& p) {
             p.Usable();
             p.FileData(100, Bytes(99, 1));
         },
         ArchiveIncomplete, nullptr},
        {"a huge decoded size",
         [&](Program& p) {
             p.Usable();
             // Both this size and MaxRecordSize + 1 give code 5, so one byte past the limit is
             // already refused.
             p.Coded(KindTitleBlock, 0xFFFFFFF0u, CodedUnit(MethodZlib, title));
             p.FileData(0);
         },
         5, nullptr},
        {"a decoded size just beyond the largest record",
         [&](Program& p) {
             p.Usable();
             p.Coded(KindTitleBlock, MaxRecordSize + 1, CodedUnit(MethodZlib, title));
             p.FileData(0);
         },
         5, nullptr},
        {"a coded payload of 4 bytes (no method byte)",
         [](Program& p) {
             p.Usable();
             p.Block(KindTitleBlock, Bytes{6, 0, 0, 0}, BlockCoded);
             p.FileData(0);
         },
         RecordDamaged, nullptr},
        {"a known kind coded with method 3",
         [&](Program& p) {
             p.Usable();
             Bytes unit = CodedUnit(MethodZlib, title);
             // The first byte of the unit is its method byte.
             unit[0] = 3;
             p.Coded(KindTitleBlock, 6, unit);
             p.FileData(0);
         },
         RecordDamaged, nullptr},
        {"a damaged record (title without its end)",
         [](Program& p) {
             p.Usable();
             p.Block(KindTitleBlock, Bytes{'a', 'b'});
             p.FileData(0);
         },
         RecordDamaged, nullptr},
        {"no settings",
         [](Program& p) {
             p.Block(KindLanguageTextsBlock, Program::Texts());
             p.FileData(0);
         },
         RecordDamaged, nullptr},
        {"a preview block too short",
         [](Program& p) {
             p.Usable();
             p.Block(KindPreviewBlock, Bytes{1, 0});
             p.FileData(0);
         },
         RecordDamaged, nullptr},
        {"the backdrop picture of another screen is damaged",
         [](Program& p) {
             p.Usable();
             // Each size picks one of the two pictures. The second picture is cut by 20 bytes, so
             // only one of the two walks in InstallerCode reads damage; that is why both sizes are
             // tried.
             p.Block(KindScreenSizesBlock, ScreenSizes({{1024, 768}, {800, 600}}));
             p.Block(KindBackdropPictureBlock, BmpFile(8, 4, 0x22));
             Bytes damaged = BmpFile(8, 4, 0x22);
             damaged.resize(damaged.size() - 20);
             p.Block(KindBackdropPictureBlock, damaged);
             p.FileData(0);
         },
         RecordDamaged, nullptr},
    };
    // Each case runs the installer's walk, verify and inspect on the same bytes.
    for (const Case& c : cases) {
        Program p;
        c.build(p);
        EXPECT_EQ(InstallerCode(p.bytes), c.installer) << c.what;
        std::string text;
        int verify = Verify(p.bytes, &text);
        // Verify reduces every refusal code to 1, so only accept versus refuse is compared with
        // the installer.
        EXPECT_EQ(verify, c.installer == 0 ? 0 : 1) << c.what << "\n" << text;
        if (c.note)
            EXPECT_NE(text.find(c.note), std::string::npos) << c.what << "\n" << text;
        // Only inspect's zero versus nonzero is compared here; its exact codes are checked in the
        // tests below.
        EXPECT_EQ(Inspect(p.bytes) != 0, c.installer != 0) << c.what;
    }
}

// A file whose record names a checksum one off: the installer reads the archive, but would
// refuse the file when it installs it. Verify must say so.
TEST_F(Verdict, VerifyRefusesAFileWhoseChecksumIsOneOff)
{
    Bytes contents(300, 'x');
    Bytes unit = CodedUnit(MethodZlib, contents);
    // A delta of 0 gives the true sum and 1 gives a sum one off. The installer's walk accepts
    // both, and only verify tells them apart.
    for (uint32_t delta : {0u, 1u}) {
        FileSpec f;
        f.size = uint32_t(contents.size());
        // RollingSum starts from 0 over all 300 bytes; adding delta wraps within 32 bits.
        f.checksum = RollingSum(0, contents.data(), f.size) + delta;
        f.streamLength = uint32_t(unit.size());
        Program p;
        p.Usable();
        p.Block(KindFileListBlock, FileList({f}));
        // The announced file data is exactly the coded unit that the file record's streamLength
        // names.
        p.FileData(uint32_t(unit.size()), unit);
        EXPECT_EQ(InstallerCode(p.bytes), 0);
        std::string text;
        EXPECT_EQ(Verify(p.bytes, &text), delta ? 1 : 0) << text;
        if (delta)
            EXPECT_NE(text.find("checksum"), std::string::npos) << text;
    }
}

TEST_F(Verdict, InspectNamesTheInstallersVerdict)
{
    Program good;
    good.Usable();
    // This is the same archive as the accepted unknown-kind case.
    good.Coded(0x1439, 100, Bytes{9, 1, 2, 3, 4});
    good.FileData(0);
    std::string text;
    EXPECT_EQ(Inspect(good.bytes, &text), 0) << text;
    EXPECT_NE(text.find("Installer: accepts the archive"), std::string::npos) << text;
    EXPECT_NE(text.find("skipped by the installer"), std::string::npos) << text;

    Program cut = good;
    // FileData(0) ends the file with its 4-byte announced size, so removing 3 bytes leaves only
    // one of them.
    cut.bytes.resize(cut.bytes.size() - 3);  // inside the file data size
    EXPECT_EQ(Inspect(cut.bytes, &text), 1) << text;
    EXPECT_NE(text.find("FAULT"), std::string::npos) << text;
}

// A registry list is uninstall data: inspect shows it as the uninstaller reads it, each key
// checked by the same rules, and a key the uninstaller would refuse (its whole data with it)
// is a fault, as a list cut short is.
TEST_F(Verdict, InspectFaultsARegistryListTheUninstallerWouldRefuse)
{
    // Builds a payload holding one nested block. The block has a count of 1, the root, a 2-byte
    // key length and the key's bytes with no terminator. The cut removes bytes from the end, so
    // the nested block's stated length runs past what remains.
    auto list = [](const std::string& key, uint32_t cut) {
        Bytes keys;
        Append32(keys, 1);
        Append32(keys, 0x80000001u);  // HKCU
        Append16(keys, uint16_t(key.size()));
        keys.insert(keys.end(), key.begin(), key.end());
        Bytes payload;
        AppendBlock(payload, KindRemoveRegistryKeysBlock, keys.data(), uint32_t(keys.size()));
        payload.resize(payload.size() - cut);  // the block's content runs past the list
        return payload;
    };
    struct Case {
        const char* what;
        Bytes registryList;
        int inspect;
        const char* shown;
    } cases[] = {
        {"a key of the product", list("Software\\Atelier", 0), 0, "HKCU\\Software\\Atelier"},
        {"a key of the system", list("Software\\Microsoft\\Windows", 0), 1,
         "key 0 is damaged or breaks the entry rules"},
        {"a key with a control byte", list("Software\\At\x01elier", 0), 1,
         "key 0 is damaged or breaks the entry rules"},
        {"a block cut short", list("Software\\Atelier", 3), 1, "no whole block"},
    };
    for (const Case& c : cases) {
        Program p;
        p.Usable();
        // The list travels as the payload of a registry list block. Inspect must print the
        // accepted key with its root's name, and return 1 for each faulting case.
        p.Block(KindRegistryListBlock, c.registryList);
        p.FileData(0);
        std::string text;
        EXPECT_EQ(Inspect(p.bytes, &text), c.inspect) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << "\n" << text;
    }
}

}  // namespace
