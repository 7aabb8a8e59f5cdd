// The example product in its other language, installed through the real wizard from a clean
// prefix, its installed uninstaller read back by the native packager (`packager inspect`),
// then a second installation over the first: the remembered folder is proposed, the user's
// settings file is kept, a removed file comes back, and the uninstaller is rewritten whole.
// Then the same product with its own icon and signed: its properties and icon as Windows
// reads them, installed through its pages, its signature shown by the packager.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup_driver.h"

namespace {

const char* const Title = "Carnet Setup";
const char* const UninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Carnet";

std::string UninstallValue(const char* value)
{
    std::string text = RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, value);
    return text != "<absent>" ? text : RegistryText(HKEY_CURRENT_USER, UninstallKey, value);
}

// Every file name under `folder` (subfolders as "sub\name"), folders with a final "\".
void ListTree(const std::string& folder, const std::string& shown, std::vector<std::string>* names)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            names->push_back(shown + name + "\\");
            ListTree(folder + "\\" + name, shown + name + "\\", names);
        } else {
            names->push_back(shown + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> names;
    ListTree(folder, "", &names);
    std::sort(names.begin(), names.end());
    return names;
}

// The Unix path of a Windows path (Wine's own conversion).
std::string UnixPath(const std::string& path)
{
    using Convert = char*(CDECL*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unix = convert ? convert(wide) : nullptr;
    if (!unix)
        return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// `packager inspect` of `file`, with its exit code. The packager is a Linux program: Wine
// starts it, but gives no handle to wait on, so a shell runs it and writes its exit code
// to a file last, which is waited for.
std::string InspectWithPackager(const std::string& file, DWORD* exitCode)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string listing = std::string(temp) + "inspect.txt",
                done = std::string(temp) + "inspect.done";
    DeleteFileA(listing.c_str());
    DeleteFileA(done.c_str());
    std::string script = "'" NATIVE_PACKAGER "' inspect '" + UnixPath(file) + "' >'" +
                         UnixPath(listing) + "' 2>&1; echo $? >'" + UnixPath(done) +
                         ".part' && mv '" + UnixPath(done) + ".part' '" + UnixPath(done) + "'";
    std::string command = "Z:\\bin\\sh -c \"" + script + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "the packager did not start (error " << GetLastError() << ")";
        return "";
    }
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    EXPECT_TRUE(robot::WaitUntil([&] { return Exists(done); }, 60000)) << command;
    *exitCode = DWORD(std::atoi(ReadAll(done).c_str()));
    return ReadAll(listing);
}

// What `packager inspect` says of the installed uninstaller: its texts, the files, folders,
// shortcuts and keys that the installation wrote, each once.
void InspectUninstaller(const std::string& folder, const std::vector<std::string>& expected)
{
    DWORD code = ~0u;
    std::string listing = InspectWithPackager(folder + "\\desinstaller.exe", &code);
    EXPECT_EQ(code, 0u) << listing;
    EXPECT_NE(listing.find("uninstaller, "), std::string::npos) << listing;
    for (const std::string& item : expected)
        EXPECT_NE(listing.find(item), std::string::npos) << item << " missing from:\n" << listing;
    size_t blocks = 0;
    for (size_t at = listing.find("RemoveFilesBlock"); at != std::string::npos;
         at = listing.find("RemoveFilesBlock", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 1u) << listing;
}

// Goes from the welcome page to the end page as a user would, in English; `fresh` when the
// folder does not exist yet (the creation question). Returns the folder the page proposed.
std::string InstallThroughTheWizard(SetupRun& s, bool fresh)
{
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdNext)), "Next >"));
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdCancel)), "Quit"));
    EXPECT_EQ(s.Text(1002),
              "Carnet gathers letter templates ready to fill in: complaint, cancellation, "
              "request for information.");
    s.Shot("1-welcome");
    EXPECT_TRUE(s.Press(IdNext));
    EXPECT_EQ(s.Title(), "Information");
    EXPECT_NE(s.Text(1000).find("What is new in Carnet 1.0"), std::string::npos) << s.Text(1000);
    s.Shot("2-information");
    EXPECT_TRUE(s.Press(IdNext));
    EXPECT_EQ(s.Title(), "Licence Agreement");
    EXPECT_TRUE(robot::SameCaption(s.Text(IdAgree), "I accept the terms of the licence agreement"));
    robot::SetChecked(s.Control(IdAgree), true);
    EXPECT_TRUE(robot::WaitUntil([&] { return robot::Enabled(s.Button(IdNext)); }, 3000));
    s.Shot("3-licence");
    EXPECT_TRUE(s.Press(IdNext));
    std::string folder = s.Text(IdFolder);
    EXPECT_EQ(s.Text(1017), "Disk space required:");
    EXPECT_EQ(s.Text(IdRequired), "1 MB");
    s.Shot("4-destination");
    HWND destination = s.page;
    robot::Click(s.Button(IdNext));
    if (fresh)
        EXPECT_EQ(s.Answer(IDYES, Title).text,
                  "The destination folder does not exist. Do you want to create it?");
    EXPECT_TRUE(s.WaitPage(destination));
    EXPECT_NE(s.Text(1001).find(folder), std::string::npos) << s.Text(1001);
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Button(IdNext)), "Start"));
    s.Shot("5-confirmation");
    EXPECT_TRUE(s.Press(IdNext));
    EXPECT_TRUE(s.WaitEndPage());
    EXPECT_EQ(s.Text(1000), "Carnet is installed on your computer.");
    EXPECT_TRUE(robot::SameCaption(robot::TextOf(s.Control(IdRunButton)), "Show the Read Me file"));
    s.Shot("7-end");
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);
    EXPECT_EQ(robot::FindMessageBox(s.app.id(), 0), nullptr);
    return folder;
}

