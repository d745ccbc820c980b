#pragma once
// Round tick values of a linear axis and the grid-line positions made from
// them. Free functions without state.
#include "Platform/Toolbox/MacTypes.h"

void AxisNotation(double min, double max, double& firstTick, double& majorStep, double& minorStep,
                  SInt16& nTicks, SInt16& nMinor, SInt16& decimals);

// Grid lines between 10 % and 90 % of the axis as fractions; at most maxSize.
void LinearAxisGridValues(double min, double max, float* values, SInt32 maxSize, SInt32& count);
