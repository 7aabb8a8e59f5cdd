// NomSuivant.cpp - stepping of the erase's replacement names (see NomSuivant.h).
#include "NomSuivant.h"

namespace {

constexpr char kFull = '\xFF';        // the first value of every counter byte
constexpr signed char kLowest = -68;  // 0xBC, the last value before the wrap

}  // namespace

void NomSuivant(std::string& nom, int position)
{
    for (;;) {
        if (position <= 0 || nom[static_cast<std::size_t>(position - 1)] == '\\') {
            nom += kFull;
            const auto slash = nom.rfind('\\');
            const std::size_t first = slash == std::string::npos ? 0 : slash + 1;
            for (std::size_t i = first; i < nom.size(); ++i)
                nom[i] = kFull;
            return;
        }
        char& c = nom[static_cast<std::size_t>(position - 1)];
        // Read as a signed byte: 0xBD..0xFF and 0x00..0x7F count down; 0x80..0xBC wrap.
        if (static_cast<signed char>(c) > kLowest) {
            c = static_cast<char>(static_cast<signed char>(c) - 1);
            return;
        }
        c = kFull;
        --position;  // borrow from the byte before
    }
}

std::string PremierNom(const std::string& folder, const std::string& path)
{
    const std::size_t own = path.size() > folder.size() ? path.size() - folder.size() : 0;
    return folder + std::string(own, kFull);
}
