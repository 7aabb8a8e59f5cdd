// The installer's own bzip2 decoder, judged against libbz2: every stream is decoded through
// DecodeUnit and through the library the way the installer drove it before (8192-byte input
// pieces, into memory or 12288-byte output pieces), and the two must agree on the result,
// the decoding status, the output and the reads of the source. Streams come from libbz2 (a seeded
// generator of data), from a small writer that damages one field of a block at a time, and
// from seeded truncations and bit flips. This program is built with AddressSanitizer and
// UndefinedBehaviorSanitizer.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <functional>
#include <random>
#include <string>

#include "bzip2_judge.h"
#include "bzip2_writer.h"
#include "base/shared.h"

namespace {

// Decodes `unit` both ways and compares. In memory mode only the result and the status are
// compared on failure (the bytes of a failed block are of no use to anyone); on success
// the output must be the same, and so must the reads of the source.
void ExpectSameAsLibbz2(const Bytes& unit, uint32_t codedLength, Mode mode, const std::string& what)
{
    Outcome judge = Libbz2Decode(unit, codedLength, mode);
    Outcome ours = OurDecode(unit, codedLength, mode);
    ASSERT_FALSE(ours.overrun) << what << ": written past the destination";
    ASSERT_EQ(ours.result, judge.result) << what;
    ASSERT_EQ(ours.status, judge.status) << what << std::hex << " status 0x" << ours.status;
    if (judge.result != DecodeOk)
        return;
    if (mode.sink) {
        ASSERT_EQ(ours.output, judge.output) << what;
        EXPECT_EQ(ours.count, judge.count) << what;
        EXPECT_EQ(ours.checksum, judge.checksum) << what;
    } else {
        ours.output.resize(judge.output.size());
        ASSERT_EQ(ours.output, judge.output) << what;
    }
    EXPECT_EQ(ours.reads, judge.reads) << what;
}

Bytes Libbz2Stream(const Bytes& data, int level)
{
    unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
    Bytes out(size);
    char none = 0;  // the library refuses a null source, even for no bytes
    char* source =
        data.empty() ? &none : reinterpret_cast<char*>(const_cast<unsigned char*>(data.data()));
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                                       unsigned(data.size()), level, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

Bytes Unit(const Bytes& stream)
{
    Bytes unit{MethodBzip2};
    unit.insert(unit.end(), stream.begin(), stream.end());
    return unit;
}

TEST(Bzip2Decoder, DecodesWhatLibbz2Codes)
{
    struct Case {
        size_t size;
        int level;
    };
    const Case cases[] = {{0, 9},      {1, 1},      {4, 9},      {5, 9},      {259, 1},
                          {260, 2},    {5000, 1},   {99999, 1},  {100000, 1}, {180000, 1},
                          {250000, 2}, {400000, 3}, {700000, 9}, {950000, 9}, {2500000, 5}};
    std::mt19937 random(20261217);
    for (const Case& c : cases) {
        Bytes data = Generate(random, c.size);
        Bytes unit = Unit(Libbz2Stream(data, c.level));
        std::string what = "size " + std::to_string(c.size) + " level " + std::to_string(c.level);
        uint32_t length = uint32_t(unit.size());

        Outcome memory = OurDecode(unit, length, {false, uint32_t(data.size())});
        ASSERT_EQ(memory.result, DecodeOk) << what;
        ASSERT_EQ(memory.status, 0u) << what;
        ASSERT_EQ(memory.output, data) << what;

        // To a sink; for the odd sizes with coded length 0 (the size of the source).
        Outcome sink = OurDecode(unit, c.size % 2 ? 0 : length, {true, 0});
        ASSERT_EQ(sink.result, DecodeOk) << what;
        ASSERT_EQ(sink.output, data) << what;
        EXPECT_EQ(sink.count, data.size()) << what;
        EXPECT_EQ(sink.checksum, RollingSum(0, data.data(), uint32_t(data.size()))) << what;

        // Bytes after the stream are not read beyond the piece that holds its end; a
        // destination one byte short fails as the library's decoding did.
        Bytes padded = unit;
        padded.resize(unit.size() + 3 * DecodeInputSize + 17, 0x5A);
        ExpectSameAsLibbz2(padded, uint32_t(padded.size()), {true, 0}, what + " padded");
        if (!data.empty())
            ExpectSameAsLibbz2(unit, length, {false, uint32_t(data.size() - 1)}, what + " short");
    }
}

// A block planned from `text` in one field changed; each must fail (or not) as libbz2 does,
// with the code given.
TEST(Bzip2Decoder, HostileBlocksFailAsLibbz2Does)
{
    const Bytes text(reinterpret_cast<const unsigned char*>("abracadabra, abracadabra!!!!!!!!"),
                     reinterpret_cast<const unsigned char*>("abracadabra, abracadabra!!!!!!!!") +
                         32);
    const Bytes stored = CodeRuns(text);
    const uint32_t crc = Bzip2Crc(text);
    auto repeated = [](int symbol, size_t n) { return std::vector<int>(n, symbol); };
    struct Case {
        const char* name;
        int level;
        std::function<void(Bzip2Block&)> change;
        int code;  // libbz2's, 0 for success
    };
    const Case cases[] = {
        {"plain", 1, [](Bzip2Block&) {}, BZ_OK},
        {"origin at the block's length", 1,
         [&](Bzip2Block& b) { b.origin = uint32_t(stored.size()); }, BZ_DATA_ERROR},
        {"origin past the level's limit", 1, [](Bzip2Block& b) { b.origin = 100011; },
         BZ_DATA_ERROR},
        {"no byte in the map", 1, [](Bzip2Block& b) { b.used.clear(); }, BZ_DATA_ERROR},
        {"one table", 1, [](Bzip2Block& b) { b.tables = 1; }, BZ_DATA_ERROR},
        {"seven tables", 1, [](Bzip2Block& b) { b.tables = 7; }, BZ_DATA_ERROR},
        {"no selector", 1,
         [](Bzip2Block& b) {
             b.selectorCount = 0;
             b.selectorFronts.clear();
         },
         BZ_DATA_ERROR},
        {"selector beyond the tables", 1, [](Bzip2Block& b) { b.selectorFronts[0] = 2; },
         BZ_DATA_ERROR},
        {"18,003 selectors (the rest ignored)", 1,
         [](Bzip2Block& b) {
             b.selectorCount = 18003;
             b.selectorFronts.resize(18003, 1);
         },
         BZ_OK},
        {"32,767 selectors", 1,
         [](Bzip2Block& b) {
             b.selectorCount = 32767;
             b.selectorFronts.resize(32767, 1);
         },
         BZ_OK},
        {"too few selectors", 1,
         [&](Bzip2Block& b) {
             std::vector<int> more = repeated(2, 60);
             b.symbols.insert(b.symbols.begin(), more.begin(), more.end());
         },
         BZ_DATA_ERROR},
        {"code length 0", 1, [](Bzip2Block& b) { b.lengths[1][2] = 0; }, BZ_DATA_ERROR},
        {"code length 21", 1, [](Bzip2Block& b) { b.lengths[1][3] = 21; }, BZ_DATA_ERROR},
        {"start length 0", 1, [](Bzip2Block& b) { b.lengths[0].assign(b.lengths[0].size(), 0); },
         BZ_DATA_ERROR},
        {"no code matches (incomplete set)", 1,
         [](Bzip2Block& b) {
             for (auto& t : b.lengths) {
                 t.assign(t.size(), 20);
                 t[0] = 1;
             }
             b.symbols = {0};  // RUNA, then a string of 21 bits no code takes
             b.tail = "111111111111111111111111";
         },
         BZ_DATA_ERROR},
        {"over-full set", 1,
         [](Bzip2Block& b) {
             for (auto& t : b.lengths)
                 t.assign(t.size(), 1);
             b.symbols = {1, 0, 1, 0};  // the symbols the two codes of length 1 name
         },
         BZ_DATA_ERROR},
        {"end without data", 1,
         [](Bzip2Block& b) {
             b.symbols = {int(b.used.size()) + 1};
             b.origin = 0;
         },
         BZ_DATA_ERROR},
        {"run of 22 digits", 9,
         [](Bzip2Block& b) {
             b.symbols = std::vector<int>(22, 0);
             b.symbols.push_back(int(b.used.size()) + 1);
         },
         BZ_DATA_ERROR},
        {"run past the block", 1,
         [](Bzip2Block& b) {
             b.symbols.clear();
             for (uint32_t z = 100001; z > 0; z = (z - 1) / 2)
                 b.symbols.push_back((z - 1) % 2 == 0 ? 0 : 1);
             b.symbols.push_back(int(b.used.size()) + 1);
             FitSelectors(b);
         },
         BZ_DATA_ERROR},
        {"a run that fills the block", 1,
         [](Bzip2Block& b) {
             b.symbols.clear();
             for (uint32_t z = 100000; z > 0; z = (z - 1) / 2)
                 b.symbols.push_back((z - 1) % 2 == 0 ? 0 : 1);
             b.symbols.push_back(int(b.used.size()) + 1);
             FitSelectors(b);
         },
         BZ_DATA_ERROR},  // the right length, but not the block's check value
        {"more symbols than the block holds", 1,
         [](Bzip2Block& b) {
             b.symbols.assign(100001, 2);
             b.symbols.push_back(int(b.used.size()) + 1);
             FitSelectors(b);
         },
         BZ_DATA_ERROR},
        {"wrong block check", 1, [](Bzip2Block& b) { b.crc ^= 1; }, BZ_DATA_ERROR},
        // The first flip comes after 617 bytes: this block is shorter.
        {"randomised, too short to flip", 1, [](Bzip2Block& b) { b.randomised = 1; }, BZ_OK},
    };
    for (const Case& c : cases) {
        Bzip2Block block = PlanBlock(stored, crc);
        c.change(block);
        Bytes unit = Unit(WriteStream(c.level, {block}, CombineCrc(0, crc)));
        uint32_t length = uint32_t(unit.size());
        const Mode memory = {false, 1u << 21};
        Outcome judge = Libbz2Decode(unit, length, memory);
        uint32_t expected = c.code == BZ_OK ? 0u : (0x41u << 8) | (uint32_t(c.code) & 0xFF);
        EXPECT_EQ(judge.status, expected) << c.name << " (the library)";
        ExpectSameAsLibbz2(unit, length, memory, c.name);
        ExpectSameAsLibbz2(unit, length, {true, 0}, c.name);
        if (c.code == BZ_OK) {
            Outcome ours = OurDecode(unit, length, {true, 0});
            EXPECT_EQ(ours.output, text) << c.name;
        }
    }
}

TEST(Bzip2Decoder, StreamHeadersAndEnds)
{
    const Bytes text = {'r', 'a', 'v', 'e', 'l', 'i', 'n'};
    Bytes good = WritePlainStream(text);
    struct Case {
        const char* name;
        size_t at;
        unsigned char flip;
        int code;
    };
    const Case cases[] = {
        {"BX", 1, 'Z' ^ 'X', BZ_DATA_ERROR_MAGIC},
        {"BZH", 2, 'h' ^ 'H', BZ_DATA_ERROR_MAGIC},
        {"level 0", 3, '1' ^ '0', BZ_DATA_ERROR_MAGIC},
        {"level :", 3, '1' ^ ':', BZ_DATA_ERROR_MAGIC},
        {"first signature byte", 4, 0x01, BZ_DATA_ERROR},
        {"third signature byte", 6, 0x01, BZ_DATA_ERROR},
        {"combined check", good.size() - 2, 0xFF, BZ_DATA_ERROR},
    };
    for (const Case& c : cases) {
        Bytes stream = good;
        stream[c.at] ^= c.flip;
        Bytes unit = Unit(stream);
        Outcome judge = Libbz2Decode(unit, uint32_t(unit.size()), {true, 0});
        EXPECT_EQ(judge.status, (0x21u << 8) | (uint32_t(c.code) & 0xFF)) << c.name;
        ExpectSameAsLibbz2(unit, uint32_t(unit.size()), {true, 0}, c.name);
        ExpectSameAsLibbz2(unit, uint32_t(unit.size()), {false, 100}, c.name);
    }
    // An end signature with a wrong byte.
    Bytes stream = good;
    size_t end = stream.size() - 10;  // the end signature may not be byte-aligned: flip a bit in it
    stream[end] ^= 0x10;
    ExpectSameAsLibbz2(Unit(stream), uint32_t(stream.size() + 1), {true, 0}, "end signature");
    EXPECT_NE(OurDecode(Unit(stream), uint32_t(stream.size() + 1), {true, 0}).result, DecodeOk);
}

// Truncated at every byte and every bit flipped of small streams, and at seeded places of
// larger ones: the same result, status and (on success) output as the library's decoding.
TEST(Bzip2Decoder, DamagedStreamsFailAsLibbz2Does)
{
    std::mt19937 random(7);
    Bytes small = Generate(random, 1500);
    Bytes smallStream = WritePlainStream(small, 350);  // five blocks
    Bytes unit = Unit(smallStream);
    for (uint32_t length = 1; length < unit.size(); ++length) {
        std::string what = "cut to " + std::to_string(length);
        ExpectSameAsLibbz2(unit, length, {false, uint32_t(small.size())}, what);
        ExpectSameAsLibbz2(unit, length, {true, 0}, what);
    }
    for (size_t bit = 8; bit < unit.size() * 8; ++bit) {
        Bytes damaged = unit;
        damaged[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
        std::string what = "bit " + std::to_string(bit) + " flipped";
        ExpectSameAsLibbz2(damaged, uint32_t(damaged.size()), {false, uint32_t(small.size())},
                           what);
    }

    for (int level : {1, 9}) {
        Bytes data = Generate(random, 120000);
        Bytes whole = Unit(Libbz2Stream(data, level));
        for (int i = 0; i < 40; ++i) {
            uint32_t length = 1 + uint32_t(random() % (whole.size() - 1));
            ExpectSameAsLibbz2(whole, length, {true, 0}, "cut to " + std::to_string(length));
        }
        for (int i = 0; i < 100; ++i) {
            Bytes damaged = whole;
            size_t at = 1 + random() % (whole.size() - 1);
            damaged[at] ^= uint8_t(1 << (random() % 8));
            if (i % 3 == 0)  // and some with a second flip nearby
                damaged[std::min(damaged.size() - 1, at + random() % 40)] ^= uint8_t(random());
            std::string what = "flip at " + std::to_string(at);
            ExpectSameAsLibbz2(damaged, uint32_t(damaged.size()), {false, uint32_t(data.size())},
                               what);
            if (i % 10 == 0)
                ExpectSameAsLibbz2(damaged, uint32_t(damaged.size()), {true, 0}, what);
        }
    }
}

// A randomised block (the old encoders' bit): libbz2 writes out the block's bytes before it
// finds the check values wrong; with both patched to those bytes' values the stream is
// valid, and both decoders must give the same bytes. The block is large enough to use the
// whole table of randomised positions several times over.
TEST(Bzip2Decoder, RandomisedBlock)
{
    std::mt19937 random(99);
    Bytes data = Generate(random, 600000);
    Bytes stream = Libbz2Stream(data, 9);
    // The first block starts at byte 4 with its signature; its randomised bit is bit 7 of byte
    // 14, after 6 bytes of signature and 4 of check value.
    stream[14] |= 0x80;
    Bytes unit = Unit(stream);
    Outcome judge = Libbz2Decode(unit, uint32_t(unit.size()), {true, 0});
    ASSERT_EQ(judge.result, DecodeCodecError);
    ASSERT_NE(judge.output, data);
    uint32_t crc = Bzip2Crc(judge.output);
    for (int i = 0; i < 4; ++i)
        stream[10 + i] = uint8_t(crc >> (24 - 8 * i));
    // The combined value ends the stream, its last 32 bits after the end signature (not
    // byte-aligned: the stream's last byte is padded with zeros).
    BitWriter tail;
    size_t pad = 0;
    {
        // Find the padding: the end signature's 48 bits then 32 bits of check end `pad` bits
        // before the end of the stream.
        for (pad = 0; pad < 8; ++pad) {
            size_t endBit = stream.size() * 8 - pad;
            uint64_t word = 0;
            for (size_t b = endBit - 80; b < endBit - 32; ++b)
                word = (word << 1) | ((stream[b / 8] >> (7 - b % 8)) & 1);
            if (word == 0x177245385090ull)
                break;
        }
        ASSERT_LT(pad, 8u);
        size_t endBit = stream.size() * 8 - pad;
        for (int i = 0; i < 32; ++i) {
            size_t b = endBit - 32 + size_t(i);
            uint8_t mask = uint8_t(0x80 >> (b % 8));
            stream[b / 8] = (crc >> (31 - i)) & 1 ? stream[b / 8] | mask : stream[b / 8] & ~mask;
        }
    }
    unit = Unit(stream);
    judge = Libbz2Decode(unit, uint32_t(unit.size()), {true, 0});
    ASSERT_EQ(judge.result, DecodeOk) << std::hex << judge.status;
    ExpectSameAsLibbz2(unit, uint32_t(unit.size()), {true, 0}, "randomised");
    ExpectSameAsLibbz2(unit, uint32_t(unit.size()), {false, uint32_t(judge.output.size())},
                       "randomised");
}

}  // namespace
