// The record writer against the hand-written golden records: the same bytes from the
// equivalent manifest input.
#include <gtest/gtest.h>

#include "manifest.h"
#include "records.h"
#include "support.h"

namespace pkg {
namespace {

using test::ScratchDir;

// Reads a fixture by name from the FIXTURES_DIR folder that the build passes in. Each test
// compares the writer's output with it byte for byte, so one changed byte in either fails the
// test.
Bytes golden(const std::string& name)
{
    return test::readFile(std::string(FIXTURES_DIR) + "/" + name);
}

// The second file has CheckVersion, so it needs the version line: the manifest refuses
// CheckVersion without one. All three times are given so that both records carry file times, as
// the golden bytes expect.
const char kRavelinFiles[] = R"(
[product]
name = "Ravelin"

[[language]]
code = "fr"

[[file]]
source = "Ravelin.exe"
times = { created = 2004-11-25T09:30:00Z, accessed = 2004-11-25T10:00:00Z, written = 2004-11-20T16:45:12Z }
menu_link = { name = "Configuration de Ravelin.lnk", folders = ["Ravelin menu contextuel"] }
desktop_link = { name = "Ravelin menu contextuel.lnk", icon = "icone.ico" }

[[file]]
source = "ravhelp.dll"
destination = "shared"
flags = ["SharedFile", "CheckVersion"]
version = "5.1.2600.0"
language_id = 0x040C
times = { created = 2004-11-25T09:30:00Z, accessed = 2004-11-25T10:00:00Z, written = 2004-11-20T16:45:12Z }
)";

// The records of the manifest above, with the stream fields of the golden list.
std::vector<FileRecord> ravelinRecords(const ScratchDir& dir)
{
    // The sources must exist before parsing, because parseManifest refuses a missing source. Their
    // contents do not matter, since size and stream fields are overwritten below.
    dir.write("Ravelin.exe", "x");
    dir.write("ravhelp.dll", "x");
    Product p = parseManifest(kRavelinFiles, dir / "manifest.toml");
    std::vector<FileRecord> records;
    for (const FileEntry& f : p.files) {
        FileRecord r = f.record;
        // Each record takes the strings of language 0, the only language ("fr") here.
        // Dereferencing assumes that every file has strings for that language.
        r.strings = *f.languages[0];
        records.push_back(r);
    }
    // The stream fields are set to the values of the golden list, not computed. They chain: 468 +
    // 23817 = 24285 is the second stream's offset, and 24285 + 300 = 24585 is the uninstaller's.
    records[0].checksum = 0x5A3C96E1;
    records[0].size = 81920;
    records[0].streamOffset = 468;
    records[0].streamLength = 23817;
    records[1].checksum = 0x11223344;
    records[1].size = 12288;
    records[1].streamOffset = 24285;
    records[1].streamLength = 300;
    return records;
}

TEST(Golden, FileRecordOf172Bytes)
{
    ScratchDir dir;
    // dir must stay alive while the records are built, because their sources lie in it.
    EXPECT_EQ(fileRecordBytes(ravelinRecords(dir)[0]), golden("file_record_172.bin"));
}

TEST(Golden, FileListOfThreeRecords)
{
    ScratchDir dir;
    std::vector<FileRecord> records = ravelinRecords(dir);
    // The uninstaller record is built by hand. Its stream begins at 24585, where the second file's
    // stream ends.
    FileRecord uninstaller;  // as the builder makes it from [uninstaller] name = "uninstall.exe"
    uninstaller.role = RoleUninstaller;
    uninstaller.flags = AllSystems;
    uninstaller.size = 691;
    uninstaller.streamOffset = 24585;
    uninstaller.streamLength = 160;
    uninstaller.strings[StringName] = "uninstall.exe";
    records.push_back(uninstaller);
    EXPECT_EQ(fileListRecord(records), golden("file_list_3.bin"));
}

TEST(Golden, LanguageTextsWithTwoGroups)
{
    ScratchDir dir;
    // [uninstaller] program names this file, and the manifest refuses a program that does not
    // exist.
    dir.write("uninstall.exe", "MZ");
    Product p = parseManifest(R"(
[product]
name = "Ravelin"

[destination]
folder = "#Program Files#\\Ravelin"
registry = { root = "HKLM", key = "Software\\Ravelin", value = "Dossier", store = false }

[install]
install_before_end_page = true

[uninstaller]
program = "uninstall.exe"

[[language]]
code = "fr"
base = "none"
pages = ["welcome", "destination", "progress", "end"]
[language.texts.destination]
0 = "Dossier de destination"
1 = ""
2 = "%d Mo"
[language.texts.messages]
0 = "Installation de {product}"
1 = "Préparation"
)",
                              dir / "manifest.toml");
    // Only the single language's texts record is compared, with its destination and messages
    // groups.
    EXPECT_EQ(languageTextsRecord(p.languages[0]), golden("language_texts_2groups.bin"));
}

}  // namespace
}  // namespace pkg
