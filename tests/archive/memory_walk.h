// The archive reader's walk over bytes in memory instead of a file: the same reading
// rules (ActionForBlock, AcceptRecord...), the same checks of every header length
// against the data, the same decoding core. Used by the native tests and the fuzz target.
#pragma once

#include <cstring>

#include "core/archive.h"
#include "core/decode.h"
#include "core/globals.h"
#include "core/shared.h"

struct MemoryCursor {
    const unsigned char* data;
    uint64_t size;
    uint64_t position;
};

inline int ReadCursor(void* context, void* buffer, uint32_t count)
{
    auto* c = static_cast<MemoryCursor*>(context);
    if (c->position > c->size || count > c->size - c->position)
        return 1;
    std::memcpy(buffer, c->data + c->position, count);
    c->position += count;
    return 0;
}

// ReadBlock over memory: 0, 1 (short), 5 (no memory), 31 (damaged).
inline int ReadBlockFromMemory(MemoryCursor* c, const unsigned char* header,
                               unsigned char** record, uint32_t* size)
{
    *record = nullptr;
    uint32_t length = GetU32(header + BlockHeaderOffset::length);
    bool coded = (GetU16(header + BlockHeaderOffset::flags) & BlockCoded) != 0;
    uint32_t recordSize = length;
    if (coded) {
        if (length < CodedPayloadHeaderSize)
            return RecordDamaged;
        unsigned char field[4];
        if (ReadCursor(c, field, 4))
            return 1;
        recordSize = GetU32(field);
        // Keep fuzzing fast: a record far larger than any stream could give is refused.
        if (recordSize > 1024u * 1024)
            return 5;
    }
    *size = recordSize;
    unsigned char* data = nullptr;
    if (!AllocateZeroed(recordSize, &data))
        return 5;
    if (!coded) {
        if (ReadCursor(c, data, length)) {
            FreeAndClear(&data);
            return 1;
        }
    } else {
        DecodeSource s = {ReadCursor, c, uint32_t(c->size)};
        DecodeTarget t = {data, recordSize, nullptr, nullptr, nullptr, nullptr};
        if (DecodeUnit(&s, length - 4, &t) != DecodeOk) {
            FreeAndClear(&data);
            return RecordDamaged;
        }
    }
    *record = data;
    return 0;
}

// Walks the blocks from `start`; returns 0 when the archive is usable, the walk's code
// (1, 5, 12, 31) or FinishReading's result otherwise. On failure the archive is freed.
inline int WalkArchiveInMemory(const unsigned char* data, uint64_t size, uint64_t start,
                               bool postRestart, int32_t screenWidth, int32_t screenHeight,
                               void (*initialDestination)(const LanguageTexts*) = nullptr)
{
    ReaderState state;
    StartReading(&state, postRestart, screenWidth, screenHeight);
    state.initialDestination = initialDestination;
    MemoryCursor c = {data, size, start};
    int code = 0;
    for (bool atEnd = false; !code && !atEnd;) {
        unsigned char header[BlockHeaderSize];
        if (ReadCursor(&c, header, BlockHeaderSize)) {
            code = 1;
            break;
        }
        uint16_t kind = GetU16(header + BlockHeaderOffset::kind);
        uint32_t length = GetU32(header + BlockHeaderOffset::length);
        BlockAction action = ActionForBlock(&state, kind, length);
        if (length == 0 && kind != KindFileDataBlock)
            continue;
        uint64_t end = c.position + length;
        if (action != ReadFileData && end > size) {
            code = 1;
            break;
        }
        switch (action) {
        case SkipBlock:
            break;
        case ReadRecord: {
            unsigned char* record;
            uint32_t recordSize = 0;
            code = ReadBlockFromMemory(&c, header, &record, &recordSize);
            if (!code)
                code = AcceptRecord(&state, kind, record, recordSize);
            break;
        }
        case ReadPreview: {
            unsigned char bytes[PreviewBlockSize];
            if (ReadCursor(&c, bytes, PreviewBlockSize))
                code = 1;
            else
                AcceptPreview(&state, bytes);
            break;
        }
        case ReadFileData: {
            unsigned char field[4];
            if (ReadCursor(&c, field, 4))
                code = 1;
            else
                AcceptFileData(&state, uint32_t(c.position - 4), GetU32(field), size);
            atEnd = true;
            break;
        }
        case RefuseBlock:
            code = RecordDamaged;
            break;
        }
        if (!code && !atEnd)
            c.position = end;
    }
    if (!code)
        code = FinishReading(&state);
    if (code)
        FreeArchive();
    return code;
}

// Appends one block (header and payload) to an archive under construction.
template <typename Out>
inline void AppendBlock(Out& out, uint16_t kind, const unsigned char* payload, uint32_t length,
                        uint16_t flags = 0)
{
    unsigned char header[BlockHeaderSize];
    PutU16(header + BlockHeaderOffset::kind, kind);
    PutU16(header + BlockHeaderOffset::flags, flags);
    PutU32(header + BlockHeaderOffset::length, length);
    out.insert(out.end(), header, header + BlockHeaderSize);
    out.insert(out.end(), payload, payload + length);
}
