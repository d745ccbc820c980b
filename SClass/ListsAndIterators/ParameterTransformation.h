#pragma once
// One entry of the vector transformation of gate and graph axes; stored as
// three big-endian floats in this order.
#include "Platform/Toolbox/MacTypes.h"

struct ParameterTransformation {
    float XFactor;
    float YFactor;
    float Pivot;
};
static_assert(sizeof(ParameterTransformation) == 12, "stored as 12 bytes");
