// StrUtils.cpp - 1-based string routines (see StrUtils.h).
#include "StrUtils.h"

namespace forms {

int Pos(std::string_view sub, std::string_view s)
{
    if (sub.empty())
        return 0;
    // find gives a 0-based index, so adding 1 makes it 1-based: Pos("lo", "hello") finds 3 and
    // returns 4.
    const auto at = s.find(sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void Insert(std::string_view source, std::string& s, int index)
{
    if (index < 1)
        index = 1;
    const auto at = static_cast<std::size_t>(index - 1);
    // An index past the end is clamped to the size: inserting "x" into "ab" at 9 gives "abx".
    s.insert(at < s.size() ? at : s.size(), source);
}

void Delete(std::string& s, int index, int count)
{
    if (index < 1 || static_cast<std::size_t>(index) > s.size() || count <= 0)
        return;
    // erase itself clips count at the end: deleting 9 characters of "abc" from 2 leaves "a".
    s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

}  // namespace forms
