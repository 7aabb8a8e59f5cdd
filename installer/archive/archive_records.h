// Typed views of the archive's decoded records, and the one place where their offsets,
// counts and lengths are checked and turned into addresses.
//
// A record is loaded once, right after it is decoded: `LoadSettings` and
// `LoadLanguageTexts` check every offset against the record and fill a view whose fields
// are ready-to-use addresses; the `Check...` functions do the same checks for records
// that are walked later (pictures, screen sizes, file lists). A record that fails a check
// is damaged, and the archive is refused. After loading, readers of the records (texts,
// layouts, file records) need no further bounds checks.
// Pure logic: no windows.h; built natively for unit tests and fuzzing.
#pragma once

#include <cstdint>

#include "archive/archive_format.h"

// Result of every check: 0 or RecordDamaged.
constexpr int RecordOk = 0;
constexpr int RecordDamaged = 31;

// A SettingsBlock after its fix-ups.
struct Settings {
    const unsigned char* record;  // the decoded block
    uint32_t size;
    uint32_t windowFlags;
    uint32_t backdropColour1;
    uint32_t backdropColour2;
    int32_t wizardWidth;
    int32_t wizardHeight;
    uint32_t wizardFlags;
    const unsigned char* wizardFont;  // LOGFONTA, 60 bytes, face name terminated
    int32_t barColour;
    int32_t barHeight;
    int32_t barControlCount;           // >= 0
    uint32_t barControlsOffset;        // from `record`; checked when the count is not 0
    const unsigned char* barControls;  // record + barControlsOffset, null without controls
    const unsigned char* pageLayouts[PageLayoutSlots];  // null = no layout
};

// A PageLayout record (56-byte header; the control lists were checked at load).
struct PageLayout {
    uint32_t layoutFlags;
    int32_t bodyColour;
    int32_t bodyTextColour;
    int32_t editColour;
    int32_t sideWidth;
    int32_t sideColour;
    int32_t sidePicture;
    int32_t headerHeight;
    int32_t headerColour;
    int32_t headerTextColour;
    int32_t headerPicture;
    uint16_t bodyCount;
    uint16_t headerCount;
    const unsigned char* bodyControls;    // first body ControlRecord, null when none
    const unsigned char* headerControls;  // first header ControlRecord, null when none
};

struct ControlRecord {
    uint16_t kind;
    uint16_t id;
    uint32_t style;
    uint32_t exStyle;
    uint32_t controlFlags;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A LanguageTextsBlock after its fix-ups. Absent texts are null.
struct LanguageTexts {
    const unsigned char* record;
    uint32_t size;
    uint16_t options;
    uint32_t moreOptions;
    const char* productName;
    const char* secondName;
    uint32_t folderRegistryRoot;
    const char* folderRegistryKey;
    const char* folderRegistryValue;
    const char* defaultFolder;
    const char* folderIniFile;
    const char* folderIniSection;
    const char* folderIniKey;
    unsigned char pageSequence[PageSequenceSize];     // holds PageSequenceEnd
    const unsigned char* textGroups[TextGroupCount];  // u16 count + strings, or null
};

// Checks a decoded SettingsBlock and fills `out`.
int LoadSettings(const unsigned char* record, uint32_t size, Settings* out);
// Checks a decoded LanguageTextsBlock and fills `out`.
int LoadLanguageTexts(const unsigned char* record, uint32_t size, LanguageTexts* out);

// Reads a page layout whose address came from Settings::pageLayouts.
void ReadPageLayout(const unsigned char* layout, PageLayout* out);
// Reads control record `index` of a list that the loader checked.
void ReadControlRecord(const unsigned char* first, uint32_t index, ControlRecord* out);

// Text `index` of a text group checked at load, or null when the index is not below the
// group's count.
const char* TextOfGroup(const unsigned char* group, uint32_t index);

// WizardPictureBlock: checks the count, the offsets and every picture.
int CheckWizardPictures(const unsigned char* record, uint32_t size);
// Picture `number` (1-based) of a checked block: its BITMAPINFOHEADER, or null for
// number 0, a number beyond the count, or an offset of 0.
const unsigned char* WizardPicture(const unsigned char* record, uint32_t number);

// BackdropPictureBlock (a whole BMP file): checks the headers and the pixel rows.
int CheckBackdropPicture(const unsigned char* record, uint32_t size);

// How many colour-table entries precede a DIB's pixel rows. The wizard pictures have a
// table only up to 8 bits per pixel; the backdrop picture also when biClrUsed is set.
enum DibRule { WizardDib, BackdropDib };
uint32_t DibColourCount(const unsigned char* header, DibRule rule);
// The first pixel row of a checked DIB.
const unsigned char* DibPixels(const unsigned char* header, DibRule rule);
// Checks one DIB (header, colour table, rows) inside `available` bytes.
int CheckDib(const unsigned char* header, uint32_t available, DibRule rule);

// BackdropStyleBlock (72 bytes, terminated face name) and TitleBlock (terminated text).
int CheckBackdropStyle(const unsigned char* record, uint32_t size);
int CheckTitle(const unsigned char* record, uint32_t size);

// ProductIdentityBlock: RecordOk for a record of IdentitySignature, of IdentityVersion or a
// later one, whose texts are all terminated inside it.
int CheckIdentity(const unsigned char* record, uint32_t size);
// Text `index` (IdentityText) of a checked identity record.
const char* IdentityTextOf(const unsigned char* record, int index);
// The product's id of a checked identity record (or null): "" for none, or a version 1 record.
const char* ProductIdOf(const unsigned char* record);

// ScreenSizesBlock: the entries announced by a positive count must be present.
int CheckScreenSizes(const unsigned char* record, uint32_t size);
// The index of the BackdropPictureBlock to keep for a screen of width x height, or -1.
int ChooseBackdropPicture(const unsigned char* sizes, int32_t screenWidth, int32_t screenHeight);
