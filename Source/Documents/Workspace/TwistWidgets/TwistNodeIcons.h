#pragma once
// The 16 x 16 row icons of the outline panes, drawn from the art in
// Resources/icns/<icon ID>.txt.
#include "Platform/Toolbox/MacTypes.h"

// Whether art exists for the icon ID (or for the kind it falls back to).
bool TwistNodeIconExists(SInt32 iconID);
// Plots the icon into box (16 x 16, drawn from its top-left, centred
// vertically), cut at clipRight. Nothing for an ID without art.
void PlotTwistNodeIcon(SInt32 iconID, const Rect& box, SInt16 clipRight);
