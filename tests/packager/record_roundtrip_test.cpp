// A setup program built from a manifest, read back by the installer's own reader (the block
// walk over the bytes in memory, the typed record views, GetText, the file list), and
// compared field by field with what the manifest asked for: the settings, the bar and
// every page layout, the wizard pictures, the texts of each language and the file lists.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "commands.h"
#include "default_uninstaller.h"
#include "core/globals.h"
#include "archive/filelist.h"
#include "manifest.h"
#include "support.h"
#include "text_encoding.h"

namespace pkg {
namespace {

using test::ScratchDir;

// Non-default values everywhere the reader has a field for them.
const char kManifest[] = R"(
[product]
name = "Atelier"

[destination]
folder = "#Program Files#\\Atelier"

[window]
mode = "fullscreen"
colours = ["#102030", "#405060"]

[wizard]
width = 520
height = 380
bar_colour = "#0A0B0C"
bar_height = 52
bar = [
  { kind = "button", id = 2, rect = [300, 12, 380, 36], style = ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"] },
  { kind = "button", id = 3, rect = [390, 12, 470, 36], style = ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"] },
  { kind = "static", id = 4, rect = [8, 12, 200, 36], style = ["WS_CHILD", "WS_VISIBLE"] },
]

[wizard.page.welcome]
side_width = 150
side_colour = "#203040"
side_picture = 1
body_colour = "#F0F0F0"
body_text_colour = "#101010"
body = [
  { kind = "static", id = 10, rect = [160, 10, 510, 40], style = ["WS_CHILD", "WS_VISIBLE"] },
  { kind = "static", id = 11, rect = [160, 50, 510, 120], style = ["WS_CHILD", "WS_VISIBLE"] },
]

[wizard.page.licence]
header_height = 64
header_colour = "#FFFFF0"
header_text_colour = "#000080"
header_picture = 2
edit_colour = "#FAFAFA"
header = [
  { kind = "static", id = 20, rect = [10, 8, 400, 28], style = ["WS_CHILD", "WS_VISIBLE"] },
]
body = [
  { kind = "richtext", id = 30, rect = [10, 70, 510, 250], style = ["WS_CHILD", "WS_VISIBLE"] },
  { kind = "radio", id = 31, rect = [10, 260, 300, 280], style = ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"] },
  { kind = "radio", id = 32, rect = [10, 284, 300, 304], style = ["WS_CHILD", "WS_VISIBLE"] },
]

[[language]]
code = "fr"
licence = "Licence de l'atelier."
[language.texts.welcome]
0 = "Bienvenue dans l'atelier"
1 = "Texte d'accueil"

[[language]]
code = "en"
licence = "Workshop licence."
[language.texts.welcome]
0 = "Welcome to the workshop"

[[file]]
source = "outil.txt"

[[file]]
source = "donnees.bin"
name = "data\\donnees.bin"
flags = ["SharedFile", "NeverOverwrite", "CheckVersion", "CheckLanguage"]
version = "5.1.2600.7"
language_id = 0x040C
times = { written = 2025-06-12T08:30:00Z }

[[file]]
source = "police.txt"
destination = "custom"
folder = "#Program Files#\\Commun"

[[file]]
name = "journaux"
flags = ["FolderOnly"]
)";

// The setup program's bytes and what the packager understood of the manifest.
struct Built {
    // Owns the scratch folder for the whole test, so the manifest, the source files and setup.exe
    // stay on disk while CompareWithManifest reads the sources again to check sizes.
    ScratchDir dir;
    Product product;
    Bytes bytes;
    std::string errors;
    int rc = -1;

    // The manifest's [uninstaller] ships a stand-in for the built uninstall.exe.
    explicit Built(const std::string& manifestPath)
    {
        // The default uninstaller is set only for the length of this build and cleared right
        // after, so later builds in the same process do not pick it up.
        setDefaultUninstaller(dir.write("uninstall.exe", "MZ uninstaller"));
        build(manifestPath);
        setDefaultUninstaller("");
    }
    Built()
    {
        // Each source the manifest lists must exist before the build; donnees.bin is 3000 bytes,
        // and the first test checks that size in its record.
        dir.write("outil.txt", "Outil.\n");
        dir.write("donnees.bin", test::noise(3000));
        dir.write("police.txt", "police\n");
        build(dir.write("atelier.toml", kManifest));
    }
    void build(const std::string& manifest)
    {
        BuildOptions o = test::quickBuild(dir, manifest, dir / "setup.exe");
        std::ostringstream out, err;
        rc = runBuild(o, out, err);
        errors = err.str();
        // bytes and product are filled only on success, so every test checks rc first and shows
        // the packager's error text when the build fails.
        if (rc == 0) {
            bytes = test::readFile(o.output);
            product = readManifest(manifest);
        }
    }
};

// Walks `bytes` with the installer's reader; the records stay retained (FreeArchive after).
int Walk(const Bytes& bytes)
{
    // Clears the state left by an earlier walk, because the reader keeps its results in globals
    // such as Archive, FileCount and FileRecords.
    ResetGlobals();
    ArchiveSource source;
    MemoryCursor cursor;
    OpenMemorySource(&source, &cursor, bytes.data(), bytes.size());
    // The search buffer is sized to the skip plus the search length that FindArchiveMagic scans
    // through.
    std::vector<unsigned char> search(ArchiveSearchSkip + ArchiveSearchLength);
    uint32_t start = 0;
    // -1 means the archive magic was not found, so the tests tell a missing archive apart from a
    // failed load by expecting 0.
    if (!FindArchiveMagic(&source, search.data(), &start))
        return -1;
    return LoadArchive(&source, start, false, 1024, 768, nullptr);
}

// Calls FreeArchive when the test scope ends, including when an ASSERT returns early, so the
// retained records never outlive the test.
struct Freed {
    ~Freed() { FreeArchive(); }
};

// An empty list must show up as a null pointer; otherwise record i is read from the start of the
// list, one record per expected control. The caller checks the count first, so reading never goes
// past the last record.
void ExpectControls(const unsigned char* first, const std::vector<Control>& want,
                    const std::string& where)
{
    if (want.empty()) {
        EXPECT_EQ(first, nullptr) << where;
        return;
    }
    ASSERT_NE(first, nullptr) << where;
    for (uint32_t i = 0; i < want.size(); ++i) {
        ControlRecord c;
        ReadControlRecord(first, i, &c);
        const Control& w = want[i];
        std::string at = where + " control " + std::to_string(i);
        EXPECT_EQ(c.kind, w.kind) << at;
        EXPECT_EQ(c.id, w.id) << at;
        EXPECT_EQ(c.style, w.style) << at;
        EXPECT_EQ(c.exStyle, w.exStyle) << at;
        EXPECT_EQ(c.controlFlags, w.controlFlags) << at;
        EXPECT_EQ(c.left, w.left) << at;
        EXPECT_EQ(c.top, w.top) << at;
        EXPECT_EQ(c.right, w.right) << at;
        EXPECT_EQ(c.bottom, w.bottom) << at;
    }
}

// Every field the reader has, against the packager's reading of the manifest.
void CompareWithManifest(const Product& p)
{
    // Reads the settings that Walk loaded into the global Archive; Walk must return 0 before this
    // is called.
    const Settings& s = Archive.settings;
    EXPECT_EQ(s.windowFlags, p.window.windowFlags);
    EXPECT_EQ(s.backdropColour1, p.window.colour1);
    EXPECT_EQ(s.backdropColour2, p.window.colour2);
    EXPECT_EQ(s.wizardWidth, p.wizard.width);
    EXPECT_EQ(s.wizardHeight, p.wizard.height);
    EXPECT_EQ(s.wizardFlags, p.wizard.wizardFlags);
    EXPECT_EQ(s.barColour, p.wizard.barColour);
    EXPECT_EQ(s.barHeight, p.wizard.barHeight);
    // A fatal check, so ExpectControls never reads more bar records than the archive holds.
    ASSERT_EQ(s.barControlCount, int32_t(p.wizard.bar.size()));
    ExpectControls(s.barControls, p.wizard.bar, "bar");
    // The face name is compared as a null-terminated string that starts 28 bytes into the font
    // block.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.wizardFont) + 28),
              p.wizard.font.faceName);

    for (uint32_t slot = 0; slot < PageLayoutSlots; ++slot) {
        const auto& want = p.wizard.layouts[slot];
        std::string where = "layout " + std::to_string(slot);
        // A slot the manifest leaves empty must have no layout pointer in the archive.
        if (!want) {
            EXPECT_EQ(s.pageLayouts[slot], nullptr) << where;
            continue;
        }
        ASSERT_NE(s.pageLayouts[slot], nullptr) << where;
        ::PageLayout l;
        ReadPageLayout(s.pageLayouts[slot], &l);
        EXPECT_EQ(l.layoutFlags, want->layoutFlags) << where;
        EXPECT_EQ(l.bodyColour, want->bodyColour) << where;
        EXPECT_EQ(l.bodyTextColour, want->bodyTextColour) << where;
        EXPECT_EQ(l.editColour, want->editColour) << where;
        EXPECT_EQ(l.sideWidth, want->sideWidth) << where;
        EXPECT_EQ(l.sideColour, want->sideColour) << where;
        EXPECT_EQ(l.sidePicture, want->sidePicture) << where;
        EXPECT_EQ(l.headerHeight, want->headerHeight) << where;
        EXPECT_EQ(l.headerColour, want->headerColour) << where;
        EXPECT_EQ(l.headerTextColour, want->headerTextColour) << where;
        EXPECT_EQ(l.headerPicture, want->headerPicture) << where;
        // Both counts are fatal checks for the same reason as the bar count: ExpectControls reads
        // as many records as the manifest lists.
        ASSERT_EQ(l.bodyCount, want->body.size()) << where;
        ASSERT_EQ(l.headerCount, want->header.size()) << where;
        ExpectControls(l.bodyControls, want->body, where + " body");
        ExpectControls(l.headerControls, want->header, where + " header");
        // The two lists are distinct ranges of the record: the header list never starts
        // inside the body list (nor the other way round).
        if (l.bodyCount && l.headerCount) {
            // Each range ends count times ControlRecordSize past its start; the two ranges must
            // not overlap. For example, a header pointer equal to the body pointer fails both
            // sides of the test.
            const unsigned char* bodyEnd = l.bodyControls + l.bodyCount * ControlRecordSize;
            const unsigned char* headerEnd = l.headerControls + l.headerCount * ControlRecordSize;
            EXPECT_TRUE(headerEnd <= l.bodyControls || bodyEnd <= l.headerControls) << where;
        }
        // The pictures the layout names are there, with the manifest's sizes.
        for (int32_t number : {l.sidePicture, l.headerPicture}) {
            // Picture number 0 means the layout has none; numbers start at 1, so picture n is
            // wizardPictures[n - 1].
            if (!number)
                continue;
            const unsigned char* dib = GetWizardPicture(number);
            ASSERT_NE(dib, nullptr) << where << " picture " << number;
            ASSERT_LE(uint32_t(number), p.wizardPictures.size());
            int32_t width, height;
            // The width and height are read as 4-byte values at offsets 4 and 8 of the returned
            // picture. Heights are compared by size only, because their sign differs between
            // bottom-up and top-down bitmaps.
            std::memcpy(&width, dib + 4, 4);
            std::memcpy(&height, dib + 8, 4);
            EXPECT_EQ(width, p.wizardPictures[number - 1].width) << where;
            EXPECT_EQ(std::abs(height), std::abs(p.wizardPictures[number - 1].height)) << where;
        }
    }

    ASSERT_EQ(LanguageCount, p.languages.size());
    for (uint32_t lang = 0; lang < p.languages.size(); ++lang) {
        // Selecting a language switches what GetText, FileCount and FileRecords return, so every
        // check below is made once per language.
        ASSERT_TRUE(SelectLanguage(int(lang)));
        const Language& want = p.languages[lang];
        std::string where = "language " + want.code;
        for (int g = 0; g < int(want.groups.size()); ++g) {
            // A group the language leaves undefined is skipped rather than checked for emptiness.
            if (!want.groups[g])
                continue;
            const auto& texts = *want.groups[g];
            for (int i = 0; i < int(texts.size()); ++i)
                EXPECT_EQ(std::string(GetText(g, i)), texts[i])
                    << where << " text " << g << "." << i;
            // The index one past the last text must give an empty string. The English welcome
            // group has one text, so GetText(0, 1) must be "".
            EXPECT_STREQ(GetText(g, int(texts.size())), "") << where << " group " << g;
        }
        // The file list of this language, in the manifest's order.
        std::vector<const FileEntry*> files;
        // A file with no strings for this language is left out of that language's list, in
        // manifest order.
        for (const FileEntry& f : p.files)
            if (lang < f.languages.size() && f.languages[lang])
                files.push_back(&f);
        // The uninstaller, when there is one, follows the files as a record of its own.
        ASSERT_EQ(FileCount, files.size() + (p.uninstaller ? 1 : 0)) << where;
        // Records are reached one after another through NextFileRecord, so a wrong record here
        // shifts every later comparison.
        const unsigned char* record = FileRecords;
        for (uint32_t i = 0; i < files.size(); ++i, record = NextFileRecord(record)) {
            FileRecordView v;
            ReadFileRecord(record, &v);
            const FileRecord& w = files[i]->record;
            std::string at = where + " file " + std::to_string(i);
            EXPECT_EQ(v.flags, w.flags) << at;
            EXPECT_EQ(v.fileOptions, w.fileOptions) << at;
            EXPECT_EQ(v.destination, w.destination) << at;
            EXPECT_EQ(v.role, w.role) << at;
            EXPECT_EQ(v.iconIndex, w.iconIndex) << at;
            EXPECT_EQ(v.hasVersionInfo, w.version.has_value()) << at;
            // Version fields are compared only when both sides have them, which avoids reading
            // fields that are absent. Any mismatch in presence was already reported just above.
            if (w.version && v.hasVersionInfo) {
                EXPECT_EQ(v.fileVersionMS, w.version->versionMs) << at;
                EXPECT_EQ(v.fileVersionLS, w.version->versionLs) << at;
                EXPECT_EQ(v.languageId, w.version->languageId) << at;
            }
            EXPECT_EQ(v.fileTimes != nullptr, w.times.has_value()) << at;
            if (w.times && v.fileTimes) {
                uint64_t written;
                // The last-write time is the 8 bytes at offset 16 of the times block.
                std::memcpy(&written, v.fileTimes + 16, 8);
                EXPECT_EQ(written, w.times->lastWrite) << at;
            }
            // An entry with no source, such as the FolderOnly "journaux", must record a size of 0.
            if (!files[i]->source.empty())
                EXPECT_EQ(v.size, test::readFile(files[i]->source).size()) << at;
            else
                EXPECT_EQ(v.size, 0u) << at;
            const RecordStrings& strings = *files[i]->languages[lang];
            for (uint32_t k = 0; k < FileRecordStringCount; ++k)
                EXPECT_EQ(std::string(v.strings[k]), strings[k]) << at << " string " << k;
        }
        // record now points just past the last listed file, where the uninstaller's record must
        // be.
        if (p.uninstaller) {
            FileRecordView v;
            ReadFileRecord(record, &v);
            EXPECT_EQ(v.role, RoleUninstaller) << where;
            EXPECT_EQ(v.flags, p.uninstaller->flags) << where;
            EXPECT_EQ(v.destination, DestInstallDir) << where;
            EXPECT_STREQ(v.strings[StringName], p.uninstaller->name.c_str()) << where;
            // The program image with the uninstall data added to it.
            EXPECT_GE(v.size, test::readFile(p.uninstaller->program).size()) << where;
        }
    }
}

TEST(RecordRoundTrip, InstallerReadsWhatTheManifestSays)
{
    Built b;
    ASSERT_EQ(b.rc, 0) << b.errors;
    // The packager's reading of the manifest holds the values written above...
    const Wizard& w = b.product.wizard;
    EXPECT_EQ(w.width, 520);
    EXPECT_EQ(w.height, 380);
    EXPECT_EQ(w.barHeight, 52);
    // Colours are stored with their bytes reversed: "#0A0B0C" becomes 0x0C0B0A, and "#102030"
    // becomes 0x302010.
    EXPECT_EQ(w.barColour, 0x0C0B0A);
    EXPECT_EQ(b.product.window.colour1, 0x302010u);
    EXPECT_EQ(b.product.window.colour2, 0x605040u);
    ASSERT_EQ(w.bar.size(), 3u);
    EXPECT_EQ(w.bar[1].id, 3);
    ASSERT_TRUE(w.layouts[0]);
    EXPECT_EQ(w.layouts[0]->sideWidth, 150);
    EXPECT_EQ(w.layouts[0]->body.size(), 2u);
    // ...and the installer reads the same values back.
    Freed freed;
    ASSERT_EQ(Walk(b.bytes), 0);
    CompareWithManifest(b.product);
    // These spot checks repeat a few fields with literal numbers, so a fault that changes both the
    // packager's reading and the reader in the same way still fails.
    EXPECT_EQ(Archive.settings.wizardWidth, 520);
    EXPECT_EQ(Archive.settings.barControlCount, 3);
    ::PageLayout welcome;
    ReadPageLayout(Archive.settings.pageLayouts[0], &welcome);
    EXPECT_EQ(welcome.sideWidth, 150);
    EXPECT_EQ(welcome.bodyCount, 2);
    ASSERT_TRUE(SelectLanguage(0));
    EXPECT_STREQ(GetText(0, 0), "Bienvenue dans l'atelier");
    ASSERT_TRUE(SelectLanguage(1));
    EXPECT_STREQ(GetText(0, 0), "Welcome to the workshop");
    // Four entries: outil.txt, donnees.bin, police.txt and the journaux folder. kManifest has no
    // uninstaller, so no extra record is expected.
    ASSERT_EQ(FileCount, 4u);
    FileRecordView v;
    // Skipping one record lands on donnees.bin, the second [[file]] entry.
    ReadFileRecord(NextFileRecord(FileRecords), &v);
    EXPECT_STREQ(v.strings[StringName], "data\\donnees.bin");
    // Masking with both flags checks that each of them is set, whatever other flag bits are
    // present.
    EXPECT_EQ(v.flags & (SharedFile | NeverOverwrite), SharedFile | NeverOverwrite);
    EXPECT_EQ(v.size, 3000u);
    EXPECT_TRUE(v.hasVersionInfo);
    // Version 5.1.2600.7 packs 5 and 1 into the high word, 0x00050001, and 2600 (0x0A28) and 7
    // into the low word, 0x0A280007.
    EXPECT_EQ(v.fileVersionMS, 0x00050001u);
    EXPECT_EQ(v.fileVersionLS, 0x0A280007u);
    EXPECT_EQ(v.languageId, 0x040Cu);
    ASSERT_NE(v.fileTimes, nullptr);
    uint64_t written;  // 2025-06-12T08:30:00Z as a FILETIME
    std::memcpy(&written, v.fileTimes + 16, 8);
    EXPECT_EQ(written, 133941906000000000ull);
}

// A layout whose header list points at its body list passes the loader's bounds checks; the
// comparison must still see it.
TEST(RecordRoundTrip, HeaderListAtTheBodyListIsCaught)
{
    Built b;
    ASSERT_EQ(b.rc, 0) << b.errors;
    Freed freed;
    ASSERT_EQ(Walk(b.bytes), 0);
    const uint32_t licence = PageType::LicencePage;
    ASSERT_TRUE(b.product.wizard.layouts[licence]);
    ASSERT_NE(Archive.settings.pageLayouts[licence], nullptr);
    // The layout pointer is turned back into a writable one through its offset inside
    // settingsRecord, which owns those bytes.
    unsigned char* layout =
        Archive.settingsRecord + (Archive.settings.pageLayouts[licence] - Archive.settingsRecord);
    // Copies the 4-byte body-list offset over the header-list offset, so the header list now
    // starts at the first body control.
    std::memcpy(layout + PageLayoutOffset::headerOffset, layout + PageLayoutOffset::bodyOffset, 4);
    // Loading the settings again refreshes Archive.settings from the edited bytes. A result of 0
    // shows that the loader's checks accept the overlap.
    ASSERT_EQ(LoadSettings(Archive.settingsRecord, Archive.settings.size, &Archive.settings), 0);

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Failures raised here are captured in failures instead of failing this test, so the test
        // can check that they happened and what they say.
        CompareWithManifest(b.product);
    }
    EXPECT_GT(failures.size(), 0);
    bool named = false;
    // The message is searched for "layout 2 header", which assumes LicencePage is slot 2. That
    // text comes from ExpectControls, because the first header record now holds the body's control
    // 30 where control 20 is expected.
    for (int i = 0; i < failures.size(); ++i)
        named |= std::string(failures.GetTestPartResult(i).message()).find("layout 2 header") !=
                 std::string::npos;
    EXPECT_TRUE(named) << "the failure names the licence page's header controls";
}

TEST(RecordRoundTrip, ExampleProductReadsBack)
{
    // Uses the example product's own manifest; this constructor builds with a default uninstaller,
    // so the uninstaller record branch of CompareWithManifest is exercised.
    Built b(std::string(EXAMPLES_DIR) + "/relais/relais.toml");
    ASSERT_EQ(b.rc, 0) << b.errors;
    Freed freed;
    ASSERT_EQ(Walk(b.bytes), 0);
    // No literal values here: the only check is that the reader agrees with the packager's reading
    // of the example manifest.
    CompareWithManifest(b.product);
}
}  // namespace
}  // namespace pkg
