// The reading rules per block kind: which blocks are kept in the caller's records, for
// which language, which backdrop picture is chosen, when the archive is complete. The
// block walk (archive_walk.cpp) reads and decodes each block and hands every record to
// AcceptRecord here.
#include "archive/archive_state.h"

#include <cstring>

#include "archive/chunks.h"
#include "archive/filelist.h"
#include "archive/value_records.h"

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

void StartReading(ReaderState* state, ArchiveRecords* records, bool postRestart,
                  int32_t screenWidth, int32_t screenHeight)
{
    std::memset(state, 0, sizeof *state);
    state->records = records;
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
    ArchiveRecords& archive = *state->records;
    int result = RecordOk;
    switch (kind) {
    case KindSettingsBlock: {
        Settings settings;
        result = LoadSettings(record, size, &settings);
        if (result == RecordOk) {
            Retain(&archive.settingsRecord, record);
            archive.settings = settings;
            return RecordOk;
        }
        break;
    }
    case KindWizardPictureBlock:
        result = CheckWizardPictures(record, size);
        if (result == RecordOk) {
            Retain(&archive.wizardPictures, record);
            archive.wizardPicturesSize = size;
            return RecordOk;
        }
        break;
    case KindBackdropPictureBlock:
        state->pictureIndex = -1;
        result = CheckBackdropPicture(record, size);
        if (result == RecordOk) {
            Retain(&archive.backdropPicture, record);
            archive.backdropPictureSize = size;
            return RecordOk;
        }
        break;
    case KindTitleBlock:
        result = CheckTitle(record, size);
        if (result == RecordOk) {
            Retain(&archive.title, record);
            return RecordOk;
        }
        break;
    case KindBackdropStyleBlock:
        result = CheckBackdropStyle(record, size);
        if (result == RecordOk) {
            Retain(&archive.backdropStyle, record);
            return RecordOk;
        }
        break;
    case KindUninstallerBlock:
        Retain(&archive.uninstaller, record);
        archive.uninstallerSize = size;
        return RecordOk;
    case KindProductIdentityBlock:
        // Not needed to install: one that is damaged or unknown is left out, not refused.
        if (CheckIdentity(record, size) == RecordOk) {
            Retain(&archive.identity, record);
            return RecordOk;
        }
        break;
    case KindRegistryValuesBlock:
        // A record of another writer writes nothing; the values are read one by one as
        // they are recorded and written, both stopping at the first entry that breaks a rule.
        if (ValueBlockStart(record, size, RegistryValuesSignature)) {
            Retain(&archive.registryValues, record);
            archive.registryValuesSize = size;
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
            LanguageSlot& slot = archive.languages[state->languageIndex];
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
            LanguageSlot& slot = archive.languages[state->languageIndex];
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
            LanguageSlot& slot = archive.languages[state->languageIndex];
            Retain(&slot.registryList, record);
            slot.registryListSize = size;
        }
        return RecordOk;
    case KindLanguageTextsBlock: {
        if (!LanguageValid(state->languageIndex))
            break;
        LanguageSlot& slot = archive.languages[state->languageIndex];
        LanguageTexts texts;
        result = LoadLanguageTexts(record, size, &texts);
        if (result != RecordOk)
            break;
        Retain(&slot.textsRecord, record);
        slot.texts = texts;
        if (!slot.destination && !AllocateZeroed(DestinationBufferSize, &slot.destination))
            return 12;
        if (state->initialDestination)
            state->initialDestination(state->context, &slot.texts, slot.destination);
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
    state->preview = true;
    state->previewPage = GetU16(bytes + PreviewOffset::previewPage);
    state->previewLanguage = GetU16(bytes + PreviewOffset::previewLanguage);
    state->complete = true;  // the file data need not be present
}

void AcceptFileData(ReaderState* state, uint32_t sizePos, uint32_t dataSize, uint64_t fileSize)
{
    state->fileData = true;
    state->fileDataSizePos = sizePos;
    state->fileDataSize = dataSize;
    uint64_t start = uint64_t(sizePos) + FileDataSizeFieldSize;
    bool present = state->postRestart ? fileSize == start : fileSize >= start + dataSize;
    if (present)
        state->complete = true;
}

int FinishReading(ReaderState* state)
{
    int languages = state->languageIndex + 1;
    state->languageCount = uint32_t(languages > int(MaxLanguages) ? int(MaxLanguages) : languages);
    if (!state->records->settingsRecord || state->languageCount == 0)
        return RecordDamaged;
    // A preview language the archive does not hold is refused like missing data.
    if (state->previewLanguage >= state->languageCount || !state->complete)
        return ArchiveIncomplete;
    return RecordOk;
}

void FreeArchiveRecords(ArchiveRecords* records)
{
    FreeAndClear(&records->wizardPictures);
    FreeAndClear(&records->backdropPicture);
    FreeAndClear(&records->uninstaller);
    FreeAndClear(&records->backdropStyle);
    FreeAndClear(&records->title);
    FreeAndClear(&records->identity);
    FreeAndClear(&records->registryValues);
    FreeAndClear(&records->searchBuffer);
    FreeAndClear(&records->settingsRecord);
    for (LanguageSlot& slot : records->languages) {
        FreeAndClear(&slot.fileList);
        FreeAndClear(&slot.textsRecord);
        FreeAndClear(&slot.destination);
        FreeAndClear(&slot.registryList);
        FreeAndClear(&slot.chunkList);
    }
    std::memset(records, 0, sizeof *records);
}
