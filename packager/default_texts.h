// The built-in texts of the installer in French and English: every text group and index
// that the installer reads, and the uninstaller's list. A manifest names a language by its
// code and overrides single texts; everything it leaves out comes from here.
//
// Texts are UTF-8 (converted to code page 1252 when the archive is built) and may hold
// "{product}", replaced by the language's product name. "%s" and "%d" are the installer's
// own placeholders and stay as they are.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace pkg {

struct DefaultTexts {
    std::string_view code;                                // "fr", "en"
    std::array<std::vector<std::string_view>, 9> groups;  // groups 0..8 (9 is not read)
    std::vector<std::string_view> uninstaller;            // see the order in default_texts.cpp
};

// The built-in texts of a language code, or nullptr when there are none.
const DefaultTexts* defaultTexts(std::string_view code);

// Every code that has built-in texts, for messages.
std::string_view knownLanguageCodes();

}  // namespace pkg
