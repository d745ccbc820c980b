#pragma once
// QuickDraw's integer rectangle and point arithmetic. No Qt here: gates and
// drawing objects use these on any thread.
//
// Coordinates name the lines between pixels: the pixel (h, v) lies below and
// to the right of the point (h, v). A rectangle holds the pixels with
// left <= h < right and top <= v < bottom, so its right and bottom edges are
// outside it. Results are stored in 16 bits and wrap as the toolbox's did.
#include "Platform/Toolbox/MacTypes.h"

void SetPt(Point* pt, short h, short v);
void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
// Moves each edge inward by dh and dv (outward when negative); a result
// without area becomes (0, 0, 0, 0).
void InsetRect(Rect* r, short dh, short dv);
// The common part of a and b in dst; when they share no pixel dst becomes
// (0, 0, 0, 0) and the answer is false. dst may be a or b.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);
// The smallest rectangle enclosing both, empty ones included (callers that
// must skip empty rectangles test EmptyRect first). dst may be a or b.
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
// left <= h < right and top <= v < bottom.
Boolean PtInRect(Point pt, const Rect* r);
// The rectangle with a and b as opposite corners, sorted.
void Pt2Rect(Point a, Point b, Rect* dst);
// The nearest point inside r (right - 1 and bottom - 1 are the largest
// values), packed as the toolbox returns it: v in the high word, h in the low.
SInt32 PinRect(const Rect* r, Point pt);
Point PinRectPoint(const Rect* r, Point pt);
Boolean EqualRect(const Rect* a, const Rect* b);
// True when the rectangle holds no pixel: bottom <= top or right <= left.
Boolean EmptyRect(const Rect* r);

// dst += src; dst -= src.
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);
Boolean EqualPt(Point a, Point b);
// a - b packed as v in the high word and h in the low word.
SInt32 DeltaPoint(Point a, Point b);

// Scales from the frame src to the frame dst: h' = (h - src.left) x
// width(dst) / width(src) + dst.left, the quotient truncated toward zero,
// likewise for v. A source without width (or height) leaves h (or v) as it
// is instead of dividing by zero.
void MapPt(Point* pt, const Rect* src, const Rect* dst);
// Maps the top-left and bottom-right corners with MapPt.
void MapRect(Rect* r, const Rect* src, const Rect* dst);
// The one coordinate rule of MapPt, for the polygon and region mappings.
SInt32 MapCoordinate(SInt32 x, SInt32 srcLow, SInt32 srcHigh, SInt32 dstLow, SInt32 dstHigh);

// The angle of pt seen from the centre of r, in whole degrees (0 .. 359,
// rounded to the nearest) clockwise from 12 o'clock, measured in the
// rectangle's proportions: the top-right corner is always at 45.
void PtToAngle(const Rect* r, Point pt, short* angle);

inline short RectWidth(const Rect& r) { return static_cast<short>(r.right - r.left); }
inline short RectHeight(const Rect& r) { return static_cast<short>(r.bottom - r.top); }
