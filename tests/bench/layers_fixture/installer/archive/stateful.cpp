// An archive source that reads the installer's program state: the format library owns no
// state, its callers do, and the layer check must name it.
#include "archive/archive_state.h"
#include "core/globals.h"
