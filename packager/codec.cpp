// zlib (libdeflate, zopfli) and bzip2 coding for the archive (see codec.h). Decoding is
// the archive library's (installer/archive/decode.h).
#include "codec.h"

#include "archive/chunks.h"

#include <bzlib.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <libdeflate.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <memory>

namespace pkg {
namespace {

// The processor time of the calling thread: what a coder costs, whatever else the machine runs.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Adds the processor time since construction to one of the stats' clocks.
class Timed {
public:
    Timed(CodecStats* stats, CodecClock clock)
        : stats_(stats), clock_(clock), start_(threadSeconds())
    {
    }
    ~Timed()
    {
        if (stats_)
            stats_->seconds[clock_] += threadSeconds() - start_;
    }

private:
    CodecStats* stats_;
    CodecClock clock_;
    double start_;
};

// One libdeflate compressor per level and thread: allocating the densest levels costs more
// than coding a small file.
libdeflate_compressor* compressorFor(int level)
{
    struct Cache {
        libdeflate_compressor* c[13] = {};
        ~Cache()
        {
            for (auto* p : c)
                libdeflate_free_compressor(p);
        }
    };
    thread_local Cache cache;
    if (!cache.c[level])
        cache.c[level] = libdeflate_alloc_compressor(level);
    if (!cache.c[level])
        throw Failure("libdeflate could not start (out of memory)");
    return cache.c[level];
}

Bytes deflateEncode(const Bytes& data, int level)
{
    libdeflate_compressor* c = compressorFor(level);
    Bytes out(libdeflate_zlib_compress_bound(c, data.size()));
    std::size_t n = libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
    if (n == 0)
        throw Failure("libdeflate could not code the data");
    out.resize(n);
    return out;
}

Bytes zopfliEncode(const Bytes& data, const CodecOptions& options)
{
    ZopfliOptions zo;
    ZopfliInitOptions(&zo);
    zo.numiterations = options.zopfliIterations;
    unsigned char* out = nullptr;
    size_t outSize = 0;
    ZopfliCompress(&zo, ZOPFLI_FORMAT_ZLIB, data.data(), data.size(), &out, &outSize);
    std::unique_ptr<unsigned char, decltype(&std::free)> hold(out, &std::free);
    if (!out && !data.empty())
        throw Failure("zopfli could not code the data");
    return Bytes(out, out + outSize);
}

// libdeflate's levels 10 to 12 search for the cheapest parse and cost two to four times
// level 9 for about 2 % less; level 9 is already denser than zlib's -9, and faster.
constexpr int kDenseLevel = 9;
constexpr int kFastLevel = 6;

Bytes zlibEncode(const Bytes& data, const CodecOptions& options, CodecStats* stats)
{
    Bytes dense;
    {
        Timed t(stats, ClockDeflate);
        dense = deflateEncode(data, options.fast ? kFastLevel : kDenseLevel);
    }
    if (!options.best)
        return dense;
    // zopfli is usually a little smaller, but not on every input: the smaller one is kept.
    Timed t(stats, ClockZopfli);
    Bytes z = zopfliEncode(data, options);
    return z.size() < dense.size() ? z : dense;
}

// Below this size bzip2 seldom beats deflate, and then by a few bytes, for as much time as
// it takes on files ten times larger.
constexpr std::size_t kBzip2SmallestUseful = 16 * 1024;
// Up to this size bzip2 runs on the whole file; above it, on a sample of this size first.
constexpr std::size_t kBzip2Sample = 64 * 1024;
constexpr std::size_t kSamplePieces = 4;

// The block size in units of 100 000 bytes: the smallest that holds the whole file in one
// block (the same coded bytes as -9 for such a file, with less memory to set up), at most 9.
int bzip2BlockSize(std::size_t size)
{
    std::size_t blocks = size / 99000 + 1;
    return static_cast<int>(std::min<std::size_t>(blocks, 9));
}

Bytes bzip2Code(const Bytes& data)
{
    // bzip2's documented bound: 1% more than the input plus 600 bytes.
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 601);
    Bytes out(size);
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                      const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                      static_cast<unsigned int>(data.size()),
                                      bzip2BlockSize(data.size()), 0, 0);
    if (rc != BZ_OK)
        throw Failure("bzip2 could not code the data (code " + std::to_string(rc) + ")");
    out.resize(size);
    return out;
}

Bytes bzip2Encode(const Bytes& data, CodecStats* stats)
{
    Timed t(stats, ClockBzip2);
    return bzip2Code(data);
}

// True when bzip2 beats deflate by more than 1/64 on a sample of `data`: pieces taken at
// its start, its end and evenly between, so that a file whose kind changes along the way
// (text then noise, a program then its resources) is judged on all of it.
bool bzip2WinsSample(const Bytes& data, CodecStats* stats)
{
    Timed t(stats, ClockTrial);
    constexpr std::size_t piece = kBzip2Sample / kSamplePieces;
    Bytes sample;
    sample.reserve(kBzip2Sample);
    for (std::size_t i = 0; i < kSamplePieces; ++i) {
        std::size_t at = (data.size() - piece) * i / (kSamplePieces - 1);
        sample.insert(sample.end(), data.begin() + at, data.begin() + at + piece);
    }
    // A middle level is enough to rank the two coders, at a fraction of level 9's time.
    std::size_t deflated = deflateEncode(sample, kFastLevel).size();
    std::size_t size = bzip2Code(sample).size();
    return size < deflated - deflated / 64;
}

