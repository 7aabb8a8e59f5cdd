// The installer's program-wide state: what start-up finds and every layer reads and writes
// (paths, switches, the running system, the run's outcome, the archive positions that the
// reader leaves for the engine, the owners of message boxes). The state of the engine, the
// wizard and the entry lives with each of them (engine/engine_state.h, wizard/wizard_state.h,
// entry/entry_state.h); ResetGlobals resets all of it.
// Each layer's state is one struct whose default member initialisers are the start values;
// the globals keep their own names as references to its members.
// No windows.h here: the pure-logic sources include this header in the native build too;
// window and instance handles are declared through the same incomplete structs that
// windows.h uses for HWND and HINSTANCE, so they are the very same types.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

struct HWND__;
struct HINSTANCE__;

// Sizes of the fixed path buffers.
constexpr uint32_t PathBufferSize = 260;
constexpr uint32_t TargetPathSize = 520;

constexpr int32_t RestartNow = 16;
constexpr int32_t DispatchInterval = 4096;  // bytes delivered between two message pumps

// Paths. Fixed buffers, always NUL-terminated, filled through bounded copies. Apart from
// the rest, all zero at the start, so that they take no room in the program file.
struct ProgramBuffers {
    char ProgramPath[PathBufferSize];        // file holding the archive: own path or /S
    char DataFilePath[PathBufferSize];       // copy of ProgramPath used to read archive + data
    char InstallDir[PathBufferSize];         // current destination folder
    char TargetPath[TargetPathSize];         // resolved path of one file-list entry
    char TempPath[PathBufferSize];           // work buffer (registry look-ups, temp files)
    char UninstallerPath[PathBufferSize];    // uninstaller being written
    char ErrorDetail[PathBufferSize];        // fills "%s" of a failure message
    char DestinationSwitch[PathBufferSize];  // the folder given with /D=
    char LogPath[PathBufferSize];            // the installation log given with /L=
};
extern ProgramBuffers Buffers;

struct ProgramState {
    HINSTANCE__* ProgramInstance = nullptr;

    // The windows that own message boxes: the backdrop's main window, the wizard's frame.
    HWND__* MainWindow = nullptr;
    HWND__* WizardFrame = nullptr;

    // The running system: exactly one OnWindowsXxx bit of a file record's flags.
    uint32_t OsMask = OnWindows95;
    bool IsNt = false;
    bool IsNt4 = false;

    // Language and preview.
    int32_t CurrentLanguage = -1;  // -1 until the reader selects one
    bool PreviewMode = false;
    uint16_t PreviewPage = NoPreviewPage;  // 0xFFFF = the whole page sequence

    // Outcome of the run.
    int32_t InstallState = 0;  // 0, or index of the failure message (group 7)
    bool InstallIncomplete = false;
    int32_t RestartNeeded = 0;  // 0, nonzero = files wait, RestartNow = chosen

    // Switches.
    bool RunAtExit = true;              // initially set; /N clears it
    int32_t PostRestartLanguage = 0;    // /Bn, 0..99
    bool DeleteSelfAtRestart = false;   // /DEL
    bool ForceRegistration = false;     // /F
    bool AcceptChecksumErrors = false;  // /R
    bool Quiet = false;                 // /Q: no window, no question
    bool DestinationGiven = false;      // /D= was on the command line (even empty)
    bool LogGiven = false;              // /L= was on the command line (even empty)

    // Archive positions found by the reader.
    uint32_t ArchiveStart = 0;     // file offset of the first block header
    uint32_t FileDataSizePos = 0;  // file offset of the file data's u32 size
    uint32_t FileDataStart = 0;    // FileDataSizePos + 4
    uint32_t FileDataSize = 0;     // bytes of file data in the program file
    // The data reader's total length of the volumes before the open one; the archive
    // reader resets it to 0 when it meets the file data.
    uint32_t EarlierVolumesSize = 0;

