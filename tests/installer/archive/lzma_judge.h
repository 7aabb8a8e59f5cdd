// The stub's LZMA decoder beside its judge: streams made by liblzma (the packager's coder)
// from seeded data of chosen shapes, decoded by the LZMA SDK's decoder (the judge, native
// only) and by the stub's, through the chunk reader the install loop uses. Shared by the
// differential test, the fuzz target and the speed comparison.
#pragma once

#include <LzmaDec.h>
#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "archive/archive_format.h"
#include "archive/chunks.h"

namespace judge {

using Bytes = std::vector<unsigned char>;

struct Coding {
    uint32_t lc = 3, lp = 0, pb = 2;
    uint32_t dictionary = 1u << 20;
    bool endMark = true;  // liblzma's LZMA1 writes one; without, the size ends the stream
    int preset = 6;
};

// Properties (5 bytes) and the raw stream, as a ChunkLzma chunk holds them.
inline Bytes Encode(const Bytes& data, const Coding& c)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, uint32_t(c.preset)))
        std::abort();
    options.lc = c.lc;
    options.lp = c.lp;
    options.pb = c.pb;
    options.dict_size = c.dictionary;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(LzmaPropertiesSize);
    if (lzma_properties_encode(filters, out.data()) != LZMA_OK)
        std::abort();
    if (!c.endMark) {
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options.ext_flags = 0;
        options.ext_size_low = uint32_t(data.size());
        options.ext_size_high = uint32_t(uint64_t(data.size()) >> 32);
    }
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK)
        std::abort();
    out.resize(LzmaPropertiesSize + data.size() + data.size() / 2 + 4096);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data() + LzmaPropertiesSize;
    s.avail_out = out.size() - LzmaPropertiesSize;
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    if (r != LZMA_STREAM_END)
        std::abort();
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    return out;
}

// The shapes of data that reach every part of the coder.
enum class Shape {
    Noise,     // literals only, all 8 bits spent
    Alphabet,  // four symbols: short matches, cheap literals
    Words,     // text: matches of every length, near and far
    Runs,      // long runs of a byte: the longest lengths at distance 1
    Reps,      // blocks copied from a few distances over and over: rep0..rep3
    Far,       // copies from far back: long distances, through the dictionary's wrap
};
constexpr Shape AllShapes[] = {Shape::Noise, Shape::Alphabet, Shape::Words,
                               Shape::Runs,  Shape::Reps,     Shape::Far};

