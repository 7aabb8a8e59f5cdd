// The block walk over an ArchiveSource (see archive_walk.h). Every length from a header is
// checked against the source's size before it is used, so a damaged or cut file ends the
// walk instead of reading elsewhere; positions are compared in 64 bits so none wraps.
#include "archive/archive_walk.h"

#include <cstring>

#include "archive/decode.h"
#include "base/shared.h"

namespace {

// Fails with 1, copying nothing, when fewer than count bytes remain after the cursor. The first
// test keeps the subtraction from wrapping if position ever lies past size. For example, size 100,
// position 96 and count 8 give 8 > 4, so the result is 1.
int ReadMemory(void* context, void* buffer, uint32_t count)
{
    MemoryCursor* c = static_cast<MemoryCursor*>(context);
    if (c->position > c->size || count > c->size - c->position)
        return 1;
    std::memcpy(buffer, c->data + c->position, count);
    c->position += count;
    return 0;
}

// Seeking to exactly size is allowed. Any later read of a nonzero count from there fails.
int SeekMemory(void* context, uint32_t position)
{
    MemoryCursor* c = static_cast<MemoryCursor*>(context);
    if (position > c->size)
        return 1;
    c->position = position;
    return 0;
}

void ObserveBlock(const WalkObserver* observer, uint32_t offset, const unsigned char* header,
                  BlockAction action)
{
    // The observer and its block routine are both optional. Either being null silences the report.
    if (observer && observer->block)
        observer->block(observer->context, offset, GetU16(header + BlockHeaderOffset::kind),
                        GetU16(header + BlockHeaderOffset::flags),
                        GetU32(header + BlockHeaderOffset::length), action);
}

}  // namespace

void OpenMemorySource(ArchiveSource* source, MemoryCursor* cursor, const unsigned char* data,
                      uint64_t size)
{
    cursor->data = data;
    cursor->size = size;
    cursor->position = 0;
    source->read = ReadMemory;
    // A null readCoded makes the decoder read coded bytes through ReadMemory as well.
    source->readCoded = nullptr;
    source->seek = SeekMemory;
    source->context = cursor;
    source->size = size;
}

bool FindArchiveMagic(ArchiveSource* source, unsigned char* buffer, uint32_t* archiveStart)
{
    // A source no longer than the search start has no window to search.
    if (source->size <= ArchiveSearchStart)
        return false;
    uint64_t available = source->size - ArchiveSearchStart;
    // The window is clipped to the bytes that exist: 300 bytes past the start, with a longer
    // search length, gives a count of 300.
    uint32_t count = available < ArchiveSearchLength ? uint32_t(available) : ArchiveSearchLength;
    if (source->seek(source->context, ArchiveSearchStart) ||
        source->read(source->context, buffer, count))
        return false;
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    // Matching starts ArchiveSearchSkip bytes into the window. The first block header follows
    // right after the magic's last byte.
    for (uint32_t p = ArchiveSearchSkip; p + MagicSize <= count; ++p) {
        if (buffer[p] == magic[0] && std::memcmp(buffer + p, magic, MagicSize) == 0) {
            *archiveStart = ArchiveSearchStart + p + MagicSize;
            return true;
        }
    }
    return false;
}

