// Generated products, round trip under Wine: each product that generate_products wrote
// (and the packager built) is installed quietly into its folder (/D=), removed with the
// command of its Uninstall key and /S, and the files, folders, shortcuts and registry keys
// are then exactly as before. The cases of the running code page are taken (GetACP): the
// test is registered once in the default locale and once in ja_JP.UTF-8 (code page 932).
//   RAV_GENERATED  Windows path of the folder with index.txt and the setup programs
//                  (default: the bin folder's "generated"); scripts/generated-products.sh
//                  makes a longer run with its own count and seed.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "robot.h"
#include "snapshot.h"

namespace {

struct Case {
    std::string seed, exe, folder;
    unsigned codePage = 0;
};

std::string GeneratedFolder()
{
    const char* set = std::getenv("RAV_GENERATED");
    return set && *set ? set : robot::BinFile("generated");
}

std::vector<Case> ReadIndex()
{
    std::vector<Case> cases;
    std::ifstream index(GeneratedFolder() + "\\index.txt", std::ios::binary);
    std::string line;
    while (std::getline(index, line)) {
        std::istringstream fields(line);
        Case c;
        fields >> c.seed >> c.codePage >> c.exe;
        std::getline(fields, c.folder);
        c.folder.erase(0, c.folder.find_first_not_of(' '));
        if (!c.folder.empty() && c.codePage == GetACP())
            cases.push_back(c);
    }
    return cases;
}

std::string Special(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

void ListFlat(const std::string& folder, std::set<std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        out.insert(folder + "\\" + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
}

Snapshot Take()
{
    Snapshot s;
    ListFlat("C:", s.files);
    ListFlat(Special(CSIDL_SYSTEM), s.files);
    ListInto("C:\\gen", s.files);
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
        ListInto(Special(csidl), s.files);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            s.registry);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
            s.registry);
    HKEY software;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software) == ERROR_SUCCESS) {
        char name[260];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(software, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            s.registry += std::string("HKCU\\Software\\") + name + "\n";
        }
        RegCloseKey(software);
    }
    return s;
}

std::string Difference(const Snapshot& before, const Snapshot& after)
{
    std::string out;
    for (const std::string& f : after.files)
        if (!before.files.count(f))
            out += "  left: " + f + "\n";
    for (const std::string& f : before.files)
        if (!after.files.count(f))
            out += "  gone: " + f + "\n";
    if (after.registry != before.registry)
        out += "  registry before:\n" + before.registry + "  registry after:\n" + after.registry;
    return out;
}

// The folders that the setup made on the way to `folder` (below C:\gen), deepest first;
// true when they are all gone.
bool RemoveFoldersOnTheWay(std::string folder)
{
    for (;;) {
        size_t cut = std::string::npos;  // the last "\" of its own (lead bytes skipped)
        for (size_t i = 0; i < folder.size(); i += IsDBCSLeadByte(BYTE(folder[i])) ? 2 : 1)
            if (folder[i] == '\\')
                cut = i;
        if (cut == std::string::npos || cut <= 2)
            return true;
        folder.resize(cut);
        if (!RemoveDirectoryA(folder.c_str()))
            return false;
    }
}

std::string UninstallCommandOf(const std::string& exe)
{
    // The product's key is named by its id, "Gen<seed>", in every version and language.
    std::string id = exe.substr(4, exe.size() - 8);  // "case<seed>.exe" -> "<seed>"
    HKEY list;
    std::string command;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                      0, KEY_READ, &list) != ERROR_SUCCESS)
        return command;
    char name[260];
    for (DWORD i = 0; command.empty(); ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(list, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (std::string(name) != "Gen" + id)
            continue;
        char text[1024] = "";
        DWORD bytes = sizeof text;
        if (RegGetValueA(list, name, "UninstallString", RRF_RT_REG_SZ, nullptr, text, &bytes) ==
            ERROR_SUCCESS)
            command = text;
    }
    RegCloseKey(list);
    return command;
}

