// A small bzip2 writer for the decoder's tests: it lays out blocks field by field from a
// plan that a test may change anywhere (map, tables, selectors, code lengths, symbols,
// origin, check values), so a stream can be damaged in exactly one chosen place. Blocks are
// small: the transform is a plain sort of the rotations.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/bzip2_crc.h"

using Bytes = std::vector<unsigned char>;

class BitWriter {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((value >> i) & 1);
            if (++filled_ == 8) {
                bytes_.push_back(uint8_t(acc_));
                acc_ = 0;
                filled_ = 0;
            }
        }
    }
    void PutBits(const std::string& bits)
    {
        for (char c : bits)
            Put(c == '1', 1);
    }
    Bytes Finish()
    {
        Bytes out = bytes_;
        if (filled_)
            out.push_back(uint8_t(acc_ << (8 - filled_)));
        return out;
    }

private:
    Bytes bytes_;
    uint32_t acc_ = 0;
    int filled_ = 0;
};

inline uint32_t Bzip2Crc(const Bytes& data)
{
    uint32_t table[256];
    FillBzip2CrcTable(table);
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data)
        crc = (crc << 8) ^ table[(crc >> 24) ^ b];
    return ~crc;
}

inline uint32_t CombineCrc(uint32_t combined, uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// Runs of 4..259 equal bytes as four bytes and a count, as the block holds them.
inline Bytes CodeRuns(const Bytes& data)
{
    Bytes out;
    for (size_t i = 0; i < data.size();) {
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i] && run < 259)
            ++run;
        if (run >= 4) {
            out.insert(out.end(), 4, data[i]);
            out.push_back(uint8_t(run - 4));
        } else {
            out.insert(out.end(), run, data[i]);
        }
        i += run;
    }
    return out;
}

struct Bzip2Block {
    uint32_t crc = 0;
    uint32_t randomised = 0;
    uint32_t origin = 0;
    std::vector<int> used;                  // byte values of the map, ascending
    int tables = 2;                         // the count written (3 bits)
    uint32_t selectorCount = 0;             // the count written (15 bits)
    std::vector<int> selectorFronts;        // unary move-to-front indices written
    std::vector<std::vector<int>> lengths;  // [table][symbol]: the lengths written
    std::vector<int> symbols;               // coded with the table each selector names
    std::string tail;                       // raw bits after the symbols
};

// One selector (table 0) for each 50 symbols, after a change of the symbols.
inline void FitSelectors(Bzip2Block& b)
{
    b.selectorCount = uint32_t((b.symbols.size() + 49) / 50);
    b.selectorFronts.assign(b.selectorCount, 0);
}

// The plain plan of a block of `stored` bytes (already run-coded, not empty) whose output
// has the CRC `crc`: its transform, move-to-front and run symbols, two tables of equal
// lengths and one selector (always table 0) for each 50 symbols.
inline Bzip2Block PlanBlock(const Bytes& stored, uint32_t crc)
{
    Bzip2Block b;
    b.crc = crc;
    size_t n = stored.size();
    std::vector<uint32_t> rotations(n);
    for (size_t i = 0; i < n; ++i)
        rotations[i] = uint32_t(i);
    std::sort(rotations.begin(), rotations.end(), [&](uint32_t x, uint32_t y) {
        for (size_t k = 0; k < n; ++k) {
            unsigned char a = stored[(x + k) % n], c = stored[(y + k) % n];
            if (a != c)
                return a < c;
        }
        return false;
    });
    Bytes last(n);
    for (size_t i = 0; i < n; ++i) {
        if (rotations[i] == 0)
            b.origin = uint32_t(i);
        last[i] = stored[(rotations[i] + n - 1) % n];
    }
    bool inUse[256] = {};
    for (unsigned char c : stored)
        inUse[c] = true;
    std::vector<int> index(256, -1);
    for (int v = 0; v < 256; ++v)
        if (inUse[v]) {
            index[v] = int(b.used.size());
            b.used.push_back(v);
        }
    std::vector<int> front(b.used.size());
    for (size_t i = 0; i < front.size(); ++i)
        front[i] = int(i);
    uint32_t zeros = 0;
    auto flushZeros = [&]() {
        // bijective base 2: digits 1 (RUNA) and 2 (RUNB), least significant first
        for (uint32_t z = zeros; z > 0; z = (z - 1) / 2)
            b.symbols.push_back((z - 1) % 2 == 0 ? 0 : 1);
        zeros = 0;
    };
    for (unsigned char c : last) {
        int position = int(std::find(front.begin(), front.end(), index[c]) - front.begin());
        if (position == 0) {
            ++zeros;
            continue;
        }
        flushZeros();
        front.erase(front.begin() + position);
        front.insert(front.begin(), index[c]);
        b.symbols.push_back(position + 1);
    }
    flushZeros();
    int alphabet = int(b.used.size()) + 2;
    b.symbols.push_back(alphabet - 1);
    int length = 1;
    while ((1 << length) < alphabet)
        ++length;
    b.lengths.assign(2, std::vector<int>(alphabet, length));
    FitSelectors(b);
    return b;
}

// Canonical codes of a table: ordered by length, then symbol. Codes that do not fit their
// length (an over-full set) are left out (length 0).
inline void CanonicalCodes(const std::vector<int>& lengths, std::vector<uint32_t>& codes,
                           std::vector<int>& sizes)
{
    codes.assign(lengths.size(), 0);
    sizes.assign(lengths.size(), 0);
    uint64_t code = 0;
    for (int n = 1; n <= 20; ++n) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == n) {
                if (code < (uint64_t(1) << n)) {
                    codes[s] = uint32_t(code);
                    sizes[s] = n;
                }
                ++code;
            }
        code <<= 1;
    }
}

