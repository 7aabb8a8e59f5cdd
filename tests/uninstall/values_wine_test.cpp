// The registry values of a product: installed quietly, installed again over itself (an
// upgrade), then removed with /S; afterwards the registry is exactly as before, the value
// that was there before the first installation back with its old data and type.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/registry_values.h"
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
    static char data[16384];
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

const char Environment[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char Classes[] = "Software\\Classes\\";

void SetText(HKEY root, const std::string& key, const char* name, const std::string& text,
             DWORD type = REG_SZ)
{
    HKEY handle;
    ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &handle), ERROR_SUCCESS);
    RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(handle);
}

std::string Text(const std::string& value)
{
    return value.empty() ? value : value.substr(0, value.size() - 1);
}

// The associations and the machine's PATH of the same product: the PATH longer than any
// fixed buffer (2,500 characters, REG_EXPAND_SZ) gets our folder once, over an upgrade too;
// another product adds its folder after ours; the removal takes out only ours and keeps
// the rest whole and in its order. The extension without a default program gets ours and
// loses it again; the one with another program's default keeps it throughout; the ProgIDs
// go and the classes are as they were.
TEST(RegistryValues, AssociationsAndPathPutBackExactly)
{
    std::string savedPath = Value(HKEY_LOCAL_MACHINE, Environment, "Path");
    DWORD savedType = 0;
    Value(HKEY_LOCAL_MACHINE, Environment, "Path", &savedType);
    const std::string first = "C:\\Avant\\" + std::string(2500, 'p');
    const std::string path = first + ";%SystemRoot%\\system32;C:\\Deux";
    SetText(HKEY_LOCAL_MACHINE, Environment, "Path", path, REG_EXPAND_SZ);
    const std::string other = std::string(Classes) + ".valeurs2";
    // ".valeurs" does not exist (the test above leaves its key: a shared class).
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(Classes) + ".valeurs\\OpenWithProgids").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(Classes) + ".valeurs").c_str());
    SetText(HKEY_LOCAL_MACHINE, other, "", "Autre.Programme");
    SetText(HKEY_LOCAL_MACHINE, other + "\\OpenWithProgids", "Autre.Programme", "");
    auto classes = [&] {
        std::string out;
        for (const char* key : {"Valeurs.Note", "Valeurs.Autre", ".valeurs", ".valeurs2"})
            DumpKey(HKEY_LOCAL_MACHINE, std::string(Classes) + key, out);
        return out;
    };
    std::string before = classes();

    const std::string folder = "C:\\Program Files\\Valeurs Test";
    const std::string bin = folder + "\\bin";
    const std::string setup =
        robot::QuoteArg(robot::BinFile("uninstall_valeurs.exe")) + " /Q /D=\"" + folder + "\"";
    for (int run = 0; run < 2; ++run) {  // the second run installs over the first
        ASSERT_EQ(RunQuiet(setup), 0u) << "run " << run;
        DWORD type = 0;
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, Environment, "Path", &type)), path + ";" + bin)
            << "run " << run;
        EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
        const std::string note = std::string(Classes) + "Valeurs.Note";
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, note.c_str(), "")), "Note de Valeurs");
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, (note + "\\shell\\open\\command").c_str(), "")),
                  "\"" + bin + "\\valeurs.exe\" \"%1\"");
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, (note + "\\DefaultIcon").c_str(), "")),
                  bin + "\\valeurs.exe,0");
        const std::string mine = std::string(Classes) + ".valeurs";
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, mine.c_str(), "")), "Valeurs.Note");
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, (mine + "\\OpenWithProgids").c_str(), "Valeurs.Note"),
                  std::string(1, '\0'));
        EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, other.c_str(), "")), "Autre.Programme");
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, (other + "\\OpenWithProgids").c_str(), "Valeurs.Autre"),
                  std::string(1, '\0'));
    }
    // Another product adds its folder after ours.
    SetText(HKEY_LOCAL_MACHINE, Environment, "Path", path + ";" + bin + ";C:\\Apres",
            REG_EXPAND_SZ);

    const std::string uninstaller = folder + "\\uninstall.exe";
    ASSERT_EQ(RunQuiet(robot::QuoteArg(uninstaller) + " /S"), 0u);
    EXPECT_TRUE(robot::WaitUntil(
        [&] { return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000));
    DWORD type = 0;
    EXPECT_EQ(Text(Value(HKEY_LOCAL_MACHINE, Environment, "Path", &type)), path + ";C:\\Apres");
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
    // The extension's own key stays (a shared class) without any value of ours.
    std::string after = classes();
    std::string leftover = "[Software\\Classes\\.valeurs]\n"
                           "[Software\\Classes\\.valeurs\\OpenWithProgids]\n";
    EXPECT_EQ(after, leftover + before);

    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(Classes) + ".valeurs\\OpenWithProgids").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(Classes) + ".valeurs").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (other + "\\OpenWithProgids").c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, other.c_str());
    SetText(HKEY_LOCAL_MACHINE, Environment, "Path", Text(savedPath), savedType);
}