TEST(Products, CarnetInEnglishThenInstalledAgainOverItself)
{
    std::string documents = SpecialFolder(CSIDL_PERSONAL);
    std::string folder;
    {
        SetupRun s;
        s.shotPrefix = "carnet-en-";
        ASSERT_TRUE(s.Start(robot::BinFile("pages_carnet_en.exe")));
        folder = InstallThroughTheWizard(s, true);
    }
    EXPECT_EQ(folder, documents + "\\Carnet");

    // The English files under their English names, and none of the French ones.
    struct Installed {
        const char* name;
        const char* source;
    } files[] = {
        {"readme.txt", "examples/carnet/fichiers/readme.txt"},
        {"templates\\complaint.txt", "examples/carnet/fichiers/modeles/reclamation.txt"},
        {"templates\\cancellation.txt", "examples/carnet/fichiers/modeles/resiliation.txt"},
        {"templates\\request.txt", "examples/carnet/fichiers/modeles/demande.txt"},
        {"carnet.ini", "examples/carnet/fichiers/carnet.ini"},
    };
    for (const Installed& f : files)
        EXPECT_EQ(ReadAll(folder + "\\" + f.name), ReadAll(SourceFile(f.source))) << f.name;
    const std::vector<std::string> tree = {"carnet.ini",
                                           "desinstaller.exe",
                                           "drafts\\",
                                           "readme.txt",
                                           "templates\\",
                                           "templates\\cancellation.txt",
                                           "templates\\complaint.txt",
                                           "templates\\request.txt"};
    EXPECT_EQ(Tree(folder), tree);
    EXPECT_EQ(WriteTimeOf(folder + "\\readme.txt"), "2024-03-01 09:00");
    std::string readme = FindMenuLink("Carnet\\Read me.lnk");
    ASSERT_NE(readme, "");
    EXPECT_EQ(lstrcmpiA(LinkTarget(readme).c_str(), (folder + "\\readme.txt").c_str()), 0)
        << LinkTarget(readme);
    std::string complaint = FindMenuLink("Carnet\\Complaint template.lnk");
    ASSERT_NE(complaint, "");
    EXPECT_EQ(
        lstrcmpiA(LinkTarget(complaint).c_str(), (folder + "\\templates\\complaint.txt").c_str()),
        0);
    EXPECT_EQ(FindMenuLink("Carnet\\Lisez-moi.lnk"), "");
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\Carnet", "Dossier"), folder);
    std::string command = UninstallValue("UninstallString");
    EXPECT_NE(command.find(folder + "\\desinstaller.exe"), std::string::npos) << command;

    // The uninstaller's data, read back by the packager: what the installation wrote.
    const std::vector<std::string> written = {"\"Carnet Uninstall\"",
                                              ": 6 entries",
                                              ".\\readme.txt",
                                              ".\\templates\\complaint.txt",
                                              ".\\templates\\cancellation.txt",
                                              ".\\templates\\request.txt",
                                              ".\\carnet.ini",
                                              ".\\drafts\\",
                                              ": 2 shortcut(s)",
                                              "Programs\\Carnet\\Read me.lnk",
                                              "Programs\\Carnet\\Complaint template.lnk",
                                              ": 1 key(s)",
                                              std::string("HKLM\\") + UninstallKey};
    InspectUninstaller(folder, written);

    // The user changes the settings and removes a template; the product is installed again.
    const char settings[] = "[Carnet]\r\nSignature=Madame Dupont\r\n";
    {
        HANDLE ini = CreateFileA((folder + "\\carnet.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(ini, settings, sizeof settings - 1, &done, nullptr);
        CloseHandle(ini);
    }
    ASSERT_TRUE(DeleteFileA((folder + "\\templates\\request.txt").c_str()));
    {
        SetupRun s;
        s.shotPrefix = "carnet-en-again-";
        ASSERT_TRUE(s.Start(robot::BinFile("pages_carnet_en.exe")));
        EXPECT_EQ(InstallThroughTheWizard(s, false), folder);  // the remembered folder
    }
    EXPECT_EQ(ReadAll(folder + "\\carnet.ini"), settings);  // never overwritten
    for (const Installed& f : files)
        if (std::string(f.name) != "carnet.ini")
            EXPECT_EQ(ReadAll(folder + "\\" + f.name), ReadAll(SourceFile(f.source))) << f.name;
    EXPECT_EQ(Tree(folder), tree);  // nothing left beside them
    EXPECT_NE(UninstallValue("UninstallString").find(folder + "\\desinstaller.exe"),
              std::string::npos);
    InspectUninstaller(folder, written);
}

// The colour at (x, y) of `icon` drawn at 32 x 32 on white.
COLORREF IconPixel(HICON icon, int x, int y)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

// The version text `name` of `file` in its French or English table ("" when absent).
std::string VersionText(const std::string& file, const char* name)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    std::vector<char> info(size ? size : 1);
    if (!size || !GetFileVersionInfoA(file.c_str(), 0, size, info.data()))
        return "";
    for (const char* table : {"040C04E4", "040904E4"}) {
        char* value = nullptr;
        UINT length = 0;
        std::string path = std::string("\\StringFileInfo\\") + table + "\\" + name;
        if (VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) &&
            length)
            return value;
    }
    return "";
}

