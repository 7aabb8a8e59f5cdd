// The setup archive's records as a walk retains them, and the reading rules per block kind.
// Pure logic (no windows.h, no program state): every record lands in an ArchiveRecords
// that the caller owns and hands to StartReading, and what the walk finds besides the
// records (the preview, the file data's place, the language count) is left in the
// ReaderState for the caller to take. The block walk (archive_walk.h) drives these rules
// over any source.
//
// Index
//   ArchiveRecords                  retained records (read-only after loading)
//   ReaderState + Accept...         the reading rules per block kind, and their results
//   FreeArchiveRecords              frees everything a walk retained
#pragma once

#include <cstdint>

#include "archive/archive_format.h"
#include "archive/archive_records.h"
#include "base/shared.h"

// The size of a language's destination buffer (a path buffer of the installer).
constexpr uint32_t DestinationBufferSize = 260;

// ---- retained records -------------------------------------------------------------------
struct LanguageSlot {
    unsigned char* textsRecord;  // the LanguageTextsBlock
    LanguageTexts texts;         // its view, valid while textsRecord is set
    char* destination;           // DestinationBufferSize bytes: initial, later last chosen, folder
    unsigned char* fileList;     // FileListBlock, or null
    uint32_t fileListSize;
    unsigned char* registryList;  // RegistryListBlock, or null
    uint32_t registryListSize;
    unsigned char* chunkList;  // ChunkListBlock of fileList (checked against it), or null
};

struct ArchiveRecords {
    unsigned char* settingsRecord;  // SettingsBlock
    Settings settings;              // its view, valid while settingsRecord is set
    unsigned char* wizardPictures;  // WizardPictureBlock, or null
    uint32_t wizardPicturesSize;
    unsigned char* backdropPicture;  // the BackdropPictureBlock chosen for the screen
    uint32_t backdropPictureSize;
    unsigned char* title;          // TitleBlock text, or null
    unsigned char* backdropStyle;  // BackdropStyleBlock, or null
    unsigned char* uninstaller;    // UninstallerBlock image, or null
    uint32_t uninstallerSize;
    unsigned char* identity;        // ProductIdentityBlock (checked), or null
    unsigned char* registryValues;  // RegistryValuesBlock (checked), or null
    uint32_t registryValuesSize;
    unsigned char* searchBuffer;  // the archive search's buffer
    LanguageSlot languages[MaxLanguages];
};

// Frees every retained record and the search buffer; the records are empty again.
void FreeArchiveRecords(ArchiveRecords* records);

// ---- reading rules ----------------------------------------------------------------------
// What the reader keeps while it walks the blocks. The rules are pure logic, so the whole
// walk can be exercised natively over bytes in memory.
struct ReaderState {
    ArchiveRecords* records;  // the caller's, filled by the walk
    bool postRestart;         // PostRestartLanguage != 0: no pictures
    int32_t screenWidth;      // for the choice of the backdrop picture
    int32_t screenHeight;
    int languageIndex;  // -1 before the first LanguageTextsBlock
    int pictureIndex;   // backdrop pictures to pass before the chosen one; -1 none
    // What the walk found, for the caller to take.
    bool preview;  // a PreviewBlock: preview page and language below
    uint16_t previewPage;
    uint32_t previewLanguage;
    bool fileData;             // the FileDataBlock was met: its place below
    uint32_t fileDataSizePos;  // file position of its u32 size
    uint32_t fileDataSize;
    bool complete;
    uint32_t languageCount;  // set by FinishReading
    // Writes a language's initial destination folder into `destination` (a zeroed buffer
    // of DestinationBufferSize bytes); null leaves it empty.
    void (*initialDestination)(void* context, const LanguageTexts* texts, char* destination);
    void* context;
};

// Starts a walk that files its records in `records` (empty: zeroed, or freed by
// FreeArchiveRecords).
void StartReading(ReaderState* state, ArchiveRecords* records, bool postRestart,
                  int32_t screenWidth, int32_t screenHeight);

enum BlockAction {
    SkipBlock,     // seek over the payload
    ReadRecord,    // ReadBlock, then AcceptRecord
    ReadPreview,   // read 4 raw bytes, then AcceptPreview
    ReadFileData,  // the last block: AcceptFileData
    RefuseBlock,   // a block too short for its record: the archive is damaged
};
// The action for a block of `kind` and payload `length` (a skipped backdrop picture
// counts down the picture index here).
BlockAction ActionForBlock(ReaderState* state, uint16_t kind, uint32_t length);

// Takes a decoded record of `kind` (ownership passes, retained or freed). Checks it and
// files it in its slot of state->records. 0, RecordDamaged (31) or 12 (no memory for a
// destination buffer).
int AcceptRecord(ReaderState* state, uint16_t kind, unsigned char* record, uint32_t size);
// The four bytes of a PreviewBlock: preview page and language; the archive counts as
// complete.
void AcceptPreview(ReaderState* state, const unsigned char* bytes);
// The FileDataBlock: `sizePos` is the file position of its u32 size, `fileSize` the
// program file's size. Notes the place and decides completeness.
void AcceptFileData(ReaderState* state, uint32_t sizePos, uint32_t dataSize, uint64_t fileSize);

// After the last block: sets languageCount. 0 = usable, ArchiveIncomplete = file data
// missing, or a preview language the archive does not hold (the caller shows message
// 7.31, in the first language's words), RecordDamaged = unusable (no settings, no
// language).
// Distinct from every code of the block walk (1, 5, 12, 31), so one result can say either.
constexpr int ArchiveIncomplete = 2;
int FinishReading(ReaderState* state);
