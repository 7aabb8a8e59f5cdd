// The pure part of the install loop: the progress figure.
#include "engine/install.h"

#include "base/shared.h"

uint32_t ProgressAfter(uint32_t index, uint32_t count)
{
    return count ? static_cast<uint32_t>(DivideWide((uint64_t(index) + 1) * 100, count)) : 100;
}
