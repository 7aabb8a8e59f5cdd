// SetProgress and SetProgressFile over the progress page's controls.
#include <windows.h>
#include <commctrl.h>

#include "base/shared.h"
#include "wizard/markup.h"
#include "wizard/progress.h"
#include "core/text_format.h"

namespace {

constexpr int ControlCurrentFile = 1008;
constexpr int ControlPercentage = 1010;
constexpr uint32_t ShownPathLength = 30;

}  // namespace

void SetProgress(uint32_t percent)
{
    if (percent > 100)
        percent = 100;
    LastProgress = percent;
    if (!ProgressPage)
        return;
    char text[16];
    FormatText(text, sizeof text, "%d%%", nullptr, static_cast<int32_t>(percent));
    SetMarkupText(GetDlgItem(ProgressPage, ControlPercentage), text);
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
    // File names cannot hold "<" or ">", so the renderer shows a path as it stands.
    SetMarkupText(GetDlgItem(ProgressPage, ControlCurrentFile), shown);
}
