// Solid chunks end to end: the installer's chunk decoder over chunks the packager codes
// (members delivered one by one, through the dictionary's wrap, dropped or kept), damaged
// and cut chunks refused, the ChunkListBlock's check, and build -> verify round trips with
// every coding choice, a chunk split over volumes, and damage that verify must find.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive/chunks.h"
#include "archive_reader.h"
#include "codec.h"
#include "commands.h"
#include "base/shared.h"
#include "record_views.h"
#include "support.h"

namespace fs = std::filesystem;

namespace pkg {
namespace {

using test::ScratchDir;

// Read cursor over a byte buffer: `data` advances and `left` shrinks with each read, so the
// decoder can never be given more than `left` bytes.
struct Memory {
    const std::uint8_t* data;
    std::size_t left;
};

// All-or-nothing read: a request larger than what remains returns 1 and neither copies nor moves
// the cursor, so a source cut short shows as a failed read and never as a partial one; 0 means
// `count` bytes were copied and consumed.
int readMemory(void* context, void* buffer, uint32_t count)
{
    auto* m = static_cast<Memory*>(context);
    if (count > m->left)
        return 1;
    std::memcpy(buffer, m->data, count);
    m->data += count;
    m->left -= count;
    return 0;
}

// Sink that grows the Bytes in `context` by each span delivered to it; it never reports failure.
int appendTo(void* context, const void* data, uint32_t count)
{
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + count);
    return 0;
}

// Text with some repetition and some noise: it codes to something, and not to nothing.
Bytes sampleData(std::size_t size, unsigned seed)
{
    // Each line is the fixed text, one noise byte and a newline, so lines repeat but are not
    // identical; `resize` then cuts the last line to exactly `size`. For size 0 the loop never
    // runs, so the empty noise is never indexed.
    Bytes noise = test::noise(size, seed);
    Bytes out;
    const std::string line = "ligne de texte du fichier d'exemple numero ";
    for (std::size_t i = 0; out.size() < size; ++i) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(noise[i % noise.size()]);
        out.push_back('\n');
    }
    out.resize(size);
    return out;
}

// A view whose stream is the whole of `coded`, with the caller's decoded size and the LZMA method;
// the other fields are fixed.
ChunkView viewOf(const Bytes& coded, std::uint32_t decoded)
{
    return {0, 0, 1, 0, static_cast<std::uint32_t>(coded.size()), decoded, ChunkLzma};
}

// Decodes `coded` member by member; a member's result is its bytes, or the code it failed
// with. `keep[k]` false: member k is dropped (decoded, not delivered).
struct MemberResult {
    // DecodeOk, or the code the open or the member's read failed with.
    int code;
    Bytes bytes;
    // Filled through the target by ChunkRead: the number of bytes decoded for the member and their
    // RollingSum, both kept even when the member is dropped.
    std::uint32_t count, sum;
};
std::vector<MemberResult> decodeMembers(const Bytes& coded, const std::vector<std::uint32_t>& sizes,
                                        const std::vector<bool>& keep, std::uint32_t decoded,
                                        std::size_t available = ~std::size_t(0))
{
    // `available` caps what the source will hand out; the default of all ones leaves the whole
    // buffer, and `min` keeps a larger cap within `coded`.
    Memory m{coded.data(), std::min(available, coded.size())};
    DecodeSource source{readMemory, &m, 0};
    ChunkDecoder d;
    std::vector<MemberResult> out;
    // Opened once; every member is then read in turn from the same decoder state, so each read
    // continues where the last stopped.
    int code = ChunkOpen(&d, &source, viewOf(coded, decoded));
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        // A member starts with the open's code, so when opening failed, member 0 reports that code
        // without a read.
        MemberResult r{code, {}, 0, 0};
        // Members after the first are always read, so the tests see what ChunkRead reports on a
        // decoder whose open or earlier read failed.
        if (code == DecodeOk || k > 0) {
            // A null sink drops the member: ChunkRead is still asked to decode it, filling count
            // and sum, but nothing is appended to `r.bytes`.
            DecodeTarget t{nullptr, 0, keep[k] ? appendTo : nullptr, &r.bytes, &r.count, &r.sum};
            r.code = ChunkRead(&d, sizes[k], &t);
        }
        out.push_back(r);
    }
    // Closed once after every member, whatever the codes were.
    ChunkClose(&d);
    return out;
}

