// The stub's own bzip2 decoder, written for size (about 3 KB of code in place of libbz2's
// 12 KB) at libbz2's speed. It pulls coded bytes DecodeInputSize at a time through the unit's
// read routine, reads a whole block into one array of 32-bit entries (level x 100,000 of
// them, allocated per stream), undoes the block's transform through that array and writes
// the bytes out as they come, into memory or in DecodeOutputSize pieces to a sink.
//
// Format notes:
// - A stream is "BZh" and a level '1'..'9' (the largest block, in 100,000 bytes), its
//   blocks, each behind the 48-bit signature 0x314159265359, and an end of 0x177245385090
//   with the combined check value (each block's CRC rotated in). Bits are read most
//   significant first and blocks are not byte-aligned.
// - A block: its CRC, the "randomised" bit, the 24-bit origin pointer, the byte map (16
//   bits, then 16 bits for each one set), 2..6 Huffman tables, the selectors (15-bit count,
//   each a unary move-to-front index of a table, one per 50 symbols), then each table's code
//   lengths: 5 bits, then for each symbol pairs of bits "1x" that step the length up (x=0)
//   or down (x=1) until a 0 bit.
// - Symbols: RUNA and RUNB (0, 1) spell a run of the front byte as bijective base-2 digits;
//   a symbol s up to the last one takes the byte at move-to-front position s - 1; the last
//   symbol ends the block.
// - The block array holds the Burrows-Wheeler transform of the run-coded bytes: four equal
//   bytes are followed by a count (0..255) of further copies. In a randomised block (an old
//   encoder's work-around) bit 0 of some of those bytes is flipped, at distances the table
//   of bzip2_random.h gives, before the runs are undone.
// - Decoding follows libbz2 1.0.8's reading rules and codes, in the same order: a bad header
//   is BZ_DATA_ERROR_MAGIC; a bad signature, map, table count, selector, code length, code,
//   run, block overflow, origin pointer, final count or check value is BZ_DATA_ERROR; more
//   than 18,002 selectors are read and the rest ignored. Codes are canonical (ordered by
//   length, then symbol) and are decoded as libbz2 does even when the lengths do not make
//   a complete set: a bit string no code matches within 20 bits fails after the 21st.
// - When the coded bytes run out, the stream stops where libbz2 would have asked for more
//   input: the complete blocks before it stand and the result is success. A check that
//   fails only on the missing bits (read as zeros past the end) is therefore no failure.
// - Memory mode: output that does not fit is BZ_OUTBUFF_FULL (-8), the code the installer
//   gave libbz2's standstill; when the coded bytes were used up, that standstill ended the
//   decoding with success instead, and so it does here.
#include "archive/bzip2_decoder.h"

#include <cstring>

#include "archive/bzip2_crc.h"
#include "bzip2_random.h"
#include "base/shared.h"

