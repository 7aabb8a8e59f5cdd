// The solid chunks: the block's check and the LZMA chunk decoder.
//
// The decoder works in the LZMA SDK's own dictionary (LzmaDec_DecodeToDic): each call
// decodes into the dictionary up to its end or to the bytes asked for, and those bytes go
// to the sink straight from there, without a copy. Coded bytes are read DecodeInputSize
// at a time, never past the chunk's coded length.
#include "archive/chunks.h"

#include <LzmaDec.h>

#include "archive/archive_format.h"
#include "archive/archive_records.h"
#include "core/globals.h"
#include "core/shared.h"

namespace {

void* LzmaAlloc(void*, size_t size)
{
    void* block = nullptr;
    if (size > 0xFFFFFFFFu || !AllocateRetry(static_cast<uint32_t>(size), &block))
        return nullptr;
    return block;
}

void LzmaFree(void*, void* address)
{
    FreeAndClear(&address);
}

ISzAlloc Allocator = {LzmaAlloc, LzmaFree};

const unsigned char* Entry(const unsigned char* block, uint32_t index)
{
    return block + ChunkListOffset::entries + index * ChunkEntrySize;
}

void ReadEntry(const unsigned char* block, uint32_t index, ChunkView* out)
{
    const unsigned char* e = Entry(block, index);
    out->index = index;
    out->firstRecord = GetU32(e + ChunkEntryOffset::firstRecord);
    out->recordCount = GetU32(e + ChunkEntryOffset::recordCount);
    out->streamOffset = GetU32(e + ChunkEntryOffset::streamOffset);
    out->streamLength = GetU32(e + ChunkEntryOffset::streamLength);
    out->decodedSize = GetU32(e + ChunkEntryOffset::decodedSize);
    out->method = e[ChunkEntryOffset::method];
}

int Fail(ChunkDecoder* d, int code)
{
    if (d->failure == DecodeOk)
        d->failure = code;
    ChunkClose(d);
    return d->failure;
}

}  // namespace

int CheckChunkList(const unsigned char* block, uint32_t size, uint32_t recordCount)
{
    if (!block || size < ChunkListHeaderSize ||
        GetU32(block + ChunkListOffset::signature) != ChunkListSignature ||
        GetU16(block + ChunkListOffset::version) != ChunkListVersion)
        return RecordDamaged;
    uint32_t count = GetU32(block + ChunkListOffset::count);
    if (count > (size - ChunkListHeaderSize) / ChunkEntrySize)
        return RecordDamaged;
    uint32_t nextFree = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ChunkView v;
        ReadEntry(block, i, &v);
        if (v.method != ChunkLzma || v.recordCount == 0 || v.firstRecord < nextFree ||
            v.firstRecord > recordCount || v.recordCount > recordCount - v.firstRecord ||
            v.streamLength < LzmaPropertiesSize)
            return RecordDamaged;
        nextFree = v.firstRecord + v.recordCount;
    }
    return RecordOk;
}

bool FindChunk(const unsigned char* block, uint32_t record, ChunkView* out)
{
    if (!block)
        return false;
    uint32_t count = GetU32(block + ChunkListOffset::count);
    for (uint32_t i = 0; i < count; ++i) {
        ReadEntry(block, i, out);
        if (record < out->firstRecord)
            return false;
        if (record - out->firstRecord < out->recordCount)
            return true;
    }
    return false;
}

