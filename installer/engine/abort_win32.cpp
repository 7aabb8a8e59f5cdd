// AbortInstall and the deletion of held files: apart from the install loop, so that the
// data reader (which aborts a run when the user refuses a disk) does not drag the whole
// loop into programs that only read the archive.
#include <windows.h>

#include "core/globals.h"
#include "base/shared.h"
#include "engine/install.h"

char UninstallDataPath[PathBufferSize];
void (*PlaceWaitingFiles)();

void DeleteHeldFiles()
{
    for (uint32_t i = 0; i < PendingCount; ++i)
        CloseFile(Pending[i].file);
    PendingCount = PendingBytes = 0;
    if (UninstallDataPath[0])
        DeleteFileA(UninstallDataPath);
    UninstallDataPath[0] = 0;
    for (uint32_t i = 0; HeldTempPaths && i < RecordSlots; ++i) {
        if (HeldTempPaths[i]) {
            DeleteFileA(HeldTempPaths[i]);
            FreeAndClear(&HeldTempPaths[i]);
        }
    }
}

void AbortInstall()
{
    if (PlaceWaitingFiles)
        PlaceWaitingFiles();
    CloseFile(DataVolume);
    DataVolume = nullptr;
    DeleteHeldFiles();
    installing = false;
}
