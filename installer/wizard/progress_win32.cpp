// SetProgress and SetProgressFile over the progress page's controls.
#include <windows.h>
#include <commctrl.h>

#include "core/shared.h"
#include "wizard/progress.h"

namespace {

constexpr int ControlCurrentFile = 1008;
constexpr int ControlPercentage = 1010;
constexpr uint32_t ShownPathLength = 30;

} // namespace

void SetProgress(uint32_t percent)
{
    if (percent > 100)
        percent = 100;
    LastProgress = percent;
    if (!ProgressPage)
        return;
    char text[16];
    uint32_t n = FormatDecimal(text, sizeof text, percent);
    text[n] = '%';
    text[n + 1] = 0;
    // A plain text: the markup renderer has nothing to act on in "<n>%".
    SetDlgItemTextA(ProgressPage, ControlPercentage, text);
    if (ProgressBar)
        SendMessageA(ProgressBar, PBM_SETPOS, percent, 0);
}

void SetProgressFile(const char* path)
{
    if (!ProgressPage)
        return;
    char shown[260];
    CopyText(shown, sizeof shown, path);
    ShortenPath(shown, ShownPathLength);
    // waits for the markup renderer: a path can hold "<", which the renderer would read
    // as a tag; until it exists the path is shown as plain text.
    SetDlgItemTextA(ProgressPage, ControlCurrentFile, shown);
}
