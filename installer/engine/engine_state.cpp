// The engine state declared in engine_state.h.
#include "engine/engine_state.h"

EngineState Engine;
char LastFolderMade[PathBufferSize];
PendingFile Pending[PendingLimit];
uint32_t PendingCount;
uint32_t PendingBytes;