TEST(Chunk, MembersReadBackByteIdentical)
{
    // Dictionaries of 64 KiB (the smallest the packager writes) with chunks several times
    // larger: the decoder's dictionary wraps many times, and members straddle the wrap.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sizes;
        std::vector<bool> keep;
    } cases[] = {
        {"one member", {1000}, {true}},
        {"empty members around", {0, 70000, 0, 0, 3}, {true, true, true, true, true}},
        {"larger than the dictionary", {65536 * 3 + 17, 65535, 1}, {true, true, true}},
        {"members dropped between kept ones",
         {5000, 90000, 12, 65536, 400},
         {false, true, false, false, true}},
        {"many small", std::vector<std::uint32_t>(300, 777), std::vector<bool>(300, true)},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> members;
        Bytes whole;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            members.push_back(sampleData(c.sizes[k], static_cast<unsigned>(k + 1)));
            whole.insert(whole.end(), members.back().begin(), members.back().end());
        }
        // Coded with a 64 KiB dictionary, so cases above that size wrap it.
        Bytes coded = encodeLzmaChunk(whole, 1u << 16);
        // The LZMA properties byte is (pb * 5 + lp) * 9 + lc: (2 * 5 + 0) * 9 + 3 = 93 = 0x5D.
        ASSERT_EQ(coded[0], 0x5D) << c.what << ": lc=3 lp=0 pb=2 properties";
        auto results =
            decodeMembers(coded, c.sizes, c.keep, static_cast<std::uint32_t>(whole.size()));
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            SCOPED_TRACE(std::string(c.what) + ", member " + std::to_string(k));
            ASSERT_EQ(results[k].code, DecodeOk);
            EXPECT_EQ(results[k].count, c.sizes[k]);
            // Each member's sum is seeded with 0 over that member alone, so the sums do not run on
            // from member to member.
            EXPECT_EQ(results[k].sum, RollingSum(0, members[k].data(), c.sizes[k]));
            if (c.keep[k])
                EXPECT_EQ(results[k].bytes, members[k]);
            else
                EXPECT_TRUE(results[k].bytes.empty());
        }
        // Decoding the chunk in one piece must give the same bytes as the members joined.
        EXPECT_EQ(decodeLzmaChunk(coded.data(), coded.size(),
                                  static_cast<std::uint32_t>(whole.size()), c.what),
                  whole);
    }
}

