// build -> inspect -> verify round trips on small products: what inspect shows, streams
// across volume boundaries, damage that verify must catch, identical output for identical
// input, and no output at all when the build fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive_reader.h"
#include "codec.h"
#include "base/shared.h"
#include "commands.h"
#include "record_views.h"
#include "support.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

using test::ScratchDir;

const char kManifest[] = R"(
[product]
name = "Démo"
version = "2.1"
publisher = "Éditions Démo"

[setup]
%SETUP%

[destination]
folder = "#Program Files#\\Démo"

[uninstaller]
program = "uninst.exe"
remove_keys = [ { root = "HKCU", key = "Software\\Démo" } ]

[[language]]
code = "fr"
licence = "Licence : <b>libre</b>."

[[language]]
code = "en"

[[file]]
source = "lisezmoi.txt"
menu_link = { name = "Lisez-moi", folders = ["Démo"] }
run = { when = "end-option", document = true }

[[file]]
source = "data.bin"
name = "données/data.bin"
flags = ["SharedFile", "NeverOverwrite"]
systems = ["2000", "xp"]

[[file]]
source = "vide.txt"

[[file]]
name = "journaux"
flags = ["FolderOnly"]
)";

// A scratch product built from kManifest. The size of data.bin, together with a volume_size in the
// setup section, decides how many volumes the build writes; vide.txt is empty, so every sample
// holds a zero-length file.
struct Sample {
    ScratchDir dir;
    std::string manifest, setup;

    explicit Sample(const std::string& setupSection = "", std::size_t dataSize = 20000)
    {
        dir.write("lisezmoi.txt", "Lisez-moi de la démo.\n");
        dir.write("data.bin", test::noise(dataSize));
        dir.write("vide.txt", "");
        dir.write("uninst.exe", "MZ uninstaller");
        std::string text = kManifest;
        // 7 is the length of "%SETUP%".
        text.replace(text.find("%SETUP%"), 7, setupSection);
        manifest = dir.write("manifest.toml", text);
        setup = dir / "setup.exe";
    }
    BuildOptions options(const std::string& output = "") const
    {
        // An empty output means the sample's own setup.exe.
        return test::quickBuild(dir, manifest, output.empty() ? setup : output);
    }
    int build(std::string* errors = nullptr, const std::string& output = "")
    {
        return build(options(output), errors);
    }
    // Both streams are captured, but only the error stream is handed back: the tests check errors,
    // not the summary.
    int build(const BuildOptions& o, std::string* errors)
    {
        std::ostringstream out, err;
        int rc = runBuild(o, out, err);
        if (errors)
            *errors = err.str();
        return rc;
    }
    int verify(std::string* errors = nullptr)
    {
        std::ostringstream out, err;
        // Verify's reports can go to either stream, so both are handed back together.
        int rc = runVerify({setup, false}, out, err);
        if (errors)
            *errors = err.str() + out.str();
        return rc;
    }
};

TEST(Build, InspectShowsWhatTheManifestSays)
{
    Sample p;
    std::string errors;
    ASSERT_EQ(p.build(&errors), 0) << errors;
    ASSERT_EQ(p.verify(&errors), 0) << errors;
    std::ostringstream out, err;
    ASSERT_EQ(runInspect({p.setup, true, true}, out, err), 0) << err.str();
    const std::string s = out.str();
    // The French language has a licence and the English one does not, so their page lists differ
    // by the licence page alone. The 14 bytes are the length of "MZ uninstaller".
    for (const char* expected :
         {"Language 0",
          "Language 1",
          "product name \"Démo\"",
          "options FolderChangeable | RegisterUninstall | EndRunButton",
          "pages: welcome licence destination confirmation progress end",
          "pages: welcome destination confirmation progress end",
          "7.0 \"Installation de Démo\"",
          "7.0 \"Démo Setup\"",
          "2.3 \"Licence : <b>libre</b>.\"",
          "\"données\\data.bin\"",
          "destination install, Windows 2000, xp, flags NeverOverwrite | SharedFile",
          "\"journaux\\\"",
          "flags FolderOnly",
          "run end-option (as document)",
          "start-menu shortcut \"Lisez-moi.lnk\" in \"Démo\"",
          "\"uninst.exe\" [uninstaller]",
          "HKCU\\Software\\Démo",
          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Démo",
          "Uninstaller program: 14 bytes",
          "Product identity (version 2): version \"2.1\", publisher \"Éditions Démo\", address "
          "\"\", icon \"\", no modify, no repair, all users",
          "1: 139 x 300, 8 bits per pixel",
          "2: 57 x 57, 8 bits per pixel",
          "button 1 (321, 13)-(396, 36)",
          "wizard: 490 x 348, flags BarTopEdge | VisualStyles"})
        EXPECT_NE(s.find(expected), std::string::npos) << "missing: " << expected;
}