// The source must be positioned just after the header, with the payload unread.
int ReadBlock(ArchiveSource* source, const unsigned char* header, BlockRecord* out)
{
    out->record = nullptr;
    out->codecStatus = 0;
    uint32_t length = GetU32(header + BlockHeaderOffset::length);
    bool coded = (GetU16(header + BlockHeaderOffset::flags) & BlockCoded) != 0;
    uint32_t recordSize = length;
    if (coded) {
        // The decoded size and at least the method byte. With only the size, the coded
        // length would be 0, which the decoder takes as "the whole source".
        if (length < CodedPayloadHeaderSize)
            return RecordDamaged;
        // A coded payload opens with its decoded size, which is read here, before any allocation
        // depends on it.
        unsigned char field[4];
        if (source->read(source->context, field, 4))
            return 1;
        recordSize = GetU32(field);
    }
    out->size = recordSize;
    // The announced size is checked before allocating, so a damaged field cannot request a huge
    // buffer.
    if (recordSize > MaxRecordSize)
        return 5;
    unsigned char* data = nullptr;
    // A coded record starts zeroed, so a stream shorter than announced leaves zeros.
    bool allocated = coded ? AllocateZeroed(recordSize, &data) : AllocateRetry(recordSize, &data);
    if (!allocated)
        return 5;
    if (!coded) {
        if (source->read(source->context, data, length)) {
            FreeAndClear(&data);
            return 1;
        }
    } else {
        DecodeSource s = {source->readCoded ? source->readCoded : source->read, source->context,
                          uint32_t(source->size)};
        DecodeTarget t = {data, recordSize, nullptr, nullptr, nullptr, nullptr, 0};
        // The decoder gets only the payload's bytes after the 4-byte size field already read, so
        // it cannot run into the next block.
        int decoded = DecodeUnit(&s, length - 4, &t);
        out->codecStatus = t.status;
        if (decoded != DecodeOk) {
            FreeAndClear(&data);
            return RecordDamaged;
        }
    }
    out->record = data;
    return 0;
}

int WalkArchive(ArchiveSource* source, uint32_t start, ReaderState* state,
                const WalkObserver* observer)
{
    int code = 0;
    uint32_t position = start;
    bool atEnd = false;
    // If this seek fails, the loop never runs and 1 is returned without FinishReading.
    if (source->seek(source->context, position))
        code = 1;
    while (!code && !atEnd) {
        unsigned char header[BlockHeaderSize];
        uint32_t offset = position;
        if (source->read(source->context, header, BlockHeaderSize)) {
            code = 1;  // the file ends before the FileDataBlock
            break;
        }
        // The position is tracked here so that the payload's end can be computed for the seek to
        // the next header.
        position += BlockHeaderSize;
        uint16_t kind = GetU16(header + BlockHeaderOffset::kind);
        uint32_t length = GetU32(header + BlockHeaderOffset::length);
        BlockAction action = ActionForBlock(state, kind, length);
        ObserveBlock(observer, offset, header, action);
        // The rules have already seen this empty block, which matters for the picture count. The
        // source already stands at the next header, so no seek is needed.
        if (length == 0 && kind != KindFileDataBlock)
            continue;  // the next header follows at once
        uint64_t end = uint64_t(position) + length;
        // The FileDataBlock's payload is exempt from this check. AcceptFileData receives the file
        // size and judges completeness itself.
        if (action != ReadFileData && end > source->size) {
            code = 1;  // the payload is not all there
            break;
        }
        switch (action) {
        case SkipBlock:
            break;
        case ReadRecord: {
            BlockRecord read;
            code = ReadBlock(source, header, &read);
            if (!code) {
                if (observer && observer->record)
                    observer->record(observer->context, kind, read.record, read.size);
                // The record's ownership passes to AcceptRecord, which retains or frees it.
                code = AcceptRecord(state, kind, read.record, read.size);
            }
            break;
        }
        case ReadPreview: {
            unsigned char bytes[PreviewBlockSize];
            if (source->read(source->context, bytes, PreviewBlockSize))
                code = 1;
            else
                AcceptPreview(state, bytes);
            break;
        }
        case ReadFileData: {
            unsigned char field[FileDataSizeFieldSize];
            if (source->read(source->context, field, FileDataSizeFieldSize))
                code = 1;
            else
                AcceptFileData(state, position, GetU32(field), source->size);
            // The walk ends at the FileDataBlock whether or not its size field could be read.
            atEnd = true;
            break;
        }
        case RefuseBlock:
            code = RecordDamaged;
            break;
        }
        if (!code && !atEnd) {
            // The walk seeks to the computed end instead of relying on how far the reads went. A
            // skipped payload, or a coded stream that stopped early, leaves the source short of
            // it.
            position = uint32_t(end);
            if (source->seek(source->context, position))
                code = 1;
        }
    }
    // FinishReading runs only when every block up to the FileDataBlock was accepted.
    if (code)
        return code;
    return FinishReading(state);
}