TEST(Chunk, DamagedAndCutChunksAreRefused)
{
    std::vector<std::uint32_t> sizes = {40000, 40000, 40000};
    Bytes whole;
    for (std::uint32_t s : sizes) {
        // Every member uses the seed 40000, so the three members are identical; 120000 decoded
        // bytes in all.
        Bytes m = sampleData(s, s);
        whole.insert(whole.end(), m.begin(), m.end());
    }
    Bytes coded = encodeLzmaChunk(whole, 1u << 16);
    const std::uint32_t decoded = static_cast<std::uint32_t>(whole.size());
    std::vector<bool> keep(3, true);

    // Every member after the first failure fails too, with the same code: the chunk's
    // members cannot be had without the bytes before them.
    struct Case {
        const char* what;
        Bytes chunk;
        std::size_t available;
        int code;
    };
    Bytes badProps = coded;
    // Valid property bytes run from 0 to 9 * 5 * 5 - 1 = 224; 0xE1 is 225, the first value out of
    // range.
    badProps[0] = 0xE1;  // lc/lp/pb beyond 9*5*5
    // The first half of the stream, offered as a whole chunk: its length matches what the source
    // gives, so the decoder runs out inside the stream, unlike the next-but-one case, where the
    // view claims the full length and the source stops at half.
    Bytes cut(coded.begin(), coded.begin() + coded.size() / 2);
    std::vector<Case> cases = {
        {"properties out of range", badProps, badProps.size(), DecodeCodecError},
        {"coded bytes end before the chunk's length", coded, coded.size() / 2, DecodeReadFailed},
        {"a chunk's length shorter than its stream", cut, cut.size(), DecodeCodecError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = decodeMembers(c.chunk, sizes, keep, decoded, c.available);
        // Index of the first failing member; every failing member must carry the case's code, and
        // none after the first may succeed.
        int first = -1;
        for (std::size_t k = 0; k < r.size(); ++k)
            if (r[k].code != DecodeOk) {
                if (first < 0)
                    first = static_cast<int>(k);
                EXPECT_EQ(r[k].code, c.code) << "member " << k;
            }
        ASSERT_GE(first, 0) << "no member failed";
        for (std::size_t k = static_cast<std::size_t>(first); k < r.size(); ++k)
            EXPECT_NE(r[k].code, DecodeOk);
    }

    // Flipped bytes in the coded data: the decoder refuses it, or it yields other bytes that
    // the members' checksums catch; never other bytes that pass. In the last few bytes (the
    // end mark after the chunk's decoded size, and the range coder's slack) a flip may
    // change nothing that is decoded.
    for (std::size_t at : {std::size_t(5), coded.size() / 3, coded.size() / 2, coded.size() - 2}) {
        // Flips bit 0x40 at positions from near the start to two bytes before the end.
        Bytes damaged = coded;
        damaged[at] ^= 0x40;
        auto r = decodeMembers(damaged, sizes, keep, decoded);
        bool caught = false;
        std::size_t offset = 0;
        for (std::size_t k = 0; k < r.size(); ++k) {
            Bytes original(whole.begin() + offset, whole.begin() + offset + sizes[k]);
            bool failed = r[k].code != DecodeOk;
            bool sumDiffers = r[k].sum != RollingSum(0, original.data(), sizes[k]);
            // A member passes only if it failed, its sum differs from the original's, or its bytes
            // are the original's.
            EXPECT_TRUE(failed || sumDiffers || r[k].bytes == original)
                << "flip at " << at << ": member " << k << " passes with other bytes";
            caught = caught || failed || sumDiffers;
            offset += sizes[k];
        }
        // Only flips more than 16 bytes before the end must be caught, which exempts the position
        // two bytes from the end.
        if (at < coded.size() - 16)
            EXPECT_TRUE(caught) << "flip at " << at;
    }

    // A member asked beyond the chunk's decoded size, and a stream that ends (its end mark)
    // before the decoded size the list claims.
    auto r = decodeMembers(coded, {decoded + 1}, {true}, decoded);
    // One member of decoded + 1 bytes from a chunk that claims only `decoded`.
    EXPECT_EQ(r[0].code, DecodeCodecError);
    // The view claims one byte more than the stream holds: the first member of `decoded` bytes
    // succeeds, and the second meets the end mark.
    r = decodeMembers(coded, {decoded, 1}, {true, true}, decoded + 1);
    EXPECT_EQ(r[0].code, DecodeOk);
    EXPECT_EQ(r[1].code, DecodeCodecError);
}

// A ChunkListBlock: signature, version, a zero u16 and the entry count, then per entry five u32
// values, the method byte, a zero byte and a zero u16. The cases use the five values as first
// record, record count, stream offset, stream length and decoded size.
Bytes chunkList(std::vector<std::array<std::uint32_t, 5>> entries, std::uint16_t version = 1,
                unsigned char method = ChunkLzma)
{
    ByteWriter w;
    w.u32(ChunkListSignature);
    w.u16(version);
    w.u16(0);
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (auto& e : entries) {
        for (std::uint32_t v : e)
            w.u32(v);
        w.u8(method);
        w.u8(0);
        w.u16(0);
    }
    return w.bytes();
}

TEST(Chunk, ListCheckAndLookUp)
{
    struct Case {
        const char* what;
        Bytes block;
        int result;
    } cases[] = {
        {"two chunks apart", chunkList({{0, 3, 0, 100, 500}, {5, 2, 100, 50, 80}}), 0},
        {"no chunk", chunkList({}), 0},
        {"unknown version", chunkList({{0, 3, 0, 100, 500}}, 2), 31},
        {"unknown method", chunkList({{0, 3, 0, 100, 500}}, 1, 1), 31},
        {"overlapping ranges", chunkList({{0, 3, 0, 100, 500}, {2, 2, 100, 50, 80}}), 31},
        {"beyond the list", chunkList({{8, 3, 0, 100, 500}}), 31},
        {"no records", chunkList({{0, 0, 0, 100, 500}}), 31},
        {"shorter than its properties", chunkList({{0, 1, 0, 4, 500}}), 31},
    };
    // The last argument, 10, is the number of records the list may cover; 0 means accepted and 31
    // refused.
    for (const Case& c : cases)
        EXPECT_EQ(CheckChunkList(c.block.data(), static_cast<std::uint32_t>(c.block.size()), 10),
                  c.result)
            << c.what;
    // One byte short of the full block, so the single entry is incomplete.
    Bytes counted = chunkList({{0, 3, 0, 100, 500}});
    EXPECT_EQ(CheckChunkList(counted.data(), static_cast<std::uint32_t>(counted.size() - 1), 10),
              31)
        << "an entry cut short";

    Bytes list = cases[0].block;
    ChunkView v;
    // The first entry covers records 0 to 2 and the second 5 and 6; 3 and 4 fall between them and
    // 7 lies past both.
    for (std::uint32_t record : {0u, 2u, 5u, 6u})
        EXPECT_TRUE(FindChunk(list.data(), record, &v)) << record;
    EXPECT_TRUE(FindChunk(list.data(), 6, &v));
    EXPECT_EQ(v.index, 1u);
    EXPECT_EQ(v.streamOffset, 100u);
    for (std::uint32_t record : {3u, 4u, 7u, 100u})
        EXPECT_FALSE(FindChunk(list.data(), record, &v)) << record;
    // A null list finds no chunk.
    EXPECT_FALSE(FindChunk(nullptr, 0, &v));
}

// ---- build -> verify ---------------------------------------------------------------------

const char kManifest[] = R"(
[product]
name = "Solide"
version = "1.0"
publisher = "Essais"

[setup]
%SETUP%

[destination]
folder = "#Program Files#\\Solide"

[uninstaller]
program = "uninst.exe"

[[language]]
code = "fr"

[[language]]
code = "en"

[[file]]
source = "a.txt"

[[file]]
source = "b.bin"

[[file]]
name = "dossier"
flags = ["FolderOnly"]

[[file]]
source = "c.txt"

[[file]]
source = "d.txt"
%CODING%

[[file]]
source = "e.txt"
)";

