// `packager inspect` on an installed uninstaller: the appended uninstall data is found
// behind the program image and described block by block.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "archive/archive_format.h"
#include "uninstaller_data.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian: the low byte goes first, so 0x1234 is written as 34 12.
void U16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void U32(Bytes& b, uint32_t v)
{
    U16(b, uint16_t(v)), U16(b, uint16_t(v >> 16));
}
// A counted string is a 16-bit length followed by the bytes, with no terminating zero; "Titre"
// takes 2 + 5 = 7 bytes.
void Counted(Bytes& b, const std::string& s)
{
    U16(b, uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// Every block begins with an 8-byte header (kind, flags, 32-bit content size), and the content
// follows it directly.
void Block(Bytes& b, uint16_t kind, const Bytes& content, uint16_t flags = 0)
{
    U16(b, kind), U16(b, flags), U32(b, uint32_t(content.size()));
    b.insert(b.end(), content.begin(), content.end());
}

// An image that holds the texts block's kind by chance, then the uninstall data.
Bytes Uninstaller(Bytes* image)
{
    // The image is copied out before any block is appended, so image->size() (200) is the offset
    // at which the uninstall data begins.
    Bytes file = {'M', 'Z', 0x34, 0x12, 0, 0, 0xFF, 0, 0, 0};
    file.resize(200, 0);
    *image = file;
    Bytes texts, files, links;
    // One list holding one entry, "Titre": 2 + 2 + 7 = 11 bytes of content, the size the listing
    // reports for this block.
    U16(texts, 1), U16(texts, 1), Counted(texts, "Titre");
    Block(file, KindUninstallTextsBlock, texts);
    U32(files, 2);
    Counted(files, ".\\bin"), Counted(files, "x.dll"),
        files.push_back(EntrySelfRegistered | EntryCheckInUse);
    Counted(files, "C:\\Windows\\Fonts"), Counted(files, "f.ttf"), files.push_back(EntryFont);
    Block(file, KindRemoveFilesBlock, files);
    U32(links, 1);
    links.push_back(1), Counted(links, "C:\\Menu\\App\\Extras"), Counted(links, "App.lnk");
    Block(file, KindRemoveShortcutsBlock, links);
    Block(file, KindUninstallEnd, {}, UninstallDataAppended);
    return file;
}

TEST(InspectUninstaller, FindsTheDataBehindTheImage)
{
    Bytes image;
    Bytes file = Uninstaller(&image);
    // The data is found at the end of the 200-byte image, where the texts block header starts.
    EXPECT_EQ(pkg::findUninstallData(file), image.size());
    Bytes cut(file.begin(), file.end() - 1);  // the end block no longer ends the file
    EXPECT_FALSE(pkg::findUninstallData(cut));
    // Removing 8 bytes drops the whole end block, so nothing closes the data.
    Bytes open(file.begin(), file.end() - 8);
    EXPECT_FALSE(pkg::findUninstallData(open));
}

TEST(InspectUninstaller, DescribesEveryBlock)
{
    Bytes image;
    Bytes file = Uninstaller(&image);
    std::string path = ::testing::TempDir() + "inspect_uninst.exe";
    // The file goes through the command's own path argument, as it would when run on an installed
    // uninstaller.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::ostringstream out, err;
    pkg::InspectOptions options;
    options.setup = path;
    EXPECT_EQ(pkg::runInspect(options, out, err), 0) << err.str();
    std::string text = out.str();
    // 322 = 200 image + 19 texts block + 53 files block + 42 shortcuts block + 8 end block.
    for (const char* expected :
         {"uninstaller, 322 bytes, program image of 200 bytes",
          "UninstallTextsBlock (11 bytes): 1 list(s)", "0.0 \"Titre\"", "RemoveFilesBlock (",
          ": 2 entries", ".\\bin\\x.dll [self-registered, check in use]",
          "C:\\Windows\\Fonts\\f.ttf [font]", "RemoveShortcutsBlock (",
          "C:\\Menu\\App\\Extras\\App.lnk (depth 1)", "end block (0 bytes, flags 0x2)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The temporary file is removed so later runs start from a clean directory.
    std::remove(path.c_str());
}

}  // namespace
