// Fonts, self-registering components (and the guard against a faulting one), RunOnce
// registration and shared-file counts, against Wine's registry.
#include "finish_support.h"

#include <gtest/gtest.h>

#include "engine/fonts.h"

namespace {

const char NtFonts[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char ComponentKey[] = "Software\\FinishTests\\Component";
const char RunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char SharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Wine's own Tahoma (Debian's fonts-wine) as Wine sees it.
const char WineTahoma[] = "Z:\\usr\\share\\wine\\fonts\\tahoma.ttf";

TEST(Fonts, RealFontRegisteredUnderItsFullNameThenRemoved)
{
    ResetGlobals();
    DetectSystem();
    ASSERT_TRUE(IsNt);
    std::string font = TestFolder("fonts") + "\\finishtahoma.ttf";
    ASSERT_TRUE(CopyFileA(WineTahoma, font.c_str(), FALSE)) << "fonts-wine missing";

    char name[FontNameSize];
    ReadFontName(font.c_str(), name);
    EXPECT_STREQ(name, "Tahoma");

    InstallFont(font.c_str());
    RegValue v = ReadValue(HKEY_LOCAL_MACHINE, NtFonts, "Tahoma (TrueType)");
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_EQ(v.text(), "finishtahoma.ttf");

    RemoveFont(font.c_str());
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, NtFonts, "Tahoma (TrueType)").present());
}

// A product font named like a font of the system never takes the system's value, nor
// removes it.
TEST(Fonts, ValueOfAnotherFileIsLeftAlone)
{
    ResetGlobals();
    DetectSystem();
    std::string font = TestFolder("fonts") + "\\produittahoma.ttf";
    ASSERT_TRUE(CopyFileA(WineTahoma, font.c_str(), FALSE)) << "fonts-wine missing";
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, NtFonts, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Tahoma (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>("tahoma.ttf"),
                   11);
    InstallFont(font.c_str());
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, NtFonts, "Tahoma (TrueType)").text(), "tahoma.ttf");
    RemoveFont(font.c_str());
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, NtFonts, "Tahoma (TrueType)").text(), "tahoma.ttf");
    RegDeleteValueA(key, "Tahoma (TrueType)");
    RegCloseKey(key);
}

TEST(Fonts, FileWithoutFullNameGetsNoValue)
{
    ResetGlobals();
    DetectSystem();
    std::string font = TestFolder("fonts") + "\\pasdenom.ttf";
    WriteWholeFile(font, Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    HKEY key;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, NtFonts, &key), ERROR_SUCCESS);
    DWORD before = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &before, nullptr,
                     nullptr, nullptr, nullptr);
    InstallFont(font.c_str());
    DWORD after = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &after, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(after, before);
}

// A top-level window whose thread answers no message, as a hung program's would, from
// construction until `Release`; then it answers what waited and goes.
class HungWindow {
public:
    HungWindow()
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    void Release()
    {
        SetEvent(release_);
        WaitForSingleObject(thread_, 10000);
    }
    ~HungWindow()
    {
        Release();
        CloseHandle(thread_);
        CloseHandle(release_);
        CloseHandle(ready_);
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        HungWindow* me = static_cast<HungWindow*>(self);
        HWND window = CreateWindowExA(0, "STATIC", "Finish fenetre figee", WS_OVERLAPPED, 0, 0, 50,
                                      50, nullptr, nullptr, nullptr, nullptr);
        SetEvent(me->ready_);
        WaitForSingleObject(me->release_, INFINITE);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        DestroyWindow(window);
        return 0;
    }
    HANDLE ready_, release_, thread_;
};

// The registration runs on a thread of its own, so that a hang fails the test rather
// than ending the run.
DWORD WINAPI InstallThenRemoveFont(LPVOID path)
{
    InstallFont(static_cast<const char*>(path));
    RemoveFont(static_cast<const char*>(path));
    return 0;
}

TEST(Fonts, HungWindowDoesNotHangTheRegistration)
{
    ResetGlobals();
    DetectSystem();
    std::string font = TestFolder("fonts") + "\\figeetahoma.ttf";
    ASSERT_TRUE(CopyFileA(WineTahoma, font.c_str(), FALSE)) << "fonts-wine missing";
    HungWindow hung;
    HANDLE worker = CreateThread(nullptr, 0, InstallThenRemoveFont, &font[0], 0, nullptr);
    DWORD waited = WaitForSingleObject(worker, 30000);
    hung.Release();
    EXPECT_EQ(waited, DWORD(WAIT_OBJECT_0)) << "the font change waits on a hung window";
    WaitForSingleObject(worker, 30000);
    CloseHandle(worker);
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, NtFonts, "Tahoma (TrueType)").present());
}

class Components : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        component = ProgramFolder() + "\\finish_component.dll";
        faulting = ProgramFolder() + "\\finish_faulting_component.dll";
        untidy = ProgramFolder() + "\\finish_untidy_component.dll";
        RegDeleteKeyA(HKEY_CURRENT_USER, ComponentKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, RunOnce);
        *RunOnceCounter = 0;
    }
    bool Registered()
    {
        return ReadValue(HKEY_CURRENT_USER, ComponentKey, "finish_component.dll").present();
    }
    void Target(const std::string& path) { lstrcpyA(TargetPath, path.c_str()); }
    // A file record with `options` in fileOptions.
    Bytes Record(uint32_t options)
    {
        FileSpec f;
        f.flags = AllSystems | SelfRegister;
        Bytes r = FileRecordBytes(f);
        Put32(r, FileRecordOffset::fileOptions, options);
        return r;
    }

    std::string component, faulting, untidy;
};

