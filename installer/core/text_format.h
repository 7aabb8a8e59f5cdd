// The installer's one formatter for archive texts. Archive texts are data, never format
// strings: "%s" takes a text argument, "%d" a number, "%%" gives "%", and every other
// character, other "%" sequences included, is copied as it stands. Pure logic.
#pragma once

#include <cstdint>

// Writes `format` into `out` (`size` bytes, always terminated, cut to fit) with every
// "%s" replaced by `text` (nothing when null) and every "%d" by `number` in decimal.
// Returns false when the result was cut.
bool FormatText(char* out, uint32_t size, const char* format, const char* text, int32_t number = 0);
// True when `format` holds "%s".
bool HasTextArgument(const char* format);
