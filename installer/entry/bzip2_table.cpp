// bzip2's CRC table for the stub, built at start-up. The library keeps it as 1 KB of
// initialised data; defined here, the library's own definition is never linked, and the
// table costs a few bytes of code and 1 KB of zeroed memory instead of 1 KB of the image.
// Only the stub's link sees this file: the tests link the library's table.
#include "entry/bzip2_table.h"

#include "archive/bzip2_crc.h"

extern "C" {
unsigned int BZ2_crc32Table[256];
}

void BuildBzip2CrcTable()
{
    FillBzip2CrcTable(reinterpret_cast<uint32_t*>(BZ2_crc32Table));
}
