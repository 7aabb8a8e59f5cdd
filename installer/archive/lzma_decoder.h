// A raw LZMA decoder: the range decoder, the literal coder with its match byte, the
// 12-state machine, the two length coders, the distance slots with their align bits and the
// four repeated distances, over a circular dictionary. The caller owns every byte of state
// (the probabilities and the dictionary as well) and feeds the coded bytes through a refill
// routine, so the decoder allocates nothing and never reads past what it was given. Pure
// logic: no windows.h.
#pragma once

#include <cstdint>

// The 5 bytes before the stream: (pb * 5 + lp) * 9 + lc, then the dictionary size (u32).
struct LzmaProperties {
    uint32_t lc, lp, pb;
    uint32_t dictionarySize;
};
// False when the first byte names no lc/lp/pb (lc <= 8, lp <= 4, pb <= 4).
bool LzmaReadProperties(const unsigned char* bytes, LzmaProperties* out);
// The probabilities the decoder needs for these properties (uint16_t each).
uint32_t LzmaProbabilityCount(const LzmaProperties& properties);

// Hands the decoder its next coded bytes: sets [*next, *end) to a non-empty run and returns
// true, or returns false when none is left (or the read failed; the caller keeps why).
typedef bool (*LzmaRefillFn)(void* context, const unsigned char** next, const unsigned char** end);

// Results of LzmaStart and LzmaDecodeTo.
constexpr int LzmaOk = 0;
constexpr int LzmaDamaged = 1;    // the stream breaks a rule of the format
constexpr int LzmaNoInput = 2;    // the refill routine had nothing more
constexpr int LzmaEndMarked = 3;  // the end mark came before the bytes asked for

struct LzmaDecoder {
    // The dictionary: the last `filled` bytes before `position`, circular in `size` bytes.
    unsigned char* dictionary;
    uint32_t size, position, filled;
    uint32_t processed;  // bytes decoded so far (modulo 2^32: only its low bits count)
    uint32_t pending;    // bytes of the current match not yet copied
    uint32_t state, rep[4];
    uint32_t lc, lpMask, pbMask;
    uint16_t* probabilities;
    uint32_t range, code;
    const unsigned char *next, *end;
    LzmaRefillFn refill;
    void* context;
    int failure;  // LzmaOk while none; then every call returns it
};

// Starts decoding a stream of `properties` into `dictionary` of `size` bytes (at least 1;
// no larger than the properties' dictionary is needed, nor than the bytes to decode) with
// `probabilities` of LzmaProbabilityCount entries: reads the range coder's first 5 bytes.
int LzmaStart(LzmaDecoder* decoder, const LzmaProperties& properties, uint16_t* probabilities,
              unsigned char* dictionary, uint32_t size, LzmaRefillFn refill, void* context);
// Decodes into the dictionary from `position` up to `limit` (position < limit <= size; the
// caller sets position to 0 once it reached size). LzmaOk when position reached limit,
// otherwise the failure, with the bytes decoded before it in the dictionary.
int LzmaDecodeTo(LzmaDecoder* decoder, uint32_t limit);