namespace {

constexpr int GoOn = 1;              // internal: the stream continues
constexpr int StopReadFailed = 100;  // internal: the source's read failed
constexpr int StopWriteFailed = 101;

constexpr uint32_t MaxSelectors = 18002;  // 2 + 900,000 / 50
constexpr int MaxTables = 6;
constexpr int MaxAlphabet = 258;  // 256 bytes + RUNA/RUNB, less the first byte, + the end
constexpr int MaxCodeLength = 20;
constexpr int SymbolsPerSelector = 50;
constexpr uint32_t LargestRunWeight = 2u * 1024 * 1024;

const unsigned char BlockSignature[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
const unsigned char EndSignature[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

// Canonical decoding: the codes of length n are limit[n] - count + 1 .. limit[n]; a code c
// of length n is the symbol perm[c - base[n]].
struct HuffmanTable {
    int32_t limit[MaxCodeLength + 1];
    int32_t base[MaxCodeLength + 1];
    uint16_t perm[MaxAlphabet];
    int shortest;
};

struct Bzip2State {
    // Coded input: `bits` holds `live` unread bits from its top bit down, zeros below.
    const DecodeSource* source;
    uint32_t remaining;  // coded bytes not yet read from the source
    unsigned char* input;
    uint32_t inputAt, inputEnd;
    uint32_t bits;
    int live;
    bool ranOut;      // a read went past the last coded byte
    bool readFailed;  // the source's read failed
    // Output: memory mode writes [out, outEnd) of the destination, sink mode the piece.
    DecodeTarget* target;
    unsigned char* piece;
    unsigned char* out;
    unsigned char* outEnd;
    uint32_t* block;  // the block array: byte in bits 0-7, link to the next entry above
    uint32_t crcTable[256];
    HuffmanTable tables[MaxTables];
    unsigned char selectors[MaxSelectors];
    unsigned char lengths[MaxAlphabet];
    unsigned char byteOf[256];  // the bytes in use, in order
    unsigned char front[256];   // move-to-front list of indices into byteOf
    uint32_t counts[256];       // block bytes of each value, then their first positions
};

// ---- bits ---------------------------------------------------------------------------------

bool ReadPiece(Bzip2State* s)
{
    if (s->remaining == 0 || s->readFailed)
        return false;
    uint32_t n = s->remaining < DecodeInputSize ? s->remaining : DecodeInputSize;
    if (s->source->read(s->source->context, s->input, n) != 0) {
        s->readFailed = true;
        return false;
    }
    s->remaining -= n;
    s->inputAt = 0;
    s->inputEnd = n;
    return true;
}

// Brings `live` up to n (at most 24) bits, byte by byte, as far as there are coded bytes.
void Fill(Bzip2State* s, int n)
{
    while (s->live < n) {
        if (s->inputAt == s->inputEnd && !ReadPiece(s))
            return;
        s->bits |= uint32_t(s->input[s->inputAt++]) << (24 - s->live);
        s->live += 8;
    }
}

// Uses n bits; past the last coded byte they are zeros, and the stream has run out.
void Drop(Bzip2State* s, int n)
{
    if (n > s->live) {
        s->ranOut = true;
        s->live = n;
    }
    s->bits <<= n;
    s->live -= n;
}

uint32_t Bits(Bzip2State* s, int n)
{
    Fill(s, n);
    uint32_t value = s->bits >> (32 - n);
    Drop(s, n);
    return value;
}

// A failure found in bits read past the end is no failure: libbz2 would have stopped there
// to ask for more input.
int Fail(const Bzip2State* s, int code)
{
    return s->ranOut ? Bzip2Ok : code;
}

// True when every coded byte has been used up to the bit read last (libbz2 reads a byte only
// when it needs one of its bits).
bool InputUsedUp(const Bzip2State* s)
{
    return s->remaining == 0 && s->inputAt == s->inputEnd && s->live < 8;
}

// ---- output -------------------------------------------------------------------------------

// Makes room in the output. Sink mode: hands over the bytes of the piece (also when called
// at the end). Memory mode: the destination is full, an error unless the coded bytes are
// used up, in which case decoding stops with success (it could not go on without input).
int FlushOutput(Bzip2State* s)
{
    DecodeTarget* t = s->target;
    if (!t->write)
        return InputUsedUp(s) ? Bzip2Ok : Bzip2OutputFull;
    uint32_t n = uint32_t(s->out - s->piece);
    s->out = s->piece;
    if (n == 0)
        return GoOn;
    if (t->count)
        *t->count += n;
    if (t->checksum)
        *t->checksum = RollingSum(*t->checksum, s->piece, n);
    return t->write(t->writeContext, s->piece, n) == 0 ? GoOn : StopWriteFailed;
}

// ---- block --------------------------------------------------------------------------------

void BuildTable(HuffmanTable* t, const unsigned char* lengths, int alphabet)
{
    int count[MaxCodeLength + 1] = {};
    int next[MaxCodeLength + 1];
    for (int i = 0; i < alphabet; ++i)
        ++count[lengths[i]];
    int32_t code = 0;
    int index = 0;
    t->shortest = 0;
    for (int n = 1; n <= MaxCodeLength; ++n) {
        if (count[n] && !t->shortest)
            t->shortest = n;
        next[n] = index;
        t->base[n] = code - index;
        code += count[n];
        index += count[n];
        t->limit[n] = code - 1;
        code <<= 1;
    }
    for (int i = 0; i < alphabet; ++i)
        t->perm[next[lengths[i]]++] = uint16_t(i);
}

// The next symbol, or -1 when no code matches.
int DecodeSymbol(Bzip2State* s, const HuffmanTable* t)
{
    Fill(s, MaxCodeLength);
    for (int n = t->shortest; n <= MaxCodeLength; ++n) {
        int32_t code = int32_t(s->bits >> (32 - n));
        if (code <= t->limit[n]) {
            Drop(s, n);
            return t->perm[code - t->base[n]];
        }
    }
    Fill(s, MaxCodeLength + 1);
    Drop(s, MaxCodeLength + 1);
    return -1;
}

// Reads the tables of a block (after its origin pointer): the byte map, the selectors and
// the Huffman tables. Returns the alphabet's size and sets *selectorCount, or returns a stop
// code (at most 0).
int ReadTables(Bzip2State* s, uint32_t* selectorCount)
{
    uint32_t used = Bits(s, 16);
    int inUse = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(used & (0x8000u >> i)))
            continue;
        uint32_t bytes = Bits(s, 16);
        for (int j = 0; j < 16; ++j)
            if (bytes & (0x8000u >> j))
                s->byteOf[inUse++] = uint8_t(i * 16 + j);
    }
    if (inUse == 0)
        return Fail(s, Bzip2DataError);
    int alphabet = inUse + 2;

    int tables = int(Bits(s, 3));
    if (tables < 2 || tables > MaxTables)
        return Fail(s, Bzip2DataError);
    uint32_t count = Bits(s, 15);
    if (count == 0)
        return Fail(s, Bzip2DataError);
    unsigned char order[MaxTables] = {0, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < count; ++i) {
        int j = 0;
        while (Bits(s, 1))
            if (++j >= tables)
                return Fail(s, Bzip2DataError);
        unsigned char table = order[j];
        for (; j > 0; --j)
            order[j] = order[j - 1];
        order[0] = table;
        if (i < MaxSelectors)
            s->selectors[i] = table;
    }
    *selectorCount = count < MaxSelectors ? count : MaxSelectors;

    for (int t = 0; t < tables; ++t) {
        int length = int(Bits(s, 5));
        for (int i = 0; i < alphabet; ++i) {
            for (;;) {
                if (length < 1 || length > MaxCodeLength)
                    return Fail(s, Bzip2DataError);
                if (!Bits(s, 1))
                    break;
                length += Bits(s, 1) ? -1 : 1;
            }
            s->lengths[i] = uint8_t(length);
        }
        BuildTable(&s->tables[t], s->lengths, alphabet);
    }
    return alphabet;
}

// Reads the symbols of a block into the block array (one byte per entry) and counts each
// byte value. Returns the block's length through *length and GoOn, or a stop code.
int ReadSymbols(Bzip2State* s, int alphabet, uint32_t selectorCount, uint32_t blockLimit,
                uint32_t* length)
{
    for (int i = 0; i < 256; ++i) {
        s->front[i] = uint8_t(i);
        s->counts[i] = 0;
    }
    uint32_t* block = s->block;
    uint32_t n = 0;
    uint32_t selector = 0, left = 0;
    const HuffmanTable* table = nullptr;
    uint32_t run = 0, weight = 1;
    for (;;) {
        if (left == 0) {
            if (s->ranOut)
                return Bzip2Ok;
            if (selector >= selectorCount)
                return Fail(s, Bzip2DataError);
            table = &s->tables[s->selectors[selector++]];
            left = SymbolsPerSelector;
        }
        --left;
        int symbol = DecodeSymbol(s, table);
        if (symbol < 0)
            return Fail(s, Bzip2DataError);
        if (symbol <= 1) {  // RUNA, RUNB: digit 1 or 2 of weight 1, 2, 4, ...
            if (weight >= LargestRunWeight)
                return Fail(s, Bzip2DataError);
            run += weight << symbol;
            weight <<= 1;
            continue;
        }
        if (run) {
            if (run > blockLimit - n)
                return Fail(s, Bzip2DataError);
            unsigned char byte = s->byteOf[s->front[0]];
            s->counts[byte] += run;
            for (; run; --run)
                block[n++] = byte;
            weight = 1;
        }
        if (symbol == alphabet - 1)
            break;
        if (n >= blockLimit)
            return Fail(s, Bzip2DataError);
        int position = symbol - 1;
        unsigned char index = s->front[position];
        std::memmove(s->front + 1, s->front, size_t(position));
        s->front[0] = index;
        unsigned char byte = s->byteOf[index];
        ++s->counts[byte];
        block[n++] = byte;
    }
    if (s->ranOut)
        return Bzip2Ok;
    *length = n;
    return GoOn;
}

// Undoes the transform of a block of n entries from its origin and the runs of four, and
// writes the bytes out. Returns the block's CRC through *crc and GoOn, or a stop code.
int WriteBlock(Bzip2State* s, uint32_t n, uint32_t origin, bool randomised, uint32_t* crc)
{
    uint32_t* block = s->block;
    uint32_t first = 0;
    for (int i = 0; i < 256; ++i) {
        uint32_t c = s->counts[i];
        s->counts[i] = first;
        first += c;
    }
    for (uint32_t i = 0; i < n; ++i)
        block[s->counts[block[i] & 0xFF]++] |= i << 8;

    uint32_t at = block[origin] >> 8;
    uint32_t sum = 0xFFFFFFFFu;
    uint32_t last = 256;
    int same = 0;  // bytes equal to `last` so far (4: a count comes next)
    int toFlip = 0, randomAt = 0;
    for (uint32_t i = 0;; ++i) {
        // Four equal bytes that end the block lack their count: libbz2 takes it from the
        // entry after the last (its walk goes on around the block) and writes those copies
        // before it fails, and so does this, so that a destination fills up alike.
        bool beyond = i == n;
        if (beyond && same != 4)
            break;
        uint32_t entry = block[at];
        at = entry >> 8;
        uint32_t byte = entry & 0xFF;
        if (randomised) {
            if (toFlip == 0) {
                toFlip = Bzip2RandomTable[randomAt];
                randomAt = (randomAt + 1) & 511;
            }
            if (--toFlip == 1)
                byte ^= 1;
        }
        uint32_t copies = 1;
        if (same == 4) {
            copies = byte;
            byte = last;
            same = 0;
        } else if (byte == last) {
            ++same;
        } else {
            last = byte;
            same = 1;
        }
        for (; copies; --copies) {
            if (s->out == s->outEnd) {
                int r = FlushOutput(s);
                if (r != GoOn)
                    return r;
            }
            *s->out++ = uint8_t(byte);
            sum = (sum << 8) ^ s->crcTable[(sum >> 24) ^ byte];
        }
        if (beyond)
            return Bzip2DataError;
    }
    *crc = ~sum;
    return GoOn;
}

// Reads the stream after its header, block by block, to its end. Returns a stop code.
int ReadBlocks(Bzip2State* s, uint32_t blockLimit)
{
    uint32_t combined = 0;
    for (;;) {
        uint32_t first = Bits(s, 8);
        const unsigned char* signature = first == EndSignature[0] ? EndSignature : BlockSignature;
        if (first != signature[0])
            return Fail(s, Bzip2DataError);
        for (int i = 1; i < 6; ++i)
            if (Bits(s, 8) != signature[i])
                return Fail(s, Bzip2DataError);
        uint32_t stored = Bits(s, 16) << 16;
        stored |= Bits(s, 16);
        if (signature == EndSignature)
            return stored == combined ? Bzip2StreamEnd : Fail(s, Bzip2DataError);

        bool randomised = Bits(s, 1) != 0;
        uint32_t origin = Bits(s, 24);
        if (origin > blockLimit + 10)
            return Fail(s, Bzip2DataError);
        uint32_t selectorCount = 0;
        int alphabet = ReadTables(s, &selectorCount);
        if (alphabet <= 0)
            return alphabet;
        uint32_t n = 0;
        int r = ReadSymbols(s, alphabet, selectorCount, blockLimit, &n);
        if (r != GoOn)
            return r;
        if (origin >= n)
            return Bzip2DataError;
        uint32_t crc = 0;
        r = WriteBlock(s, n, origin, randomised, &crc);
        if (r != GoOn)
            return r;
        if (crc != stored)
            return Bzip2DataError;
        combined = ((combined << 1) | (combined >> 31)) ^ crc;
    }
}

int ReadStream(Bzip2State* s)
{
    static const char Header[] = "BZh";
    for (int i = 0; i < 3; ++i)
        if (Bits(s, 8) != uint32_t(Header[i]))
            return Fail(s, Bzip2MagicError);
    uint32_t level = Bits(s, 8) - '0';
    if (level < 1 || level > 9)
        return Fail(s, Bzip2MagicError);
    uint32_t blockLimit = level * 100000;
    if (!AllocateRetry(blockLimit * uint32_t(sizeof(uint32_t)), &s->block))
        return Bzip2MemError;
    return ReadBlocks(s, blockLimit);
}

}  // namespace

