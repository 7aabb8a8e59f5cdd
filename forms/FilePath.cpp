// FilePath.cpp - folder part of a path (see FilePath.h).
#include "FilePath.h"

namespace forms {

std::string ExtractFilePath(std::string_view path, LeadByteTest isLeadByte)
{
    // Walk forward so that a trailing byte is never mistaken for a separator: in code page
    // 932, for instance, 0x5C ("\") is a valid trailing byte.
    std::size_t end = 0;  // one past the last separator seen
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte && isLeadByte(byte) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (byte == '\\' || byte == ':')
            end = i + 1;
    }
    return std::string(path.substr(0, end));
}

}  // namespace forms
