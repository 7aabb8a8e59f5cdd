// Decoding speed of the installer's bzip2 decoder against libbz2, both driven as the
// installer drives a file's stream (8192-byte input pieces, 12288-byte output pieces to a
// sink). The data: 20 MB by default, half of the generator's mixture (runs, text, random
// bytes, repeats) and half of the programs in /usr/bin (or the files named on the command
// line instead), coded by libbz2 at level 9. Prints both times; not a test (the machine's
// load decides the numbers), run it by hand: build/native/tests/installer/archive/bzip2_speed
#include <bzlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive_format.h"
#include "archive/decode.h"
#include "bzip2_writer.h"
#include "base/shared.h"

namespace {

struct Source {
    const Bytes* data;
    size_t position;
};

int ReadSource(void* context, void* buffer, uint32_t count)
{
    auto* s = static_cast<Source*>(context);
    if (s->position + count > s->data->size())
        return 1;
    std::memcpy(buffer, s->data->data() + s->position, count);
    s->position += count;
    return 0;
}

int CountSink(void* context, const void* data, uint32_t count)
{
    auto* total = static_cast<uint32_t*>(context);
    *total = RollingSum(*total, data, count);
    return 0;
}

uint32_t Ours(const Bytes& unit)
{
    Source source{&unit, 0};
    DecodeSource s = {ReadSource, &source, 0};
    uint32_t sum = 0;
    DecodeTarget t = {nullptr, 0, CountSink, &sum, nullptr, nullptr};
    if (DecodeUnit(&s, uint32_t(unit.size()), &t) != DecodeOk)
        std::puts("our decoder failed");
    return sum;
}

uint32_t Library(const Bytes& unit)
{
    bz_stream bz = bz_stream();
    BZ2_bzDecompressInit(&bz, 0, 0);
    Bytes input(DecodeInputSize), output(DecodeOutputSize);
    Source source{&unit, 1};
    uint32_t remaining = uint32_t(unit.size()) - 1, sum = 0;
    int code = BZ_OK;
    while (remaining && code == BZ_OK) {
        uint32_t n = std::min(remaining, DecodeInputSize);
        ReadSource(&source, input.data(), n);
        remaining -= n;
        bz.next_in = reinterpret_cast<char*>(input.data());
        bz.avail_in = n;
        bool full = false;
        while ((bz.avail_in || full) && code == BZ_OK) {
            bz.next_out = reinterpret_cast<char*>(output.data());
            bz.avail_out = DecodeOutputSize;
            code = BZ2_bzDecompress(&bz);
            uint32_t produced = DecodeOutputSize - bz.avail_out;
            CountSink(&sum, output.data(), produced);
            full = produced == DecodeOutputSize;
        }
    }
    if (code != BZ_STREAM_END)
        std::puts("libbz2 failed");
    BZ2_bzDecompressEnd(&bz);
    return sum;
}

template <typename F> double Seconds(F f, uint32_t* result)
{
    auto start = std::chrono::steady_clock::now();
    *result = f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    return d.count();
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t half = 10u << 20;
    std::mt19937 random(2026);
    Bytes data = Generate(random, half);
    std::vector<std::filesystem::path> files;
    if (argc > 1) {
        data.clear();
        for (int i = 1; i < argc; ++i)
            files.emplace_back(argv[i]);
    } else {
        for (const auto& e : std::filesystem::directory_iterator("/usr/bin"))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        data.insert(data.end(), std::istreambuf_iterator<char>(in), {});
        if (argc == 1 && data.size() >= 2 * half)
            break;
    }
    if (argc == 1)
        data.resize(std::min(data.size(), 2 * half));

    unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
    Bytes unit(size + 1);
    unit[0] = MethodBzip2;
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(unit.data() + 1), &size,
                             reinterpret_cast<char*>(data.data()), unsigned(data.size()), 9, 0, 0);
    unit.resize(size + 1);

    uint32_t ours = 0, library = 0;
    // The best of five runs each, taken in turns: the machine's load shifts over time.
    double libraryTime = 1e9, ourTime = 1e9;
    for (int i = 0; i < 5; ++i) {
        libraryTime = std::min(libraryTime, Seconds([&] { return Library(unit); }, &library));
        ourTime = std::min(ourTime, Seconds([&] { return Ours(unit); }, &ours));
    }
    std::printf("%zu bytes (%u coded): libbz2 %.3f s, ours %.3f s (%.2fx)%s\n", data.size(), size,
                libraryTime, ourTime, ourTime / libraryTime,
                ours == library && ours == RollingSum(0, data.data(), uint32_t(data.size()))
                    ? ""
                    : ", OUTPUTS DIFFER");
    return ours == library ? 0 : 1;
}
