// The installer's archive state: the records that the archive library's walk fills, the
// current language, and the copy of the walk's results into the program state.
#include "core/archive.h"

#include "core/globals.h"

// SelectLanguage and KeepInitialDestination copy PathBufferSize bytes into a language's
// destination buffer.
static_assert(DestinationBufferSize == PathBufferSize, "a language's destination is a path");

ArchiveRecords Archive;
uint32_t LanguageCount;
const LanguageTexts* CurrentTexts;
unsigned char* FileRecords;
uint32_t FileCount;

namespace {

// The installer's rule for a language's initial destination, as StartArchive was given it.
void (*DestinationRule)(const LanguageTexts* texts);

// The walk gets this adapter as state->initialDestination and calls it with a language's texts and
// destination buffer. It runs the installer's rule, which writes InstallDir, then copies
// InstallDir into that buffer. With no rule, InstallDir is copied as it stands.
void KeepInitialDestination(void*, const LanguageTexts* texts, char* destination)
{
    if (DestinationRule)
        DestinationRule(texts);
    CopyText(destination, PathBufferSize, InstallDir);
}

bool LanguageValid(int index)
{
    // Bounds the index by the array's capacity (MaxLanguages), not by LanguageCount.
    return index >= 0 && index < int(MaxLanguages);
}

}  // namespace

const char* GetText(int group, int index)
{
    // Returns "" rather than null, so callers can test *text directly, as ReadArchive does.
    if (!CurrentTexts || group < 0 || group >= int(TextGroupCount))
        return "";
    const unsigned char* texts = CurrentTexts->textGroups[group];
    if (!texts)
        return "";
    const char* text = TextOfGroup(texts, uint16_t(index));
    return text ? text : "";
}

bool SelectLanguage(int index)
{
    if (index < 0 || uint32_t(index) >= LanguageCount || !Archive.languages[index].textsRecord)
        return false;
    // Saves InstallDir into the language being left, so a folder changed under one language
    // returns when it is selected again. CurrentLanguage -1 (none selected) skips this.
    if (CurrentLanguage >= 0 && uint32_t(CurrentLanguage) < LanguageCount &&
        Archive.languages[CurrentLanguage].destination)
        CopyText(Archive.languages[CurrentLanguage].destination, PathBufferSize, InstallDir);
    LanguageSlot& slot = Archive.languages[index];
    // Cleared first, so a language without a file list leaves zero files. A list is a
    // little-endian count followed by the records.
    FileCount = 0;
    FileRecords = nullptr;
    CurrentLanguage = index;
    if (slot.fileList) {
        FileCount = GetU32(slot.fileList);
        FileRecords = slot.fileList + 4;
    }
    CurrentTexts = &slot.texts;
    CopyText(InstallDir, PathBufferSize, slot.destination ? slot.destination : "");
    return true;
}

const unsigned char* GetWizardPicture(int number)
{
    // Picture numbers start at 1, so 0 and negative numbers give null.
    if (number <= 0)
        return nullptr;
    return WizardPicture(Archive.wizardPictures, uint32_t(number));
}

const unsigned char* GetBackdropPicture()
{
    return Archive.backdropPicture ? Archive.backdropPicture + BmpFileHeaderSize : nullptr;
}

const unsigned char* CurrentChunkList()
{
    return LanguageValid(CurrentLanguage) ? Archive.languages[CurrentLanguage].chunkList : nullptr;
}

const unsigned char* CurrentRegistryList(uint32_t* size)
{
    if (!LanguageValid(CurrentLanguage) || !Archive.languages[CurrentLanguage].registryList) {
        *size = 0;
        return nullptr;
    }
    *size = Archive.languages[CurrentLanguage].registryListSize;
    return Archive.languages[CurrentLanguage].registryList;
}

void StartArchive(ReaderState* state, bool postRestart, int32_t screenWidth, int32_t screenHeight,
                  void (*initialDestination)(const LanguageTexts* texts))
{
    StartReading(state, &Archive, postRestart, screenWidth, screenHeight);
    DestinationRule = initialDestination;
    // The walk receives the adapter, while the installer's rule is kept in DestinationRule for the
    // adapter to call.
    state->initialDestination = KeepInitialDestination;
}

int AdoptArchive(const ReaderState* state, int code)
{
    if (state->preview) {
        PreviewMode = true;
        PreviewPage = state->previewPage;
    }
    if (state->fileData) {
        FileDataSizePos = state->fileDataSizePos;
        // The file data begins just after its size field.
        FileDataStart = state->fileDataSizePos + FileDataSizeFieldSize;
        FileDataSize = state->fileDataSize;
        EarlierVolumesSize = 0;
    }
    LanguageCount = state->languageCount;
    if (code == RecordOk || code == ArchiveIncomplete)
        SelectLanguage(state->previewLanguage < LanguageCount ? int(state->previewLanguage) : 0);
    return code;
}

int LoadArchive(ArchiveSource* source, uint32_t start, bool postRestart, int32_t screenWidth,
                int32_t screenHeight, void (*initialDestination)(const LanguageTexts* texts))
{
    ReaderState state;
    StartArchive(&state, postRestart, screenWidth, screenHeight, initialDestination);
    // StartArchive prepares the state before the walk, and the walk's code is complete before
    // AdoptArchive reads the state.
    return AdoptArchive(&state, WalkArchive(source, start, &state, nullptr));
}

void FreeArchive()
{
    FreeArchiveRecords(&Archive);
    LanguageCount = 0;
    CurrentTexts = nullptr;
    FileRecords = nullptr;
    FileCount = 0;
    // With -1, the next SelectLanguage skips saving InstallDir into a destination that has just
    // been freed.
    CurrentLanguage = -1;
}
