// The built-in wizard pictures, drawn in code so that they are our own and always the same
// bytes: picture 1, the welcome page's side picture (139 x 300), and picture 2, the header
// picture of the other pages (57 x 57). Both are 8-bit pictures on one blue-to-white ramp.
#pragma once

#include <vector>

#include "model.h"

namespace pkg {

std::vector<Picture> defaultWizardPictures();

}  // namespace pkg
