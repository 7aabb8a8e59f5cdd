// The main job's tour: runs a setup program, goes through every page as a user would
// (accepting the licence, keeping the proposed folder, answering Yes to questions), saves a
// screenshot of each page, named after the page, and prints what was installed.
//   pages_tour.exe SETUP SHOT_FOLDER PREFIX [REGISTRY_KEY]
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "core/archive.h"
#include "core/globals.h"
#include "setup_driver.h"
#include "wine_support.h"

namespace {

void ListFiles(const std::string& folder, const std::string& shown)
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
            std::printf("  %s\\\n", (shown + name).c_str());
            ListFiles(folder + "\\" + name, shown + name + "\\");
        } else {
            std::printf("  %-40s %8lu bytes%s\n", (shown + name).c_str(), found.nFileSizeLow,
                        found.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? "  read-only" : "");
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The page types of the setup's first language (the one a normal run shows), in order.
std::vector<int> PageSequence(const std::string& setup)
{
    std::vector<int> types;
    if (ReadSetup(setup) && CurrentTexts)
        for (uint32_t i = 0;
             i < PageSequenceSize && CurrentTexts->pageSequence[i] != PageSequenceEnd; ++i)
            types.push_back(CurrentTexts->pageSequence[i]);
    FreeArchive();
    return types;
}

// The page on show, by its controls where they tell it, else by its place in the sequence
// (the tour only goes forward: after `forward` presses of Next the sequence's page of that
// index shows, as long as no page went by unseen, which only the progress page does).
std::string PageName(const SetupRun& s, const std::vector<int>& sequence, int forward)
{
    static const char* const names[] = {"welcome",      "information", "licence", "destination",
                                        "confirmation", "progress",    "end"};
    if (GetDlgItem(s.page, IdFolder))
        return "destination";
    if (GetDlgItem(s.page, IdBar))
        return "progress";
    if (GetDlgItem(s.page, IdRunCheckBox) || GetDlgItem(s.page, IdRunButton))
        return "end";
    if (GetDlgItem(s.page, IdAgree) && robot::ClassOf(GetDlgItem(s.page, IdAgree)) == "Button")
        return "licence";
    if (forward >= 0 && forward < int(sequence.size()) && sequence[forward] >= 0 &&
        sequence[forward] <= 6)
        return names[sequence[forward]];
    return "page";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: pages_tour SETUP SHOT_FOLDER PREFIX [REGISTRY_KEY VALUE]\n");
        return 2;
    }
    OleInitialize(nullptr);
    std::string shots = std::string(argv[2]) + "\\" + argv[3];
    std::vector<int> sequence = PageSequence(argv[1]);
    int forward = 0;  // presses of Next so far
    SetupRun s;
    if (!s.Start(argv[1])) {
        std::fprintf(stderr, "[tour] the wizard did not show\n");
        return 1;
    }
    std::string folder;
    for (int n = 1; n < 20; ++n) {
        // A page that came and went (the progress page of a small product) gives way to
        // the one now shown.
        std::string name;
        for (int look = 0; look < 50; ++look) {
            if (!IsWindow(s.page) && !s.WaitPage(nullptr, 10000))
                break;
            name = PageName(s, sequence, forward);
            if (IsWindow(s.page))
                break;  // still the page that was named
        }
        if (!IsWindow(s.page))
            break;
        robot::WaitPainted(s.top, 3000);
        char shot[MAX_PATH];
        std::snprintf(shot, sizeof shot, "%s-%d-%s.png", shots.c_str(), n, name.c_str());
        robot::ParkCursor();
        robot::BringToFront(s.top);
        bool saved = robot::WritePng(robot::CaptureWindow(s.top), shot);
        if (!IsWindow(s.page)) {
            // It went while it was photographed (a small product's progress page): the
            // picture shows its successor, which is taken again under its own name.
            DeleteFileA(shot);
            --n;
            continue;
        }
        std::printf("[tour] page %d (%s): %s\n", n, name.c_str(), saved ? shot : "(no picture)");
        if (name == "licence")
            robot::SetChecked(s.Control(IdAgree), true);
        if (name == "destination")
            folder = s.Text(IdFolder);
        if (name == "progress") {
            // Its buttons are not pressed: the installation moves on to the end page.
            if (!s.WaitEndPage(120000))
                break;
            continue;
        }
        HWND before = s.page;
        robot::Click(s.Button(IdNext));
        ++forward;
        if (name == "end")
            break;
        // Questions (folder creation...) are answered Yes; the next page comes.
        while (!robot::WaitUntil(
            [&] {
                HWND p = s.PageNow();
                return p && p != before;
            },
            500)) {
            if (HWND box = robot::FindMessageBox(s.app.id(), 0)) {
                auto content = robot::ReadMessageBox(box);
                std::printf("[tour] question: %s -> Yes\n", content.text.c_str());
                robot::PressMessageBoxButton(box, content.buttons.size() > 1 ? IDYES : IDOK);
            }
            if (!s.app.Running())
                break;
        }
        if (!s.WaitPage(before, 60000))
            break;
        // The progress page of a small product passes before it can be photographed.
    }
    DWORD code = s.Finish(60000);
    std::printf("[tour] the setup program ended with exit code %ld\n", long(code));
    if (!folder.empty()) {
        std::printf("[tour] installed into %s:\n", folder.c_str());
        ListFiles(folder, "");
    }
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
        char path[MAX_PATH] = {};
        SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
        std::printf("[tour] shortcuts under %s:\n", path);
        ListFiles(path, "");
    }
    // The desktop may be the host's home folder: only its links are shown.
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    std::printf("[tour] links on the desktop %s:\n", desktop);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(desktop) + "\\*.lnk").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            std::printf("  %s\n", found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (argc >= 6)
        std::printf("[tour] remembered folder HKCU\\%s [%s] = %s\n", argv[4], argv[5],
                    RegistryText(HKEY_CURRENT_USER, argv[4], argv[5]).c_str());
    OleUninitialize();
    return code == 0 ? 0 : 1;
}
