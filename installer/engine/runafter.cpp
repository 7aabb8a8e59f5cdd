// When a run-after action runs: the rule over its run kind, its document flag, the
// restart and the moment of the call.
#include "engine/runafter.h"

#include "archive/archive_format.h"
#include "base/shared.h"
#include "archive/filelist.h"

bool ShouldRunAction(uint32_t flags, uint32_t kind, int which, bool afterInstall,
                     bool restartNeeded)
{
    if (kind < 1 || kind > 4 || RunKindOf(flags) != kind)
        return false;
    bool document = (flags & OpenAsDocument) != 0;
    if ((which == RunProgramsOnly && document) || (which == RunDocumentsOnly && !document))
        return false;
    bool waitsForRestart = (flags & AfterRestart) != 0;
    if (kind <= 2)
        return afterInstall ? !(waitsForRestart && restartNeeded) : waitsForRestart;
    if (kind == 4 && document)
        return true;
    return !(afterInstall && restartNeeded);
}

bool ScreenSaverCommand(char* out, uint32_t size, const char* path)
{
    return CopyText(out, size, "rundll32 desk.cpl,InstallScreenSaver ") &&
           AppendText(out, size, path);
}
