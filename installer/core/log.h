// The installation log (/L=): a text file for the administrator who ran the setup, one
// line per event with the local time before it. Every line is written to the file as it
// happens, so a run that ends abruptly leaves its log up to that point. With no log open
// every call does nothing, so the layers call LogLine wherever something worth telling
// happens without asking first.
// No windows.h.
#pragma once

#include <cstdint>

// Creates (or empties) the log file at `path`; false when it cannot be created.
bool OpenLog(const char* path);
// Writes the last lines and closes the file; nothing when no log is open.
void CloseLog();
bool LogIsOpen();
// One line: `format` with "%s" replaced by `text` and "%d" by `number` (the archive texts'
// formatter: nothing else in it is a placeholder), after the time.
void LogLine(const char* format, const char* text = nullptr, int32_t number = 0);