Bytes withMethod(unsigned char method, const Bytes& coded)
{
    Bytes out;
    out.reserve(coded.size() + 1);
    out.push_back(method);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

}  // namespace

const char* methodName(unsigned method)
{
    switch (method) {
    case MethodZlib:
        return "zlib";
    case MethodBzip2:
        return "bzip2";
    default:
        return "unknown";
    }
}

Bytes encodeStream(const Bytes& data, Coding coding, const CodecOptions& options, CodecStats* stats)
{
    CodecStats local;
    CodecStats* st = stats ? stats : &local;
    if (coding == Coding::Stored)
        throw Failure("a file stream cannot be stored uncoded; use zlib or bzip2");
    if (data.empty())
        return Bytes{MethodZlib};
    if (coding == Coding::Zlib) {
        ++st->zlib;
        return withMethod(MethodZlib, zlibEncode(data, options, st));
    }
    if (coding == Coding::Bzip2) {
        ++st->bzip2;
        return withMethod(MethodBzip2, bzip2Encode(data, st));
    }
    // A quick trial: data that deflate's fastest level cannot shrink (already compressed,
    // random) is not worth either dense coder.
    std::size_t trial;
    {
        Timed t(st, ClockTrial);
        trial = deflateEncode(data, 1).size();
    }
    if (trial >= data.size() - data.size() / 100) {
        ++st->stored;
        Timed t(st, ClockTrial);
        return withMethod(MethodZlib, deflateEncode(data, 0));
    }
    Bytes z = zlibEncode(data, options, st);
    // bzip2 runs where it may win by enough to pay for its time (it codes several times
    // slower than deflate): never for --fast nor on small files, and on a large file only
    // when it won on a sample. Whatever the sample said, the smaller stream is kept.
    bool tryBzip2 = !options.fast && data.size() >= kBzip2SmallestUseful &&
                    (data.size() <= kBzip2Sample || bzip2WinsSample(data, st));
    if (!tryBzip2) {
        ++st->zlib;
        return withMethod(MethodZlib, z);
    }
    Bytes b = bzip2Encode(data, st);
    if (b.size() < z.size()) {
        ++st->bzip2;
        return withMethod(MethodBzip2, b);
    }
    ++st->zlib;
    return withMethod(MethodZlib, z);
}

BlockPayload encodeBlock(const Bytes& record, Coding coding, const CodecOptions& options)
{
    if (coding == Coding::Stored || record.empty())
        return {0, record};
    Bytes stream = encodeStream(record, coding, options);
    if (coding == Coding::Best && CodedPayloadHeaderSize - 1 + stream.size() >= record.size())
        return {0, record};
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(record.size()));
    out.raw(stream);
    return {BlockCoded, out.bytes()};
}

}  // namespace pkg

namespace pkg {

Bytes encodeLzmaChunk(const Bytes& data, std::uint32_t dictionaryLimit)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6))
        throw Failure("the LZMA coder refused its preset");
    std::uint32_t dictionary = 1u << 16;
    while (dictionary < data.size() && dictionary < dictionaryLimit)
        dictionary <<= 1;
    options.dict_size = std::min(dictionary, std::max<std::uint32_t>(dictionaryLimit, 1u << 16));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(LzmaPropertiesSize);
    if (lzma_properties_encode(filters, out.data()) != LZMA_OK)
        throw Failure("the LZMA coder cannot describe its properties");
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK)
        throw Failure("the LZMA coder cannot start (out of memory?)");
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&s, lzma_end);
    s.next_in = data.data();
    s.avail_in = data.size();
    out.resize(LzmaPropertiesSize + data.size() / 2 + 4096);
    std::size_t used = LzmaPropertiesSize;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() + out.size() / 2);
        s.next_out = out.data() + used;
        s.avail_out = out.size() - used;
        lzma_ret r = lzma_code(&s, LZMA_FINISH);
        used = out.size() - s.avail_out;
        if (r == LZMA_STREAM_END)
            break;
        if (r != LZMA_OK)
            throw Failure("the LZMA coder failed (code " + std::to_string(int(r)) + ")");
    }
    out.resize(used);
    if (out.size() > 0xFFFFFFFFu)
        throw Failure("a solid chunk codes to more than 4 GiB");
    return out;
}

Bytes decodeLzmaChunk(const std::uint8_t* in, std::size_t n, std::uint32_t decodedSize,
                      const std::string& what)
{
    MemoryBytes cursor{in, uint32_t(n)};
    DecodeSource source = MemorySource(&cursor);
    ChunkView view{0, 0, 1, 0, static_cast<std::uint32_t>(n), decodedSize, ChunkLzma};
    ChunkDecoder d;
    Bytes out(decodedSize);
    int code = ChunkOpen(&d, &source, view);
    DecodeTarget target{out.data(), decodedSize, nullptr, nullptr, nullptr, nullptr};
    if (code == DecodeOk)
        code = ChunkRead(&d, decodedSize, &target);
    ChunkClose(&d);
    if (code != DecodeOk)
        throw Failure(what + ": the LZMA chunk does not decode (" +
                      (code == DecodeReadFailed ? std::string("its coded bytes end early")
                                                : "damaged, code " + std::to_string(code)) +
                      ")");
    return out;
}

}  // namespace pkg
