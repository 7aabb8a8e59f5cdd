// lzma_speed FILE|FOLDER... [--mb N]: the stub's LZMA decoder timed against the LZMA SDK's
// on the same chunk. The files (folders walked in name order) are joined up to N MB
// (default 50), an even share from each argument, coded as the packager codes a chunk (liblzma, preset 6, a dictionary of at
// most 16 MiB), then decoded by each decoder in turn, three rounds alternated: the SDK's
// as the stub used it (into its own dictionary, 8 KB of input at a time), the stub's
// through its chunk reader with the bytes dropped. Prints the best time of each and their
// ratio. Times are processor time, which other work on the machine disturbs less.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lzma_judge.h"

namespace fs = std::filesystem;
using judge::Bytes;

namespace {

void Add(const fs::path& file, Bytes* data, size_t limit)
{
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n = std::min(bytes.size(), limit - data->size());
    data->insert(data->end(), bytes.begin(), bytes.begin() + n);
}

bool SdkDecode(const Bytes& chunk, size_t size)
{
    static ISzAlloc alloc = {[](void*, size_t n) { return std::malloc(n ? n : 1); },
                             [](void*, void* p) { std::free(p); }};
    CLzmaDec state;
    LzmaDec_Construct(&state);
    if (LzmaDec_Allocate(&state, chunk.data(), LzmaPropertiesSize, &alloc) != SZ_OK)
        return false;
    LzmaDec_Init(&state);
    const Byte* in = chunk.data() + LzmaPropertiesSize;
    size_t inSize = chunk.size() - LzmaPropertiesSize, inAt = 0, done = 0;
    bool ok = true;
    while (ok && done < size) {
        if (state.dicPos == state.dicBufSize)
            state.dicPos = 0;
        SizeT before = state.dicPos;
        SizeT limit = before + std::min(size - done, state.dicBufSize - before);
        SizeT inLength = std::min<size_t>(inSize - inAt, 8192);
        ELzmaStatus status;
        ok = LzmaDec_DecodeToDic(&state, limit, in + inAt, &inLength, LZMA_FINISH_ANY, &status) ==
             SZ_OK;
        inAt += inLength;
        done += state.dicPos - before;
        ok = ok && (state.dicPos != before || inLength);
    }
    LzmaDec_Free(&state, &alloc);
    return ok;
}

bool StubDecode(const Bytes& chunk, uint32_t size)
{
    MemoryBytes cursor{chunk.data(), uint32_t(chunk.size())};
    DecodeSource source = MemorySource(&cursor);
    ChunkView view = {0, 0, 1, 0, uint32_t(chunk.size()), size, ChunkLzma};
    ChunkDecoder d;
    int code = ChunkOpen(&d, &source, view);
    DecodeTarget drop = {nullptr, 0, nullptr, nullptr, nullptr, nullptr};
    if (code == DecodeOk)
        code = ChunkRead(&d, size, &drop);
    ChunkClose(&d);
    return code == DecodeOk;
}

}  // namespace

int main(int argc, char** argv)
{
    size_t limit = 50u << 20;
    std::vector<std::vector<fs::path>> sources;  // per argument
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) {
            limit = size_t(std::stoul(argv[++i])) << 20;
            continue;
        }
        sources.emplace_back();
        if (fs::is_directory(a)) {
            for (const auto& e :
                 fs::recursive_directory_iterator(a, fs::directory_options::skip_permission_denied))
                if (e.is_regular_file() && !e.is_symlink())
                    sources.back().push_back(e.path());
            std::sort(sources.back().begin(), sources.back().end());
        } else {
            sources.back().push_back(a);
        }
    }
    // An even share of the bytes from each argument.
    Bytes data;
    for (size_t k = 0; k < sources.size(); ++k) {
        size_t until = limit / sources.size() * (k + 1);
        for (const fs::path& f : sources[k])
            if (data.size() < until)
                Add(f, &data, until);
    }
    if (data.empty()) {
        std::fprintf(stderr, "usage: lzma_speed FILE|FOLDER... [--mb N]\n");
        return 2;
    }
    uint32_t dictionary = 1u << 16;
    while (dictionary < data.size() && dictionary < (16u << 20))
        dictionary <<= 1;
    Bytes chunk = judge::Encode(data, {3, 0, 2, dictionary});
    Bytes check;
    if (!judge::StubDecode(chunk, uint32_t(data.size()), {1u << 20}, &check) || check != data) {
        std::fprintf(stderr, "lzma_speed: the stub's decoder does not give the data back\n");
        return 1;
    }
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 3; ++round)
        for (int which = 0; which < 2; ++which) {
            std::clock_t start = std::clock();
            bool ok = which == 0 ? SdkDecode(chunk, data.size())
                                 : StubDecode(chunk, uint32_t(data.size()));
            double s = double(std::clock() - start) / CLOCKS_PER_SEC;
            if (!ok) {
                std::fprintf(stderr, "lzma_speed: decoder %d failed\n", which);
                return 1;
            }
            best[which] = std::min(best[which], s);
        }
    double mb = double(data.size()) / (1 << 20);
    std::printf("%.1f MB coded to %.1f MB (dictionary %u KiB)\n", mb,
                double(chunk.size()) / (1 << 20), dictionary >> 10);
    std::printf("LZMA SDK decoder : %.3f s (%.1f MB/s)\n", best[0], mb / best[0]);
    std::printf("stub's decoder   : %.3f s (%.1f MB/s)\n", best[1], mb / best[1]);
    std::printf("stub / SDK       : %.2f x\n", best[1] / best[0]);
    return 0;
}
