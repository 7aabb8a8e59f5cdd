// The raw LZMA decoder (lzma_decoder.h).
//
// Every decision of the stream is one bit of the range coder, coded with an adaptive
// probability of 11 bits; trees of such bits code the literals, lengths and distance slots.
// The range coder lives in local variables while a call decodes; a byte that runs past the
// caller's input comes from the refill routine, and when none comes the call fails with
// LzmaNoInput (the bytes decoded until then may be garbage, never a read out of bounds).
#include "archive/lzma_decoder.h"

namespace {

constexpr uint32_t ProbabilityBits = 11;
constexpr uint32_t ProbabilityInit = 1u << (ProbabilityBits - 1);
constexpr uint32_t MoveBits = 5;
constexpr uint32_t TopValue = 1u << 24;

// A length coder: two choices, 16 low trees of 3 bits, 16 middle ones, one high of 8 bits.
constexpr uint32_t LenChoice2 = 1, LenLow = 2, LenMid = LenLow + (16 << 3),
                   LenHigh = LenMid + (16 << 3), LenSize = LenHigh + 256;

// The places of the probabilities: per state (12) and position state (16 at most).
constexpr uint32_t IsMatch = 0, IsRep = IsMatch + (12 << 4), IsRepG0 = IsRep + 12,
                   IsRepG1 = IsRepG0 + 12, IsRepG2 = IsRepG1 + 12, IsRep0Long = IsRepG2 + 12,
                   PosSlot = IsRep0Long + (12 << 4), SpecPos = PosSlot + (4 << 6),
                   Align = SpecPos + 114, LenCoder = Align + 16, RepLenCoder = LenCoder + LenSize,
                   Literals = RepLenCoder + LenSize;

constexpr uint32_t FirstMatchState = 7;  // states below it follow a literal

struct RangeDecoder {
    uint32_t range, code;
    const unsigned char *next, *end;
    LzmaDecoder* decoder;

    uint32_t Byte()
    {
        if (next == end) {
            if (decoder->failure || !decoder->refill(decoder->context, &next, &end) ||
                next == end) {
                if (!decoder->failure)
                    decoder->failure = LzmaNoInput;
                next = end;
                return 0;
            }
        }
        return *next++;
    }
    // Inline even at -Os: a call for every bit costs a tenth of the decoding time.
    __attribute__((always_inline)) void Normalize()
    {
        if (range < TopValue) {
            range <<= 8;
            code = (code << 8) | Byte();
        }
    }
    uint32_t Bit(uint16_t* p)
    {
        uint32_t probability = *p;
        uint32_t bound = (range >> ProbabilityBits) * probability;
        uint32_t bit;
        if (code < bound) {
            range = bound;
            *p = static_cast<uint16_t>(probability +
                                       (((1u << ProbabilityBits) - probability) >> MoveBits));
            bit = 0;
        } else {
            range -= bound;
            code -= bound;
            *p = static_cast<uint16_t>(probability - (probability >> MoveBits));
            bit = 1;
        }
        Normalize();
        return bit;
    }
    // `bits` bits, the highest first, each under the probability of the bits above it.
    uint32_t Tree(uint16_t* p, uint32_t bits)
    {
        uint32_t m = 1;
        for (uint32_t i = 0; i < bits; ++i)
            m = (m << 1) | Bit(p + m);
        return m - (1u << bits);
    }
    // The same tree read from the lowest bit.
    uint32_t Reverse(uint16_t* p, uint32_t bits)
    {
        uint32_t m = 1, symbol = 0;
        for (uint32_t i = 0; i < bits; ++i) {
            uint32_t bit = Bit(p + m);
            m = (m << 1) | bit;
            symbol |= bit << i;
        }
        return symbol;
    }
    // Bits of even odds, without probabilities.
    uint32_t Direct(uint32_t bits)
    {
        uint32_t value = 0;
        do {
            range >>= 1;
            uint32_t bit = code >= range;
            if (bit)
                code -= range;
            value = (value << 1) | bit;
            Normalize();
        } while (--bits);
        return value;
    }
    // A match length less 2: 0 to 271.
    uint32_t Length(uint16_t* p, uint32_t posState)
    {
        if (!Bit(p))
            return Tree(p + LenLow + (posState << 3), 3);
        if (!Bit(p + LenChoice2))
            return 8 + Tree(p + LenMid + (posState << 3), 3);
        return 16 + Tree(p + LenHigh, 8);
    }
    // A match distance less 1 after a length less 2 of `length`; 0xFFFFFFFF is the end mark.
    uint32_t Distance(uint16_t* probabilities, uint32_t length)
    {
        uint32_t slot = Tree(probabilities + PosSlot + ((length < 3 ? length : 3) << 6), 6);
        if (slot < 4)
            return slot;
        uint32_t bits = (slot >> 1) - 1;
        uint32_t distance = (2 | (slot & 1)) << bits;
        if (slot < 14)
            return distance + Reverse(probabilities + SpecPos + distance - slot - 1, bits);
        return distance + (Direct(bits - 4) << 4) + Reverse(probabilities + Align, 4);
    }
};

}  // namespace

bool LzmaReadProperties(const unsigned char* bytes, LzmaProperties* out)
{
    uint32_t d = bytes[0];
    if (d >= 9 * 5 * 5)
        return false;
    out->lc = d % 9;
    d /= 9;
    out->lp = d % 5;
    out->pb = d / 5;
    out->dictionarySize =
        bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (uint32_t(bytes[4]) << 24);
    return true;
}

