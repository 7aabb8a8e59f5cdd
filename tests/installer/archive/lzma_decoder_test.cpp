// The stub's LZMA decoder judged by the LZMA SDK's over seeded streams: every shape of
// data, the properties and dictionary sizes the packager writes and others liblzma can,
// with and without the end mark, read as members of many sizes (through the dictionary's
// wrap) and with the input handed over a byte at a time; then damaged streams (cut, bits
// flipped, bytes overwritten), which must fail or decode exactly as the judge does, never
// deliver other bytes as good. And the decoder's own refusals, with the smallest streams
// that show them.
#include <gtest/gtest.h>

#include "archive/lzma_decoder.h"
#include "lzma_judge.h"

namespace {

using judge::Bytes;
using judge::Coding;
using judge::Shape;

struct Case {
    Shape shape;
    size_t size;
    Coding coding;
};

std::string Describe(const Case& c)
{
    return "shape " + std::to_string(int(c.shape)) + ", " + std::to_string(c.size) +
           " bytes, lc/lp/pb " + std::to_string(c.coding.lc) + "/" + std::to_string(c.coding.lp) +
           "/" + std::to_string(c.coding.pb) + ", dictionary " +
           std::to_string(c.coding.dictionary) + (c.coding.endMark ? ", end mark" : "") +
           ", preset " + std::to_string(c.coding.preset);
}

// Member sizes: a file of 1 byte, odd sizes, one larger than the dictionary.
std::vector<uint32_t> Pieces(std::mt19937& random, uint32_t dictionary)
{
    std::vector<uint32_t> pieces;
    for (int i = 0; i < 6; ++i)
        pieces.push_back(1 + random() % (i % 3 == 0 ? 7 : i % 3 == 1 ? 5000 : dictionary + 9000));
    return pieces;
}

TEST(LzmaDecoder, DecodesWhatTheJudgeDecodes)
{
    // The packager's own coding (lc 3, lp 0, pb 2, a dictionary from 64 KiB to 16 MiB and
    // no larger than the chunk), then what else liblzma writes: every lc+lp <= 4, pb up to
    // 4, the smallest dictionary (4 KiB: every long distance goes through the wrap).
    std::vector<Case> cases = {
        {Shape::Words, 0, {}},
        {Shape::Words, 1, {}},
        {Shape::Noise, 2, {}},
        {Shape::Words, 4096, {3, 0, 2, 4096}},
        {Shape::Far, 300000, {3, 0, 2, 4096}},
        {Shape::Far, 300000, {3, 0, 2, 65536, false}},
        {Shape::Runs, 200000, {3, 0, 2, 1 << 16}},
        {Shape::Reps, 200000, {3, 0, 2, 1 << 16}},
        {Shape::Noise, 70000, {3, 0, 2, 1 << 16}},
        {Shape::Alphabet, 100000, {0, 0, 0, 1 << 16}},
        {Shape::Words, 150000, {0, 4, 4, 1 << 16}},
        {Shape::Reps, 150000, {4, 0, 4, 1 << 17, false}},
        {Shape::Words, 150000, {1, 3, 1, 4096, false}},
        {Shape::Far, 1500000, {3, 0, 2, 16u << 20}},
        {Shape::Words, 3000000, {3, 0, 2, 1u << 20, true, 9}},
    };
    std::mt19937 random(20261217);
    for (int i = 0; i < 24; ++i) {  // and seeded mixtures of all of it
        Case c;
        c.shape = judge::AllShapes[random() % 6];
        c.size = random() % 4 == 0 ? random() % 300 : random() % 120000;
        c.coding.lc = random() % 5;
        c.coding.lp = random() % (5 - c.coding.lc);
        c.coding.pb = random() % 5;
        c.coding.dictionary = 4096u << (random() % 6);
        c.coding.endMark = random() % 2;
        c.coding.preset = int(random() % 10);
        cases.push_back(c);
    }
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c));
        Bytes data = judge::Make(c.shape, c.size, seed++);
        Bytes chunk = judge::Encode(data, c.coding);
        Bytes expected, got;
        ASSERT_TRUE(judge::JudgeDecode(chunk, data.size(), &expected));
        ASSERT_EQ(expected, data) << "the judge itself";
        ASSERT_TRUE(judge::StubDecode(chunk, uint32_t(data.size()), {}, &got));
        EXPECT_EQ(got, data) << "in one piece";
        std::vector<uint32_t> pieces = Pieces(random, c.coding.dictionary);
        ASSERT_TRUE(judge::StubDecode(chunk, uint32_t(data.size()), pieces, &got));
        EXPECT_EQ(got, data) << "in members";
    }
}

