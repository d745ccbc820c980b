#pragma once
// The free line functions every dashed line and arrow goes through: lines,
// polygons, grids, the view's new-line tracking, histograms, legends and
// range markers. All drawing goes through sPicGraph.
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ObjectDrawing/ObDraw.h"

// Leeway of IsPointOnLine, in pixels.
constexpr SInt32 kPointOnLineLeeway = 2;
// |dh| > ratio x |dv| pins to the horizontal (tan 67.5 degrees).
constexpr float kPin45Ratio = 2.41f;

// p moved by dh horizontally and dv vertically.
Point OffsetPoint(Point p, SInt16 dh, SInt16 dv);

// Whether p lies on the segment a-b drawn with a pen tolH wide and tolV
// high; the pen counts on the right and bottom only.
bool IsPointOnLine(Point p, Point a, Point b, SInt32 tolH, SInt32 tolV);

// Clips the far end of the segment (fromH, fromV)-(toH, toV) to r (edges
// inclusive): fraction 1 when the end lies in r, else the crossing and its
// fraction, else fraction 0 with the end pulled back to the start.
void SectLineWithRect(const Rect& r, float fromH, float fromV, float& toH, float& toV, float& fraction);

// A solid (dash 0) or dashed line; gap 0 means a gap as long as the dash.
// With a phase the points are used as given and the pattern continues from
// and into *phase; without one the end is pulled back by the pen size.
void DrawSimpleDashedLine(SInt16 penWidth, SInt16 penHeight, Point from, Point to, SInt16 dash, SInt16 gap,
                          float* phase);

// Paints the head at to (and at from when both) and pulls the points back
// so that the shaft ends inside the heads.
void DrawArrowHeads(SInt16 penWidth, SInt16 penHeight, Point& from, Point& to, SInt16 radius, SInt16 spread,
                    bool both);

// Heads, then the dashed shaft, as one picture group.
void DrawDashedArrow(SInt16 penWidth, SInt16 penHeight, Point from, Point to, SInt16 radius, SInt16 spread,
                     bool both, SInt16 dash, SInt16 gap);

// Heads and a plain shaft with the current pen, as one picture group.
void DrawArrow(Point from, Point to, SInt16 radius, SInt16 spread, bool both);

// p pinned to the horizontal, vertical or diagonal through anchor.
Point PinPtTo45Degrees(Point anchor, Point p);

// The pen and dash of a line style at magnification m: trunc(width x m)
// when above 1, else 1 (height likewise); a dash shorter than the pen's
// average size is raised to it.
void MagnifiedLineOptions(const LineStyleT& style, float m, SInt16& penWidth, SInt16& penHeight, SInt16& dash);

// Scope guards of the drawing state: the pen with the fore and back
// colours, and the clip region.
class StColorPenState {
public:
    StColorPenState();
    ~StColorPenState();
    StColorPenState(const StColorPenState&) = delete;
    StColorPenState& operator=(const StColorPenState&) = delete;

private:
    PenState fPen;
    RGBColor fFore;
    RGBColor fBack;
};

class StClipRgnState {
public:
    StClipRgnState();
    ~StClipRgnState();
    StClipRgnState(const StClipRgnState&) = delete;
    StClipRgnState& operator=(const StClipRgnState&) = delete;

    // Clips to r intersected with the clip in force at construction.
    void ClipToIntersection(const Rect& r);

private:
    RgnHandle fSaved;
};
