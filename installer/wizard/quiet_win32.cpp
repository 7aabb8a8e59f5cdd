// The quiet run and the log's wrapper of the user interface table. The quiet table fills
// only the message call: the other calls stay empty, and the table's empty calls already
// answer as a run without a window must (no progress shown, no cancel, a question asked
// through AskThenNotify, which only a refused disk request asks here, taken as yes: stop).
#include <windows.h>

#include "archive/filelist.h"
#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/user_interface.h"
#include "engine/components.h"
#include "engine/install.h"
#include "engine/target.h"
#include "wizard/quiet.h"
#include "wizard/wizard_state.h"

namespace {

constexpr int EndPageRestartText = 9;

int QuietAnswer(const char* /*text*/, unsigned style)
{
    if (style == StyleNotice)
        return AnswerOk;
    return style == StyleDiskRequest ? AnswerCancel : AnswerNo;
}

// ---- the log's wrapper ---------------------------------------------------------------------

UserInterfaceCalls Wrapped;  // the table the log wraps

const char* AnswerName(int answer)
{
    switch (answer) {
    case AnswerYes:
        return "yes";
    case AnswerNo:
        return "no";
    case AnswerOk:
        return "OK";
    case AnswerCancel:
        return "cancel";
    }
    return "none";
}

int LoggedMessage(const char* text, unsigned style)
{
    LogLine(style == StyleNotice ? "Message: %s" : "Question: %s", text);
    int answer = Wrapped.showMessage ? Wrapped.showMessage(text, style) : 0;
    if (style != StyleNotice)
        LogLine("  answered %s", AnswerName(answer));
    return answer;
}

bool LoggedAskThenNotify(int question, int notice)
{
    bool yes = Wrapped.askThenNotify ? Wrapped.askThenNotify(question, notice) : true;
    LogLine("Question: %s", GetText(TextGroupMessages, question));
    LogLine("  answered %s", yes ? "yes" : "no");
    return yes;
}

// Shared and self-registering files, held back until the end of the installation.
bool HeldToTheEnd(const FileRecordView& view)
{
    return view.destination == DestSharedFile || (view.flags & SelfRegister);
}

// What became of `record`, record `index` of the current list; `atEnd`: only the files held
// back until the end of the installation, now in place.
void LogRecord(unsigned char* record, uint32_t index, bool atEnd)
{
    using namespace Outcome;
    FileRecordView view;
    ReadFileRecord(record, &view);
    int32_t outcome = OutcomeOfIndex(index);
    if (atEnd && (!HeldToTheEnd(view) || outcome == Unchanged || outcome == None))
        return;
    ResolveTarget(record);
    if (!TargetPath[0])
        return;
    const char* what;
    switch (outcome) {
    case Installed:
        what = "Installed: %s";
        break;
    case Replaced:
        what = "Replaced: %s";
        break;
    case PendingRestart:
        what = "Waiting for the restart: %s";
        break;
    case Deferred:
        what = "Held until the end of the installation: %s";
        break;
    case Unchanged:
        what = (view.flags & NeverOverwrite)
                   ? "Kept (never overwritten, or the machine's version kept): %s"
                   : "Kept (identical): %s";
        break;
    case CannotReplace:
        what = "Could not be replaced: %s";
        break;
    default:
        if (view.role & RoleUninstaller)
            what = "Uninstaller: %s";
        else if (view.flags & FolderOnly)
            what = "Folder: %s";
        else
            return;  // not meant for this system, or beside the installer
    }
    LogLine(what, TargetPath);
}

// The records told so far, of which list, and the last record whose handling ended (its
// progress shown).
uint32_t Told;
unsigned char* NextToTell;
unsigned char* ToldList;
int32_t LastHandled = -1;

void LoggedProgress(uint32_t percent)
{
    if (Wrapped.setProgress)
        Wrapped.setProgress(percent);
    // A new run (each call of a run moves on), or another list.
    if (RecordIndex <= LastHandled || ToldList != FileRecords) {
        Told = 0;
        NextToTell = ToldList = FileRecords;
    }
    LastHandled = RecordIndex;
    LogPlacedFiles();
}

void LoggedEndPage()
{
    LogPlacedFiles();
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record))
        LogRecord(record, i, true);
    if (Wrapped.moveToEndPage)
        Wrapped.moveToEndPage();
}

}  // namespace

void ConnectQuiet()
{
    UserInterface = UserInterfaceCalls{};
    UserInterface.showMessage = QuietAnswer;
    LogUserInterface();
}

void LogPlacedFiles()
{
    using namespace Outcome;
    while (NextToTell && static_cast<int32_t>(Told) <= LastHandled && Told < FileCount) {
        FileRecordView view;
        ReadFileRecord(NextToTell, &view);
        if (OutcomeOfIndex(Told) == Deferred && !HeldToTheEnd(view))
            return;  // waits for its placement with the next files
        LogRecord(NextToTell, Told, false);
        ++Told;
        NextToTell = NextFileRecord(NextToTell);
    }
}

void LogUserInterface()
{
    if (!LogIsOpen())
        return;
    Wrapped = UserInterface;
    UserInterface.showMessage = LoggedMessage;
    UserInterface.askThenNotify = LoggedAskThenNotify;
    UserInterface.setProgress = LoggedProgress;
    UserInterface.moveToEndPage = LoggedEndPage;
}

bool AnyRecordCannotBeReplaced()
{
    for (uint32_t i = 0; i < FileCount; ++i)
        if (OutcomeOfIndex(i) == Outcome::CannotReplace)
            return true;
    return false;
}

void RunQuietly()
{
    for (const unsigned char* page = CurrentTexts ? CurrentTexts->pageSequence : nullptr;
         page && *page != PageSequenceEnd; ++page)
        if (*page == PageType::LicencePage)
            LogLine("Licence: accepted by whoever ran the quiet setup");
    RunInstall();
    // The end page's rules: a file that could not be replaced fails the run; an archive
    // with a restart text asks for the restart whatever the files did, unless it failed.
    if (InstallState == 0 && AnyRecordCannotBeReplaced())
        InstallState = StateAccessDenied;
    if (InstallState == 0 && *GetText(PageType::EndPage, EndPageRestartText))
        RestartNeeded = 1;
    if (InstallState != 0)
        InstallIncomplete = true;
}
