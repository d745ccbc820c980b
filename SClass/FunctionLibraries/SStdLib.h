#pragma once
// Small system helpers of the toolkit.
#include "Platform/Toolbox/MacTypes.h"

// Alert 4000: the feature is not available. Returns when dismissed.
void TBDAlert();

constexpr SInt16 kTBDAlertID = 4000;