inline Bytes Make(Shape shape, size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    Bytes out;
    out.reserve(size);
    static const char* const words[] = {"fichier ",   "dossier ",   "setup ", "archive ",
                                        "installer ", "le ",        "de ",    "donnees\n",
                                        "0123 ",      "Programme ", "LZMA ",  "==== "};
    while (out.size() < size) {
        switch (shape) {
        case Shape::Noise:
            out.push_back(uint8_t(random()));
            break;
        case Shape::Alphabet:
            out.push_back(uint8_t("acgt"[below(4)]));
            break;
        case Shape::Words: {
            const char* w = words[below(12)];
            out.insert(out.end(), w, w + std::strlen(w));
            if (below(50) == 0)
                out.push_back(uint8_t(random()));
            break;
        }
        case Shape::Runs:
            out.insert(out.end(), 1 + below(below(8) ? 40 : 2000), uint8_t(below(3) * 85));
            break;
        case Shape::Reps: {
            static const uint32_t distances[] = {16, 48, 333, 1024};
            uint32_t d = distances[below(4)];
            if (out.size() < d || below(20) == 0) {
                for (int i = 0; i < 8; ++i)
                    out.push_back(uint8_t(random()));
            } else {
                uint32_t n = 2 + below(60);
                for (uint32_t i = 0; i < n; ++i)
                    out.push_back(out[out.size() - d]);
                if (below(3) == 0)
                    out.push_back(uint8_t(random()));  // a literal between two reps
            }
            break;
        }
        case Shape::Far:
            if (out.size() < 5000 || below(4) == 0) {
                for (int i = 0; i < 64; ++i)
                    out.push_back(uint8_t(random()));
            } else {
                size_t from = below(uint32_t(out.size() - 300));
                size_t n = 3 + below(273);
                for (size_t i = 0; i < n; ++i)
                    out.push_back(out[from + i]);
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

// The judge: the SDK's decoder for `size` bytes, in one buffer. False when it fails or
// stops short (it needs more input, or the end mark came first); `out` keeps the steps
// of `step` bytes it produced before. `endMark` (if given): it stopped at an end mark.
inline bool JudgeDecode(const Bytes& chunk, size_t size, Bytes* out, size_t step = SIZE_MAX,
                        bool* endMark = nullptr)
{
    static ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n ? n : 1); },
                             [](void*, void* p) { std::free(p); }};
    out->assign(size + 1, 0);
    if (chunk.size() < LzmaPropertiesSize) {
        out->clear();
        return false;
    }
    CLzmaDec state;
    LzmaDec_Construct(&state);
    if (LzmaDec_AllocateProbs(&state, chunk.data(), LzmaPropertiesSize, &alloc) != SZ_OK) {
        out->clear();
        return false;
    }
    state.dic = out->data();
    state.dicBufSize = size;
    LzmaDec_Init(&state);
    // In steps of `step` bytes: after a failure, what the steps before it produced.
    const Byte* in = chunk.data() + LzmaPropertiesSize;
    SizeT inLeft = chunk.size() - LzmaPropertiesSize, done = 0;
    SRes r = SZ_OK;
    if (endMark)
        *endMark = false;
    while (r == SZ_OK && done < size) {
        SizeT inLength = inLeft;
        ELzmaStatus status;
        r = LzmaDec_DecodeToDic(&state, step < size - done ? done + step : size, in, &inLength,
                                LZMA_FINISH_ANY, &status);
        if (endMark)
            *endMark = r == SZ_OK && status == LZMA_STATUS_FINISHED_WITH_MARK;
        in += inLength;
        inLeft -= inLength;
        if (r == SZ_OK && state.dicPos == done && inLength == 0)
            break;  // nothing more comes out
        if (r == SZ_OK)
            done = state.dicPos;
    }
    out->resize(done);
    LzmaDec_FreeProbs(&state, &alloc);
    return r == SZ_OK && out->size() == size;
}

// The stub's decoder through the chunk reader: `size` bytes as members of the sizes in
// `pieces` (cycled), into memory of exactly each member's size. False on any failure;
// `out` keeps the members delivered whole before it.
inline bool StubDecode(const Bytes& chunk, uint32_t size, const std::vector<uint32_t>& pieces,
                       Bytes* out, int* failure = nullptr)
{
    MemoryBytes cursor{chunk.data(), uint32_t(chunk.size())};
    DecodeSource source = MemorySource(&cursor);
    ChunkView view = {0, 0, 1, 0, uint32_t(chunk.size()), size, ChunkLzma};
    ChunkDecoder d;
    out->clear();
    int code = ChunkOpen(&d, &source, view);
    for (size_t k = 0; code == DecodeOk && out->size() < size; ++k) {
        uint32_t piece = pieces.empty() ? size : pieces[k % pieces.size()];
        if (piece > size - out->size())
            piece = uint32_t(size - out->size());
        // The member's own buffer, exactly its size: a write past it is an overrun that
        // AddressSanitizer reports where the fuzz target runs.
        std::vector<unsigned char> member(piece);
        uint32_t count = 0, checksum = 0;
        DecodeTarget target = {member.data(), piece, nullptr, nullptr, &count, &checksum};
        code = ChunkRead(&d, piece, &target);
        if (code == DecodeOk)
            out->insert(out->end(), member.begin(), member.end());
    }
    ChunkClose(&d);
    if (failure)
        *failure = code;
    return code == DecodeOk;
}

}  // namespace judge
