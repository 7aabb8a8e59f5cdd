// Size probe of the installer stub: an entry that reaches every public routine of the
// archive reader, the decoders, the texts, the file list, the macros and the install engine
// (with the shortcuts, fonts, components and uninstall data it finishes with), linked
// exactly as installer.exe is, so that its size shows what this code costs the stub.
#include <windows.h>

#include "core/archive.h"
#include "core/decode.h"
#include "core/globals.h"
#include "engine/filelist.h"
#include "engine/install.h"
#include "engine/macros.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    DetectSystem();
    GetModuleFileNameA(nullptr, ProgramPath, PathBufferSize);
    if (!ReadArchive())
        return -1;
    char text[PathBufferSize];
    ExpandMacros(text, GetText(3, 0), sizeof text);
    char volume[PathBufferSize];
    MakeVolumeName(volume, sizeof volume, DataFilePath, 1);
    FileHandle in = OpenExisting(DataFilePath, OpenRead);
    FileHandle out = CreateAlways(TempPath);
    const unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        SeekStart(in, FileDataStart + view.streamOffset);
        uint32_t count, sum;
        DecodeToFile(out, in, view.streamLength, &count, &sum);
        record = NextFileRecord(record);
    }
    CloseFile(out);
    CloseFile(in);
    RunInstall();
    if (InstallState)
        AbortInstall();
    FreeArchive();
    return 0;
}
