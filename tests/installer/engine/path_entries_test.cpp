// The PATH value's edits: an entry added once whatever the list looks like, removed exactly
// (the others and their order kept, also after another product changed the list), and
// lists of any length handled whole.
#include <gtest/gtest.h>

#include <string>

#include "archive/path_entries.h"

namespace {

std::string Add(const std::string& list, const std::string& folder)
{
    std::string out(list.size() + folder.size() + 1, '?');
    uint32_t n = PathAddEntry(list.data(), uint32_t(list.size()), folder.data(),
                              uint32_t(folder.size()), out.data());
    out.resize(n);
    return out;
}

std::string Remove(std::string list, const std::string& folder)
{
    list.resize(PathRemoveEntry(list.data(), uint32_t(list.size()), folder.data(),
                                uint32_t(folder.size())));
    return list;
}

bool Has(const std::string& list, const std::string& folder)
{
    return PathHasEntry(list.data(), uint32_t(list.size()), folder.data(), uint32_t(folder.size()));
}

const char Ours[] = "C:\\Program Files\\Lumen\\bin";

// Added, then (maybe) changed by someone else, then removed: the list as it should end.
TEST(PathEntries, AddedOnceAndRemovedExactly)
{
    struct Case {
        const char* what;
        std::string before;  // the list before the installation
        std::string added;   // after it
    } cases[] = {
        {"empty", "", Ours},
        {"one entry", "C:\\Windows", std::string("C:\\Windows;") + Ours},
        {"final separator", "C:\\Windows;", std::string("C:\\Windows;") + Ours + ";"},
        {"empty entries kept", ";;C:\\A;;", std::string(";;C:\\A;;") + Ours + ";"},
        {"variables kept", "%SystemRoot%\\system32;%SystemRoot%",
         std::string("%SystemRoot%\\system32;%SystemRoot%;") + Ours},
        {"a longer folder that begins like ours", std::string(Ours) + "2",
         std::string(Ours) + "2;" + Ours},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Has(c.before, Ours)) << c.what;
        std::string added = Add(c.before, Ours);
        EXPECT_EQ(added, c.added) << c.what;
        EXPECT_TRUE(Has(added, Ours)) << c.what;
        EXPECT_EQ(Remove(added, Ours), c.before) << c.what;
        // Another product appends its folder after ours, or puts one in front.
        EXPECT_EQ(Remove(added + ";D:\\Other", Ours),
                  c.before.empty() ? "D:\\Other" : c.before + ";D:\\Other")
            << c.what;
        EXPECT_EQ(Remove("D:\\First;" + added, Ours),
                  c.before.empty() ? "D:\\First" : "D:\\First;" + c.before)
            << c.what;
    }
}

TEST(PathEntries, EntriesCompareWithoutCaseAndFinalBackslash)
{
    const std::string list = "C:\\Windows;c:\\program files\\lumen\\BIN\\;D:\\Tools";
    EXPECT_TRUE(Has(list, Ours));
    EXPECT_TRUE(Has(list, "d:\\tools\\"));
    EXPECT_FALSE(Has(list, "C:\\Program Files\\Lumen"));
    EXPECT_FALSE(Has(list, ""));
    EXPECT_TRUE(Has("C:\\;D:\\", "c:\\"));
    EXPECT_FALSE(Has("C:\\;D:\\", "C:"));  // "C:" is that drive's current folder
    // Only the first equal entry goes: a second copy someone else added stays theirs.
    EXPECT_EQ(Remove(list + ";" + Ours, Ours), std::string("C:\\Windows;D:\\Tools;") + Ours);
    EXPECT_EQ(Remove(list, "E:\\Absent"), list);
}

TEST(PathEntries, ListsOfAnyLengthStayWhole)
{
    std::string list;
    for (int i = 0; list.size() < 40000; ++i)
        list += "C:\\Some Rather Long Folder Name Number " + std::to_string(i) + ";";
    list.pop_back();
    ASSERT_GT(list.size(), 32767u);
    std::string added = Add(list, Ours);
    EXPECT_EQ(added.size(), list.size() + 1 + std::string(Ours).size());
    EXPECT_EQ(added.compare(0, list.size(), list), 0);
    EXPECT_EQ(Remove(added, Ours), list);
}

}  // namespace
