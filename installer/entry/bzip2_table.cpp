// bzip2's tables for the stub, built at start-up. The library keeps its CRC table (1 KB) and
// the table of its randomised blocks (2 KB) as initialised data; defined here, the library's
// own definitions are never linked: the CRC table costs a few bytes of code, the random
// table 1 KB of 16-bit constants (made by scripts/setup.sh from the library's source), and
// both zeroed memory instead of 3 KB of the image. Only the stub's link sees this file: the
// tests link the library's tables.
#include "entry/bzip2_table.h"

#include "archive/bzip2_crc.h"
#include "bzip2_random.h"

extern "C" {
unsigned int BZ2_crc32Table[256];
int BZ2_rNums[512];
}

void BuildBzip2Tables()
{
    FillBzip2CrcTable(reinterpret_cast<uint32_t*>(BZ2_crc32Table));
    for (int i = 0; i < 512; ++i)
        BZ2_rNums[i] = Bzip2RandomTable[i];
}
