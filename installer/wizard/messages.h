// Message boxes and failure texts: every question and notice of the installer goes
// through ShowMessage (captioned with text 7.0); failure states become sentences through
// FormatDetailMessage and FormatFailureReport.
#pragma once

#include <cstdint>

#include "core/user_interface.h"  // styles, answers, MessageBufferSize

constexpr uint32_t FailureReportSize = 2048;

// Shows `text` in a message box owned by the frame (or the main window) with caption
// text 7.0; returns the button pressed, 0 when no box could be shown. (Win32 build)
int ShowMessage(const char* text, unsigned style);
// What ShowMessage calls to show the box; tests put a scripted answerer here.
extern int (*ShowMessageBox)(const char* text, unsigned style);

// Asks text 7.question (an empty one counts as Yes); on Yes shows text 7.notice when
// notice is not 0 and the text is not empty. True to go on. (Win32 build)
bool AskThenNotify(int question, int notice);

// Message 7.index with ErrorDetail in place of its "%s" (unchanged without one).
void FormatDetailMessage(char* buffer, uint32_t size, int index);
// The end page's failure sentence for InstallState: text 6.5 with the reason as its "%s".
// For state 31 the reason is ErrorDetail, ": ", message 7.31 and, when LastCodecStatus is
// not 0, " (error XXXX)" with the status in four upper-case hexadecimal digits.
void FormatFailureReport(char* buffer, uint32_t size);
