// Data volumes (see volumes.h).
#include "volumes.h"

#include <filesystem>

#include "archive/archive_format.h"
#include "archive/filelist.h"
#include "failure.h"

namespace pkg {

std::string volumePath(const std::string& setupPath, unsigned number)
{
    // The installer's rule works on a Windows path; the folder part of a Linux path may
    // hold dots of its own, so it is applied to the file name alone.
    std::filesystem::path p(setupPath);
    std::string name = p.filename().string();
    // The buffer has 16 zero bytes of room beyond the file name, so the naming call can lengthen
    // the name and still leave it zero-terminated.
    std::string out(name.size() + 16, '\0');
    if (!MakeVolumeName(out.data(), static_cast<uint32_t>(out.size()), name.c_str(), number))
        throw Failure("cannot name volume " + std::to_string(number) + " of '" + setupPath + "'");
    // The buffer is cut at the first zero, which drops the unused tail that the naming call left.
    out.resize(out.find('\0'));
    return (p.parent_path() / out).string();
}

std::vector<std::uint32_t> splitData(std::uint64_t headerSize, std::uint64_t dataSize,
                                     std::uint64_t volumeSize)
{
    // With no volume size, all data stays in the setup program. Header plus data must fit a 32-bit
    // size, so a sum above 0xFFFFFFFF throws.
    if (volumeSize == 0) {
        if (headerSize + dataSize > 0xFFFFFFFFull)
            throw Failure("the setup program would exceed 4 GiB; give a volume_size to split it");
        return {static_cast<std::uint32_t>(dataSize)};
    }
    if (headerSize > volumeSize)
        throw Failure("the setup program needs " + std::to_string(headerSize) +
                      " bytes before any file data, more than the volume size of " +
                      std::to_string(volumeSize));
    // Each volume spends VolumeSizeFieldSize bytes on its length word. A volume size no larger
    // than that gives n = 0 below, and the loop would never end.
    if (volumeSize <= VolumeSizeFieldSize)
        throw Failure("the volume size must exceed 4 bytes");
    std::vector<std::uint32_t> sizes;
    std::uint64_t left = dataSize;
    // The setup program holds what fits after its header, which is 0 when the header fills a whole
    // volume. Example: header 1000, data 10000, volume 4000 gives 3000, then each volume holds at
    // most 3996, so the sizes are {3000, 3996, 3004}.
    std::uint64_t first = std::min(left, volumeSize - headerSize);
    sizes.push_back(static_cast<std::uint32_t>(first));
    left -= first;
    while (left > 0) {
        std::uint64_t n = std::min(left, volumeSize - VolumeSizeFieldSize);
        // The check runs before each push. 100 entries already means the setup program plus 99
        // volumes.
        if (sizes.size() > kMaxVolumes)
            throw Failure("the file data needs more than " + std::to_string(kMaxVolumes) +
                          " volumes of " + std::to_string(volumeSize) + " bytes");
        sizes.push_back(static_cast<std::uint32_t>(n));
        left -= n;
    }
    if (sizes.size() > kMaxVolumes + 1)
        throw Failure("the file data needs more than " + std::to_string(kMaxVolumes) + " volumes");
    return sizes;
}

}  // namespace pkg
