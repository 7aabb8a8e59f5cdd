// The destination page: the folder field and its "..." browse button, the required and
// available space figures recomputed on every change of the field, and Next, which
// validates the folder, checks the space ("Vérification..." meanwhile) and asks before
// going on with a disk that looks too small. Also the shell's folder browser.
#include <windows.h>
#include <shlobj.h>

#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "engine/destination.h"
#include "wizard/markup.h"
#include "wizard/messages.h"
#include "core/text_format.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

constexpr int ControlFolder = 1004;
constexpr int ControlBrowse = 1005;
constexpr int ControlRequired = 1016;
constexpr int ControlRequiredLabel = 1017;
constexpr int ControlAvailableLabel = 1018;
constexpr int ControlAvailable = 1019;
constexpr int TextRequiredLabel = 6;
constexpr int TextAvailableLabel = 7;
constexpr int TextFigure = 8;
constexpr uint32_t FigureSize = 100;

// Set while the page fills its own field: the field's notifications then change nothing,
// so InstallDir keeps its trailing backslash until the user edits the folder.
bool fillingField;

const char* PageText(int index)
{
    return GetText(PageType::DestinationPage, index);
}

void ShowFigure(HWND page, int control, int32_t megabytes)
{
    char text[FigureSize];
    FormatText(text, sizeof text, PageText(TextFigure), nullptr, megabytes);
    SetMarkupText(GetDlgItem(page, control), text);
}

void ReadField(HWND page)
{
    GetDlgItemTextA(page, ControlFolder, InstallDir, PathBufferSize);
}

void PutField(HWND page, const char* folder)
{
    char shown[PathBufferSize];
    CopyText(shown, sizeof shown, folder);
    StripBackslash(shown);
    fillingField = true;
    SetDlgItemTextA(page, ControlFolder, shown);
    fillingField = false;
}

void FocusControl(HWND control)
{
    if (control)
        SetFocus(control);
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        const char* initial = reinterpret_cast<const char*>(data);
        bool exists = initial && initial[0] && SetCurrentDirectoryA(initial);
        if (exists)
            SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
        SendMessageA(browser, BFFM_ENABLEOK, 0, exists);
    } else if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        bool usable =
            SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) && path[0];
        SendMessageA(browser, BFFM_ENABLEOK, 0, usable);
    }
    return 0;
}

// Next: validate, check the space, ask when the disk looks too small. True to let it pass.
bool AcceptFolder(HWND page)
{
    ReadField(page);
    int valid = ValidateDestination();
    if (valid == DestinationInvalid) {
        ShowMessage(GetText(TextGroupMessages, MessageInvalidFolder), StyleNotice);
        return false;
    }
    if (valid != DestinationUsable)
        return false;
    SetMarkupText(GetDlgItem(page, 1001), GetText(TextGroupMessages, MessageChecking));
    SetMarkupText(GetDlgItem(page, 1002), "");
    SetMarkupText(GetDlgItem(page, 1003), "");
    UpdateWindow(page);
    bool tooSmall = CheckSpace();
    for (int i = 1; i <= 3; ++i)
        SetMarkupText(GetDlgItem(page, 1000 + i), PageText(2 + i));
    if (tooSmall &&
        ShowMessage(GetText(TextGroupMessages, MessageDiskTooSmall), StyleQuestion) != AnswerYes)
        return false;
    destinationChecked = true;
    return true;
}

// Fills the required and available figures (controls 1016 and 1019) for InstallDir.
void ShowSpace(HWND page)
{
    uint32_t clusterKB = 1;
    uint64_t freeKB = FreeSpaceKB64(InstallDir, &clusterKB);
    if (freeKB == FreeSpaceUnknown64)
        freeKB = 0;
    ShowFigure(page, ControlAvailable, MegabytesOfKilobytes(freeKB));
    ShowFigure(page, ControlRequired,
               MegabytesOfBytes(RequiredBytes(FileRecords, FileCount, clusterKB * 1024)));
}

// The shell's folder browser over `path` (260 bytes: the initial folder on entry, the
// chosen one on return), owned by `owner`. True when a folder was chosen.
bool BrowseForFolder(HWND owner, char* path)
{
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator)
        return false;
    char initial[PathBufferSize];
    CopyText(initial, sizeof initial, path);
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = path;
    info.lpszTitle = GetText(TextGroupMessages, MessageBrowseTitle);
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initial);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (chosen) {
        // The display name went into `path`; the file-system path replaces it when it can.
        SHGetPathFromIDListA(chosen, path);
        allocator->Free(chosen);
    } else {
        CopyText(path, PathBufferSize, initial);
    }
    allocator->Release();
    return chosen != nullptr;
}

}  // namespace

INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        BasePageProc(page, message, wParam, lParam);
        InitPageCommon(page, BackEnabled | NextEnabled | CancelEnabled);
        PutField(page, InstallDir);
        destinationChecked = false;
        SetMarkupText(GetDlgItem(page, ControlRequiredLabel), PageText(TextRequiredLabel));
        SetMarkupText(GetDlgItem(page, ControlAvailableLabel), PageText(TextAvailableLabel));
        ShowSpace(page);
        HWND browse = GetDlgItem(page, ControlBrowse);
        if (browse)
            SetWindowTextA(browse, "...");
        HWND next = ButtonBar ? GetDlgItem(ButtonBar, ResultNext) : nullptr;
        bool changeable = CurrentTexts && (CurrentTexts->options & FolderChangeable);
        if (!changeable) {
            SendDlgItemMessageA(page, ControlFolder, EM_SETREADONLY, TRUE, 0);
            if (browse)
                EnableWindow(browse, FALSE);
            FocusControl(next);
        } else {
            FocusControl(InstallDir[0] ? next : GetDlgItem(page, ControlFolder));
        }
        return FALSE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == ControlFolder) {
            if (!fillingField) {
                ReadField(page);
                ShowSpace(page);
            }
            return TRUE;
        }
        if (id == ControlBrowse && HIWORD(wParam) == BN_CLICKED) {
            ReadField(page);
            char scratch[PathBufferSize];
            CopyText(scratch, sizeof scratch, InstallDir);
            if (BrowseForFolder(WizardFrame ? WizardFrame : page, scratch)) {
                StripBackslash(scratch);
                CopyText(InstallDir, PathBufferSize, scratch);
                SetDlgItemTextA(page, ControlFolder, scratch);
            }
            return TRUE;
        }
        if (id == ResultNext && !PreviewMode) {
            if (!AcceptFolder(page))
                return RefuseCommand(page);
            return FALSE;
        }
    }
    return BasePageProc(page, message, wParam, lParam);
}
