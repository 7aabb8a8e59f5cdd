// The user interface table and its null-safe calls.
#include "core/user_interface.h"

// As a global the table starts with every call null, so each wrapper below answers as with no
// window until ConnectWizard or a test fills it.
UserInterfaceCalls UserInterface;

int UiShowMessage(const char* text, unsigned style)
{
    return UserInterface.showMessage ? UserInterface.showMessage(text, style) : 0;
}

bool UiAskThenNotify(int question, int notice)
{
    // With no call set the answer is true, so a run without a window goes on past every question.
    return UserInterface.askThenNotify ? UserInterface.askThenNotify(question, notice) : true;
}

void UiSetProgress(uint32_t percent)
{
    if (UserInterface.setProgress)
        UserInterface.setProgress(percent);
}

void UiSetProgressFile(const char* path)
{
    if (UserInterface.setProgressFile)
        UserInterface.setProgressFile(path);
}

void UiPumpMessages(bool wait)
{
    if (UserInterface.pumpMessages)
        UserInterface.pumpMessages(wait);
}

bool UiCancelled()
{
    // With no call set no cancel is ever seen.
    return UserInterface.cancelled && UserInterface.cancelled();
}

void UiCancel()
{
    if (UserInterface.cancel)
        UserInterface.cancel();
}

void UiMoveToEndPage()
{
    if (UserInterface.moveToEndPage)
        UserInterface.moveToEndPage();
}
