// StrUtils.h - the string routines of the class library that Ravelin's logic is written in:
// 1-based positions, as the platform's reference-counted strings count them.
//
//   Pos      first occurrence of a substring (case-sensitive), 1-based, 0 when absent
//   Insert   inserts at a 1-based position; a position past the end appends
//   Delete   removes count characters from a 1-based position, clipped at the end
//
// No windows.h here: this compiles natively for the unit tests.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// Position (1-based) of the first occurrence of sub in s, or 0 when sub does not occur or
// is empty.
int Pos(std::string_view sub, std::string_view s);

// Inserts source into s before the character at index (1-based). An index below 1 counts as
// 1; an index past the end appends.
void Insert(std::string_view source, std::string& s, int index);

// Removes up to count characters of s from index (1-based). Nothing happens when index lies
// outside 1..length or count is not positive.
void Delete(std::string& s, int index, int count);

}  // namespace forms
