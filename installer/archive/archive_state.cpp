// The archive's records in memory and the reading rules per block kind: which blocks are
// kept, for which language, which backdrop picture is chosen, when the archive is
// complete. The block walk (archive_walk.cpp) reads and decodes each block and hands every
// record to AcceptRecord here.
#include "archive/archive_state.h"

#include "archive/chunks.h"

#include <cstring>

#include "core/globals.h"
#include "archive/filelist.h"
#include "archive/value_records.h"

ArchiveRecords Archive;
uint32_t LanguageCount;
const LanguageTexts* CurrentTexts;
unsigned char* FileRecords;
uint32_t FileCount;

namespace {

// Replaces the record held in `slot`: an archive that repeats a block keeps the last one.
void Retain(unsigned char** slot, unsigned char* record)
{
    FreeAndClear(slot);
    *slot = record;
}

bool LanguageValid(int index)
{
    return index >= 0 && index < int(MaxLanguages);
}

}  // namespace

const char* GetText(int group, int index)
{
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
    if (CurrentLanguage >= 0 && uint32_t(CurrentLanguage) < LanguageCount &&
        Archive.languages[CurrentLanguage].destination)
        CopyText(Archive.languages[CurrentLanguage].destination, PathBufferSize, InstallDir);
    LanguageSlot& slot = Archive.languages[index];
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

void StartReading(ReaderState* state, bool postRestart, int32_t screenWidth, int32_t screenHeight)
{
    std::memset(state, 0, sizeof *state);
    state->postRestart = postRestart;
    state->screenWidth = screenWidth;
    state->screenHeight = screenHeight;
    state->languageIndex = -1;
    state->pictureIndex = -1;
}

BlockAction ActionForBlock(ReaderState* state, uint16_t kind, uint32_t length)
{
    if (length == 0 && kind != KindFileDataBlock)
        return SkipBlock;  // the next header follows at once
    switch (kind) {
    case KindSettingsBlock:
    case KindTitleBlock:
    case KindBackdropStyleBlock:
    case KindUninstallerBlock:
    case KindProductIdentityBlock:
    case KindRegistryValuesBlock:
        return ReadRecord;
    case KindWizardPictureBlock:
    case KindScreenSizesBlock:
        return state->postRestart ? SkipBlock : ReadRecord;
    case KindBackdropPictureBlock:
        if (state->postRestart)
            return SkipBlock;
        if (state->pictureIndex == 0)
            return ReadRecord;
        if (state->pictureIndex > 0)
            --state->pictureIndex;
        return SkipBlock;
    case KindLanguageTextsBlock:
        ++state->languageIndex;
        return LanguageValid(state->languageIndex) ? ReadRecord : SkipBlock;
    case KindFileListBlock:
    case KindRegistryListBlock:
    case KindChunkListBlock:
        // Before the first texts block or beyond the 16th language there is no language
        // to hold the list.
        return LanguageValid(state->languageIndex) ? ReadRecord : SkipBlock;
    case KindPreviewBlock:
        return length >= PreviewBlockSize ? ReadPreview : RefuseBlock;
    case KindFileDataBlock:
        return ReadFileData;
    default:
        return SkipBlock;
    }
}

int AcceptRecord(ReaderState* state, uint16_t kind, unsigned char* record, uint32_t size)
{
    int result = RecordOk;
    switch (kind) {
    case KindSettingsBlock: {
        Settings settings;
        result = LoadSettings(record, size, &settings);
        if (result == RecordOk) {
            Retain(&Archive.settingsRecord, record);
            Archive.settings = settings;
            return RecordOk;
        }
        break;
    }
    case KindWizardPictureBlock:
        result = CheckWizardPictures(record, size);
        if (result == RecordOk) {
            Retain(&Archive.wizardPictures, record);
            Archive.wizardPicturesSize = size;
            return RecordOk;
        }
        break;
    case KindBackdropPictureBlock:
        state->pictureIndex = -1;
        result = CheckBackdropPicture(record, size);
        if (result == RecordOk) {
            Retain(&Archive.backdropPicture, record);
            Archive.backdropPictureSize = size;
            return RecordOk;
        }
        break;
    case KindTitleBlock:
        result = CheckTitle(record, size);
        if (result == RecordOk) {
            Retain(&Archive.title, record);
            return RecordOk;
        }
        break;
    case KindBackdropStyleBlock:
        result = CheckBackdropStyle(record, size);
        if (result == RecordOk) {
            Retain(&Archive.backdropStyle, record);
            return RecordOk;
        }
        break;
    case KindUninstallerBlock:
        Retain(&Archive.uninstaller, record);
        Archive.uninstallerSize = size;
        return RecordOk;
    case KindProductIdentityBlock:
        // Not needed to install: one that is damaged or unknown is left out, not refused.
        if (CheckIdentity(record, size) == RecordOk) {
            Retain(&Archive.identity, record);
            return RecordOk;
        }
        break;
    case KindRegistryValuesBlock:
        // A record of another writer writes nothing; the values are read one by one as
        // they are recorded and written, both stopping at the first entry that breaks a rule.
        if (ValueBlockStart(record, size, RegistryValuesSignature)) {
            Retain(&Archive.registryValues, record);
            Archive.registryValuesSize = size;
            return RecordOk;
        }
        break;
    case KindScreenSizesBlock:
        result = CheckScreenSizes(record, size);
        if (result == RecordOk)
            state->pictureIndex =
                ChooseBackdropPicture(record, state->screenWidth, state->screenHeight);
        break;  // not retained
    case KindFileListBlock:
        if (!LanguageValid(state->languageIndex))
            break;
        result = CheckFileList(record, size);
        if (result == RecordOk) {
            LanguageSlot& slot = Archive.languages[state->languageIndex];
            Retain(&slot.fileList, record);
            slot.fileListSize = size;
            return RecordOk;
        }
        break;
    case KindChunkListBlock:
        // After its file list: a list of chunks for records it cannot see is damaged, as a
        // second list for the same language is.
        if (!LanguageValid(state->languageIndex))
            break;
        {
            LanguageSlot& slot = Archive.languages[state->languageIndex];
            result = slot.fileList && !slot.chunkList
                         ? CheckChunkList(record, size, GetU32(slot.fileList))
                         : RecordDamaged;
            if (result == RecordOk) {
                Retain(&slot.chunkList, record);
                return RecordOk;
            }
        }
        break;
    case KindRegistryListBlock:
        if (!LanguageValid(state->languageIndex))
            break;
        {
            LanguageSlot& slot = Archive.languages[state->languageIndex];
            Retain(&slot.registryList, record);
            slot.registryListSize = size;
        }
        return RecordOk;
    case KindLanguageTextsBlock: {
        if (!LanguageValid(state->languageIndex))
            break;
        LanguageSlot& slot = Archive.languages[state->languageIndex];
        LanguageTexts texts;
        result = LoadLanguageTexts(record, size, &texts);
        if (result != RecordOk)
            break;
        Retain(&slot.textsRecord, record);
        slot.texts = texts;
        if (!slot.destination && !AllocateZeroed(PathBufferSize, &slot.destination))
            return 12;
        if (state->initialDestination)
            state->initialDestination(&slot.texts);
        CopyText(slot.destination, PathBufferSize, InstallDir);
        return RecordOk;
    }
    default:
        break;
    }
    FreeAndClear(&record);
    return result;
}

void AcceptPreview(ReaderState* state, const unsigned char* bytes)
{
    PreviewMode = true;
    PreviewPage = GetU16(bytes + PreviewOffset::previewPage);
    state->previewLanguage = GetU16(bytes + PreviewOffset::previewLanguage);
    state->complete = true;  // the file data need not be present
}

void AcceptFileData(ReaderState* state, uint32_t sizePos, uint32_t dataSize, uint64_t fileSize)
{
    FileDataSizePos = sizePos;
    FileDataStart = sizePos + FileDataSizeFieldSize;
    FileDataSize = dataSize;
    EarlierVolumesSize = 0;
    uint64_t start = uint64_t(sizePos) + FileDataSizeFieldSize;
    bool present = state->postRestart ? fileSize == start : fileSize >= start + dataSize;
    if (present)
        state->complete = true;
}

int FinishReading(ReaderState* state)
{
    int languages = state->languageIndex + 1;
    LanguageCount = uint32_t(languages > int(MaxLanguages) ? int(MaxLanguages) : languages);
    if (!Archive.settingsRecord || LanguageCount == 0)
        return RecordDamaged;
    if (state->previewLanguage >= LanguageCount) {
        // A preview language the archive does not hold: refused like missing data, in
        // the first language's words.
        SelectLanguage(0);
        return ArchiveIncomplete;
    }
    SelectLanguage(int(state->previewLanguage));
    return state->complete ? RecordOk : ArchiveIncomplete;
}

void FreeArchive()
{
    FreeAndClear(&Archive.wizardPictures);
    FreeAndClear(&Archive.backdropPicture);
    FreeAndClear(&Archive.uninstaller);
    FreeAndClear(&Archive.backdropStyle);
    FreeAndClear(&Archive.title);
    FreeAndClear(&Archive.identity);
    FreeAndClear(&Archive.registryValues);
    FreeAndClear(&Archive.searchBuffer);
    FreeAndClear(&Archive.settingsRecord);
    for (LanguageSlot& slot : Archive.languages) {
        FreeAndClear(&slot.fileList);
        FreeAndClear(&slot.textsRecord);
        FreeAndClear(&slot.destination);
        FreeAndClear(&slot.registryList);
        FreeAndClear(&slot.chunkList);
    }
    std::memset(&Archive, 0, sizeof Archive);
    LanguageCount = 0;
    CurrentTexts = nullptr;
    FileRecords = nullptr;
    FileCount = 0;
    CurrentLanguage = -1;
}
