// The search for the uninstall data behind an uninstaller's program image. The image's own
// length is not recorded anywhere, so the data is recognised by its form: blocks framed by
// their 8-byte headers, from the texts block to a final end block at the end of the file.
#include "uninstaller_data.h"

#include "archive/archive_format.h"

namespace pkg {
namespace {

std::uint16_t u16At(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32At(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(u16At(b, at)) | static_cast<std::uint32_t>(u16At(b, at + 2))
                                                          << 16;
}

// True when the blocks from `at` end exactly at the end of the file with an end block.
bool chainReachesEnd(const Bytes& file, std::size_t at)
{
    while (at + BlockHeaderSize <= file.size()) {
        std::uint16_t kind = u16At(file, at);
        std::uint32_t length = u32At(file, at + BlockHeaderSize - 4);
        if (length > file.size() - at - BlockHeaderSize)
            return false;
        at += BlockHeaderSize + length;
        if (kind == KindUninstallEnd)
            return length == 0 && at == file.size();
    }
    return false;
}

}  // namespace

std::optional<std::size_t> findUninstallData(const Bytes& file)
{
    for (std::size_t at = 0; at + BlockHeaderSize <= file.size(); ++at)
        if (u16At(file, at) == KindUninstallTextsBlock && chainReachesEnd(file, at))
            return at;
    return std::nullopt;
}

}  // namespace pkg
