// ConnectWizard: the wizard's side of the engine's user interface table.
#include "core/user_interface.h"
#include "wizard/messages.h"
#include "wizard/progress.h"
#include "wizard/wizard_state.h"

namespace {

bool RunCancelled()
{
    return PageResult == ResultCancel;
}

void CancelRun()
{
    PageResult = ResultCancel;
}

} // namespace

void ConnectWizard()
{
    UserInterface.showMessage = ShowMessage;
    UserInterface.askThenNotify = AskThenNotify;
    UserInterface.setProgress = SetProgress;
    UserInterface.setProgressFile = SetProgressFile;
    UserInterface.pumpMessages = PumpMessages;
    UserInterface.cancelled = RunCancelled;
    UserInterface.cancel = CancelRun;
    UserInterface.moveToEndPage = MoveToEndPage;
}
