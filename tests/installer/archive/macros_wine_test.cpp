// The path macros over Wine's real folders, on the NT family, and (in a child copy of
// this program that Wine presents as Windows 98) outside it.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>

#include "core/macros.h"
#include "wine_support.h"

namespace {

// Fills a MAX_PATH buffer through a Windows directory getter such as GetWindowsDirectoryA and
// returns it, giving the folder that a macro is expected to expand to.
std::string Folder(UINT(WINAPI* get)(LPSTR, UINT))
{
    char path[MAX_PATH];
    get(path, sizeof path);
    return path;
}

// A shell folder by the system's own path look-up; empty when it has none.
std::string Shell(int csidl)
{
    char path[MAX_PATH] = "";
    // On failure the empty result stands for a folder the system lacks, which the Windows 98 test
    // replaces by the installer's fallback.
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path)))
        return "";
    return path;
}

// Reads a string value under HKLM's CurrentVersion key into a buffer that starts empty; callers
// treat an empty result as an absent value.
std::string CurrentVersion(const char* name)
{
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", name,
                 RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

// Expands in two passes: with no buffer the call returns the expanded length, then a buffer of
// that length plus the terminator is filled and must report the same length, so measuring and
// writing cannot disagree unnoticed.
std::string Expand(const char* text)
{
    uint32_t length = ExpandMacros(nullptr, text, MacroWorkSize);
    std::string out(length + 1, '\0');
    EXPECT_EQ(ExpandMacros(out.data(), text, length + 1), length) << text;
    // Drops the terminator slot so the string compares equal to the expected text.
    out.resize(length);
    return out;
}

// Builds year*10000 + month*100 + day, so month and day always take two digits; a month of 3 and a
// day of 5 end the text in 0305.
std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return std::to_string(now.wYear * 10000 + now.wMonth * 100 + now.wDay);
}

// Checks the macros whose result is the same on both system families; it overwrites ProgramPath
// and InstallDir, so each caller resets the globals first.
void CheckCommonMacros()
{
    EXPECT_EQ(Expand("#Windows#"), Folder(GetWindowsDirectoryA));
    EXPECT_EQ(Expand("#System#"), Folder(GetSystemDirectoryA));
    std::string programFiles = CurrentVersion("ProgramFilesDir");
    // ASSERT returns from this helper alone, skipping the remaining checks when the registry has
    // no Program Files path.
    ASSERT_FALSE(programFiles.empty());
    EXPECT_EQ(Expand("#Program Files#\\Zadi"), programFiles + "\\Zadi");
    // Macro names match without regard to case.
    EXPECT_EQ(Expand("#program files#\\Zadi"), programFiles + "\\Zadi");
    std::string common = CurrentVersion("CommonFilesDir");
    // Without a CommonFilesDir value, the expected folder is Common Files under Program Files.
    EXPECT_EQ(Expand("#CommonFiles#"), common.empty() ? programFiles + "\\Common Files" : common);
    EXPECT_EQ(Expand("#MyDocuments#"), Shell(CSIDL_PERSONAL));
    EXPECT_EQ(Expand("#Date#"), Today());
    // #SourceDir# is the folder of ProgramPath, without the file name and without a final
    // backslash.
    CopyText(ProgramPath, PathBufferSize, "C:\\Disque\\setup.exe");
    EXPECT_EQ(Expand("#SourceDir#\\lisez.txt"), "C:\\Disque\\lisez.txt");
    CopyText(InstallDir, PathBufferSize, "C:\\Program Files\\App\\");
    // InstallDir ends in a backslash and the text adds another, yet the expected output has one,
    // so the expansion must not double it.
    EXPECT_EQ(Expand("\"#InstallDir#\\app.exe\" /x"), "\"C:\\Program Files\\App\\app.exe\" /x");
    // An unknown macro expands to nothing and the text after it is kept.
    EXPECT_EQ(Expand("#Foo#\\x"), "\\x");
}

TEST(MacrosUnderWine, NtFamily)
{
    // ResetGlobals clears the paths an earlier test set before DetectSystem fills IsNt and OsMask
    // from the running system.
    ResetGlobals();
    DetectSystem();
    EXPECT_TRUE(IsNt);
    // Wine's default system is accepted as either Windows 2000 or XP; std::hex prints the mask in
    // the failure message.
    EXPECT_TRUE(OsMask == OnWindows2000 || OsMask == OnWindowsXp) << std::hex << OsMask;
    CheckCommonMacros();
    std::string appData = Shell(CSIDL_APPDATA);
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(Expand("#AppData#"), appData);
    EXPECT_EQ(Expand("#LocalAppData#"), Shell(CSIDL_LOCAL_APPDATA));
    EXPECT_EQ(Expand("#UserDir#"), Shell(CSIDL_PROFILE));
}