// The decoder itself, fed a byte at a time and asked for a few bytes a call: every
// symbol and match split over refills and calls.
TEST(LzmaDecoder, InputAByteAtATimeAndOutputInSmallSteps)
{
    for (Shape shape : judge::AllShapes) {
        Bytes data = judge::Make(shape, 60000, 7);
        Bytes chunk = judge::Encode(data, {3, 0, 2, 4096});
        LzmaProperties properties;
        ASSERT_TRUE(LzmaReadProperties(chunk.data(), &properties));
        std::vector<uint16_t> probabilities(LzmaProbabilityCount(properties));
        Bytes dictionary(4096);
        struct Feed {
            const unsigned char *at, *end;
        } feed{chunk.data() + LzmaPropertiesSize, chunk.data() + chunk.size()};
        auto refill = [](void* c, const unsigned char** next, const unsigned char** end) {
            auto* f = static_cast<Feed*>(c);
            if (f->at == f->end)
                return false;
            *next = f->at++;
            *end = f->at;
            return true;
        };
        LzmaDecoder d;
        ASSERT_EQ(
            LzmaStart(&d, properties, probabilities.data(), dictionary.data(), 4096, refill, &feed),
            LzmaOk);
        Bytes got;
        for (uint32_t step = 1; got.size() < data.size(); step = step % 13 + 1) {
            if (d.position == d.size)
                d.position = 0;
            uint32_t from = d.position;
            uint32_t n =
                std::min<uint32_t>({step, d.size - from, uint32_t(data.size() - got.size())});
            ASSERT_EQ(LzmaDecodeTo(&d, from + n), LzmaOk) << "at " << got.size();
            got.insert(got.end(), dictionary.begin() + from, dictionary.begin() + from + n);
        }
        EXPECT_EQ(got, data) << "shape " << int(shape);
        // The end mark follows: asking for one byte more meets it.
        if (d.position == d.size)
            d.position = 0;
        EXPECT_EQ(LzmaDecodeTo(&d, d.position + 1), LzmaEndMarked);
    }
}

// Damaged streams: whatever the stub delivers as good, the judge decodes to the same
// bytes; a stream the stub takes whole, the judge takes whole. Cut streams, flipped bits
// (in the properties too), overwritten runs, over several shapes and dictionaries that wrap.
TEST(LzmaDecoder, DamagedStreamsFailOrMatchTheJudge)
{
    std::mt19937 random(36);
    int refused = 0, total = 0;
    for (int base = 0; base < 8; ++base) {
        Shape shape = judge::AllShapes[base % 6];
        Bytes data = judge::Make(shape, 20000 + 7000 * base, 100 + base);
        Coding coding = {3, 0, 2, base % 2 ? 4096u : 65536u, base % 4 < 2};
        Bytes good = judge::Encode(data, coding);
        for (int k = 0; k < 60; ++k) {
            Bytes bad = good;
            switch (k % 4) {
            case 0:  // cut anywhere, the properties too
                bad.resize(random() % bad.size());
                break;
            case 1:  // one bit
                bad[random() % bad.size()] ^= uint8_t(1u << (random() % 8));
                break;
            case 2:  // a few bits near one another
                for (int i = 0, at = int(random() % bad.size()); i < 3; ++i)
                    bad[(at + i * 7) % bad.size()] ^= uint8_t(random() | 1);
                break;
            case 3:  // a run of bytes overwritten past the properties
                for (size_t i = 0, at = LzmaPropertiesSize + random() % (bad.size() - 10),
                            n = 1 + random() % 9;
                     i < n; ++i)
                    bad[at + i] = uint8_t(random());
                break;
            }
            SCOPED_TRACE("base " + std::to_string(base) + ", damage " + std::to_string(k));
            Bytes judged, got;
            bool judgeWhole = judge::JudgeDecode(bad, data.size(), &judged, 1);
            bool stubWhole = judge::StubDecode(bad, uint32_t(data.size()),
                                               Pieces(random, coding.dictionary), &got);
            ++total;
            refused += !stubWhole;
            if (stubWhole) {
                EXPECT_TRUE(judgeWhole) << "the stub took a stream the judge refuses";
            }
            // The members delivered before a failure are the judge's bytes.
            size_t same = std::min(got.size(), judged.size());
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + same, judged.begin()));
            EXPECT_LE(got.size(), judged.size()) << "the stub delivered past the judge's failure";
        }
    }
    EXPECT_GT(refused, total / 2) << "most damage is found";
}