int DecodeBzip2(const DecodeSource* source, uint32_t count, DecodeTarget* target, uint32_t place)
{
    Bzip2State* s = nullptr;
    if (!AllocateZeroed(uint32_t(sizeof(Bzip2State)), &s)) {
        target->status = (place << 8) | (uint32_t(Bzip2MemError) & 0xFF);
        return DecodeNoMemory;
    }
    s->source = source;
    s->remaining = count;
    s->target = target;
    FillBzip2CrcTable(s->crcTable);

    int result = DecodeNoMemory;
    bool toSink = target->write != nullptr;
    if (AllocateRetry(DecodeInputSize, &s->input) &&
        (!toSink || AllocateRetry(DecodeOutputSize, &s->piece))) {
        s->out = toSink ? s->piece : target->memory;
        s->outEnd = toSink ? s->piece + DecodeOutputSize : target->memory + target->memorySize;
        int code = ReadStream(s);
        // The bytes decoded so far go to the sink on every road but a failed write.
        if (toSink && code != StopWriteFailed && FlushOutput(s) != GoOn && code >= 0)
            code = StopWriteFailed;
        if (s->readFailed) {
            result = DecodeReadFailed;
        } else if (code == StopWriteFailed) {
            result = DecodeWriteFailed;
        } else if (code < 0) {
            target->status = ((place + 1) << 8) | (uint32_t(code) & 0xFF);
            result = DecodeCodecError;
        } else {
            result = DecodeOk;
        }
    }
    FreeAndClear(&s->block);
    FreeAndClear(&s->input);
    FreeAndClear(&s->piece);
    FreeAndClear(&s);
    return result;
}
