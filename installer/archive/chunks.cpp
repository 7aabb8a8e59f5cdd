// The solid chunks: the block's check and the LZMA chunk decoder.
//
// The decoder (lzma_decoder.h) works in its own circular dictionary: each call decodes into
// the dictionary up to its end or to the bytes asked for, and those bytes go to the sink
// straight from there, without a copy. The dictionary is no larger than the chunk.
#include "archive/chunks.h"

#include "archive/archive_format.h"
#include "archive/archive_records.h"
#include "base/shared.h"

namespace {

// The decoder's next coded bytes: DecodeInputSize at a time, never past the chunk's coded
// length. A failed read is the chunk's failure; the decoder sees no more input either way.
bool Refill(void* context, const unsigned char** next, const unsigned char** end)
{
    ChunkDecoder* d = static_cast<ChunkDecoder*>(context);
    if (!d->codedLeft)
        return false;
    uint32_t n = d->codedLeft < DecodeInputSize ? d->codedLeft : DecodeInputSize;
    if (d->source.read(d->source.context, d->input, n) != 0) {
        if (d->failure == DecodeOk)
            d->failure = DecodeReadFailed;
        return false;
    }
    d->codedLeft -= n;
    *next = d->input;
    *end = d->input + n;
    return true;
}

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
    d->status = 0;
    d->lzma = nullptr;
    d->dictionary = nullptr;
    d->source = *source;
    d->input = nullptr;
    d->failure = DecodeOk;
    d->decodedLeft = view.decodedSize;
    unsigned char props[LzmaPropertiesSize];
    LzmaProperties properties;
    if (view.method != ChunkLzma || view.streamLength < LzmaPropertiesSize)
        return Fail(d, DecodeCodecError);
    if (d->source.read(d->source.context, props, LzmaPropertiesSize) != 0)
        return Fail(d, DecodeReadFailed);
    d->codedLeft = view.streamLength - LzmaPropertiesSize;
    if (!LzmaReadProperties(props, &properties)) {
        d->status = PlaceLzmaChunk << 8;
        return Fail(d, DecodeCodecError);
    }
    // No match reaches past the chunk's first byte: a dictionary larger than the chunk
    // would never be read.
    uint32_t size = properties.dictionarySize < 4096 ? 4096 : properties.dictionarySize;
    if (size > view.decodedSize)
        size = view.decodedSize ? view.decodedSize : 1;
    uint32_t probabilities = LzmaProbabilityCount(properties);
    if (!AllocateRetry(sizeof(LzmaDecoder) + DecodeInputSize + 2 * probabilities, &d->lzma) ||
        !AllocateRetry(size, &d->dictionary))
        return Fail(d, DecodeNoMemory);
    d->input = reinterpret_cast<unsigned char*>(d->lzma + 1);
    int code =
        LzmaStart(d->lzma, properties, reinterpret_cast<uint16_t*>(d->input + DecodeInputSize),
                  d->dictionary, size, Refill, d);
    if (code != LzmaOk) {
        d->status = (PlaceLzmaChunk << 8) | uint32_t(code);
        return Fail(d, DecodeCodecError);
    }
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
    LzmaDecoder* lzma = d->lzma;
    unsigned char* memory = target->memory;
    uint32_t memoryLeft = target->memorySize;
    while (count) {
        if (lzma->position == lzma->size)
            lzma->position = 0;
        uint32_t before = lzma->position;
        uint32_t room = lzma->size - before;
        uint32_t produced = count < room ? count : room;
        int code = LzmaDecodeTo(lzma, before + produced);
        if (code != LzmaOk) {
            // Damaged, or it ended (its mark, or its bytes used up) before the chunk's size.
            d->status = ((PlaceLzmaChunk + 1) << 8) | uint32_t(code);
            return Fail(d, DecodeCodecError);
        }
        const unsigned char* out = lzma->dictionary + before;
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
    FreeAndClear(&d->lzma);
    FreeAndClear(&d->dictionary);
    d->input = nullptr;
}
