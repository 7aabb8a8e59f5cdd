// The built-in wizard: a 490 x 348 window with a 48-pixel button bar; the welcome page shows
// a side picture beside a white body, every other page a white 60-pixel header band with
// its title, subtitle and a small picture at the right. A manifest may change any of it.
#pragma once

#include "model.h"

namespace pkg {

// The built-in wizard: size, font, bar and the layouts of page types 0 to 6. Its layouts
// name picture 1 (the side picture) and picture 2 (the header picture).
Wizard defaultWizard();

// The page sequence used when a language names none: welcome, information (when the
// language has an information text), licence (when it has a licence), destination,
// confirmation, progress, end.
std::vector<std::uint8_t> defaultPageSequence(bool hasInformation, bool hasLicence);

}  // namespace pkg
