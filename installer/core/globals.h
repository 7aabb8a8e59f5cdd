// The installer's program-wide state: the handful of globals that start-up owns and the
// other parts of the program read and write (paths, switches, system detection, run
// outcome), plus the archive positions that the reader leaves for the engine.
// No windows.h here: the pure-logic sources include this header in the native build too;
// window and instance handles are declared through the same incomplete structs that
// windows.h uses for HWND and HINSTANCE, so they are the very same types.
#pragma once

#include <cstdint>

struct HWND__;
struct HINSTANCE__;

// Sizes of the fixed path buffers.
constexpr uint32_t PathBufferSize = 260;
constexpr uint32_t TargetPathSize = 520;

// Paths. Fixed buffers, always NUL-terminated, filled through bounded copies.
extern char ProgramPath[PathBufferSize];      // file holding the archive: own path or /S
extern char DataFilePath[PathBufferSize];     // copy of ProgramPath used to read archive + data
extern char InstallDir[PathBufferSize];       // current destination folder
extern char TargetPath[TargetPathSize];       // resolved path of one file-list entry
extern char TempPath[PathBufferSize];         // work buffer (registry look-ups, temp files)
extern char UninstallerPath[PathBufferSize];  // uninstaller being written
extern char ErrorDetail[PathBufferSize];      // fills "%s" of a failure message

extern uint32_t ProgramPathHash;              // RollingSum of ProgramPath at start
extern HINSTANCE__* ProgramInstance;

// Windows.
extern HWND__* MainWindow;
extern HWND__* WizardFrame;
extern int32_t ScreenWidth;
extern int32_t ScreenHeight;
extern int32_t ScreenCentreX;
extern int32_t ScreenCentreY;

// The running system: exactly one OnWindowsXxx bit of a file record's flags.
extern uint32_t OsMask;
extern bool IsNt;
extern bool IsNt4;
extern bool RichEdit20Loaded;

// Language and preview.
extern int32_t CurrentLanguage;               // -1 until the reader selects one
extern bool PreviewMode;
extern uint16_t PreviewPage;                  // 0xFFFF = the whole page sequence

// Outcome of the run.
extern int32_t InstallState;                  // 0, or index of the failure message (group 7)
constexpr int32_t StateCancelledAtDisk = 15;  // the user cancelled at a disk request
extern bool InstallIncomplete;
extern int32_t RestartNeeded;                 // 0, nonzero = files wait, RestartNow = chosen
constexpr int32_t RestartNow = 16;

// Switches.
extern bool RunAtExit;                        // initially set; /N clears it
extern int32_t PostRestartLanguage;           // /Bn, 0..99
extern bool DeleteSelfAtRestart;              // /DEL
extern bool ForceRegistration;                // /F
extern bool AcceptChecksumErrors;             // /R

// Archive positions found by the reader.
extern uint32_t ArchiveStart;                 // file offset of the first block header
extern uint32_t FileDataSizePos;              // file offset of the file data's u32 size
extern uint32_t FileDataStart;                // FileDataSizePos + 4
extern uint32_t FileDataSize;                 // bytes of file data in the program file
// The data reader's total length of the volumes before the open one; the archive reader
// resets it to 0 when it meets the file data.
extern uint32_t EarlierVolumesSize;

// (place << 8) | (library code & 0xFF) after a decoding failure, 0 after a success.
extern uint32_t LastCodecStatus;

// The system bit of OsMask for a version query's platform, major and minor (platform 1 =
// the 95 family, 2 = NT); `queried` false when the query failed.
uint32_t OsMaskFromVersion(bool queried, uint32_t platform, uint32_t major, uint32_t minor);

// Sets every global above back to its value at program start (tests use it).
void ResetGlobals();

// Sets OsMask, IsNt and IsNt4 from the system's version query (Win32 build).
void DetectSystem();

// ---- install engine ---------------------------------------------------------------------
// The data reader, the record walk and the per-record outcomes of an installation run.
typedef void* FileHandle;
extern FileHandle DataVolume;        // the open data volume (the program file first), or null
extern uint32_t VolumeNumber;        // 0 for DataFilePath itself, then 1, 2...
extern uint32_t VolumeLength;        // data bytes of the open volume
extern uint32_t VolumeBytesLeft;     // data bytes not yet read from it
extern int32_t DispatchCountdown;    // bytes until ReadData pumps messages again
constexpr int32_t DispatchInterval = 4096;   // bytes delivered between two message pumps
extern int32_t RecordIndex;          // record last handled by InstallNextFile, -1 before
extern int32_t ScreenSaverRecord;    // last handled record flagged ScreenSaver, -1 none
// Per record of the current file list, allocated by PrepareInstall (null before): what
// became of it, and for a held record the path of its temporary file.
extern int32_t* RecordOutcomes;
extern char** HeldTempPaths;
extern uint32_t RecordSlots;         // entries of the two arrays
// Sets the engine state above back to its start values without freeing (tests use it).
void ResetEngineGlobals();
