// ListeVerbes.cpp - verb-list edits (see ListeVerbes.h). Positions are 1-based, as the
// string routines of the class library count them; an insertion past the end appends.
#include "ListeVerbes.h"

#include "forms/StrUtils.h"

using forms::Delete;
using forms::Insert;
using forms::Pos;

namespace {

// Length of a listed entry: the name and its comma.
int Entree(const std::string& verbe)
{
    return static_cast<int>(verbe.size()) + 1;
}

// Inserts verbe right after the entry of the first of the anchors that is listed, or in
// front when none is.
std::string InsererApres(std::string liste, const std::string& verbe, const char* premier,
                         const char* second)
{
    const std::string entree = verbe + ",";
    if (const int p = Pos(premier, liste); p != 0)
        Insert(entree, liste, p + Entree(premier));
    else if (const int q = Pos(second, liste); q != 0)
        Insert(entree, liste, q + Entree(second));
    else
        Insert(entree, liste, 1);
    return liste;
}

}  // namespace

std::string ListerVerbe(std::string liste, const std::string& verbe)
{
    if (Pos(verbe, liste) != 0)
        return liste;
    if (verbe == kCopierChemin)
        return InsererApres(std::move(liste), verbe, kOuvrirBN, kAnnihilateur);
    if (verbe == kAnnihilateur)
        return InsererApres(std::move(liste), verbe, kOuvrirBN, kCopierChemin);
    Insert(verbe + ",", liste, 1);
    return liste;
}

std::string DelisterVerbe(std::string liste, const std::string& verbe)
{
    if (const int p = Pos(verbe, liste); p != 0)
        Delete(liste, p, Entree(verbe));
    return liste;
}