TEST(Build, SameInputGivesSameBytes)
{
    // 30000 bytes of data.bin against 16000-byte volumes gives more than one volume, which the
    // check below requires; the second build writes over the first in the same place.
    Sample p("volume_size = 16000", 30000);
    ASSERT_EQ(p.build(), 0);
    std::vector<Bytes> first;
    for (const std::string& f : loadVolumeSet(p.setup).paths)
        first.push_back(test::readFile(f));
    ASSERT_GT(first.size(), 1u);
    ASSERT_EQ(p.build(), 0);
    VolumeSet again = loadVolumeSet(p.setup);
    // The second set must have as many volumes, each equal byte for byte to the first.
    ASSERT_EQ(again.files.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(test::readFile(again.paths[i]), first[i]) << again.paths[i];
}

// The file data offsets of each volume's first byte, and the record of data.bin.
struct Layout {
    VolumeSet volumes;
    ArchiveView view;
    FileRecord data;
    // The volume and byte in it that hold file-data offset `offset`.
    std::pair<std::size_t, std::size_t> place(std::uint64_t offset) const
    {
        // The first volume's data begins at fileDataStart, every later one 4 bytes into its file.
        // For volumeData {10000, 15996} and offset 12000: not below 10000, so 2000 is left; that
        // is below 15996, so volume 1, byte 4 + 2000 = 2004.
        for (std::size_t i = 0; i < view.volumeData.size(); ++i) {
            if (offset < view.volumeData[i])
                return {i, (i == 0 ? view.fileDataStart : 4) + offset};
            offset -= view.volumeData[i];
        }
        // An offset past every volume gives volume 0, byte 0.
        return {0, 0};
    }
};

Layout layoutOf(const std::string& setup)
{
    // The view is read only after the volumes are in the layout, from the copy it keeps.
    Layout l{loadVolumeSet(setup), {}, {}};
    l.view = readArchiveView(l.volumes);
    // Only language 0's file list is searched. The name's literal is split after the hex escape
    // because a following e is a hex digit and would otherwise be read as part of the escape.
    for (const BlockView& b : l.view.blocks)
        if (b.kind == KindFileListBlock && b.language == 0)
            for (const FileRecord& r : readFileListRecord(b.record, "list"))
                if (r.strings[StringName] == "donn\xE9"
                                             "es\\data.bin")
                    l.data = r;
    return l;
}

TEST(Build, StreamAcrossVolumesVerifiesAndDamageIsFound)
{
    // 40000 bytes in 16000-byte volumes needs at least three, and the first two must be full.
    Sample p("volume_size = 16000", 40000);
    std::string errors;
    ASSERT_EQ(p.build(&errors), 0) << errors;
    Layout l = layoutOf(p.setup);
    ASSERT_GE(l.volumes.files.size(), 3u);
    EXPECT_EQ(l.volumes.files[0].size(), 16000u);
    EXPECT_EQ(l.volumes.files[1].size(), 16000u);
    // The volumes holding the stream's first and last byte must differ, or the damage below would
    // not test a stream that crosses volumes.
    auto [firstVolume, firstByte] = l.place(l.data.streamOffset);
    std::size_t lastVolume = l.place(l.data.streamOffset + l.data.streamLength - 1).first;
    ASSERT_LT(firstVolume, lastVolume) << "the stream should cross a volume boundary";
    ASSERT_EQ(p.verify(&errors), 0) << errors;

    // One flipped byte in the stream's second volume.
    auto [volume, byte] = l.place(l.data.streamOffset + l.data.streamLength - 20);
    // The intact volume is kept so a shortened copy of it can be written next.
    const Bytes intact = test::readFile(l.volumes.paths[volume]);
    Bytes damaged = intact;
    // One bit, 20 bytes before the end of data.bin's stream, so it lies in the stream's last
    // volume.
    damaged[byte] ^= 0x01;
    std::string path = l.volumes.paths[volume];
    // Volumes are written back by file name, into the scratch folder they came from.
    p.dir.write(fs::path(path).filename().string(), damaged);
    EXPECT_EQ(p.verify(&errors), 1);
    // The report names the file and places its stream by the volume and byte of the stream's first
    // byte, not of the damage. The literal is again split so the e after the hex escapes is not
    // taken in.
    EXPECT_NE(errors.find("donn\xC3\xA9"
                          "es\\data.bin"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(fs::path(l.volumes.paths[firstVolume]).filename().string() + " byte " +
                          std::to_string(firstByte)),
              std::string::npos)
        << errors;

    // A volume cut short, then a missing volume.
    p.dir.write(fs::path(path).filename().string(), Bytes(intact.begin(), intact.end() - 10));
    // The last 10 bytes are cut from the intact volume, which replaces the damaged one.
    EXPECT_EQ(p.verify(&errors), 1);
    EXPECT_NE(errors.find(fs::path(path).filename().string() + ": announces"), std::string::npos)
        << errors;
    // The last volume removed must be reported by its own name.
    fs::remove(l.volumes.paths.back());
    EXPECT_EQ(p.verify(&errors), 1);
    EXPECT_NE(errors.find("volume " + fs::path(l.volumes.paths.back()).filename().string() +
                          " is missing"),
              std::string::npos)
        << errors;
}

TEST(Build, DamagedBlockIsFound)
{
    Sample p;
    ASSERT_EQ(p.build(), 0);
    Layout l = layoutOf(p.setup);
    // Language 1's file list is found among the blocks; one bit is flipped half its length past
    // offset + 8, and the changed first volume is written back as setup.exe.
    for (const BlockView& b : l.view.blocks) {
        if (b.kind != KindFileListBlock || b.language != 1)
            continue;
        Bytes file = test::readFile(l.volumes.paths[0]);
        file[b.offset + 8 + b.length / 2] ^= 0x20;  // inside the second language's file list
        p.dir.write("setup.exe", file);
    }
    std::string errors;
    EXPECT_EQ(p.verify(&errors), 1);
    // The report must name the kind of block that fails.
    EXPECT_NE(errors.find("FileListBlock"), std::string::npos) << errors;
}

TEST(Build, NothingIsWrittenOnError)
{
    struct Case {
        const char* name;
        std::string setupSection;
        const char* says;
    };
    for (const Case& c :
         {Case{"volume too small", "volume_size = 3000", "more than the volume size of 3000"},
          Case{"unknown key", "volume = 3000",
               "manifest.toml:8:1: unknown key 'volume' in [setup]"}}) {
        Sample p(c.setupSection);
        // The listing is taken before the build, so anything the failed build left would show as a
        // difference.
        std::vector<std::string> before = p.dir.entries();
        std::string errors;
        EXPECT_EQ(p.build(&errors), 1) << c.name;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << ": " << errors;
        std::vector<std::string> after = p.dir.entries();
        // installer.exe is dropped from both listings, so only what the build wrote is compared.
        after.erase(std::remove(after.begin(), after.end(), "installer.exe"),
                    after.end());  // the test's stub
        before.erase(std::remove(before.begin(), before.end(), "installer.exe"), before.end());
        EXPECT_EQ(after, before) << c.name;
    }
    // A missing source file is named, with the place that names it.
    Sample p;
    fs::remove(p.dir / "data.bin");
    std::string errors;
    EXPECT_EQ(p.build(&errors), 1);
    EXPECT_NE(errors.find("manifest.toml:30:10: source file 'data.bin' not found"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(p.setup));
}

// Identical contents are stored once; contents that only share their size, checksum and
// coded length are not (the coded streams wait in a scratch file, and are compared there).
TEST(Build, IdenticalContentsShareOneStreamLookalikesDoNot)
{
    // Two noise files that differ in their last two bytes but not in size nor checksum:
    // rotating a sum without its top bit doubles it, so (0, 2) and (1, 0) end alike.
    Bytes a = test::noise(50000, 5);
    Bytes b;
    // The increment sets the third-last byte to each of 256 values, so the first pass keeps the
    // noise's own byte; the loop stops at the first value where the two sums match, and the ASSERT
    // below ends the test if none does.
    for (std::size_t k = 0; k < 256; ++k, a[a.size() - 3] = static_cast<std::uint8_t>(k)) {
        a[a.size() - 2] = 0, a[a.size() - 1] = 2;
        b = a;
        b[b.size() - 2] = 1, b[b.size() - 1] = 0;
        if (RollingSum(0, a.data(), static_cast<std::uint32_t>(a.size())) ==
            RollingSum(0, b.data(), static_cast<std::uint32_t>(b.size())))
            break;
    }
    ASSERT_EQ(RollingSum(0, a.data(), static_cast<std::uint32_t>(a.size())),
              RollingSum(0, b.data(), static_cast<std::uint32_t>(b.size())));
    ASSERT_NE(a, b);

    Sample p;
    p.dir.write("a.bin", a);
    p.dir.write("b.bin", b);
    p.dir.write("a-copie.bin", a);
    std::ofstream(p.manifest, std::ios::app)
        << "[[file]]\nsource = \"a.bin\"\n[[file]]\nsource = \"b.bin\"\n"
           "[[file]]\nsource = \"a-copie.bin\"\n";
    // One thread and three must both find the copy and tell the lookalike apart.
    for (unsigned threads : {1u, 3u}) {
        BuildOptions o = p.options();
        o.threads = threads;
        std::string errors;
        ASSERT_EQ(p.build(o, &errors), 0) << errors;
        Layout l = layoutOf(p.setup);
        std::map<std::string, FileRecord> byName;
        for (const BlockView& blk : l.view.blocks)
            if (blk.kind == KindFileListBlock && blk.language == 0)
                for (const FileRecord& r : readFileListRecord(blk.record, "list"))
                    byName[r.strings[StringName]] = r;
        const FileRecord &ra = byName["a.bin"], &rb = byName["b.bin"], &rc = byName["a-copie.bin"];
        // The copy points at a.bin's stream; b.bin must get its own, though the next asserts
        // confirm its checksum and coded length are equal, so the case really reaches the
        // comparison of contents.
        EXPECT_EQ(rc.streamOffset, ra.streamOffset)
            << threads << " thread(s): the copy is stored again";
        ASSERT_NE(rb.streamOffset, ra.streamOffset)
            << threads << " thread(s): b.bin takes a.bin's stream";
        ASSERT_EQ(ra.checksum, rb.checksum);
        ASSERT_EQ(ra.streamLength, rb.streamLength);
        const Bytes setup = test::readFile(p.setup);
        // Without volumes all data lies in setup.exe: each stream is decoded from fileDataStart
        // plus its offset and must give back its own source bytes.
        for (const auto& [r, contents] : {std::pair{&ra, &a}, std::pair{&rb, &b}}) {
            std::size_t at = l.view.fileDataStart + r->streamOffset;
            ASSERT_LE(at + r->streamLength, setup.size());
            EXPECT_EQ(test::decodeToBytes(setup.data() + at, r->streamLength, "stream"), *contents)
                << r->strings[StringName];
        }
    }
}

// The files are coded in parallel; the bytes must not depend on how many threads did it.
TEST(Build, ThreadCountDoesNotChangeTheBytes)
{
    Sample p("volume_size = 16000", 30000);
    // Six texts of 3000 to 5500 bytes, each one letter repeated and ending in "fin", plus
    // grand.txt, so several files are coded at once.
    for (int i = 0; i < 6; ++i)
        p.dir.write("texte" + std::to_string(i) + ".txt",
                    std::string(3000 + 500 * i, 'a' + i) + "fin\n");
    std::ofstream(p.manifest, std::ios::app)
        << "[[file]]\nsource = \"texte0.txt\"\n[[file]]\nsource = \"texte1.txt\"\n"
           "[[file]]\nsource = \"texte2.txt\"\n[[file]]\nsource = \"texte3.txt\"\n"
           "[[file]]\nsource = \"texte4.txt\"\n[[file]]\nsource = \"texte5.txt\"\n"
           "[[file]]\nsource = \"grand.txt\"\n";
    // Large enough for bzip2 and its sample to run too.
    std::string large;
    // Multiplying by 7919 modulo 100003 spreads the numbers, so the 6000 lines differ from one
    // another.
    for (int i = 0; i < 6000; ++i)
        large += "ligne " + std::to_string(i * 7919 % 100003) + " du grand fichier\n";
    p.dir.write("grand.txt", large);
    std::vector<std::vector<Bytes>> sets;
    for (unsigned threads : {1u, 4u}) {
        BuildOptions o = p.options();
        // With fast off, the slower coders run as well.
        o.fast = false;
        o.threads = threads;
        std::string errors;
        ASSERT_EQ(p.build(o, &errors), 0) << errors;
        std::vector<Bytes> set;
        for (const std::string& f : loadVolumeSet(p.setup).paths)
            set.push_back(test::readFile(f));
        sets.push_back(set);
    }
    // More than one volume, so the split into volumes is compared too.
    ASSERT_GT(sets[0].size(), 1u);
    EXPECT_TRUE(sets[0] == sets[1]) << "1 and 4 threads gave different bytes";
}

// The progress line when asked for (not a terminal here), the summary unless quiet.
TEST(Build, ProgressAndSummary)
{
    Sample p;
    BuildOptions o = p.options();
    o.quiet = false;
    // progress = 1 asks for the progress line although the error stream is no terminal.
    o.progress = 1;
    std::ostringstream out, err;
    // The summary's 19.6 KiB below is 20023 bytes: data.bin's 20000, lisezmoi.txt's 23 in UTF-8
    // and vide.txt's none, divided by 1024.
    ASSERT_EQ(runBuild(o, out, err), 0) << err.str();
    EXPECT_NE(err.str().find("\rcoding: 3/3 files, "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(" left"), std::string::npos) << err.str();
    // The files against their coded data; the setup's parts apart.
    EXPECT_NE(out.str().find("  files 19.6 KiB coded to "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(", uninstaller "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("processor time: deflate "), std::string::npos) << out.str();

    std::ostringstream quietOut, quietErr;
    o.quiet = true;
    // Quiet together with progress at -1 must leave both streams empty.
    o.progress = -1;
    ASSERT_EQ(runBuild(o, quietOut, quietErr), 0);
    EXPECT_EQ(quietOut.str() + quietErr.str(), "");
}

// Either the whole new set is in place or no setup program at all: a failure while the set
// is put in place never leaves an old setup program beside new volumes, nor temporaries.
TEST(Build, OutputIsAllOrNothing)
{
    Sample p("volume_size = 16000", 30000);
    ASSERT_EQ(p.build(), 0);
    std::vector<std::string> before = p.dir.entries();
    Bytes oldSetup = test::readFile(p.setup);
    // New data, so every later build differs from the first.
    p.dir.write("data.bin", test::noise(30000, 7));

    for (const std::string failing : {"setup.D01", "setup.exe"}) {
        BuildOptions o = p.options();
        // The hook throws just before the named file is renamed into place: first a volume, then
        // the setup program itself.
        o.beforeStep = [&](const std::string& step) {
            if (step == "rename " + p.dir / failing)
                throw Failure("injected failure at '" + step + "'");
        };
        std::string errors;
        EXPECT_EQ(p.build(o, &errors), 1) << failing;
        EXPECT_NE(errors.find("injected failure"), std::string::npos) << errors;
        // After either failure no setup program may stand, and no temporary, whose names start
        // with a dot, may remain.
        EXPECT_FALSE(fs::exists(p.setup))
            << failing << ": a setup program stands beside a mixed set";
        for (const std::string& e : p.dir.entries())
            EXPECT_NE(e[0], '.') << "temporary left: " << e;
    }
    // A good build afterwards gives the same listing as the first build, with new bytes.
    ASSERT_EQ(p.build(), 0);
    EXPECT_EQ(p.dir.entries(), before);
    EXPECT_NE(test::readFile(p.setup), oldSetup);
    EXPECT_EQ(p.verify(), 0);

    // A build without volumes removes those of the earlier one.
    Bytes manifest = test::readFile(p.manifest);
    std::string text(manifest.begin(), manifest.end());
    // 19 is the length of "volume_size = 16000"; without it the build writes a single file and
    // must remove setup.D01.
    text.replace(text.find("volume_size = 16000"), 19, "");
    p.dir.write("manifest.toml", text);
    ASSERT_EQ(p.build(), 0);
    EXPECT_FALSE(fs::exists(p.dir / "setup.D01"));
    EXPECT_EQ(p.verify(), 0);
}

TEST(Build, OutputPlaceIsChecked)
{
    Sample p;
    std::string errors;
    // A folder that does not exist is not made.
    EXPECT_EQ(p.build(&errors, p.dir / "absent/setup.exe"), 1);
    // The missing folder is reported and not created.
    EXPECT_NE(errors.find("absent': No such file or directory"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(p.dir / "absent"));

    // A read-only setup program is replaced only with --force.
    ASSERT_EQ(p.build(), 0);
    // Read-only for owner, group and others; data.bin changes next, so a replacement would show in
    // the bytes.
    fs::permissions(p.setup,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Bytes old = test::readFile(p.setup);
    p.dir.write("data.bin", test::noise(20000, 3));
    // Without force the build fails and the old bytes stay; with force the file is replaced.
    EXPECT_EQ(p.build(&errors), 1);
    EXPECT_NE(errors.find("setup.exe' is read-only; give --force"), std::string::npos) << errors;
    EXPECT_EQ(test::readFile(p.setup), old);
    BuildOptions o = p.options();
    o.force = true;
    EXPECT_EQ(p.build(o, &errors), 0) << errors;
    EXPECT_NE(test::readFile(p.setup), old);
}

TEST(Build, StubMustLeaveRoomForTheMagic)
{
    Sample p;
    // Options are set by hand here so the stub can be a 1000-byte file; the build must refuse it
    // and write no setup program.
    BuildOptions o;
    o.manifest = p.manifest;
    o.output = p.setup;
    o.stub = p.dir.stub(1000);
    std::ostringstream out, err;
    EXPECT_EQ(runBuild(o, out, err), 1);
    EXPECT_NE(err.str().find("offset 1020"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(p.setup));
}

TEST(Build, PreviewArchiveNeedsNoFileData)
{
    Sample p;
    Bytes m = test::readFile(p.manifest);
    std::string manifest(m.begin(), m.end());
    // The preview names English, the second language in kManifest, which inspect shows as language
    // 1.
    p.dir.write("manifest.toml",
                manifest + "\n[preview]\npage = \"destination\"\nlanguage = \"en\"\n");
    std::string errors;
    ASSERT_EQ(p.build(&errors), 0) << errors;
    std::ostringstream out, err;
    // Only the printed text is checked here, not the return code.
    runInspect({p.setup, false, false}, out, err);
    EXPECT_NE(out.str().find("Preview of page destination in language 1"), std::string::npos)
        << out.str();
    EXPECT_EQ(p.verify(&errors), 0) << errors;
}

TEST(Example, BuildsAndVerifies)
{
    ScratchDir dir;
    // EXAMPLES_DIR comes from the build setup; the example manifest is built into the scratch
    // folder and then verified.
    BuildOptions o =
        test::quickBuild(dir, std::string(EXAMPLES_DIR) + "/carnet/carnet.toml", dir / "setup.exe");
    std::ostringstream out, err;
    ASSERT_EQ(runBuild(o, out, err), 0) << err.str();
    EXPECT_EQ(runVerify({o.output, true}, out, err), 0) << err.str();
}

}  // namespace
}  // namespace pkg
