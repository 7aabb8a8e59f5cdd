// DecodeToMemory and DecodeToFile: the decoding core over an archive or data file read
// through ReadData, and an output file written with WriteExact.
#include "core/decode.h"

#include "core/read_data.h"
#include "core/shared.h"

namespace {

int ReadSource(void* context, void* buffer, uint32_t count)
{
    return ReadData(static_cast<FileHandle>(context), buffer, count);
}

int WriteOutput(void* context, const void* data, uint32_t count)
{
    return WriteExact(static_cast<FileHandle>(context), data, count);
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
                      nullptr};
    return DecodeUnit(&s, codedLength, &t);
}

int DecodeToFile(FileHandle output, FileHandle source, uint32_t codedLength, uint32_t* count,
                 uint32_t* checksum)
{
    DecodeSource s = SourceOf(source, codedLength);
    DecodeTarget t = {nullptr, 0, WriteOutput, output, count, checksum};
    return DecodeUnit(&s, codedLength, &t);
}
