#pragma once
// QuickDraw polygons: a relocatable block holding its byte size, its
// bounding box and its points (v, h each). Picture records and gate code read
// these fields directly, so the layout is the toolbox's: 10 header bytes,
// then 4 bytes per point.
#include "Platform/Toolbox/MacTypes.h"

struct MacPolygon {
    SInt16 polySize;   // bytes: 10 + 4 x number of points
    Rect polyBBox;
    Point polyPoints[1];
};
typedef MacPolygon* PolyPtr;
typedef PolyPtr* PolyHandle;

constexpr SInt32 kPolygonHeaderSize = 10;
// The size field is 16-bit signed.
constexpr SInt32 kMaxPolygonPoints = (32767 - kPolygonHeaderSize) / 4;

// Number of points from the size field (0 for null).
SInt32 GetPolyPointCount(PolyHandle poly);
// A new polygon block (a Handle of the memory manager) holding the n points
// and their bounding box; null when n is negative or above
// kMaxPolygonPoints, or when memory runs out. The caller disposes it with
// KillPoly.
PolyHandle NewPolyFromPoints(const Point* points, SInt32 n);
// Appends one point, growing the block and the box; false when full or
// out of memory. The drawing port's polygon recording uses it.
bool AppendPolyPoint(PolyHandle poly, Point pt);
void KillPoly(PolyHandle poly);
// Sets polyBBox to the box of the points ((0, 0, 0, 0) without points).
void UpdatePolyBounds(PolyHandle poly);
// Moves every point and the box.
void OffsetPoly(PolyHandle poly, short dh, short dv);
// Maps every point with MapPt and the box with MapRect.
void MapPoly(PolyHandle poly, const Rect* src, const Rect* dst);
