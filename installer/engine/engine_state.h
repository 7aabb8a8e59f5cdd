// The install engine's state: the data reader's volume, the record walk, the per-record
// outcomes of a run, and the flags that the destination page shares with the engine. One
// struct whose default member initialisers are the start values; the globals keep their
// names as references to its members. ResetGlobals (core/globals.h) resets it, and
// tests reset the engine alone with `Engine = EngineState();`.
// No windows.h.
#pragma once

#include <cstdint>

#include "core/globals.h"

typedef void* FileHandle;

struct EngineState {
    FileHandle DataVolume = nullptr;  // the open data volume (the program file first), or null
    uint32_t VolumeNumber = 0;        // 0 for DataFilePath itself, then 1, 2...
    uint32_t VolumeLength = 0;        // data bytes of the open volume
    uint32_t VolumeBytesLeft = 0;     // data bytes not yet read from it
    int32_t RecordIndex = -1;         // record last handled by InstallNextFile, -1 before
    int32_t ScreenSaverRecord = -1;   // last handled record flagged ScreenSaver, -1 none
    // Per record of the current file list, allocated by PrepareInstall (null before): what
    // became of it, and for a held record the path of its temporary file.
    int32_t* RecordOutcomes = nullptr;
    char** HeldTempPaths = nullptr;
    uint32_t RecordSlots = 0;  // entries of the two arrays
    // Set between a successful PrepareInstall and the end of FinishInstall or AbortInstall.
    bool installing = false;
    // The destination folder and the disk space were checked (destination page or engine).
    bool destinationChecked = false;
    // The space check met a read-only file that would be replaced (fonts excepted).
    bool ReadOnlyExisting = false;
};
extern EngineState Engine;

// The folder (without its last backslash) that the install loop last made or found whole
// for a file; PrepareInstall empties it, and so does a failure. A plain global beside the
// struct: inside it the stub grew by 1.5 KB.
extern char LastFolderMade[PathBufferSize];

// The plain files extracted and checked but not yet in place, in list order: their flushes
// go together, then they take their names (PlacePendingFiles, install loop). Each is a held
// record (Deferred, its temporary file named in HeldTempPaths) whose file is still open.
// Plain globals too; DeleteHeldFiles closes and deletes them with the held files.
constexpr uint32_t PendingLimit = 64;
struct PendingFile {
    uint32_t index;
    unsigned char* record;
    FileHandle file;
};
extern PendingFile Pending[PendingLimit];
extern uint32_t PendingCount;
extern uint32_t PendingBytes;

inline FileHandle& DataVolume = Engine.DataVolume;
inline uint32_t& VolumeNumber = Engine.VolumeNumber;
inline uint32_t& VolumeLength = Engine.VolumeLength;
inline uint32_t& VolumeBytesLeft = Engine.VolumeBytesLeft;
inline int32_t& RecordIndex = Engine.RecordIndex;
inline int32_t& ScreenSaverRecord = Engine.ScreenSaverRecord;
inline int32_t*& RecordOutcomes = Engine.RecordOutcomes;
inline char**& HeldTempPaths = Engine.HeldTempPaths;
inline uint32_t& RecordSlots = Engine.RecordSlots;
inline bool& installing = Engine.installing;
inline bool& destinationChecked = Engine.destinationChecked;
inline bool& ReadOnlyExisting = Engine.ReadOnlyExisting;
