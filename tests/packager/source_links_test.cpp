// Folder and pattern sources that hold symbolic links: a link never takes the packager out
// of the folder the manifest names, nor round the same tree again, and what is left out is
// said in a warning that names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failure.h"
#include "manifest.h"
#include "support.h"

using namespace pkg;
using namespace pkg::test;

namespace {

// dist/ holds two files, a link to one of them, and the links that went wrong: one out of
// the folder to a secret beside it, two to folders above them (each a loop), one to nothing.
void MakeTree(const ScratchDir& dir)
{
    dir.write("secret.txt", "not for shipping");
    dir.write("dist/a.txt", "a");
    dir.write("dist/sub/b.txt", "b");
    ASSERT_EQ(::symlink("sub/b.txt", (dir / "dist/inner.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../../secret.txt", (dir / "dist/sub/leak.txt").c_str()), 0);
    ASSERT_EQ(::symlink(".", (dir / "dist/self").c_str()), 0);
    ASSERT_EQ(::symlink("..", (dir / "dist/sub/again").c_str()), 0);
    ASSERT_EQ(::symlink("gone.txt", (dir / "dist/gone.txt").c_str()), 0);
}

struct Shipped {
    std::vector<std::string> names;  // the records' names, sorted
    std::vector<std::string> sources;
    std::string warnings;  // one per line
};

Shipped Parse(const ScratchDir& dir, const std::string& source)
{
    std::string text = "[product]\nname = \"Demo\"\n[[language]]\ncode = \"fr\"\n[[file]]\n"
                       "source = \"" +
                       source + "\"\n";
    Product p = parseManifest(text, dir / "manifest.toml");
    Shipped s;
    for (const FileEntry& f : p.files) {
        s.names.push_back((*f.languages[0])[StringName]);
        s.sources.push_back(f.source);
    }
    std::sort(s.names.begin(), s.names.end());
    for (const Warning& w : p.warnings)
        s.warnings += std::to_string(w.where.line) + ": " + w.message + "\n";
    return s;
}

TEST(SourceLinks, NeitherLeaveTheFolderNorLoop)
{
    ScratchDir dir;
    MakeTree(dir);
    struct Case {
        const char* source;
        std::vector<std::string> names;
        std::vector<std::string> warned;  // the paths that warnings name
    } cases[] = {
        {"dist",
         {"dist\\a.txt", "dist\\inner.txt", "dist\\sub\\b.txt"},
         {"'dist/sub/leak.txt' left out: a symbolic link out of the source folder",
          "'dist/self' left out: a symbolic link to a folder of the source (.)",
          "'dist/sub/again' left out: a symbolic link to a folder of the source (.)",
          "'dist/gone.txt' left out: a symbolic link to nothing"}},
        {"dist/**/*.txt",
         {"a.txt", "inner.txt", "sub\\b.txt"},
         {"'dist/sub/leak.txt' left out: a symbolic link out of the source folder",
          "'dist/self' left out", "'dist/sub/again' left out"}},
    };
    for (const Case& c : cases) {
        Shipped s = Parse(dir, c.source);
        EXPECT_EQ(s.names, c.names) << c.source;
        for (const std::string& source : s.sources)
            EXPECT_EQ(source.find("secret"), std::string::npos) << source;
        for (const std::string& w : c.warned)
            EXPECT_NE(s.warnings.find("6: " + w), std::string::npos) << c.source << "\n"
                                                                     << s.warnings;
    }
}

// The folder the manifest names may itself be a link: that is where the user sends it,
// and the links inside are judged against the folder it leads to.
TEST(SourceLinks, NamedFolderThatIsALinkIsRead)
{
    ScratchDir dir;
    MakeTree(dir);
    ASSERT_EQ(::symlink("dist", (dir / "current").c_str()), 0);
    Shipped s = Parse(dir, "current");
    EXPECT_EQ(s.names, (std::vector<std::string>{"current\\a.txt", "current\\inner.txt",
                                                 "current\\sub\\b.txt"}));
    EXPECT_NE(s.warnings.find("'current/sub/leak.txt' left out"), std::string::npos) << s.warnings;
}

}  // namespace
