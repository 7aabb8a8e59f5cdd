// The setup archive in memory: the records that the reader retains, the per-language
// slots, the current language, and the reading rules per block kind. Pure logic (no
// windows.h): the block walk (archive_walk.h) drives these rules over any source.
//
// Index
//   Archive, LanguageCount          retained records (read-only after loading)
//   CurrentTexts, FileRecords/Count the current language (SelectLanguage)
//   GetText                         text g.i of the current language, never fails
//   ReaderState + Accept...         the reading rules per block kind
//   FreeArchive                     frees everything the reader retained
#pragma once

#include <cstdint>

#include "archive/archive_format.h"
#include "archive/archive_records.h"
#include "core/shared.h"

// ---- retained records -------------------------------------------------------------------
struct LanguageSlot {
    unsigned char* textsRecord;  // the LanguageTextsBlock
    LanguageTexts texts;         // its view, valid while textsRecord is set
    char* destination;           // 260 bytes: initial, later last chosen, folder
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

extern ArchiveRecords Archive;
extern uint32_t LanguageCount;

// ---- current language -------------------------------------------------------------------
extern const LanguageTexts* CurrentTexts;  // null until a language is selected
extern unsigned char* FileRecords;         // first record of the current file list
extern uint32_t FileCount;

// Text `index` of group `group` of the current language; "" when absent. Never fails;
// valid until FreeArchive.
const char* GetText(int group, int index);

// Makes language `index` current: remembers InstallDir in the language that was current,
// then takes the new language's texts, file list and destination folder. Returns false,
// changing nothing, for a language the archive does not hold.
bool SelectLanguage(int index);

// Picture `number` of the WizardPictureBlock (BITMAPINFOHEADER), or null.
const unsigned char* GetWizardPicture(int number);
// The retained backdrop picture's BITMAPINFOHEADER (after the BMP file header), or null.
const unsigned char* GetBackdropPicture();
// The current language's RegistryListBlock and its size, or null.
const unsigned char* CurrentRegistryList(uint32_t* size);
// The current language's ChunkListBlock (chunks.h), or null: its file data is per record.
const unsigned char* CurrentChunkList();

// ---- reading rules ----------------------------------------------------------------------
// What the reader keeps while it walks the blocks. The rules are pure logic, so the whole
// walk can be exercised natively over bytes in memory.
struct ReaderState {
    bool postRestart;     // PostRestartLanguage != 0: no pictures
    int32_t screenWidth;  // for the choice of the backdrop picture
    int32_t screenHeight;
    int languageIndex;  // -1 before the first LanguageTextsBlock
    int pictureIndex;   // backdrop pictures to pass before the chosen one; -1 none
    uint32_t previewLanguage;
    bool complete;
    // Computes a language's initial destination folder into InstallDir (Win32 glue);
    // null leaves InstallDir as it is.
    void (*initialDestination)(const LanguageTexts* texts);
};

void StartReading(ReaderState* state, bool postRestart, int32_t screenWidth, int32_t screenHeight);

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
// files it in its slot. 0, RecordDamaged (31) or 12 (no memory for a destination buffer).
int AcceptRecord(ReaderState* state, uint16_t kind, unsigned char* record, uint32_t size);
// The four bytes of a PreviewBlock: preview mode, page and language; the archive counts
// as complete.
void AcceptPreview(ReaderState* state, const unsigned char* bytes);
// The FileDataBlock: `sizePos` is the file position of its u32 size, `fileSize` the
// program file's size. Records the positions and decides completeness.
void AcceptFileData(ReaderState* state, uint32_t sizePos, uint32_t dataSize, uint64_t fileSize);

// After the last block: sets LanguageCount and selects the preview language (0 without a
// PreviewBlock). 0 = usable, ArchiveIncomplete = file data missing (the caller shows
// message 7.31), RecordDamaged = unusable (no settings, no language, or a preview
// language the archive does not hold).
// Distinct from every code of the block walk (1, 5, 12, 31), so one result can say either.
constexpr int ArchiveIncomplete = 2;
int FinishReading(ReaderState* state);

// Frees every retained record and the search buffer; the archive is empty again.
void FreeArchive();
