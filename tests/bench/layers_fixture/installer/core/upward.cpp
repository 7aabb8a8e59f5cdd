// A core source that reaches up into the wizard: the layer check must name it.
#include "base/shared.h"
#include "wizard/wizard_state.h"