    // (place << 8) | (library code & 0xFF) after a decoding failure, 0 after a success.
    uint32_t LastCodecStatus = 0;

    // Bytes until ReadData pumps messages again.
    int32_t DispatchCountdown = DispatchInterval;
};
extern ProgramState Program;

inline char (&ProgramPath)[PathBufferSize] = Buffers.ProgramPath;
inline char (&DataFilePath)[PathBufferSize] = Buffers.DataFilePath;
inline char (&InstallDir)[PathBufferSize] = Buffers.InstallDir;
inline char (&TargetPath)[TargetPathSize] = Buffers.TargetPath;
inline char (&TempPath)[PathBufferSize] = Buffers.TempPath;
inline char (&UninstallerPath)[PathBufferSize] = Buffers.UninstallerPath;
inline char (&ErrorDetail)[PathBufferSize] = Buffers.ErrorDetail;
inline char (&DestinationSwitch)[PathBufferSize] = Buffers.DestinationSwitch;
inline char (&LogPath)[PathBufferSize] = Buffers.LogPath;
inline HINSTANCE__*& ProgramInstance = Program.ProgramInstance;
inline HWND__*& MainWindow = Program.MainWindow;
inline HWND__*& WizardFrame = Program.WizardFrame;
inline uint32_t& OsMask = Program.OsMask;
inline bool& IsNt = Program.IsNt;
inline bool& IsNt4 = Program.IsNt4;
inline int32_t& CurrentLanguage = Program.CurrentLanguage;
inline bool& PreviewMode = Program.PreviewMode;
inline uint16_t& PreviewPage = Program.PreviewPage;
inline int32_t& InstallState = Program.InstallState;
inline bool& InstallIncomplete = Program.InstallIncomplete;
inline int32_t& RestartNeeded = Program.RestartNeeded;
inline bool& RunAtExit = Program.RunAtExit;
inline int32_t& PostRestartLanguage = Program.PostRestartLanguage;
inline bool& DeleteSelfAtRestart = Program.DeleteSelfAtRestart;
inline bool& ForceRegistration = Program.ForceRegistration;
inline bool& AcceptChecksumErrors = Program.AcceptChecksumErrors;
inline bool& Quiet = Program.Quiet;
inline bool& DestinationGiven = Program.DestinationGiven;
inline bool& LogGiven = Program.LogGiven;
inline uint32_t& ArchiveStart = Program.ArchiveStart;
inline uint32_t& FileDataSizePos = Program.FileDataSizePos;
inline uint32_t& FileDataStart = Program.FileDataStart;
inline uint32_t& FileDataSize = Program.FileDataSize;
inline uint32_t& EarlierVolumesSize = Program.EarlierVolumesSize;
inline uint32_t& LastCodecStatus = Program.LastCodecStatus;
inline int32_t& DispatchCountdown = Program.DispatchCountdown;

// ReadData's pump timing: the tick count of its last pump, and the milliseconds that must
// have passed since (0: a pump at every DispatchInterval bytes, for tests that count the
// pumps). Two plain globals: in ProgramState they made the i686 stub 512 bytes larger (its
// relocation table grew past a step of the file alignment).
constexpr uint32_t DefaultPumpSpacing = 10;
extern uint32_t LastPumpTick;
extern uint32_t PumpSpacing;

// The system bit of OsMask for a version query's platform, major and minor (platform 1 =
// the 95 family, 2 = NT); `queried` false when the query failed.
uint32_t OsMaskFromVersion(bool queried, uint32_t platform, uint32_t major, uint32_t minor);

// Sets the state of every layer back to its start values: the program-wide state above and
// the engine's, the wizard's and the entry's (the archive is FreeArchive's). Defined with
// the entry, the one layer that sees them all; tests and the packager's checks call it.
void ResetGlobals();

// Sets OsMask, IsNt and IsNt4 from the system's version query, and the lead bytes of its
// ANSI code page (LeadBytes, base/shared.h) (Win32 build).
void DetectSystem();
