// Coding: each stream takes the method that makes it smallest and decodes back to its
// contents; a block is stored when coding would not make it smaller.
#include <gtest/gtest.h>

#include "codec.h"
#include "support.h"

namespace pkg {
namespace {

using test::decodeToBytes;

Bytes text(std::size_t lines)
{
    std::string s;
    for (std::size_t i = 0; i < lines; ++i)
        s += "ligne " + std::to_string(i * 7919 % 1000) +
             " : le programme d'installation copie les fichiers\n";
    return Bytes(s.begin(), s.end());
}

// Sentences drawn from a small vocabulary: text as a deflate coder meets it (the lines of
// text() repeat too regularly for the levels to rank as they do on real files).
Bytes prose(std::size_t size, unsigned seed = 1)
{
    static const char* const words[] = {
        "le",       "programme", "d'installation", "copie",  "les",
        "fichiers", "dans",      "dossier",        "de",     "destination",
        "puis",     "inscrit",   "registre",       "et",     "raccourcis",
        "menu",     "une",       "fenêtre",        "montre", "progression",
        "chaque",   "fichier",   "vérifié",        "somme",  "contrôle"};
    std::string s;
    unsigned x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % (sizeof words / sizeof *words)];
        s += (x >> 8) % 9 == 0 ? ".\n" : " ";
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Codec, BestIsTheSmallerMethodAndDecodesBack)
{
    CodecOptions fast;
    fast.zopfliIterations = 2;
    const std::vector<Bytes> inputs = {Bytes{}, Bytes{'a'}, text(2000), test::noise(5000),
                                       Bytes(100000, 0x41)};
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

TEST(Codec, DenserSettingsGiveSmallerStreams)
{
    Bytes in = prose(150000);
    CodecOptions fast, best;
    fast.fast = true;
    best.best = true;
    std::size_t z[3] = {encodeStream(in, Coding::Zlib, best).size(),
                        encodeStream(in, Coding::Zlib, CodecOptions{}).size(),
                        encodeStream(in, Coding::Zlib, fast).size()};
    EXPECT_LE(z[0], z[1]);
    EXPECT_LT(z[1], z[2]);
}

// Data that does not compress goes out at once as a zlib stream of stored blocks: neither
// dense coder runs, and the stream is the data plus its framing.
TEST(Codec, IncompressibleDataIsStoredAtOnce)
{
    Bytes in = test::noise(1 << 20);
    CodecStats stats;
    Bytes s = encodeStream(in, Coding::Best, CodecOptions{}, &stats);
    EXPECT_EQ(stats.stored, 1u);
    EXPECT_EQ(stats.seconds[ClockDeflate] + stats.seconds[ClockBzip2] + stats.seconds[ClockZopfli],
              0.0);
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

// bzip2 is tried only where it may win: from 16 KiB on, and above 64 KiB only when it beat
// deflate on a sample drawn from the start, the end and between. Whatever the sample says,
// the stream kept is never larger than the zlib stream, and never larger than bzip2's
// when bzip2 ran.
TEST(Codec, Bzip2IsTriedWhereItMayWin)
{
    const Bytes big = prose(400000);
    struct Case {
        const char* what;
        Bytes data;
        bool bzip2Runs;
    } cases[] = {
        {"small text", prose(10000), false},
        {"text just under the sample's size", prose(64 * 1024), true},
        {"text just over the sample's size", prose(64 * 1024 + 1, 2), true},
        {"large text", big, true},
        // Judged on its start alone, this one would send a megabyte of noise through bzip2.
        {"text, then noise", concat(prose(70000), test::noise(1 << 20)), false},
        {"noise, then text", concat(test::noise(100000), big), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecStats stats;
        Bytes best = encodeStream(c.data, Coding::Best, CodecOptions{}, &stats);
        Bytes zlib = encodeStream(c.data, Coding::Zlib, CodecOptions{});
        Bytes bzip2 = encodeStream(c.data, Coding::Bzip2, CodecOptions{});
        EXPECT_EQ(stats.seconds[ClockBzip2] > 0, c.bzip2Runs);
        EXPECT_EQ(best.size(), c.bzip2Runs ? std::min(zlib.size(), bzip2.size()) : zlib.size());
        EXPECT_EQ(decodeToBytes(best.data(), best.size(), "best"), c.data);
    }
    // On large text bzip2 is the smaller: the rule is there to find such files.
    CodecStats stats;
    EXPECT_EQ(encodeStream(big, Coding::Best, CodecOptions{}, &stats)[0], MethodBzip2);
    EXPECT_EQ(stats.bzip2, 1u);

    // --fast is for quick builds: deflate alone.
    CodecOptions fast;
    fast.fast = true;
    CodecStats fastStats;
    EXPECT_EQ(encodeStream(big, Coding::Best, fast, &fastStats),
              encodeStream(big, Coding::Zlib, fast));
    EXPECT_EQ(fastStats.seconds[ClockBzip2], 0.0);
}

TEST(Codec, BlockIsStoredUnlessCodingHelps)
{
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
    EXPECT_EQ(decodeToBytes(coded.payload.data() + CodedPayloadOffset::method,
                            coded.payload.size() - 4, "block"),
              repetitive);
}

// A damaged stream never decodes back to its contents: the installer's decoder refuses it,
// or (a stream cut short) gives fewer bytes, which verify finds by the record's size.
TEST(Codec, DamagedStreamsNeverDecodeBack)
{
    CodecOptions fast;
    fast.fast = true;
    Bytes in = text(100);
    for (Coding c : {Coding::Zlib, Coding::Bzip2}) {
        Bytes s = encodeStream(in, c, fast);
        Bytes cut(s.begin(), s.begin() + s.size() / 2);
        EXPECT_LT(decodeToBytes(cut.data(), cut.size(), "cut").size(), in.size());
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
