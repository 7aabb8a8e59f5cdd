// An engine source that includes only what lies below it: the layer check must pass it.
#include "archive/filelist.h"
#include "core/globals.h"
#include "engine/install.h"