TEST_F(Components, EntriesCalledAndFaultsContained)
{
    Target(component);
    EXPECT_TRUE(CallRegistrationEntry(false));
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(CallRegistrationEntry(true));
    EXPECT_FALSE(Registered());

    // The faulting entry neither ends the process nor leaves the guard behind.
    Target(faulting);
    EXPECT_FALSE(CallRegistrationEntry(false));
    EXPECT_FALSE(CallRegistrationEntry(false));
    Target(component);
    EXPECT_TRUE(CallRegistrationEntry(false));
    EXPECT_TRUE(Registered());

    Target(ProgramFolder() + "\\missing.dll");
    EXPECT_FALSE(CallRegistrationEntry(false));
}

// A fault that leaves a handler record of the component linked into the thread's chain
// (32-bit) and the x87 register stack full: the same component again, another faulting
// one, a sound one and the caller's own floating point all still work afterwards.
TEST_F(Components, FaultLeavesNoStateBehind)
{
    Target(untidy);
    EXPECT_FALSE(CallRegistrationEntry(false));
    EXPECT_FALSE(CallRegistrationEntry(false));
    Target(faulting);
    EXPECT_FALSE(CallRegistrationEntry(false));
    Target(untidy);
    EXPECT_FALSE(CallRegistrationEntry(false));
    volatile long double half = 0.5L;
    volatile long double sum = half + half + half;
    EXPECT_EQ(static_cast<double>(sum), 1.5);
    Target(component);
    EXPECT_TRUE(CallRegistrationEntry(false));
    EXPECT_TRUE(Registered());
}

TEST_F(Components, OutcomeDecidesHowToRegister)
{
    Bytes record = Record(0);
    Target(component);
    struct Case {
        int32_t outcome;
        bool registers;
    } cases[] = {
        {Outcome::Installed, true},
        {Outcome::Replaced, true},
        {Outcome::Unchanged, false},
        {Outcome::CannotReplace, false},
    };
    for (const Case& c : cases) {
        RegDeleteKeyA(HKEY_CURRENT_USER, ComponentKey);
        EXPECT_TRUE(RegisterComponent(record.data(), c.outcome, nullptr));
        EXPECT_EQ(Registered(), c.registers) << c.outcome;
    }
}

TEST_F(Components, PendingRestartGoesToRunOnceAndUnregistersTheOldFile)
{
    Target(component);
    CallRegistrationEntry(false);
    ASSERT_TRUE(Registered());
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, RunOnce, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "QDLaunch000", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1);
    RegSetValueExA(key, "QDLaunch001", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 1);
    RegCloseKey(key);

    Bytes record = Record(0);
    EXPECT_TRUE(RegisterComponent(record.data(), Outcome::PendingRestart, nullptr));
    RegValue v = ReadValue(HKEY_LOCAL_MACHINE, RunOnce, "QDLaunch002");
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_EQ(v.text(), "regsvr32 /s \"" + component + "\"");
    EXPECT_FALSE(Registered());
    EXPECT_EQ(*RunOnceCounter, 3u);

    // A type library waiting for the restart: its tool, and the old file stays registered.
    CallRegistrationEntry(false);
    Bytes library = Record(TypeLibrary);
    EXPECT_TRUE(RegisterComponent(library.data(), Outcome::PendingRestart, nullptr));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, RunOnce, "QDLaunch003").text(),
              "regtlib -q \"" + component + "\"");
    EXPECT_TRUE(Registered());

    // No free name below 100: nothing written, not a failure.
    *RunOnceCounter = 100;
    EXPECT_TRUE(RegisterComponent(record.data(), Outcome::PendingRestart, nullptr));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, RunOnce, "QDLaunch100").present());
}

TEST_F(Components, RegistryScriptImportedWithTheRegistryEditor)
{
    // Waiting for a restart, the script's new content is in the held file, not the target.
    std::string folder = TestFolder("scripts");
    std::string target = folder + "\\produit.reg", held = folder + "\\produit.$$A";
    auto script = [](const char* value) {
        std::string text =
            std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\FinishTests\\Script]"
                        "\r\n\"Valeur\"=\"") +
            value + "\"\r\n";
        return Bytes(text.begin(), text.end());
    };
    WriteWholeFile(target, script("cible"));
    WriteWholeFile(held, script("nouvelle"));
    Bytes record = Record(RegistryScript);
    Target(target);
    struct Case {
        int32_t outcome;
        const char* held;
        const char* value;
    } cases[] = {
        {Outcome::Installed, nullptr, "cible"},
        {Outcome::PendingRestart, held.c_str(), "nouvelle"},
    };
    for (const Case& c : cases) {
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\FinishTests\\Script");
        EXPECT_TRUE(RegisterComponent(record.data(), c.outcome, c.held));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\FinishTests\\Script", "Valeur").text(),
                  c.value);
    }
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, RunOnce, "QDLaunch000").present());
}

// A new system has no SharedDLLs key: the first reference creates it, with a count of 1.
TEST(SharedCounts, CreatedWithTheirKeyThenIncreased)
{
    ResetGlobals();
    lstrcpyA(TargetPath, "C:\\windows\\system32\\finishshared.dll");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, SharedDlls);
    AddSharedReference();
    RegValue v = ReadValue(HKEY_LOCAL_MACHINE, SharedDlls, TargetPath);
    EXPECT_EQ(v.type, DWORD(REG_DWORD));
    EXPECT_EQ(v.dword(), 1u);
    AddSharedReference();
    AddSharedReference();
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, SharedDlls, TargetPath).dword(), 3u);
}

}  // namespace
