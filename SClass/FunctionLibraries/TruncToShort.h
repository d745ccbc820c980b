#pragma once
// A real value as a 16-bit coordinate.
#include "Platform/Toolbox/MacTypes.h"

#include <cmath>

// Truncation toward zero into 16 bits; values a 16-bit point cannot hold
// are pinned (a cast would be undefined), NaN gives 0.
inline SInt16 TruncToShort(double x)
{
    if (std::isnan(x))
        return 0;
    x = std::trunc(x);
    if (x > 32767.0)
        return 32767;
    if (x < -32768.0)
        return -32768;
    return static_cast<SInt16>(x);
}
