// `${name}` in the manifest's strings (see defines.h).
#include "defines.h"

namespace pkg {
namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// For example "app.version" and "_x-1" pass, while "1x", "-a" and "" fail.
bool isDefineName(std::string_view name)
{
    if (name.empty() || !isLetter(name[0]))
        return false;
    for (char c : name)
        if (!isNameChar(c))
            return false;
    return true;
}

// Splits at the first '=', so "a=b=c" defines a as "b=c". An empty value is accepted, and a
// repeated name replaces the earlier value.
bool addDefine(Defines& defines, std::string_view text)
{
    std::size_t equal = text.find('=');
    if (equal == std::string_view::npos || !isDefineName(text.substr(0, equal)))
        return false;
    defines[std::string(text.substr(0, equal))] = std::string(text.substr(equal + 1));
    return true;
}

Expansion expandDefines(std::string_view value, const Defines& defines, std::set<std::string>* used)
{
    Expansion e;
    std::size_t i = 0;
    while (i < value.size()) {
        // Checked before "${" so that "$${x}" yields the literal "${x}" without looking x up; a
        // "$$" not followed by '{' is copied unchanged.
        if (value.compare(i, 3, "$${") == 0) {
            e.text += "${";
            i += 3;
            continue;
        }
        if (value.compare(i, 2, "${") != 0) {
            e.text += value[i++];
            continue;
        }
        // The first '}' after the opening ends the name, so a name can never hold '}'.
        std::size_t close = value.find('}', i + 2);
        if (close == std::string_view::npos) {
            e.fault = "'${' without its closing '}' (write '$${' for a literal '${')";
            e.faultAt = i;
            return e;
        }
        std::string name(value.substr(i + 2, close - i - 2));
        if (!isDefineName(name)) {
            e.fault = "'${" + name +
                      "}' is not a name (a letter or '_', then letters, digits, '_', '-', '.'); "
                      "write '$${' for a literal '${'";
            e.faultAt = i;
            return e;
        }
        // The name is recorded before the lookup, so an undefined name is still reported as used.
        // On any fault, e.text holds only what was expanded before faultAt, the offset of the
        // offending "${".
        if (used)
            used->insert(name);
        auto it = defines.find(name);
        if (it == defines.end()) {
            e.fault = "'${" + name + "}' is not defined: give -D " + name + "=VALUE";
            e.faultAt = i;
            return e;
        }
        e.text += it->second;
        i = close + 1;
    }
    return e;
}

}  // namespace pkg