int ChunkOpen(ChunkDecoder* d, const DecodeSource* source, const ChunkView& view)
{
    LastCodecStatus = 0;
    d->lzma = nullptr;
    d->source = *source;
    d->input = nullptr;
    d->inputAt = d->inputEnd = 0;
    d->failure = DecodeOk;
    d->decodedLeft = view.decodedSize;
    unsigned char props[LzmaPropertiesSize];
    if (view.method != ChunkLzma || view.streamLength < LzmaPropertiesSize)
        return Fail(d, DecodeCodecError);
    if (d->source.read(d->source.context, props, LzmaPropertiesSize) != 0)
        return Fail(d, DecodeReadFailed);
    d->codedLeft = view.streamLength - LzmaPropertiesSize;
    CLzmaDec* state = nullptr;
    if (!AllocateRetry(sizeof(CLzmaDec), &state) || !AllocateRetry(DecodeInputSize, &d->input)) {
        FreeAndClear(&state);
        return Fail(d, DecodeNoMemory);
    }
    LzmaDec_Construct(state);
    SRes code = LzmaDec_Allocate(state, props, LzmaPropertiesSize, &Allocator);
    if (code != SZ_OK) {
        FreeAndClear(&state);
        LastCodecStatus = (PlaceLzmaChunk << 8) | uint32_t(code);
        return Fail(d, code == SZ_ERROR_MEM ? DecodeNoMemory : DecodeCodecError);
    }
    LzmaDec_Init(state);
    d->lzma = state;
    return DecodeOk;
}

int ChunkRead(ChunkDecoder* d, uint32_t count, DecodeTarget* target)
{
    if (target->count)
        *target->count = 0;
    if (target->checksum)
        *target->checksum = 0;
    if (d->failure != DecodeOk)
        return d->failure;
    if (count > d->decodedLeft)
        return Fail(d, DecodeCodecError);  // more than the chunk holds
    CLzmaDec* state = static_cast<CLzmaDec*>(d->lzma);
    unsigned char* memory = target->memory;
    uint32_t memoryLeft = target->memorySize;
    while (count) {
        if (d->inputAt == d->inputEnd && d->codedLeft) {
            uint32_t n = d->codedLeft < DecodeInputSize ? d->codedLeft : DecodeInputSize;
            if (d->source.read(d->source.context, d->input, n) != 0)
                return Fail(d, DecodeReadFailed);
            d->codedLeft -= n;
            d->inputAt = 0;
            d->inputEnd = n;
        }
        if (state->dicPos == state->dicBufSize)
            state->dicPos = 0;
        SizeT before = state->dicPos;
        SizeT room = state->dicBufSize - before;
        SizeT limit = before + (count < room ? count : room);
        SizeT inLength = d->inputEnd - d->inputAt;
        ELzmaStatus status;
        SRes code = LzmaDec_DecodeToDic(state, limit, d->input + d->inputAt, &inLength,
                                        LZMA_FINISH_ANY, &status);
        d->inputAt += static_cast<uint32_t>(inLength);
        uint32_t produced = static_cast<uint32_t>(state->dicPos - before);
        if (code != SZ_OK) {
            LastCodecStatus = ((PlaceLzmaChunk + 1) << 8) | uint32_t(code);
            return Fail(d, DecodeCodecError);
        }
        if (produced == 0 && inLength == 0) {
            // Nothing more comes out: the stream ended (its mark) or its bytes are used up
            // before the chunk's decoded size.
            LastCodecStatus = ((PlaceLzmaChunk + 1) << 8) | uint32_t(status);
            return Fail(d, DecodeCodecError);
        }
        if (!produced)
            continue;
        const unsigned char* out = state->dic + before;
        count -= produced;
        d->decodedLeft -= produced;
        if (target->count)
            *target->count += produced;
        if (target->checksum)
            *target->checksum = RollingSum(*target->checksum, out, produced);
        if (target->write) {
            if (target->write(target->writeContext, out, produced) != 0)
                return Fail(d, DecodeWriteFailed);
        } else if (memory) {
            if (produced > memoryLeft)
                return Fail(d, DecodeCodecError);
            for (uint32_t i = 0; i < produced; ++i)
                memory[i] = out[i];
            memory += produced;
            memoryLeft -= produced;
        }
    }
    return DecodeOk;
}

void ChunkClose(ChunkDecoder* d)
{
    if (d->lzma) {
        LzmaDec_Free(static_cast<CLzmaDec*>(d->lzma), &Allocator);
        FreeAndClear(&d->lzma);
    }
    FreeAndClear(&d->input);
}
