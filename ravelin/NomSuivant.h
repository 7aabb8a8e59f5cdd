// NomSuivant.h - the replacement names of the secure erase. No windows.h here: compiled
// natively for the unit tests and used by the erase unit.
//
// A replacement name is the item's folder part followed by bytes of the range 0xBC..0xFF.
// The bytes after the last "\" form a counter that counts down, least significant byte last:
// each byte runs 0xFF, 0xFE, ... 0xBC, then wraps to 0xFF with a borrow; when every name of
// one length is taken, the all-0xFF name one byte longer comes next.
#pragma once

#include <string>

// Steps nom in place to the next candidate, counting at the 1-based byte position.
// A position of 0 or less, or one that holds "\", makes the name one byte longer.
void NomSuivant(std::string& nom, int position);

// The first candidate for an item of path whose folder part is folder: folder followed by as
// many 0xFF bytes as the path has after its folder part.
std::string PremierNom(const std::string& folder, const std::string& path);