inline void WriteBlock(BitWriter& w, const Bzip2Block& b)
{
    for (uint32_t v : {0x314159u, 0x265359u})
        w.Put(v, 24);
    w.Put(b.crc, 32);
    w.Put(b.randomised, 1);
    w.Put(b.origin, 24);
    uint32_t groups = 0;
    for (int v : b.used)
        groups |= 0x8000u >> (v / 16);
    w.Put(groups, 16);
    for (int g = 0; g < 16; ++g) {
        if (!(groups & (0x8000u >> g)))
            continue;
        uint32_t bits = 0;
        for (int v : b.used)
            if (v / 16 == g)
                bits |= 0x8000u >> (v % 16);
        w.Put(bits, 16);
    }
    w.Put(uint32_t(b.tables), 3);
    w.Put(b.selectorCount, 15);
    for (int f : b.selectorFronts) {
        for (int i = 0; i < f; ++i)
            w.Put(1, 1);
        w.Put(0, 1);
    }
    for (const std::vector<int>& lengths : b.lengths) {
        int current = std::clamp(lengths.empty() ? 1 : lengths[0], 0, 31);
        w.Put(uint32_t(current), 5);
        for (int target : lengths) {
            while (current != target) {
                w.Put(1, 1);
                w.Put(current < target ? 0 : 1, 1);
                current += current < target ? 1 : -1;
            }
            w.Put(0, 1);
        }
    }
    // The selectors as the decoder undoes their move-to-front coding.
    std::vector<int> order = {0, 1, 2, 3, 4, 5}, selectors;
    for (int f : b.selectorFronts) {
        int t = order[size_t(f) % 6];
        order.erase(order.begin() + f % 6);
        order.insert(order.begin(), t);
        selectors.push_back(t);
    }
    std::vector<std::vector<uint32_t>> codes(b.lengths.size());
    std::vector<std::vector<int>> sizes(b.lengths.size());
    for (size_t t = 0; t < b.lengths.size(); ++t)
        CanonicalCodes(b.lengths[t], codes[t], sizes[t]);
    for (size_t i = 0; i < b.symbols.size(); ++i) {
        size_t t =
            selectors.empty() ? 0 : size_t(selectors[std::min(i / 50, selectors.size() - 1)]);
        t = std::min(t, b.lengths.size() - 1);
        int s = b.symbols[i];
        w.Put(codes[t][size_t(s)], sizes[t][size_t(s)]);
    }
    w.PutBits(b.tail);
}

// A whole stream: "BZh" and the level, the blocks, the end and the combined CRC.
inline Bytes WriteStream(int level, const std::vector<Bzip2Block>& blocks, uint32_t combined)
{
    BitWriter w;
    w.Put('B', 8);
    w.Put('Z', 8);
    w.Put('h', 8);
    w.Put(uint32_t('0' + level), 8);
    for (const Bzip2Block& b : blocks)
        WriteBlock(w, b);
    for (uint32_t v : {0x177245u, 0x385090u})
        w.Put(v, 24);
    w.Put(combined, 32);
    return w.Finish();
}

// A valid stream of `data` in blocks of at most `blockBytes` input bytes.
inline Bytes WritePlainStream(const Bytes& data, size_t blockBytes = 1000, int level = 1)
{
    std::vector<Bzip2Block> blocks;
    uint32_t combined = 0;
    for (size_t at = 0; at < data.size(); at += blockBytes) {
        Bytes part(data.begin() + long(at),
                   data.begin() + long(std::min(data.size(), at + blockBytes)));
        uint32_t crc = Bzip2Crc(part);
        combined = CombineCrc(combined, crc);
        blocks.push_back(PlanBlock(CodeRuns(part), crc));
    }
    return WriteStream(level, blocks, combined);
}

// Seeded data of every kind the decoder must undo: long constant runs, runs of 4..300 equal
// bytes (the runs of four and their counts), text of a small alphabet, random bytes, every
// byte value in turn, and repeats of what came before.
inline Bytes Generate(std::mt19937& random, size_t size)
{
    Bytes b;
    b.reserve(size);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    while (b.size() < size) {
        size_t left = size - b.size();
        size_t n = std::min(left, size_t(1 + pick(left < 20000 ? uint32_t(left) : 20000)));
        switch (pick(6)) {
        case 0:
            b.insert(b.end(), n, uint8_t(pick(256)));
            break;
        case 1:
            while (n > 0) {
                size_t run = std::min(n, size_t(4 + pick(297)));
                b.insert(b.end(), run, uint8_t(pick(256)));
                n -= run;
            }
            break;
        case 2:
            for (size_t i = 0; i < n; ++i)
                b.push_back(uint8_t("setup archive  \n"[pick(16)]));
            break;
        case 3:
            for (size_t i = 0; i < n; ++i)
                b.push_back(uint8_t(random()));
            break;
        case 4:
            for (size_t i = 0; i < n; ++i)
                b.push_back(uint8_t(i));
            break;
        default:
            if (b.empty())
                break;
            for (size_t i = 0, from = pick(uint32_t(b.size())); i < n; ++i)
                b.push_back(b[from + i % (b.size() - from)]);
            break;
        }
    }
    b.resize(size);
    return b;
}
