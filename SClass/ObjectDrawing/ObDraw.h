#pragma once
// Drawing objects. So far only the line style, which the handle stream
// stores as four raw bytes.
#include "Platform/Toolbox/MacTypes.h"

// Width and height of the pen, arrow (0 or 1 none, 2 forward, 3 backward,
// 4 both ends) and dash pattern (0 solid; 1, 3, 7, 15 dash lengths).
struct LineStyleT {
    UInt8 width;
    UInt8 height;
    UInt8 arrow;
    UInt8 pattern;
};
static_assert(sizeof(LineStyleT) == 4);
