// The verb list in the default value of "\*\shell": where each of our names lands, that
// foreign entries stay, and removal of a name with its comma.
#include <gtest/gtest.h>

#include "ListeVerbes.h"

namespace {

TEST(ListeVerbes, ApplyOrderOnAnEmptyList)
{
    // The configuration window installs Notepad, copy path, erase, prompt, in this order.
    std::string liste;
    for (const char* verbe : {kOuvrirBN, kCopierChemin, kAnnihilateur, kCommande})
        liste = ListerVerbe(liste, verbe);
    EXPECT_EQ(liste, "Commande,OuvrirBN,Annihilateur,CopierChemin,");
    // Installing again changes nothing.
    for (const char* verbe : {kOuvrirBN, kCopierChemin, kAnnihilateur, kCommande})
        EXPECT_EQ(ListerVerbe(liste, verbe), liste);
    // Removing only the erase.
    EXPECT_EQ(DelisterVerbe(liste, kAnnihilateur), "Commande,OuvrirBN,CopierChemin,");
}

struct Cas {
    const char* avant;
    const char* verbe;
    const char* apres;
};

TEST(ListeVerbes, InsertionRules)
{
    const Cas cas[] = {
        {"", kCopierChemin, "CopierChemin,"},
        {"Annihilateur,", kCopierChemin, "Annihilateur,CopierChemin,"},
        {"x,Annihilateur,y,", kCopierChemin, "x,Annihilateur,CopierChemin,y,"},
        {"OuvrirBN,Annihilateur,", kCopierChemin, "OuvrirBN,CopierChemin,Annihilateur,"},
        {"CopierChemin,", kAnnihilateur, "CopierChemin,Annihilateur,"},
        {"a,OuvrirBN,CopierChemin,", kAnnihilateur, "a,OuvrirBN,Annihilateur,CopierChemin,"},
        {"Foreign,", kOuvrirBN, "OuvrirBN,Foreign,"},
        {"Foreign,", kCommande, "Commande,Foreign,"},
        // A foreign name that contains ours counts as ours.
        {"MaCommandeSpeciale,", kCommande, "MaCommandeSpeciale,"},
        // An anchor at the very end without its comma: the insertion appends.
        {"OuvrirBN", kAnnihilateur, "OuvrirBNAnnihilateur,"},
        {"x,OuvrirBN", kCopierChemin, "x,OuvrirBNCopierChemin,"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ListerVerbe(c.avant, c.verbe), c.apres) << c.avant << " + " << c.verbe;
}

TEST(ListeVerbes, RemovalRules)
{
    const Cas cas[] = {
        {"", kCommande, ""},
        {"Foreign,", kOuvrirBN, "Foreign,"},
        {"Commande,OuvrirBN,", kOuvrirBN, "Commande,"},
        {"a,CopierChemin,b,", kCopierChemin, "a,b,"},
        // Only the first occurrence goes, with the character after it.
        {"Commande,x,Commande,", kCommande, "x,Commande,"},
        {"xOuvrirBNy,OuvrirBN,", kOuvrirBN, "x,OuvrirBN,"},
        {"Annihilateur", kAnnihilateur, ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(DelisterVerbe(c.avant, c.verbe), c.apres) << c.avant << " - " << c.verbe;
}

}  // namespace
