// Values given on the command line (`-D name=value`) and put in place of `${name}` in the
// manifest's string values, so that a build pipeline passes a version or a path without
// editing the manifest. `$${` stands for a literal `${`; a `$` followed by anything else
// is kept as it is (Windows paths and arguments may hold one).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pkg {

using Defines = std::map<std::string, std::string>;

// True for a name that `${...}` may hold: a letter or `_`, then letters, digits, `_`, `-`
// and `.` (`version`, `build.number`).
bool isDefineName(std::string_view name);

// Adds "name=value" (the value may be empty or hold `=`); a later definition of a name
// replaces an earlier one. False when the text has no `=` or the name is not valid.
bool addDefine(Defines& defines, std::string_view text);

// The result of expanding one string value.
struct Expansion {
    std::string text;
    // On a fault: what is wrong, and the byte of `${` in the value (the fault's place).
    std::optional<std::string> fault;
    std::size_t faultAt = 0;
};

// Replaces every `${name}` of `value` by its definition, and `$${` by `${`. The names
// looked up are added to `used`.
Expansion expandDefines(std::string_view value, const Defines& defines,
                        std::set<std::string>* used);

}  // namespace pkg
