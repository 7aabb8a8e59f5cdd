// DecodeToMemory and DecodeToFile: the decoding core over an archive or data file read
// through ReadData, and an output file written with WriteExact.
#include <windows.h>

#include "core/decode.h"

#include "core/globals.h"
#include "core/read_data.h"
#include "base/shared.h"

namespace {

int ReadSource(void* context, void* buffer, uint32_t count)
{
    return ReadData(static_cast<FileHandle>(context), buffer, count);
}

// Bytes written since the last flush, across the files of a run. Every file is flushed
// before it takes its name; a large one is flushed as it goes too, so that the last flush
// never holds the message loop for the time a whole file takes to reach the disk.
uint32_t Unflushed;
const uint32_t FlushSpacing = 4u << 20;

int WriteOutput(void* context, const void* data, uint32_t count)
{
    int result = WriteExact(static_cast<FileHandle>(context), data, count);
    Unflushed += count;
    if (Unflushed >= FlushSpacing) {
        Unflushed = 0;
        FlushFileBuffers(static_cast<FileHandle>(context));
    }
    return result;
}

// The count of coded bytes when the coded length is 0: the size of the source file.
DecodeSource SourceOf(FileHandle source, uint32_t codedLength)
{
    DecodeSource s = {ReadSource, source, 0};
    if (codedLength == 0)
        s.sizeIfUnknown = FileSize(source);
    return s;
}

}  // namespace

int DecodeToMemory(void* destination, FileHandle source, uint32_t destinationSize,
                   uint32_t codedLength)
{
    DecodeSource s = SourceOf(source, codedLength);
    DecodeTarget t = {static_cast<unsigned char*>(destination),
                      destinationSize,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      0};
    int result = DecodeUnit(&s, codedLength, &t);
    LastCodecStatus = t.status;
    return result;
}

int DecodeToFile(FileHandle output, FileHandle source, uint32_t codedLength, uint32_t* count,
                 uint32_t* checksum)
{
    DecodeSource s = SourceOf(source, codedLength);
    DecodeTarget t = {nullptr, 0, WriteOutput, output, count, checksum, 0};
    int result = DecodeUnit(&s, codedLength, &t);
    LastCodecStatus = t.status;
    return result;
}

int OpenChunkFrom(ChunkDecoder* decoder, FileHandle source, const ChunkView& view)
{
    DecodeSource s = {ReadSource, source, 0};
    int result = ChunkOpen(decoder, &s, view);
    LastCodecStatus = decoder->status;
    return result;
}

int ChunkToFile(ChunkDecoder* decoder, uint32_t size, FileHandle output, uint32_t* count,
                uint32_t* checksum)
{
    DecodeTarget t = {nullptr, 0, output ? WriteOutput : nullptr, output, count, checksum, 0};
    int result = ChunkRead(decoder, size, &t);
    LastCodecStatus = decoder->status;
    return result;
}
