#pragma once
// The statistic names of the cell-cycle (0 to 36) and proliferation (37 to
// 50) platforms, in the order their results and the layout-table menus use.
// Results are matched by these names.
#include "Platform/Toolbox/MacTypes.h"

constexpr SInt32 kStatisticAttributeNameCount = 51;
constexpr SInt32 kFirstProliferationAttributeName = 37;
extern const char* const sAttributeNames[kStatisticAttributeNameCount];
