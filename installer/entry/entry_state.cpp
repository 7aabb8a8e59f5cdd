// The entry's state and the one reset of every layer's state.
#include "entry/entry_state.h"

#include "core/globals.h"
#include "engine/engine_state.h"
#include "wizard/wizard_state.h"

EntryState Entry;

void ResetGlobals()
{
    Buffers = ProgramBuffers();
    Program = ProgramState();
    LastPumpTick = 0;
    PumpSpacing = DefaultPumpSpacing;
    Engine = EngineState();
    Wizard = WizardState();
    Entry = EntryState();
}
