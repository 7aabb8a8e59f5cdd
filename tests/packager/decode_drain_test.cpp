// The installer's decoding loop (DecodeUnit, the core of DecodeToFile) driven natively over
// streams the packager writes: every byte a stream yields reaches the output, also when the
// last piece of coded input yields several output buffers and the stream is cut before its
// end (the loop must drain the decoder, not stop at the first full buffer).
#include <gtest/gtest.h>

#include <cstring>

#include "codec.h"
#include "core/decode.h"
#include "base/shared.h"

namespace pkg {
namespace {

struct Memory {
    const std::uint8_t* data;
    std::size_t left;
};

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

int appendTo(void* context, const void* data, uint32_t count)
{
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + count);
    return 0;
}

TEST(InstallerDecode, LastPieceIsDrainedIntoSeveralBuffers)
{
    // Repetitive contents: the whole stream fits one input piece and yields many buffers.
    std::string line = "le programme d'installation copie les fichiers\n";
    Bytes contents;
    while (contents.size() < 10 * DecodeOutputSize)
        contents.insert(contents.end(), line.begin(), line.end());
    CodecOptions options;
    options.fast = true;
    for (Coding coding : {Coding::Zlib, Coding::Bzip2}) {
        Bytes stream = encodeStream(contents, coding, options);
        ASSERT_LT(stream.size(), DecodeInputSize);
        // Whole, and (zlib) cut before its checksum trailer: the data is all there, the end is not.
        std::vector<std::size_t> lengths = {stream.size()};
        if (coding == Coding::Zlib)
            lengths.push_back(stream.size() - 4);
        for (std::size_t length : lengths) {
            Memory m{stream.data(), length};
            DecodeSource source{readMemory, &m, 0};
            Bytes out;
            uint32_t count = 0, sum = 0;
            DecodeTarget target{nullptr, 0, appendTo, &out, &count, &sum};
            int rc = DecodeUnit(&source, static_cast<uint32_t>(length), &target);
            SCOPED_TRACE(std::string(methodName(stream[0])) + ", " + std::to_string(length) +
                         " of " + std::to_string(stream.size()) + " coded bytes");
            EXPECT_EQ(rc, DecodeOk);
            EXPECT_EQ(out, contents);
            EXPECT_EQ(count, contents.size());
            EXPECT_EQ(sum, RollingSum(0, contents.data(), static_cast<uint32_t>(contents.size())));
        }
    }
}

}  // namespace
}  // namespace pkg
