// The CRC table of bzip2's block check, computed instead of stored: the CRC-32 of polynomial
// 0x04C11DB7 taken most significant bit first, one entry for each value of the top byte.
#pragma once

#include <cstdint>

inline void FillBzip2CrcTable(uint32_t* table)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
}