TEST(Signed, CarnetWithItsIconSignedInstallsThroughItsPages)
{
    const std::string setup = robot::BinFile("pages_carnet_signed.exe");
    const COLORREF productBlue = RGB(0x1F, 0x5F, 0xA8);

    // What Explorer shows in the file's properties and details.
    EXPECT_EQ(VersionText(setup, "ProductName"), "Carnet");
    EXPECT_EQ(VersionText(setup, "FileDescription"), "Setup of Carnet");
    EXPECT_EQ(VersionText(setup, "FileVersion"), "1.2");
    EXPECT_EQ(VersionText(setup, "CompanyName"), "\xC9"
                                                 "ditions Carnet");
    // Its icon as the shell extracts it, and icon 800, which the backdrop's window class
    // takes: the product's.
    HICON shown = ExtractIconA(GetModuleHandleA(nullptr), setup.c_str(), 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(IconPixel(shown, 2, 16), productBlue);
    DestroyIcon(shown);
    HMODULE image = LoadLibraryExA(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HICON classIcon =
        static_cast<HICON>(LoadImageA(image, MAKEINTRESOURCEA(800), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(classIcon, nullptr);
    EXPECT_EQ(IconPixel(classIcon, 2, 16), productBlue);
    DestroyIcon(classIcon);
    FreeLibrary(image);

    std::string folder;
    {
        SetupRun s;
        s.shotPrefix = "signed-";
        ASSERT_TRUE(s.Start(setup));
        // The backdrop, whose caption shows its class icon.
        HWND backdrop = GetWindow(s.top, GW_OWNER);
        EXPECT_TRUE(robot::SaveScreenshot(backdrop ? backdrop : s.top, "signed-0-backdrop.png"));
        folder = InstallThroughTheWizard(s, true);
    }
    EXPECT_EQ(ReadAll(folder + "\\readme.txt"),
              ReadAll(SourceFile("examples/carnet/fichiers/readme.txt")));
    EXPECT_NE(UninstallValue("UninstallString").find(folder + "\\desinstaller.exe"),
              std::string::npos);

    // The packager shows who signed the setup program, and accepts it.
    DWORD code = ~0u;
    std::string listing = InspectWithPackager(setup, &code);
    EXPECT_EQ(code, 0u) << listing;
    EXPECT_NE(listing.find("signed by CN=Carnet Test Publisher (SHA256"), std::string::npos)
        << listing;
}

}  // namespace
