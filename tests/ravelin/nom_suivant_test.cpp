// Replacement names of the erase: the count-down of each byte from 0xFF to 0xBC, the borrow,
// the growth by one byte, and the folder part that is never touched.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "NomSuivant.h"

namespace {

std::string Octets(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

struct Pas {
    std::string avant;
    int position;  // 0: the last byte
    std::string apres;
};

TEST(NomSuivant, StepsAsACounter)
{
    const Pas cas[] = {
        {Octets({0xFF}), 0, Octets({0xFE})},
        {Octets({0xBD}), 0, Octets({0xBC})},
        // 0xBC is the last value: it wraps with a borrow, here into a longer name.
        {Octets({0xBC}), 0, Octets({0xFF, 0xFF})},
        {Octets({0xFF, 0xBC}), 0, Octets({0xFE, 0xFF})},
        {Octets({0xBC, 0xBC}), 0, Octets({0xFF, 0xFF, 0xFF})},
        // The folder part stops the borrow: only the bytes after the last "\" count.
        {"C:\\a\\" + Octets({0xBC}), 0, "C:\\a\\" + Octets({0xFF, 0xFF})},
        {"C:\\a\\" + Octets({0xFF, 0xBC, 0xBC}), 0, "C:\\a\\" + Octets({0xFE, 0xFF, 0xFF})},
        // A position on "\" or before the start makes the name grow.
        {"C:\\a\\" + Octets({0xFE}), 5, "C:\\a\\" + Octets({0xFF, 0xFF})},
        {Octets({0xE0, 0xE0}), -1, Octets({0xFF, 0xFF, 0xFF})},
        // Bytes outside the range: 0x00..0x7F count down; 0x80..0xBB wrap like 0xBC.
        {"x", 0, "w"},
        {Octets({0x41, 0x80}), 0, Octets({0x40, 0xFF})},
    };
    for (const auto& c : cas) {
        std::string nom = c.avant;
        NomSuivant(nom, c.position == 0 ? static_cast<int>(nom.size()) : c.position);
        EXPECT_EQ(nom, c.apres) << "from " << testing::PrintToString(c.avant);
    }
}

TEST(NomSuivant, FiveByteNameRunsThroughAllCandidatesInOrder)
{
    const std::string dossier = "D:\\x\\";
    std::string nom = PremierNom(dossier, dossier + "abcde");
    ASSERT_EQ(nom, dossier + std::string(5, '\xFF'));
    // The first 69 candidates: the last byte counts down, then the fourth borrows.
    for (int i = 0; i < 67; ++i)
        NomSuivant(nom, static_cast<int>(nom.size()));
    EXPECT_EQ(nom, dossier + std::string(4, '\xFF') + "\xBC");
    NomSuivant(nom, static_cast<int>(nom.size()));
    EXPECT_EQ(nom, dossier + std::string(3, '\xFF') + "\xFE\xFF");
    // After all five bytes reached 0xBC, the six-byte name of 0xFF bytes.
    nom = dossier + std::string(5, '\xBC');
    NomSuivant(nom, static_cast<int>(nom.size()));
    EXPECT_EQ(nom, dossier + std::string(6, '\xFF'));
}

TEST(NomSuivant, EveryNameOfOneLengthComesOnce)
{
    std::string nom(3, '\xFF');
    std::set<std::string> vus;
    while (nom.size() == 3) {
        EXPECT_TRUE(vus.insert(nom).second);
        for (char c : nom)
            EXPECT_GE(static_cast<unsigned char>(c), 0xBC);
        NomSuivant(nom, 3);
    }
    EXPECT_EQ(vus.size(), 68u * 68 * 68);
    EXPECT_EQ(nom, std::string(4, '\xFF'));
}

TEST(NomSuivant, FirstNameHasTheLengthOfTheOwnName)
{
    EXPECT_EQ(PremierNom("C:\\d\\", "C:\\d\\f.txt"), "C:\\d\\" + std::string(5, '\xFF'));
    EXPECT_EQ(PremierNom("", "f"), std::string(1, '\xFF'));
    EXPECT_EQ(PremierNom("", ""), "");
}

}  // namespace
