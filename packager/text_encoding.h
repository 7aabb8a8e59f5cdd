// Archive texts are ANSI code page 1252; manifests and text files are UTF-8. These two
// conversions are the only places where the packager changes a text's encoding.
#pragma once

#include <string>
#include <string_view>

#include "failure.h"

namespace pkg {

// Converts UTF-8 to code page 1252. A character that has no place in code page 1252, a NUL
// (archive texts are NUL-terminated) or a malformed UTF-8 sequence throws Failure at `where`,
// naming the character and its position inside the text (1-based, in characters).
std::string toCp1252(std::string_view utf8, const SourcePos& where);

// Converts code page 1252 to UTF-8 for display; the five unassigned bytes show as U+FFFD.
std::string fromCp1252(std::string_view ansi);

// Multi-line texts keep one line break form in the archive: CR LF and lone CR become LF.
std::string normaliseLineBreaks(std::string_view text);

}  // namespace pkg