struct Product {
    ScratchDir dir;
    std::string manifest, setup;
    std::map<std::string, Bytes> contents;

    // Writes five content files and the uninstaller, then the manifest with both placeholders
    // replaced. The coding text lands in d.txt's entry, so only that file's method changes; e.txt
    // is empty, and b.bin is noise.
    Product(const std::string& setupSection, const std::string& coding, std::size_t big)
    {
        contents["a.txt"] = sampleData(3000, 1);
        contents["b.bin"] = test::noise(big, 2);
        contents["c.txt"] = sampleData(big, 3);
        contents["d.txt"] = sampleData(5000, 4);
        contents["e.txt"] = Bytes();
        for (const auto& [name, bytes] : contents)
            dir.write(name, bytes);
        dir.write("uninst.exe", "MZ uninstaller");
        std::string text = kManifest;
        // 7 and 8 are the lengths of "%SETUP%" and "%CODING%".
        text.replace(text.find("%SETUP%"), 7, setupSection);
        text.replace(text.find("%CODING%"), 8, coding);
        manifest = dir.write("manifest.toml", text);
        setup = dir / "setup.exe";
    }
    int build(bool perFile, std::string* errors)
    {
        BuildOptions o = test::quickBuild(dir, manifest, setup);
        // Fast mode is turned off for these builds; `perFile` picks the layout being tested.
        o.fast = false;
        o.perFile = perFile;
        std::ostringstream out, err;
        int rc = runBuild(o, out, err);
        *errors = err.str();
        return rc;
    }
    int verify(std::string* errors)
    {
        std::ostringstream out, err;
        int rc = runVerify({setup, false}, out, err);
        *errors = err.str() + out.str();
        return rc;
    }
};

