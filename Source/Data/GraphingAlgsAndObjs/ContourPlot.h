#pragma once
// Contour and density pictures of a population's two-parameter histogram.
// Contour levels enclose equal shares of the events (or fall off
// logarithmically from the peak); density bands each hold 2 % of the events.
// Both record through the drawing layer into a new Pic.
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Utilities/SPicGraphics.h"   // gColorOfNoFill

class FGateMgr;
class GParameter;
class GraphSpec;
class Pic;
struct SLayoutOptionRec;

// One contour segment in grid coordinates (column, row; row 0 at the
// bottom). x1 = -1 marks a segment the polygon builder has used.
struct LineT {
    float x1, y1, x2, y2;
};
struct PointT {
    float x, y;
};

// At most this many polygons are kept per contour level.
constexpr SInt16 kMaxContourPolygons = 20;

// Contour flag: smooth the grid first.
constexpr SInt32 kContourSmooth = 0x2;
// Density flags.
constexpr SInt16 kDensitySmooth = 0x2;      // smooth, leave the sparsest band unpainted
constexpr SInt16 kDensityRamp = 0x10;       // foreground-to-background ramp instead of hues
constexpr SInt16 kDensityCycle = 0x20;      // with both above: zebra bands

extern float kColorRange;     // 0.9
extern SInt32 nCycles;        // 4
extern SInt32 nOffset;        // -3

// A new Pic "Contours", or null when the population has no events. polys
// and nPolys receive the polygons of the last level computed (the caller's,
// freed with KillPolyList); a list they held on entry is freed first, so
// they must start null and 0 or hold a list. Errors of the histogram (148,
// -108) are thrown.
Pic* ContourPlot(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr, SInt32 gateMask,
                 SInt16 xCells, SInt16 yCells, SInt32 flags, Rect* frame, MacPolygon***& polys, SInt16& nPolys,
                 SLayoutOptionRec* options);
// The same from a grid already counted (rows x columns, row by row from the
// bottom; smoothed in place with kContourSmooth) holding events events.
// levels is the graph's level count; pen is the outline colour without
// layout options.
Pic* ContourPlotOfGrid(float* grid, SInt16 rows, SInt16 columns, SInt32 events, SInt32 levels, SInt32 flags,
                       const Rect& frame, MacPolygon***& polys, SInt16& nPolys, SLayoutOptionRec* options,
                       const RGBColor& pen);

// A new Pic "Density pict", or null without events. onAxisFraction = events
// on an axis / events counted; every painted cell is added to region when
// one is given.
Pic* DrawGrayScale2DHistogram(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr,
                              SInt32 gateMask, SInt16 xCells, SInt16 yCells, Rect* frame, RgnHandle region,
                              SInt16 flags, float& onAxisFraction);
// The same from a grid already counted.
Pic* DensityPlotOfGrid(float* grid, SInt16 rows, SInt16 columns, SInt32 events, const Rect& frame,
                       RgnHandle region, SInt16 flags, const RGBColor& fore, const RGBColor& back);

// n colours, index 0 for the densest cells (the caller frees with delete[]).
RGBColor* InitColorArray(SInt16 n, bool lastIsBackground, bool ramp, bool cycle, const RGBColor& fore,
                         const RGBColor& back);
RGBColor HSBtoRGB(float hue, float saturation, float brightness);

// Appends the segments of the grid square whose lower-left corner is
// (column, row); answers how many (0, 1 or 2).
SInt32 AddSegs(LineT* out, double level, SInt32 column, SInt32 row, const float* grid, SInt16 columns,
               SInt16 rows);
// Chains the segments (n of them, used ones marked) into polygons drawn
// through the drawing layer; keeps the first kMaxContourPolygons in a new
// list (a list polys held is freed first).
void MakePolyList(LineT* segments, SInt32 n, MacPolygon***& polys, SInt16& nPolys, SInt16 left, SInt16 bottom,
                  SInt16 cellWidth, SInt16 cellHeight, SInt16 rows, SInt16 columns, SInt16 flags);
void AddPolyToList(MacPolygon***& polys, SInt16& nPolys, const PointT* points, SInt32 n, SInt16 left,
                   SInt16 bottom, SInt16 cellWidth, SInt16 cellHeight, SInt16 flags);
// The next unused segment, preferring one that starts on the left or bottom
// edge; -1 when all are used.
SInt32 FindSegmentListTail(const LineT* segments, SInt32 n, SInt16 rows, SInt16 columns);
void KillPolyList(MacPolygon***& polys, SInt16 n);
