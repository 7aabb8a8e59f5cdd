// Definitions of the program-wide state declared in globals.h, and the system detection
// table that turns a version query into OsMask.
#include "core/globals.h"

#include "core/archive_format.h"

char ProgramPath[PathBufferSize];
char DataFilePath[PathBufferSize];
char InstallDir[PathBufferSize];
char TargetPath[TargetPathSize];
char TempPath[PathBufferSize];
char UninstallerPath[PathBufferSize];
char ErrorDetail[PathBufferSize];

uint32_t ProgramPathHash;
HINSTANCE__* ProgramInstance;

HWND__* MainWindow;
HWND__* WizardFrame;
int32_t ScreenWidth;
int32_t ScreenHeight;
int32_t ScreenCentreX;
int32_t ScreenCentreY;

uint32_t OsMask = OnWindows95;
bool IsNt;
bool IsNt4;
bool RichEdit20Loaded;

int32_t CurrentLanguage = -1;
bool PreviewMode;
uint16_t PreviewPage = NoPreviewPage;

int32_t InstallState;
bool InstallIncomplete;
int32_t RestartNeeded;

bool RunAtExit = true;
int32_t PostRestartLanguage;
bool DeleteSelfAtRestart;
bool ForceRegistration;
bool AcceptChecksumErrors;

uint32_t ArchiveStart;
uint32_t FileDataSizePos;
uint32_t FileDataStart;
uint32_t FileDataSize;
uint32_t EarlierVolumesSize;

uint32_t LastCodecStatus;

uint32_t OsMaskFromVersion(bool queried, uint32_t platform, uint32_t major, uint32_t minor)
{
    if (!queried)
        return OnWindows95;
    if (platform == 1) {
        if (major < 4 || (major == 4 && minor == 0))
            return OnWindows95;
        if (major == 4 && minor < 90)
            return OnWindows98;
        return OnWindowsMe;
    }
    if (platform == 2) {
        if (major <= 4)
            return OnWindowsNt4;
        return minor == 0 ? OnWindows2000 : OnWindowsXp;
    }
    return OnWindows95;
}

void ResetGlobals()
{
    ProgramPath[0] = DataFilePath[0] = InstallDir[0] = TargetPath[0] = 0;
    TempPath[0] = UninstallerPath[0] = ErrorDetail[0] = 0;
    ProgramPathHash = 0;
    ProgramInstance = nullptr;
    MainWindow = WizardFrame = nullptr;
    ScreenWidth = ScreenHeight = ScreenCentreX = ScreenCentreY = 0;
    OsMask = OnWindows95;
    IsNt = IsNt4 = RichEdit20Loaded = false;
    CurrentLanguage = -1;
    PreviewMode = false;
    PreviewPage = NoPreviewPage;
    InstallState = 0;
    InstallIncomplete = false;
    RestartNeeded = 0;
    RunAtExit = true;
    PostRestartLanguage = 0;
    DeleteSelfAtRestart = ForceRegistration = AcceptChecksumErrors = false;
    ArchiveStart = FileDataSizePos = FileDataStart = FileDataSize = EarlierVolumesSize = 0;
    LastCodecStatus = 0;
}

// ---- install engine ---------------------------------------------------------------------
FileHandle DataVolume;
uint32_t VolumeNumber;
uint32_t VolumeLength;
uint32_t VolumeBytesLeft;
int32_t DispatchCountdown = DispatchInterval;
int32_t RecordIndex = -1;
int32_t ScreenSaverRecord = -1;
int32_t* RecordOutcomes;
char** HeldTempPaths;
uint32_t RecordSlots;

void ResetEngineGlobals()
{
    DataVolume = nullptr;
    VolumeNumber = VolumeLength = VolumeBytesLeft = 0;
    DispatchCountdown = DispatchInterval;
    RecordIndex = ScreenSaverRecord = -1;
    RecordOutcomes = nullptr;
    HeldTempPaths = nullptr;
    RecordSlots = 0;
}
