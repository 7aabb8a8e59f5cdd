// The uninstaller's entry: reads the uninstall data behind its own program image, asks
// whether to remove the product, removes what the data lists, shows what remained, and
// hands the removal of its own file to a copy in the temporary folder.
//
// Command line: "/S" (or "/Q", "/QUIET", "/SILENT", "/VERYSILENT") removes without any window, every
// question taking its default (the removal goes ahead, shared files are kept); beside one
// of them, a switch that is not understood removes nothing. "/L=file" writes the removal's
// log. "/D<handle> <path>" is the copy's own, and does nothing unless the hand-off is
// genuine (self_win32.cpp).
// Exit code: 0 when everything was removed, else the number of items that remained;
// -1 when the data is damaged or missing, the log cannot be created, or a copy's hand-off
// is not genuine; -2 when the user answered No; 1639 when an unattended command line is
// not understood (nothing removed in these cases).
#include <windows.h>

#include "core/globals.h"
#include "core/log.h"
#include "base/shared.h"
#include "core/text_format.h"
#include "uninstaller.h"

namespace {

constexpr int ExitDamaged = -1;
constexpr int ExitDeclined = -2;
constexpr int ExitNotUnderstood = 1639;
constexpr uint32_t MaxProgramFile = 64u << 20;
constexpr uint32_t SummaryLines = 12;

// Only for data that cannot be read, when no text of its own can be trusted.
const char DamagedTitle[] = "Désinstallation";
const char DamagedText[] =
    "Les informations de désinstallation de ce programme sont endommagées ou absentes.\n"
    "Rien n'a été supprimé.\n\n"
    "The uninstall information of this program is damaged or missing.\n"
    "Nothing was removed.";
const char LogFailedText[] = "Journal impossible à créer / cannot create the log:\n";

// The whole program file in memory; null when it cannot be read.
unsigned char* ReadOwnFile(const char* path, uint32_t* size)
{
    FileHandle file = OpenExisting(path, OpenRead);
    if (file == NO_FILE)
        return nullptr;
    unsigned char* bytes = nullptr;
    *size = FileSize(file);
    if (*size == 0xFFFFFFFF || *size > MaxProgramFile || !AllocateRetry(*size, &bytes) ||
        ReadExact(file, bytes, *size) != 0)
        FreeAndClear(&bytes);
    CloseFile(file);
    return bytes;
}

void ShowSummary(const Removal* r)
{
    char text[4096];
    if (r->kept.count == 0) {
        GetUninstallText(r->data, UninstallTextIndex::Success, text, sizeof text);
    } else {
        GetUninstallText(r->data, UninstallTextIndex::ItemsRemained, text, sizeof text);
        AppendText(text, sizeof text, "\n");
        for (uint32_t i = 0; i < r->kept.count; ++i) {
            AppendText(text, sizeof text, "\n");
            if (i == SummaryLines) {
                AppendText(text, sizeof text, "...");
                break;
            }
            AppendText(text, sizeof text, PathListAt(&r->kept, i));
        }
    }
    char ok[64];
    GetUninstallText(r->data, UninstallTextIndex::Ok, ok, sizeof ok);
    const char* answers[1] = {ok};
    AskBox(r->title, text, answers, 1, 0, 0);
}

bool Confirmed(const UninstallData* data)
{
    char title[260], question[2048], yes[64], no[64];
    GetUninstallText(data, UninstallTextIndex::Title, title, sizeof title);
    GetUninstallText(data, UninstallTextIndex::Question, question, sizeof question);
    GetUninstallText(data, UninstallTextIndex::Yes, yes, sizeof yes);
    GetUninstallText(data, UninstallTextIndex::No, no, sizeof no);
    const char* answers[2] = {yes, no};
    return AskBox(title, question, answers, 2, 0, 1) == 0;
}

int Run()
{
    DetectSystem();  // the lead bytes of the code page, before any path is read or cut
    char self[PathBufferSize];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    if (n == 0 || n >= sizeof self)
        return ExitDamaged;
    UninstallCommand command;
    const char* arguments = SkipProgramName(GetCommandLineA());
    ParseUninstallCommand(arguments, &command);
    if (command.logGiven && !command.finishCopy && !OpenLog(command.logPath)) {
        if (!command.unattended) {
            char text[sizeof LogFailedText + PathBufferSize];
            CopyText(text, sizeof text, LogFailedText);
            AppendText(text, sizeof text, command.logPath);
            MessageBoxA(nullptr, text, DamagedTitle, MB_OK | MB_ICONERROR);
        }
        return ExitDamaged;
    }
    LogLine("Uninstaller: %s", self);
    LogLine("Command line: %s", arguments);
    if (command.notUnderstood[0]) {
        LogLine("Not understood: %s", command.notUnderstood);
        // Unattended, nobody can be asked what was meant: nothing is done on a guess.
        if (command.unattended && !command.finishCopy) {
            LogLine("Nothing removed. Exit code %d", nullptr, ExitNotUnderstood);
            CloseLog();
            return ExitNotUnderstood;
        }
    }

    uint32_t size = 0, imageEnd = 0;
    unsigned char* file = ReadOwnFile(self, &size);
    UninstallData data;
    UninstallDataStatus status = DataMissing;
    if (file && FindImageEnd(file, size, &imageEnd))
        status = ReadUninstallData(file + imageEnd, size - imageEnd, &data);

    if (command.finishCopy) {
        bool genuine = status == DataOk && command.original[0] &&
                       FinishSelfRemoval(&data, file, size, command.original, command.waitProcess);
        if (status == DataOk)
            FreeUninstallData(&data);
        FreeAndClear(&file);
        return genuine ? 0 : ExitDamaged;
    }
    if (status != DataOk) {
        LogLine("Data damaged or missing. Nothing removed");
        CloseLog();
        if (!command.unattended)
            MessageBoxA(nullptr, DamagedText, DamagedTitle, MB_OK | MB_ICONERROR);
        FreeAndClear(&file);
        return ExitDamaged;
    }
    if (!command.unattended && !Confirmed(&data)) {
        LogLine("Answered No. Nothing removed");
        CloseLog();
        FreeUninstallData(&data);
        FreeAndClear(&file);
        return ExitDeclined;
    }
    OleInitialize(nullptr);  // components unregistered below may use COM
    Removal removal;
    BeginRemoval(&removal, &data, self, command.unattended);
    RemoveListed(&removal);
    if (StartRemovalCopy(file, size, self)) {
        LogLine("Removed by the copy: %s", self);
    } else {
        LogLine("Kept (no copy): %s", self);
        PathListAdd(&removal.kept, self);
    }
    int kept = static_cast<int>(removal.kept.count);
    LogLine("Items kept: %d", nullptr, kept);
    LogLine("Exit code %d", nullptr, kept);
    CloseLog();
    if (!command.unattended)
        ShowSummary(&removal);
    EndRemoval(&removal);
    FreeUninstallData(&data);
    FreeAndClear(&file);
    OleUninitialize();
    return kept;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return Run();
}
