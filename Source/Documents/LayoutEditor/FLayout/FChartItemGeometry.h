#pragma once
// The arithmetic of a chart item's dependents and of its resize by a handle,
// apart from the tracking loop that uses it.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

// How far a dependent stored at position follows when the item's bounds go
// from oldBounds to newBounds: it keeps its distance from the item's nearest
// edges (a position exactly on a centre follows the left or top edge).
void ChartDependentShift(const Rect& position, const Rect& oldBounds, const Rect& newBounds, SInt16& dh,
                         SInt16& dv);
// A resize scale in steps of 10 % of the natural size at the magnification.
float ChartSnapScale(float scale, float magnification);
// The percentage shown while resizing: scale x 100 / magnification with four
// significant digits, then "%".
SString ChartResizePercentText(float scale, float magnification);
// The corner of a resize rectangle: anchor + size on the side of the anchor
// where the pointer is.
Point ChartSnappedCorner(Point anchor, Point pointer, float width, float height);