uint32_t LzmaProbabilityCount(const LzmaProperties& properties)
{
    return Literals + (0x300u << (properties.lc + properties.lp));
}

int LzmaStart(LzmaDecoder* d, const LzmaProperties& properties, uint16_t* probabilities,
              unsigned char* dictionary, uint32_t size, LzmaRefillFn refill, void* context)
{
    d->dictionary = dictionary;
    d->size = size;
    d->position = d->filled = d->processed = d->pending = 0;
    d->state = 0;
    d->rep[0] = d->rep[1] = d->rep[2] = d->rep[3] = 0;
    d->lc = properties.lc;
    d->lpMask = (1u << properties.lp) - 1;
    d->pbMask = (1u << properties.pb) - 1;
    d->probabilities = probabilities;
    for (uint32_t i = 0, n = LzmaProbabilityCount(properties); i < n; ++i)
        probabilities[i] = ProbabilityInit;
    d->refill = refill;
    d->context = context;
    d->failure = LzmaOk;
    RangeDecoder rc = {0xFFFFFFFFu, 0, nullptr, nullptr, d};
    uint32_t first = rc.Byte();
    for (int i = 0; i < 4; ++i)
        rc.code = (rc.code << 8) | rc.Byte();
    d->range = rc.range;
    d->code = rc.code;
    d->next = rc.next;
    d->end = rc.end;
    if (d->failure == LzmaOk && (first != 0 || rc.code == rc.range))
        d->failure = LzmaDamaged;
    return d->failure;
}

int LzmaDecodeTo(LzmaDecoder* d, uint32_t limit)
{
    if (d->failure)
        return d->failure;
    RangeDecoder rc = {d->range, d->code, d->next, d->end, d};
    unsigned char* dictionary = d->dictionary;
    uint16_t* probabilities = d->probabilities;
    const uint32_t size = d->size;
    uint32_t position = d->position, filled = d->filled, processed = d->processed;
    uint32_t pending = d->pending, state = d->state;
    uint32_t rep0 = d->rep[0], rep1 = d->rep[1], rep2 = d->rep[2], rep3 = d->rep[3];
    // The byte `distance` + 1 before the current position.
    auto back = [&](uint32_t distance) {
        return dictionary[position > distance ? position - distance - 1
                                              : position + size - distance - 1];
    };
    int result = LzmaOk;
    while (position < limit && !d->failure) {
        if (pending) {
            // The rest of a match (a copy may overlap what it writes: that is its repeat).
            uint32_t n = limit - position < pending ? limit - position : pending;
            uint32_t from = position > rep0 ? position - rep0 - 1 : position + size - rep0 - 1;
            pending -= n;
            processed += n;
            filled = size - filled > n ? filled + n : size;
            do {
                dictionary[position++] = dictionary[from++];
                if (from == size)
                    from = 0;
            } while (--n);
            continue;
        }
        uint32_t posState = processed & d->pbMask;
        if (!rc.Bit(probabilities + IsMatch + (state << 4) + posState)) {
            uint32_t previous = filled ? back(0) : 0;
            uint16_t* p = probabilities + Literals +
                          0x300 * (((processed & d->lpMask) << d->lc) + (previous >> (8 - d->lc)));
            uint32_t symbol = 1;
            if (state >= FirstMatchState) {
                // The bits of the byte at rep0 guide the first bits, until one differs.
                uint32_t match = back(rep0);
                do {
                    uint32_t matchBit = (match >> 7) & 1;
                    match <<= 1;
                    uint32_t bit = rc.Bit(p + ((1 + matchBit) << 8) + symbol);
                    symbol = (symbol << 1) | bit;
                    if (bit != matchBit)
                        break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100)
                symbol = (symbol << 1) | rc.Bit(p + symbol);
            dictionary[position++] = static_cast<unsigned char>(symbol);
            ++processed;
            if (filled < size)
                ++filled;
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        uint32_t length;
        if (rc.Bit(probabilities + IsRep + state)) {
            if (!filled) {
                result = LzmaDamaged;
                break;
            }
            if (!rc.Bit(probabilities + IsRepG0 + state)) {
                if (!rc.Bit(probabilities + IsRep0Long + (state << 4) + posState)) {
                    state = state < FirstMatchState ? 9 : 11;  // one byte at rep0
                    pending = 1;
                    continue;
                }
            } else {
                uint32_t distance;
                if (!rc.Bit(probabilities + IsRepG1 + state)) {
                    distance = rep1;
                } else {
                    if (!rc.Bit(probabilities + IsRepG2 + state)) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            length = rc.Length(probabilities + RepLenCoder, posState);
            state = state < FirstMatchState ? 8 : 11;
        } else {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            length = rc.Length(probabilities + LenCoder, posState);
            state = state < FirstMatchState ? 7 : 10;
            rep0 = rc.Distance(probabilities, length);
            if (rep0 >= filled) {
                result = rep0 == 0xFFFFFFFFu ? LzmaEndMarked : LzmaDamaged;
                break;
            }
        }
        pending = length + 2;
    }
    d->range = rc.range;
    d->code = rc.code;
    d->next = rc.next;
    d->end = rc.end;
    d->position = position;
    d->filled = filled;
    d->processed = processed;
    d->pending = pending;
    d->state = state;
    d->rep[0] = rep0;
    d->rep[1] = rep1;
    d->rep[2] = rep2;
    d->rep[3] = rep3;
    if (!d->failure)
        d->failure = result;
    return d->failure;
}
