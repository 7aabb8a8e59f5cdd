// ReadData as a plain read of the source.
#include "core/read_data.h"

#include "core/shared.h"

int ReadData(FileHandle source, void* destination, uint32_t count)
{
    return ReadExact(source, destination, count);
}
