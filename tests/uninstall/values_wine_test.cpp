// The registry values of a product: installed quietly, installed again over itself (an
// upgrade), then removed with /S; afterwards the registry is exactly as before, the value
// that was there before the first installation back with its old data and type.
#include <windows.h>

#include <gtest/gtest.h>

#include "robot.h"
#include "snapshot.h"

namespace {

const char Lumen[] = "Software\\Valeurs Test\\Lumen";

std::string Registry()
{
    std::string out;
    DumpKey(HKEY_CURRENT_USER, "Software\\Valeurs Test", out);
    DumpKey(HKEY_CURRENT_USER, "Software\\Valeurs Neuf", out);
    DumpKey(HKEY_LOCAL_MACHINE, "Software\\Valeurs Test", out);
    return out;
}

// The value's type and bytes, "" when it is absent.
std::string Value(HKEY root, const char* key, const char* name, DWORD* type = nullptr)
{
    char data[512];
    DWORD size = sizeof data, t = 0;
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "";
    LONG read = RegQueryValueExA(handle, name, nullptr, &t, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (type)
        *type = t;
    return read == ERROR_SUCCESS ? std::string(data, size) : "";
}

DWORD RunQuiet(const std::string& command)
{
    robot::Process run = robot::Process::Start(command);
    EXPECT_TRUE(run.Wait(60000)) << command;
    return run.ExitCode().value_or(0xDEAD);
}

TEST(RegistryValues, InstalledUpgradedAndRemovedExactly)
{
    // A value of the product's key that was there before it (REG_MULTI_SZ), in a key that
    // stays; the other keys do not exist.
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, Lumen, &key), ERROR_SUCCESS);
    const char old[] = "old\0data\0";
    RegSetValueExA(key, "Existing", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(old),
                   sizeof old);
    RegCloseKey(key);
    std::string before = Registry();

    const std::string folder = "C:\\Program Files\\Valeurs Test";
    const std::string setup =
        robot::QuoteArg(robot::BinFile("uninstall_valeurs.exe")) + " /Q /D=\"" + folder + "\"";
    for (int run = 0; run < 2; ++run) {  // the second run installs over the first
        ASSERT_EQ(RunQuiet(setup), 0u) << "run " << run;
        DWORD type = 0;
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Lumen, "InstallPath", &type), folder + '\0');
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Lumen, "Flags", &type), std::string("\3\0\0\0", 4));
        EXPECT_EQ(type, DWORD(REG_DWORD));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Lumen, "Existing", &type), std::string("new\0", 4));
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, Lumen, "Tools", &type),
                  std::string("%SystemRoot%\\lumen\0", 19));
        EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
        const char settings[] = "Software\\Valeurs Neuf\\Lumen\\R\xe9glages";
        EXPECT_EQ(Value(HKEY_CURRENT_USER, settings, "Mode"), std::string("simple\0", 7));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, settings, ""), std::string("d\xe9"
                                                                      "faut\0",
                                                                      7));
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Valeurs Test\\Machine", "Dir"),
                  folder + "\\bin" + '\0');
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Valeurs Test\\Machine", "Count"),
                  std::string("\xfe\xff\xff\xff", 4));
    }

    const std::string uninstaller = folder + "\\uninstall.exe";
    ASSERT_EQ(RunQuiet(robot::QuoteArg(uninstaller) + " /S"), 0u);
    EXPECT_TRUE(robot::WaitUntil(
        [&] { return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000));
    EXPECT_EQ(Registry(), before);
    DWORD type = 0;
    EXPECT_EQ(Value(HKEY_CURRENT_USER, Lumen, "Existing", &type), std::string(old, sizeof old));
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    RegDeleteKeyA(HKEY_CURRENT_USER, Lumen);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Valeurs Test");
}

}  // namespace
