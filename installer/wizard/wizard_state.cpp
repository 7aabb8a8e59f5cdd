// Definitions of the shared wizard state and the move to the end page.
#include "wizard/wizard_state.h"

#include "core/archive.h"

WizardState Wizard;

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
