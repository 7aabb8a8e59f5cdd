// The decoding core: both methods into memory and into a sink, result codes,
// the codec status, the empty stream, and output that a full buffer would have kept
// inside the decoder.
#include <gtest/gtest.h>

#include <zlib.h>

#include "archive/bzip2_crc.h"
#include "bzip2_random.h"
#include "codec_helpers.h"
#include "core/decode.h"
#include "core/globals.h"
#include "base/shared.h"

namespace {

struct MemoryFile {
    Bytes data;
    size_t position = 0;
    size_t failAfter = SIZE_MAX;  // reads beyond this many bytes fail
};

int ReadMemory(void* context, void* buffer, uint32_t count)
{
    auto* f = static_cast<MemoryFile*>(context);
    if (f->position + count > f->data.size() || f->position + count > f->failAfter)
        return 1;
    std::memcpy(buffer, f->data.data() + f->position, count);
    f->position += count;
    return 0;
}

struct Sink {
    Bytes written;
    size_t calls = 0;
    bool fail = false;
};

int WriteSink(void* context, const void* data, uint32_t count)
{
    auto* s = static_cast<Sink*>(context);
    ++s->calls;
    if (s->fail)
        return 2;
    auto* p = static_cast<const unsigned char*>(data);
    s->written.insert(s->written.end(), p, p + count);
    return 0;
}

Bytes Sample(size_t size)
{
    Bytes b(size);
    uint32_t x = 12345;
    for (auto& c : b) {
        x = x * 1103515245 + 12345;
        c = uint8_t("installer archive "[(x >> 16) % 18]);
    }
    return b;
}

// The status of the last decoding of ToMemory or ToSink (DecodeTarget::status).
uint32_t CodecStatus;

int ToMemory(MemoryFile& file, uint32_t codedLength, Bytes& out)
{
    DecodeSource s = {ReadMemory, &file, uint32_t(file.data.size())};
    DecodeTarget t = {out.data(), uint32_t(out.size()), nullptr, nullptr, nullptr, nullptr, 0};
    int result = DecodeUnit(&s, codedLength, &t);
    CodecStatus = t.status;
    return result;
}

int ToSink(MemoryFile& file, uint32_t codedLength, Sink& sink, uint32_t* count, uint32_t* sum)
{
    DecodeSource s = {ReadMemory, &file, uint32_t(file.data.size())};
    DecodeTarget t = {nullptr, 0, WriteSink, &sink, count, sum, 0};
    int result = DecodeUnit(&s, codedLength, &t);
    CodecStatus = t.status;
    return result;
}

TEST(RollingSum, RotatesAndAdds)
{
    EXPECT_EQ(RollingSum(0, "abc", 3), 0x2ABu);
    const unsigned char top[] = {0};
    EXPECT_EQ(RollingSum(0x80000000u, top, 1), 1u);
    EXPECT_EQ(RollingSum(0x80000001u, "\x01", 1), 4u);
    EXPECT_EQ(RollingSum(7, "", 0), 7u);
}

TEST(Decode, ZlibAcceptsTheOldVersionText)
{
    // zlib compares only the first character of the version; the stream record size is
    // that of the library in use.
    z_stream z = z_stream();
    ASSERT_EQ(inflateInit_(&z, "1.1.3", int(sizeof(z_stream))), Z_OK);
    inflateEnd(&z);
    z = z_stream();
    EXPECT_EQ(inflateInit_(&z, "2.0", int(sizeof(z_stream))), Z_VERSION_ERROR);
}

TEST(Decode, BothMethodsToMemoryAndToSink)
{
    Bytes data = Sample(100000);
    for (unsigned char method : {MethodZlib, MethodBzip2}) {
        Bytes unit = CodedUnit(method, data);
        MemoryFile file{unit};
        Bytes out(data.size());
        EXPECT_EQ(ToMemory(file, uint32_t(unit.size()), out), DecodeOk) << int(method);
        EXPECT_EQ(out, data);
        EXPECT_EQ(CodecStatus, 0u);

        MemoryFile again{unit};
        Sink sink;
        uint32_t count = 99, sum = 99;
        EXPECT_EQ(ToSink(again, uint32_t(unit.size()), sink, &count, &sum), DecodeOk);
        EXPECT_EQ(sink.written, data);
        EXPECT_EQ(count, data.size());
        EXPECT_EQ(sum, RollingSum(0, data.data(), uint32_t(data.size())));
        EXPECT_EQ(again.position, unit.size());
    }
}

// A run of zeros takes a few hundred coded bytes but yields many output buffers from
// the last piece of input: none of it may stay inside the decoder.
TEST(Decode, LastInputPieceThatFillsManyBuffers)
{
    for (size_t size : {size_t(12288), size_t(12289), size_t(3 * 12288), size_t(1000000)}) {
        for (unsigned char method : {MethodZlib, MethodBzip2}) {
            Bytes data(size, 0);
            Bytes unit = CodedUnit(method, data);
            MemoryFile file{unit};
            Sink sink;
            uint32_t count = 0;
            ASSERT_EQ(ToSink(file, uint32_t(unit.size()), sink, &count, nullptr), DecodeOk);
            EXPECT_EQ(count, size) << size << " method " << int(method);
            EXPECT_EQ(sink.written.size(), size);
        }
    }
}

TEST(Decode, EmptyStreamAndZeroCount)
{
    // Coded length 1: the method byte alone; nothing is written, count and sum are 0.
    MemoryFile file{{MethodZlib}};
    Sink sink;
    uint32_t count = 5, sum = 5;
    EXPECT_EQ(ToSink(file, 1, sink, &count, &sum), DecodeOk);
    EXPECT_EQ(sink.calls, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(sum, 0u);
    // A zero count succeeds before the method is looked at.
    MemoryFile odd{{3}};
    EXPECT_EQ(ToSink(odd, 1, sink, nullptr, nullptr), DecodeOk);
}

TEST(Decode, ResultCodesAndStatus)
{
    Bytes data = Sample(5000);
    Bytes zunit = CodedUnit(MethodZlib, data);
    Bytes bunit = CodedUnit(MethodBzip2, data);

    // Unknown method.
    MemoryFile m3{CodedUnit(3, data)};
    Bytes out(data.size());
    EXPECT_EQ(ToMemory(m3, uint32_t(m3.data.size()), out), DecodeCodecError);
    EXPECT_EQ(CodecStatus, 0u);

    // No method byte at all.
    MemoryFile none{{}};
    EXPECT_EQ(ToMemory(none, 10, out), DecodeCodecError);

    // Damaged streams: the decoding call's place and the library's code.
    Bytes bad = zunit;
    bad[1] ^= 0xFF;  // the zlib header
    MemoryFile zbad{bad};
    EXPECT_EQ(ToMemory(zbad, uint32_t(bad.size()), out), DecodeCodecError);
    EXPECT_EQ(CodecStatus, (0x31u << 8) | (uint32_t(Z_DATA_ERROR) & 0xFF));
    MemoryFile zbadFile{bad};
    Sink sink;
    EXPECT_EQ(ToSink(zbadFile, uint32_t(bad.size()), sink, nullptr, nullptr), DecodeCodecError);
    EXPECT_EQ(CodecStatus >> 8, 0x11u);
    Bytes bbad = bunit;
    bbad[1] = 'X';  // the bzip2 signature
    MemoryFile bzbad{bbad};
    EXPECT_EQ(ToMemory(bzbad, uint32_t(bbad.size()), out), DecodeCodecError);
    EXPECT_EQ(CodecStatus, (0x41u << 8) | (uint32_t(BZ_DATA_ERROR_MAGIC) & 0xFF));
    MemoryFile bzbadFile{bbad};
    EXPECT_EQ(ToSink(bzbadFile, uint32_t(bbad.size()), sink, nullptr, nullptr), DecodeCodecError);
    EXPECT_EQ(CodecStatus >> 8, 0x21u);

    // A read that fails part way.
    MemoryFile cut{zunit};
    cut.failAfter = 10;
    EXPECT_EQ(ToMemory(cut, uint32_t(zunit.size()), out), DecodeReadFailed);

    // A write that fails.
    MemoryFile file{zunit};
    Sink failing;
    failing.fail = true;
    EXPECT_EQ(ToSink(file, uint32_t(zunit.size()), failing, nullptr, nullptr), DecodeWriteFailed);

    // Success clears the status again.
    MemoryFile good{zunit};
    EXPECT_EQ(ToMemory(good, uint32_t(zunit.size()), out), DecodeOk);
    EXPECT_EQ(CodecStatus, 0u);
}

// A destination smaller than the output is a codec error, never a write past it nor an
// endless loop.
TEST(Decode, DestinationTooSmall)
{
    Bytes data = Sample(50000);
    for (unsigned char method : {MethodZlib, MethodBzip2}) {
        Bytes unit = CodedUnit(method, data);
        MemoryFile file{unit};
        Bytes out(1000 + 16, 0xEE);
        DecodeSource s = {ReadMemory, &file, 0};
        DecodeTarget t = {out.data(), 1000, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(DecodeUnit(&s, uint32_t(unit.size()), &t), DecodeCodecError) << int(method);
        for (size_t i = 1000; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE);
    }
}

TEST(Decode, StopsAtStreamEndAndWhenBytesRunOut)
{
    Bytes data = Sample(3000);
    Bytes unit = CodedUnit(MethodZlib, data);
    // Bytes after the stream's end are not used.
    Bytes padded = unit;
    padded.resize(unit.size() + 20000, 0xAB);
    MemoryFile file{padded};
    Bytes out(data.size());
    EXPECT_EQ(ToMemory(file, uint32_t(padded.size()), out), DecodeOk);
    EXPECT_EQ(out, data);
    // A coded length that stops early ends the decoding without error.
    MemoryFile shortFile{unit};
    Sink sink;
    uint32_t count = 0;
    EXPECT_EQ(ToSink(shortFile, uint32_t(unit.size()) - 4, sink, &count, nullptr), DecodeOk);
    EXPECT_LE(count, data.size());
    // Coded length 0: the size of the source counts.
    MemoryFile zero{unit};
    DecodeSource s = {ReadMemory, &zero, uint32_t(unit.size() - 1)};
    Bytes out2(data.size());
    DecodeTarget t = {out2.data(), uint32_t(out2.size()), nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(DecodeUnit(&s, 0, &t), DecodeOk);
    EXPECT_EQ(out2, data);
}

// The installer's bzip2 decoder computes its CRC table instead of linking the library's copy:
// the two must agree entry for entry, or every bzip2 stream fails its block check.
extern "C" unsigned int BZ2_crc32Table[256];

TEST(Bzip2Table, ComputedTableIsTheLibrarys)
{
    uint32_t table[256];
    FillBzip2CrcTable(table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], BZ2_crc32Table[i]) << i;
}

// Its table of randomised blocks comes from the library's source, made 16-bit at setup: a
// value that differs would corrupt every randomised block.
extern "C" int BZ2_rNums[512];

TEST(Bzip2Table, RandomTableIsTheLibrarys)
{
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(int(Bzip2RandomTable[i]), BZ2_rNums[i]) << i;
}

}  // namespace
