// The seeded generator of the generated products' tests: a xorshift sequence, so that a
// failing case is replayed from its printed seed on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

struct SeededRandom {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T, size_t N> const T& Pick(const T (&list)[N]) { return list[Below(N)]; }
};