// The child copies of this program that Wine presents as an older system; they run only
// when the parent sets ARCHIVE_CHILD_VERSION (see RunChildAs).
std::string ChildVersion()
{
    // The buffer stays empty when the variable is unset, as in the parent run.
    char value[32] = "";
    GetEnvironmentVariableA("ARCHIVE_CHILD_VERSION", value, sizeof value);
    return value;
}

TEST(OlderSystemChild, MacrosOutsideNt)
{
    // In the parent these tests are skipped; RunChildAs starts a copy with the filter and variable
    // that make one of them run.
    if (ChildVersion() != "win98")
        GTEST_SKIP() << "runs only in the Windows 98 child";
    ResetGlobals();
    DetectSystem();
    // Skipped rather than failed when Wine keeps reporting an NT system despite the per-program
    // setting.
    if (IsNt)
        GTEST_SKIP() << "this Wine does not present a 64-bit program as Windows 98 (OsMask 0x"
                     << std::hex << OsMask
                     << "); the fallbacks outside NT are covered by the "
                        "native macro tests";
    EXPECT_EQ(OsMask, OnWindows98);
    CheckCommonMacros();
    std::string windows = Folder(GetWindowsDirectoryA);
    std::string appData = Shell(CSIDL_APPDATA);
    std::string local = Shell(CSIDL_LOCAL_APPDATA);
    std::string profile = Shell(CSIDL_PROFILE);
    // Outside NT each folder the shell lacks has a fallback: AppData goes under the Windows
    // folder, LocalAppData follows the AppData rule, and UserDir is the Windows folder itself.
    std::string appDataRule = appData.empty() ? windows + "\\Application Data" : appData;
    EXPECT_EQ(Expand("#AppData#"), appDataRule);
    EXPECT_EQ(Expand("#LocalAppData#"), local.empty() ? appDataRule : local);
    EXPECT_EQ(Expand("#UserDir#"), profile.empty() ? windows : profile);
}

TEST(OlderSystemChild, MacrosOnWindows2000)
{
    if (ChildVersion() != "win2k")
        GTEST_SKIP() << "runs only in the Windows 2000 child";
    ResetGlobals();
    DetectSystem();
    EXPECT_TRUE(IsNt);
    // The Windows 2000 child must not be detected as NT 4.
    EXPECT_FALSE(IsNt4);
    EXPECT_EQ(OsMask, OnWindows2000);
    CheckCommonMacros();
    EXPECT_EQ(Expand("#UserDir#"), Shell(CSIDL_PROFILE));
}

// Wine takes a program's Windows version from HKCU\Software\Wine\AppDefaults\<exe> when
// the program starts: set it, run a copy of this program, and return the copy's exit code.
DWORD RunChildAs(const char* version)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // The setting is keyed by the executable's file name, the text after the last backslash.
    const char* exeName = std::strrchr(self, '\\') + 1;
    std::string key = std::string("Software\\Wine\\AppDefaults\\") + exeName;
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return 100;
    RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   DWORD(std::strlen(version) + 1));
    RegCloseKey(k);

    SetEnvironmentVariableA("ARCHIVE_CHILD_VERSION", version);
    // The filter runs only the OlderSystemChild tests, and the variable picks which of them does
    // its checks.
    std::string command = std::string("\"") + self + "\" --gtest_filter=OlderSystemChild.*";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    BOOL started =
        CreateProcessA(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child receives its environment when it is created, so the variable can be cleared at
    // once and later runs of the parent are unaffected.
    SetEnvironmentVariableA("ARCHIVE_CHILD_VERSION", nullptr);
    DWORD code = 101;
    if (started) {
        code = 102;
        // Waits at most 120000 ms, two minutes; on a timeout the code stays 102.
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Only now: the child reads the setting while it starts.
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    return code;
}

TEST(MacrosUnderWine, ChildPresentedAsWindows98)
{
    // Zero is the child's exit code when every selected test passed or was skipped.
    EXPECT_EQ(RunChildAs("win98"), 0u) << "the Windows 98 child failed (its output is above)";
}

TEST(MacrosUnderWine, ChildPresentedAsWindows2000)
{
    EXPECT_EQ(RunChildAs("win2k"), 0u) << "the Windows 2000 child failed (its output is above)";
}

}  // namespace
