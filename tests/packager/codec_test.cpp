// Coding: each stream takes the method that makes it smallest and decodes back to its
// contents; a block is stored when coding would not make it smaller.
#include <gtest/gtest.h>

#include "codec.h"
#include "support.h"

namespace pkg {
namespace {

Bytes text(std::size_t lines) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i)
        s += "ligne " + std::to_string(i * 7919 % 1000) + " : le programme d'installation copie les fichiers\n";
    return Bytes(s.begin(), s.end());
}

TEST(Codec, BestIsTheSmallerMethodAndDecodesBack) {
    CodecOptions fast;
    fast.zopfliIterations = 2;
    const std::vector<Bytes> inputs = {Bytes{}, Bytes{'a'}, text(2000), test::noise(5000), Bytes(100000, 0x41)};
    for (const Bytes& in : inputs) {
        Bytes best = encodeStream(in, Coding::Best, fast);
        Bytes zlib = encodeStream(in, Coding::Zlib, fast);
        Bytes bzip2 = encodeStream(in, Coding::Bzip2, fast);
        EXPECT_EQ(best.size(), std::min(zlib.size(), bzip2.size())) << in.size() << " bytes";
        for (const Bytes* s : {&best, &zlib, &bzip2})
            EXPECT_EQ(decodeToBytes(s->data(), s->size(), "test"), in) << in.size() << " bytes";
    }
    // The method byte alone stands for an empty file.
    EXPECT_EQ(encodeStream({}, Coding::Best, fast), Bytes{MethodZlib});
}

TEST(Codec, DenserSettingsGiveSmallerStreams) {
    Bytes in = text(3000);
    CodecOptions fast, best;
    fast.fast = true;
    best.best = true;
    std::size_t z[3] = {encodeStream(in, Coding::Zlib, best).size(), encodeStream(in, Coding::Zlib, CodecOptions{}).size(),
                        encodeStream(in, Coding::Zlib, fast).size()};
    EXPECT_LE(z[0], z[1]);
    EXPECT_LT(z[1], z[2]);
}

// Data that does not compress goes out at once as a zlib stream of stored blocks: neither
// dense coder runs, and the stream is the data plus its framing.
TEST(Codec, IncompressibleDataIsStoredAtOnce) {
    Bytes in = test::noise(1 << 20);
    CodecStats stats;
    Bytes s = encodeStream(in, Coding::Best, CodecOptions{}, &stats);
    EXPECT_EQ(stats.stored, 1u);
    EXPECT_EQ(stats.seconds[ClockDeflate] + stats.seconds[ClockBzip2] + stats.seconds[ClockZopfli], 0.0);
    ASSERT_GT(s.size(), 3u);
    EXPECT_EQ(s[0], MethodZlib);
    EXPECT_EQ(s[3] & 6, 0) << "first deflate block not stored";
    EXPECT_LE(s.size(), in.size() + 1 + 6 + 5 * (in.size() / 65535 + 1));
    EXPECT_EQ(decodeToBytes(s.data(), s.size(), "stored"), in);

    // A compressible file still gets both coders.
    CodecStats textStats;
    encodeStream(text(2000), Coding::Best, CodecOptions{}, &textStats);
    EXPECT_EQ(textStats.stored, 0u);
    EXPECT_EQ(textStats.zlib + textStats.bzip2, 1u);
}

TEST(Codec, BlockIsStoredUnlessCodingHelps) {
    CodecOptions fast;
    fast.fast = true;
    Bytes random = test::noise(300);
    BlockPayload stored = encodeBlock(random, Coding::Best, fast);
    EXPECT_EQ(stored.flags, 0);
    EXPECT_EQ(stored.payload, random);

    Bytes repetitive = text(50);
    BlockPayload coded = encodeBlock(repetitive, Coding::Best, fast);
    ASSERT_EQ(coded.flags, BlockCoded);
    ByteReader r(coded.payload, "payload");
    EXPECT_EQ(r.u32(CodedPayloadOffset::decodedSize), repetitive.size());
    EXPECT_EQ(decodeToBytes(coded.payload.data() + CodedPayloadOffset::method, coded.payload.size() - 4, "block"), repetitive);
}

TEST(Codec, DamagedStreamsAreNamed) {
    CodecOptions fast;
    fast.fast = true;
    Bytes in = text(100);
    for (Coding c : {Coding::Zlib, Coding::Bzip2}) {
        Bytes s = encodeStream(in, c, fast);
        Bytes cut(s.begin(), s.begin() + s.size() / 2);
        EXPECT_THROW(decodeToBytes(cut.data(), cut.size(), "cut"), Failure);
        Bytes flipped = s;
        flipped[flipped.size() / 2] ^= 0x55;
        try {
            Bytes out = decodeToBytes(flipped.data(), flipped.size(), "flipped");
            EXPECT_NE(out, in);  // bzip2 and zlib catch most flips; a miss must still differ
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("flipped: ", 0), 0u);
        }
    }
    Bytes unknown{3, 1, 2, 3};
    EXPECT_THROW(decodeToBytes(unknown.data(), unknown.size(), "method 3"), Failure);
}

}  // namespace
}  // namespace pkg