// The chunk list and file list of language `language`.
struct Solid {
    VolumeSet volumes;
    ArchiveView view;
    std::vector<FileRecord> records;
    std::vector<ChunkView> chunks;
};
Solid solidOf(const std::string& setup, int language)
{
    // Volumes are loaded first because the view is read from them.
    Solid s{loadVolumeSet(setup), {}, {}, {}};
    s.view = readArchiveView(s.volumes);
    // Only blocks of the asked language are kept; if a kind appeared twice, the later block would
    // win.
    for (const BlockView& b : s.view.blocks) {
        if (b.language != language)
            continue;
        if (b.kind == KindFileListBlock)
            s.records = readFileListRecord(b.record, "list");
        if (b.kind == KindChunkListBlock)
            s.chunks = readChunkListRecord(b.record);
    }
    return s;
}

// The decoded bytes of every record, read the way the installer reads them: from its chunk
// (member by member, in list order) or from its own stream.
std::map<std::string, Bytes> readBack(const Solid& s)
{
    std::map<std::string, Bytes> out;
    for (const ChunkView& c : s.chunks) {
        // The chunk's coded bytes are read through FileDataReader, which also serves a chunk that
        // spans volumes.
        Bytes coded(c.streamLength);
        FileDataReader(s.view, s.volumes, c.streamOffset, c.streamLength)
            .read(coded.data(), coded.size());
        Bytes whole = decodeLzmaChunk(coded.data(), coded.size(), c.decodedSize, "chunk");
        std::size_t at = 0;
        // A chunk's members are consecutive records from `firstRecord`, each taking its own `size`
        // bytes in list order, so their sizes must add up to the decoded chunk.
        for (std::uint32_t k = 0; k < c.recordCount; ++k) {
            const FileRecord& r = s.records.at(c.firstRecord + k);
            out[r.strings[StringName]] = Bytes(whole.begin() + at, whole.begin() + at + r.size);
            at += r.size;
        }
        EXPECT_EQ(at, whole.size());
    }
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        const FileRecord& r = s.records[i];
        const std::string& name = r.strings[StringName];
        // Skips records already read from a chunk, folder entries and the uninstaller.
        if (out.count(name) || (r.flags & FolderOnly) || (r.role & RoleUninstaller))
            continue;
        Bytes coded(r.streamLength);
        FileDataReader(s.view, s.volumes, r.streamOffset, r.streamLength)
            .read(coded.data(), coded.size());
        out[name] = test::decodeToBytes(coded.data(), coded.size(), name);
    }
    return out;
}

