// ConnectWizard: the wizard's side of the engine's user interface table.
#include "core/user_interface.h"
#include "wizard/messages.h"
#include "wizard/progress.h"
#include "wizard/quiet.h"
#include "wizard/wizard_state.h"

namespace {

// The engine's cancel query and its cancel request both work through PageResult, the value the
// page loop watches.
bool RunCancelled()
{
    return PageResult == ResultCancel;
}

void CancelRun()
{
    PageResult = ResultCancel;
}

}  // namespace

void ConnectWizard()
{
    // Entries fill UserInterfaceCalls' fields by position, so their order must match its
    // declaration.
    static const UserInterfaceCalls wizard = {
        ShowMessage,  AskThenNotify, SetProgress, SetProgressFile,
        PumpMessages, RunCancelled,  CancelRun,   MoveToEndPage,
    };
    UserInterface = wizard;
    LogUserInterface();
}
