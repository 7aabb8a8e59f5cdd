// Loads a settings record and one language's texts into the archive state natively, so
// that GetText answers as in a real run.
#pragma once

#include <cstring>

#include "core/archive.h"
#include "core/globals.h"
#include "test_records.h"

inline unsigned char* OwnedCopy(const Bytes& bytes)
{
    unsigned char* copy = nullptr;
    AllocateRetry(uint32_t(bytes.size()), &copy);
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// True when the language is loaded and current.
inline bool LoadLanguage(const TextsSpec& desc)
{
    FreeArchive();
    ReaderState state;
    StartArchive(&state, false, 1024, 768, nullptr);
    Bytes settings = SettingsRecord();
    Bytes texts = LanguageTextsRecord(desc);
    // The walk's own order: the action for a block (which counts languages), then the record.
    for (auto [kind, bytes] : {std::pair<uint16_t, const Bytes*>{KindSettingsBlock, &settings},
                               {KindLanguageTextsBlock, &texts}}) {
        uint32_t size = uint32_t(bytes->size());
        if (ActionForBlock(&state, kind, size) != ReadRecord ||
            AcceptRecord(&state, kind, OwnedCopy(*bytes), size))
            return false;
    }
    AcceptFileData(&state, 100, 0, 104);
    return AdoptArchive(&state, FinishReading(&state)) == 0;
}
