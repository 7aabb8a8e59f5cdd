// The engine state declared in engine_state.h.
#include "engine/engine_state.h"

EngineState Engine;
char LastFolderMade[PathBufferSize];
