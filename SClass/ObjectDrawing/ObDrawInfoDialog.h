#pragma once
// The information dialog of drawing objects: how line attributes map onto
// the items of its pop-ups, and the arrow-head presets it offers.
#include "Platform/Toolbox/MacTypes.h"

// Line width 0, 1, 2, 4, 6, 8 <-> items 1 to 6; other widths show item 2.
long LineWidthToPopupVal(unsigned char width);
unsigned char PopupToWidth(long item);
// Arrows 1 none, 2 forward, 3 backward, 4 both: the same number both ways.
long LineArrowToPopupVal(unsigned char arrow);
unsigned char PopupToArrow(long item);
// Dash patterns fall into five items; an item stores 0, 1, 3, 7 or 15.
long LinePatternToPopupVal(unsigned char pattern);
unsigned char PopupToPattern(long item);

// Arrow-head presets of the dialog, scaled by the line width.
enum ObArrowPreset : SInt32 { kObArrowSmall = 0, kObArrowMedium = 1, kObArrowLarge = 2, kObArrowCustom = 3 };
// The width's scale of the arrow head (widths above 8 scale as 8).
double ArrowRadiusFactor(SInt32 width);
// The preset's size and spread at a width; false for the custom preset.
bool ArrowPresetValues(ObArrowPreset preset, SInt32 width, SInt32& size, SInt32& spread);