// The user's PATH (a product installed with the user's rights) as the uninstaller edits it:
// only the product's entry goes, with one ";", wherever it stands, whatever the length and
// the spelling of its case and final "\"; the other entries stay byte for byte, the type
// stays; a value that the installation created and that the removal empties goes, one that
// existed before stays empty.
TEST(RegistryValues, PathEntryRemovedAloneFromTheUsersPath)
{
    const char ours[] = "C:\\Users\\Me\\Lumen\\bin";
    const std::string longer = "C:\\Long\\" + std::string(5000, 'x');
    struct Case {
        const char* what;
        std::string before;
        DWORD type;
        bool created;
        std::string after;
        bool absent;  // the value is gone after
    } cases[] = {
        {"in the middle", "C:\\A;c:\\users\\me\\LUMEN\\bin\\;C:\\B", REG_EXPAND_SZ, false,
         "C:\\A;C:\\B", false},
        {"first", std::string(ours) + ";%USERPROFILE%\\x", REG_EXPAND_SZ, false, "%USERPROFILE%\\x",
         false},
        {"last, after a long entry", longer + ";" + ours, REG_SZ, false, longer, false},
        {"a neighbour that only begins like it", std::string(ours) + "2;" + ours + ";;C:\\B;",
         REG_EXPAND_SZ, false, std::string(ours) + "2;;C:\\B;", false},
        {"alone, created by the installation", ours, REG_EXPAND_SZ, true, "", true},
        {"alone, the value there before", ours, REG_EXPAND_SZ, false, "", false},
        {"not there any more", "C:\\A;C:\\B", REG_EXPAND_SZ, true, "C:\\A;C:\\B", false},
    };
    std::string saved = Value(HKEY_CURRENT_USER, "Environment", "Path");
    DWORD savedType = 0;
    Value(HKEY_CURRENT_USER, "Environment", "Path", &savedType);
    for (const Case& c : cases) {
        SetText(HKEY_CURRENT_USER, "Environment", "Path", c.before, c.type);
        EXPECT_TRUE(RemovePathEntry(HKEY_CURRENT_USER, "Environment", ours, c.created)) << c.what;
        DWORD type = 0;
        std::string after = Value(HKEY_CURRENT_USER, "Environment", "Path", &type);
        if (c.absent) {
            EXPECT_EQ(after, "") << c.what;
            continue;
        }
        EXPECT_EQ(after, c.after + '\0') << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
    HKEY key;
    RegOpenKeyA(HKEY_CURRENT_USER, "Environment", &key);
    RegDeleteValueA(key, "Path");
    RegCloseKey(key);
    if (!saved.empty())
        SetText(HKEY_CURRENT_USER, "Environment", "Path", Text(saved), savedType);
}

// A product installed with the user's rights: its association under the user's classes,
// its folder at the end of the user's PATH (created when the user had none, and gone
// again with it); the machine's classes and PATH untouched.
TEST(RegistryValues, UserInstallationUsesTheUsersClassesAndPath)
{
    for (bool hadPath : {false, true}) {
        HKEY env;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Environment", &env), ERROR_SUCCESS);
        RegDeleteValueA(env, "Path");
        RegCloseKey(env);
        if (hadPath)
            SetText(HKEY_CURRENT_USER, "Environment", "Path", "C:\\Mien;", REG_SZ);
        std::string machinePath = Value(HKEY_LOCAL_MACHINE, Environment, "Path");
        const std::string folder = "C:\\Valeurs Perso";
        ASSERT_EQ(RunQuiet(robot::QuoteArg(robot::BinFile("uninstall_perso.exe")) + " /Q"), 0u);
        DWORD type = 0;
        EXPECT_EQ(Text(Value(HKEY_CURRENT_USER, "Environment", "Path", &type)),
                  hadPath ? "C:\\Mien;" + folder + "\\outils;" : folder + "\\outils");
        EXPECT_EQ(type, DWORD(hadPath ? REG_SZ : REG_EXPAND_SZ));
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, Environment, "Path"), machinePath);
        const std::string command = std::string(Classes) + "Perso.Note\\shell\\open\\command";
        EXPECT_EQ(Text(Value(HKEY_CURRENT_USER, command.c_str(), "")),
                  "\"" + folder + "\\outils\\perso.exe\" \"%1\"");
        EXPECT_EQ(Text(Value(HKEY_CURRENT_USER, (std::string(Classes) + ".perso").c_str(), "")),
                  "Perso.Note");
        std::string machineClasses;
        DumpKey(HKEY_LOCAL_MACHINE, std::string(Classes) + "Perso.Note", machineClasses);
        EXPECT_EQ(machineClasses, "");

        ASSERT_EQ(RunQuiet(robot::QuoteArg(folder + "\\uninstall.exe") + " /S"), 0u);
        EXPECT_TRUE(robot::WaitUntil(
            [&] { return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000));
        EXPECT_EQ(Value(HKEY_CURRENT_USER, "Environment", "Path", &type),
                  hadPath ? std::string("C:\\Mien;\0", 9) : "");
        std::string left;
        DumpKey(HKEY_CURRENT_USER, std::string(Classes) + "Perso.Note", left);
        EXPECT_EQ(left, "");
        EXPECT_EQ(Value(HKEY_CURRENT_USER, (std::string(Classes) + ".perso").c_str(), ""), "");
    }
}

}  // namespace