// A range coder for streams made bit by bit, each bit under a fresh probability (one
// half): a stream whose every decision meets its context for the first time, such as a
// literal then a match, can be written without modelling the coder. The properties are
// lc 3, lp 0, pb 2 and a dictionary of 4 KiB.
Bytes FreshStream(const std::string& bits)
{
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFFu, cacheSize = 1;
    unsigned char cache = 0;
    Bytes out = {0x5D, 0, 0x10, 0, 0};
    auto shiftLow = [&] {
        if (uint32_t(low) < 0xFF000000u || (low >> 32) != 0) {
            unsigned char carry = uint8_t(low >> 32), pending = cache;
            do {
                out.push_back(uint8_t(pending + carry));
                pending = 0xFF;
            } while (--cacheSize);
            cache = uint8_t(low >> 24);
        }
        ++cacheSize;
        low = (low & 0x00FFFFFFu) << 8;
    };
    for (char b : bits) {
        if (b == ' ')
            continue;
        uint32_t bound = (range >> 11) * 1024;
        if (b == '1') {
            low += bound;
            range -= bound;
        } else {
            range = bound;
        }
        while (range < (1u << 24)) {
            range <<= 8;
            shiftLow();
        }
    }
    for (int i = 0; i < 5; ++i)
        shiftLow();
    return out;
}

// A literal 'a' (is-match 0, its 8 bits), then a match (is-match 1, is-rep 0) of length 2
// (choice 0, low tree 000) whose distance slot (6 bits) follows: slot 0 is distance 1,
// slot 1 distance 2, one byte before the first. A repeated match of length 2 is is-match 1,
// is-rep 1, is-rep0 0, long 1, then its length (0 000).
const std::string LiteralA = "0 01100001 ";
const std::string MatchOf2 = "1 0 0 000 ";

// The stream's own rules, each with the smallest stream that breaks it.
// The stream's own rules, each with the smallest stream that breaks it.
TEST(LzmaDecoder, RefusesWhatTheFormatForbids)
{
    Bytes words = judge::Make(Shape::Words, 5000, 3);
    Bytes good = judge::Encode(words, {});
    struct Refusal {
        const char* what;
        Bytes chunk;
        uint32_t size;
    };
    Bytes badProperties = good;
    badProperties[0] = 225;  // beyond pb 4, lp 4, lc 8
    Bytes firstByte = good;
    firstByte[LzmaPropertiesSize] = 1;  // the range coder's first byte is always 0
    // The fixture's own control: distance 1 repeats the 'a'.
    Bytes control;
    ASSERT_TRUE(judge::StubDecode(FreshStream(LiteralA + MatchOf2 + "000000"), 3, {}, &control));
    EXPECT_EQ(control, Bytes(3, 'a'));
    Bytes endEarly = judge::Encode(Bytes(100, 'x'), {});
    for (const Refusal& r :
         {Refusal{"no such lc/lp/pb", badProperties, 5000},
          Refusal{"a range coder that does not start with 0", firstByte, 5000},
          Refusal{"a match before any byte", FreshStream(MatchOf2 + "000000"), 2},
          Refusal{"a repeated match before any byte", FreshStream("1 1 0 1 0 000"), 2},
          Refusal{"a match one byte before the first", FreshStream(LiteralA + MatchOf2 + "000001"),
                  3},
          Refusal{"the end mark before the chunk's size", endEarly, 101},
          Refusal{"input used up before the chunk's size", Bytes(good.begin(), good.end() - 40),
                  5000}}) {
        Bytes got;
        int failure = DecodeOk;
        EXPECT_FALSE(judge::StubDecode(r.chunk, r.size, {}, &got, &failure)) << r.what;
        EXPECT_EQ(failure, DecodeCodecError) << r.what;
        EXPECT_FALSE(judge::JudgeDecode(r.chunk, r.size, &got)) << r.what << ": the judge takes it";
    }
}

}  // namespace