TEST(GeneratedProducts, QuietInstallUpgradeThenUninstallLeaveTheMachineAsItWas)
{
    std::vector<Case> cases = ReadIndex();
    const char* longRun = std::getenv("RAV_GENERATED");
    if (cases.empty() && longRun && *longRun)
        GTEST_SKIP() << "no case of code page " << GetACP();  // a short replay
    ASSERT_FALSE(cases.empty()) << "no case of code page " << GetACP() << " in "
                                << GeneratedFolder() << "\\index.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE("generated product, seed " + c.seed + " (code page " +
                     std::to_string(c.codePage) + "), folder " + c.folder);
        Snapshot before = Take();
        std::string setup = robot::QuoteArg(GeneratedFolder() + "\\" + c.exe);
        // Installed, then installed again over itself (a repair, or an upgrade to the same
        // version): still one installation, with one reference to each shared file.
        for (int pass = 0; pass < 2; ++pass) {
            robot::Process run = robot::Process::Start(setup + " /Q /D=\"" + c.folder + "\"");
            ASSERT_TRUE(run.Wait(60000));
            EXPECT_EQ(run.ExitCode(), 0u) << "pass " << pass;
        }
        EXPECT_NE(GetFileAttributesA(c.folder.c_str()), INVALID_FILE_ATTRIBUTES);
        // Then upgraded to version 2.0 (files dropped, changed, added), quietly and without
        // a folder: the upgrade finds the installation through its Uninstall entry.
        std::string upgrade = c.exe.substr(0, c.exe.size() - 4) + "u.exe";
        robot::Process up =
            robot::Process::Start(robot::QuoteArg(GeneratedFolder() + "\\" + upgrade) + " /Q");
        ASSERT_TRUE(up.Wait(60000));
        EXPECT_EQ(up.ExitCode(), 0u) << "upgrade";
        EXPECT_NE(GetFileAttributesA((c.folder + "\\added in 2.0.txt").c_str()),
                  INVALID_FILE_ATTRIBUTES)
            << "the upgrade went elsewhere";
        // The entry names the folder the system made: each name without its final dots
        // and blanks ("Acme Inc." is made "Acme Inc"). Cut by the code page's characters.
        std::string made;
        for (const char* p = c.folder.c_str(); *p; p = CharNextExA(CP_ACP, p, 0)) {
            if (*p == '\\')
                while (!made.empty() && (made.back() == '.' || made.back() == ' '))
                    made.pop_back();
            made.append(p, const_cast<const char*>(CharNextExA(CP_ACP, p, 0)));
        }
        while (!made.empty() && (made.back() == '.' || made.back() == ' '))
            made.pop_back();
        std::string command = UninstallCommandOf(c.exe);
        EXPECT_EQ(command, "\"" + made + "\\uninstall.exe\"");  // quoted, as it is run
        if (!command.empty()) {
            robot::Process remove = robot::Process::Start(command + " /S");
            ASSERT_TRUE(remove.Wait(60000));
            // Unattended, a shared file whose count reaches 0 is kept (the default answer),
            // and counted among the items kept.
            std::string shared = Special(CSIDL_SYSTEM) + "\\Gen" + c.seed + "shared.dll";
            bool sharedKept = GetFileAttributesA(shared.c_str()) != INVALID_FILE_ATTRIBUTES;
            EXPECT_EQ(remove.ExitCode(), sharedKept ? 1u : 0u);
            if (sharedKept) {
                // The kept file and its count (at 0) are the user's now: gone by hand, with
                // the key of the counts when the installation made it.
                DeleteFileA(shared.c_str());
                const char* counts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
                HKEY key;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, counts, 0, KEY_ALL_ACCESS, &key) ==
                    ERROR_SUCCESS) {
                    DWORD count = 99, size = sizeof count;
                    RegQueryValueExA(key, shared.c_str(), nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&count), &size);
                    EXPECT_EQ(count, 0u) << "the count of the kept shared file";
                    RegDeleteValueA(key, shared.c_str());
                    DWORD values = 1, subkeys = 1;
                    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr);
                    RegCloseKey(key);
                    bool madeByIt =
                        before.registry.find(std::string("[") + counts + "]") == std::string::npos;
                    if (!values && !subkeys && madeByIt)
                        RegDeleteKeyA(HKEY_LOCAL_MACHINE, counts);
                }
            }
            // The uninstaller's copy removes the original and its folder once it has ended.
            EXPECT_TRUE(robot::WaitUntil(
                [&] { return GetFileAttributesA(c.folder.c_str()) == INVALID_FILE_ATTRIBUTES; },
                30000));
        }
        // The uninstaller's copy may still hold the folders on the way for a moment.
        robot::WaitUntil([&] { return RemoveFoldersOnTheWay(c.folder); }, 10000);
        Snapshot after = Take();
        std::string difference = Difference(before, after);
        EXPECT_EQ(difference, "") << "seed " << c.seed;
        if (!difference.empty())
            std::printf("generated product failed: seed %s\n", c.seed.c_str());
    }
}

}  // namespace
