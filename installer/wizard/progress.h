// The progress display that the install engine drives: percentage and bar, and the name
// of the file being installed, shortened to fit. Both show nothing while no progress page
// exists (ProgressPage null).
#pragma once

#include <cstdint>

#include "wizard/wizard_state.h"  // ProgressPage, ProgressBar, LastProgress

// Values above 100 count as 100. Writes "<n>%" into control 1010 and moves the bar.
void SetProgress(uint32_t percent);
// Puts `path`, shortened to 30 characters, into control 1008.
void SetProgressFile(const char* path);

// Shortens `path` in place by putting "..." in place of its middle folders: the head up
// to the first "\" (or a later one while the result stays below `maximum` and 4
// characters before the last "\"), "...", then the last part with its "\". A path not
// longer than `maximum`, without "\", or whose first and last "\" are less than 4 apart
// stays as it is. Pure logic.
void ShortenPath(char* path, uint32_t maximum);