TEST(SolidBuild, EveryCodingChoiceReadsBack)
{
    struct Case {
        const char* what;
        std::string setup, coding;
        bool perFile;
        std::size_t chunks;  // in each language's list
    } cases[] = {
        {"default: one solid chunk", "", "", false, 1},
        {"a zlib file cuts the run in two", "", "compression = \"zlib\"", false, 2},
        {"a bzip2 file cuts the run in two", "", "compression = \"bzip2\"", false, 2},
        {"--per-file: no chunks", "", "", true, 0},
        {"solid over volumes", "volume_size = 20000", "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product p(c.setup, c.coding, 30000);
        std::string errors;
        ASSERT_EQ(p.build(c.perFile, &errors), 0) << errors;
        ASSERT_EQ(p.verify(&errors), 0) << errors;
        for (int language : {0, 1}) {
            Solid s = solidOf(p.setup, language);
            EXPECT_EQ(s.chunks.size(), c.chunks);
            auto back = readBack(s);
            for (const auto& [name, bytes] : p.contents)
                EXPECT_EQ(back[name], bytes) << name;
            // Every member record of a chunk must point at the chunk's shared stream.
            for (const ChunkView& ch : s.chunks)
                for (std::uint32_t k = 0; k < ch.recordCount; ++k) {
                    const FileRecord& r = s.records[ch.firstRecord + k];
                    EXPECT_EQ(r.streamOffset, ch.streamOffset);
                    EXPECT_EQ(r.streamLength, ch.streamLength);
                }
        }
    }
}

TEST(SolidBuild, ChunkOverVolumesAndDamageAreFound)
{
    Product p("volume_size = 16000", "", 40000);
    std::string errors;
    ASSERT_EQ(p.build(false, &errors), 0) << errors;
    Solid s = solidOf(p.setup, 0);
    ASSERT_EQ(s.chunks.size(), 1u);
    const ChunkView& c = s.chunks[0];
    // Where the chunk's bytes lie: it must cross at least one volume boundary.
    auto place = [&](std::uint64_t offset) -> std::pair<std::size_t, std::size_t> {
        for (std::size_t i = 0; i < s.view.volumeData.size(); ++i) {
            if (offset < s.view.volumeData[i])
                return {i, (i == 0 ? s.view.fileDataStart : 4) + offset};
            offset -= s.view.volumeData[i];
        }
        // Offsets past every volume come back as {0, 0}.
        return {0, 0};
    };
    // The chunk's first and last bytes must lie in different volumes.
    ASSERT_LT(place(c.streamOffset).first, place(c.streamOffset + c.streamLength - 1).first);
    ASSERT_EQ(p.verify(&errors), 0) << errors;

    // A flipped byte in the chunk's last volume: the member it lands in fails verify (its
    // checksum, or the decoder), in each language.
    auto [volume, byte] = place(c.streamOffset + c.streamLength - 30);
    Bytes damaged = test::readFile(s.volumes.paths[volume]);
    damaged[byte] ^= 0x10;
    // Overwrites the volume's file in the scratch directory under its own name.
    p.dir.write(fs::path(s.volumes.paths[volume]).filename().string(), damaged);
    EXPECT_EQ(p.verify(&errors), 1);
    // Each language's records must be reported.
    for (const char* who : {"language 0 record", "language 1 record"})
        EXPECT_NE(errors.find(who), std::string::npos) << errors;
    EXPECT_TRUE(errors.find("has checksum") != std::string::npos ||
                errors.find("cannot decode") != std::string::npos)
        << errors;

    // Cut: the last volume missing. Verify says so; the chunk's members cannot be read.
    fs::remove(s.volumes.paths.back());
    EXPECT_EQ(p.verify(&errors), 1);
    EXPECT_NE(errors.find("is missing"), std::string::npos) << errors;
}

TEST(SolidBuild, SmallerThanPerFileOnManySimilarFiles)
{
    Product p("", "", 1000);
    for (int i = 0; i < 40; ++i)
        p.dir.write("page" + std::to_string(i) + ".txt", sampleData(4000, 10 + i));
    {
        // Forty more file entries are appended to the manifest; the scope closes the stream before
        // the builds read it.
        std::ofstream m(p.manifest, std::ios::app);
        for (int i = 0; i < 40; ++i)
            m << "[[file]]\nsource = \"page" << i << ".txt\"\n";
    }
    // The file data only (the stub and the blocks are the same either way).
    auto dataSize = [&] {
        VolumeSet volumes = loadVolumeSet(p.setup);
        return readArchiveView(volumes).volumeData.at(0);
    };
    std::string errors;
    ASSERT_EQ(p.build(true, &errors), 0) << errors;
    auto perFile = dataSize();
    ASSERT_EQ(p.build(false, &errors), 0) << errors;
    auto solid = dataSize();
    // Solid must come under three quarters of per-file: with per-file at 100000 bytes, solid must
    // stay below 75000.
    EXPECT_LT(solid * 4, perFile * 3) << "solid " << solid << ", per file " << perFile;
    ASSERT_EQ(p.verify(&errors), 0) << errors;
}

}  // namespace
}  // namespace pkg
