// zlib (zopfli) and bzip2 coding for the archive (see codec.h).
#include "codec.h"

#include <bzlib.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <cstdlib>
#include <memory>

namespace pkg {
namespace {

Bytes zlibEncode(const Bytes& data, const CodecOptions& options) {
    if (options.fast) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        Bytes out(size);
        if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
            throw Failure("zlib could not code the data");
        out.resize(size);
        return out;
    }
    ZopfliOptions zo;
    ZopfliInitOptions(&zo);
    zo.numiterations = options.zopfliIterations;
    unsigned char* out = nullptr;
    size_t outSize = 0;
    ZopfliCompress(&zo, ZOPFLI_FORMAT_ZLIB, data.data(), data.size(), &out, &outSize);
    std::unique_ptr<unsigned char, decltype(&std::free)> hold(out, &std::free);
    if (!out && !data.empty()) throw Failure("zopfli could not code the data");
    return Bytes(out, out + outSize);
}

Bytes bzip2Encode(const Bytes& data) {
    // bzip2's documented bound: 1% more than the input plus 600 bytes.
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 601);
    Bytes out(size);
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                      const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                      static_cast<unsigned int>(data.size()), 9, 0, 0);
    if (rc != BZ_OK) throw Failure("bzip2 could not code the data (code " + std::to_string(rc) + ")");
    out.resize(size);
    return out;
}

Bytes withMethod(unsigned char method, const Bytes& coded) {
    Bytes out;
    out.reserve(coded.size() + 1);
    out.push_back(method);
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

const char* zlibCodeName(int rc) {
    switch (rc) {
    case Z_NEED_DICT: return "needs a preset dictionary";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "out of memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_STREAM_ERROR: return "stream error";
    default: return "error";
    }
}

std::size_t zlibDecode(const std::uint8_t* in, std::size_t n, const Sink& sink, const std::string& what) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Failure(what + ": zlib cannot start");
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    std::uint8_t buf[65536];
    for (;;) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        int rc = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out != sizeof buf) sink(buf, sizeof buf - z.avail_out);
        if (rc == Z_STREAM_END) return n - z.avail_in;
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            throw Failure(what + ": the zlib stream ends before its end marker (" + std::to_string(n) + " coded bytes)");
        if (rc != Z_OK)
            throw Failure(what + ": zlib " + zlibCodeName(rc) + " (code " + std::to_string(rc) + ") after " +
                          std::to_string(n - z.avail_in) + " coded bytes" + (z.msg ? std::string(": ") + z.msg : ""));
    }
}

std::size_t bzip2Decode(const std::uint8_t* in, std::size_t n, const Sink& sink, const std::string& what) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) throw Failure(what + ": bzip2 cannot start");
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> end(&b, BZ2_bzDecompressEnd);
    b.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    b.avail_in = static_cast<unsigned int>(n);
    char buf[65536];
    for (;;) {
        b.next_out = buf;
        b.avail_out = sizeof buf;
        int rc = BZ2_bzDecompress(&b);
        if (b.avail_out != sizeof buf) sink(reinterpret_cast<std::uint8_t*>(buf), sizeof buf - b.avail_out);
        if (rc == BZ_STREAM_END) return n - b.avail_in;
        if (rc != BZ_OK)
            throw Failure(what + ": bzip2 error (code " + std::to_string(rc) + ") after " +
                          std::to_string(n - b.avail_in) + " coded bytes");
        if (b.avail_in == 0 && b.avail_out != 0)
            throw Failure(what + ": the bzip2 stream ends before its end marker (" + std::to_string(n) + " coded bytes)");
    }
}

}  // namespace

const char* methodName(unsigned method) {
    switch (method) {
    case MethodZlib: return "zlib";
    case MethodBzip2: return "bzip2";
    default: return "unknown";
    }
}

Bytes encodeStream(const Bytes& data, Coding coding, const CodecOptions& options) {
    if (coding == Coding::Stored) throw Failure("a file stream cannot be stored uncoded; use zlib or bzip2");
    if (data.empty()) return Bytes{MethodZlib};
    if (coding == Coding::Zlib) return withMethod(MethodZlib, zlibEncode(data, options));
    if (coding == Coding::Bzip2) return withMethod(MethodBzip2, bzip2Encode(data));
    Bytes z = zlibEncode(data, options);
    Bytes b = bzip2Encode(data);
    return b.size() < z.size() ? withMethod(MethodBzip2, b) : withMethod(MethodZlib, z);
}

BlockPayload encodeBlock(const Bytes& record, Coding coding, const CodecOptions& options) {
    if (coding == Coding::Stored || record.empty()) return {0, record};
    Bytes stream = encodeStream(record, coding, options);
    if (coding == Coding::Best && CodedPayloadHeaderSize - 1 + stream.size() >= record.size()) return {0, record};
    ByteWriter out;
    out.u32(static_cast<std::uint32_t>(record.size()));
    out.raw(stream);
    return {BlockCoded, out.bytes()};
}

std::size_t decodeStream(const std::uint8_t* in, std::size_t n, const Sink& sink, const std::string& what) {
    if (n == 0) throw Failure(what + ": the stream has no method byte");
    if (n == 1) return 1;  // the method byte alone: empty contents
    switch (in[0]) {
    case MethodZlib: return 1 + zlibDecode(in + 1, n - 1, sink, what);
    case MethodBzip2: return 1 + bzip2Decode(in + 1, n - 1, sink, what);
    default: throw Failure(what + ": unknown coding method " + std::to_string(in[0]));
    }
}

Bytes decodeToBytes(const std::uint8_t* in, std::size_t n, const std::string& what) {
    Bytes out;
    decodeStream(in, n, [&](const std::uint8_t* p, std::size_t k) { out.insert(out.end(), p, p + k); }, what);
    return out;
}

}  // namespace pkg
