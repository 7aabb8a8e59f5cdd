// Definitions of the shared wizard state and the move to the end page.
#include "wizard/wizard_state.h"

#include "core/archive.h"

int32_t PageResult;
int32_t SequenceIndex;
int32_t CurrentPageType;
bool ReadOnlyExisting;
HWND__* WizardPage;
HWND__* ButtonBar;
HWND__* HeaderBand;
HWND__* SidePanel;

void MoveToEndPage()
{
    if (CurrentTexts) {
        for (uint32_t i = 0; i < PageSequenceSize; ++i) {
            unsigned char type = CurrentTexts->pageSequence[i];
            if (type == PageSequenceEnd)
                break;
            if (type == PageType::EndPage) {
                SequenceIndex = static_cast<int32_t>(i) - 1;
                break;
            }
        }
    }
    PageResult = ResultNext;
}

void ResetWizardState()
{
    PageResult = 0;
    SequenceIndex = 0;
    CurrentPageType = 0;
    installing = destinationChecked = ReadOnlyExisting = false;
    WizardPage = ButtonBar = HeaderBand = SidePanel = nullptr;
}
