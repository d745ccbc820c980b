#pragma once
// Finds the region of a population on a two-parameter graph from the density
// of its events and outlines it as a polygon. It works on a 256 x 256 grid of
// smoothed counts (bin of column c and row r at c + r x 256, row 0 the lowest
// Y values, column 0 the lowest X values): a region is the 4-connected set of
// bins around a seed at least as dense as the seed, dilated or eroded, and
// traced into a smoothed outline. The automatic gate tool lets the outline
// follow the mouse and a vertical drag widen it; the compensation wizard lets
// AutoRegionFind choose the level by itself.
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Toolbox/MacTypes.h"

#include <memory>
#include <vector>

class FPopulationNode;
class GraphSpec;

// One outline vertex in grid units (h column, v row).
struct AutoGateVertex {
    float h = 0.0f;
    float v = 0.0f;
    bool operator==(const AutoGateVertex& o) const { return h == o.h && v == o.v; }
};

class FAutoGateMaker {
public:
    static constexpr SInt32 kGridSize = 256;

    // The gated 256 x 256 histogram of the node's population on spec's two
    // parameters, smoothed; a grid that cannot be made is a failed check
    // ("fHistogram").
    FAutoGateMaker(FPopulationNode* node, GraphSpec* spec);
    // A caller's 256 x 256 grid, smoothed in place; when owned it is released
    // with DisposePtr (a NewPtr block, as Build2DHistogram makes).
    FAutoGateMaker(float* grid, SInt32 events, bool owned);
    ~FAutoGateMaker();
    FAutoGateMaker(const FAutoGateMaker&) = delete;
    FAutoGateMaker& operator=(const FAutoGateMaker&) = delete;

    // ---- regions ----
    // The flood fill from a seed (clamped to the grid); no region when the
    // seed's smoothed count is below 0.01.
    void AutoRegion(SInt32 col, SInt32 row);
    // Chooses a level on a line from a peak and leaves the region grown from
    // it (no region when no bin below low lies within 199 steps).
    void AutoRegionFind(SInt32 col, SInt32 row, float low, float high);
    // Dilates a region by the inflation steps (1).
    void SmoothRegion();
    void InflateRegion(SInt32 n);
    void InflateRegion();
    // Erodes by n bins; bins beyond the grid's edge count as marked.
    void DeflateRegion(SInt32 n);
    void SaveRegion();
    void RestoreRegion();
    bool EmptyRegion() const;
    SInt32 RegionArea() const;
    // Mean column and row of the marked bins; (0, 0) when none.
    void RegionCentroid(float& col, float& row) const;
    // The densest bin of the region (of the grid without a region), columns
    // from 0, rows from 0 within a column, the first of equal maxima.
    void FindModeInCurrentRegion(SInt32& col, SInt32& row) const;
    // The region's outline in grid coordinates (h column, v row), a new
    // polygon the caller kills; answers the vertex count (null and 0 without
    // a region).
    SInt32 ConvertToPolygon(PolyHandle& poly);

    // ---- what the automatic gate tool of a graph pane calls ----
    // The grid bin under a point of a pane of width x height (a point on the
    // right or top edge gives 256, which the fill takes as the last bin).
    static void PaneBinOfPoint(Point p, SInt16 width, SInt16 height, SInt32& col, SInt32& row);
    // Maps a grid polygon onto a pane of width x height.
    static void MapPolygonToPane(PolyHandle poly, SInt16 width, SInt16 height);
    // The outline of the region grown from a bin, in pane coordinates; null
    // when the bin is too sparse for a region.
    PolyHandle HoverOutline(SInt32 col, SInt32 row, SInt16 width, SInt16 height);
    // A drag of the tool starts: the region at the press is kept.
    void BeginDrag() { SaveRegion(); }
    // The press's region widened by one bin per two pixels dragged upwards
    // (narrowed downwards), outlined in pane coordinates; null when nothing
    // is left of it.
    PolyHandle DragOutline(SInt16 pressV, SInt16 currentV, SInt16 width, SInt16 height);

    // ---- the outline steps, on their own ----
    // Walks the region's border into vertices (empty without a region).
    void CalculateVertices(std::vector<AutoGateVertex>& vertices) const;
    // Averages the outline and drops its flattest corners; closes it.
    static void SmoothVertices(std::vector<AutoGateVertex>& vertices);
    // A corner's sharpness in degrees: 0 for a straight run or a reversal,
    // 90 for a right angle; also the lengths of the segments in and out.
    static SInt32 ComputeLocalAngleDegrees(const AutoGateVertex* points, SInt32 n, SInt32 i, float& inLength,
                                           float& outLength);

    // ---- access ----
    const float* GetGrid() const { return fGrid; }
    float GridAt(SInt32 col, SInt32 row) const { return fGrid[col + row * fColumns]; }
    // The region mask (null when none), rows x columns bytes.
    const UInt8* GetRegion() const { return fRegion.get(); }
    bool InRegion(SInt32 col, SInt32 row) const;

private:
    void SetConstants(SInt32 events);
    bool Inside(SInt32 col, SInt32 row) const { return col >= 0 && col < fColumns && row >= 0 && row < fRows; }
    bool Marked(const UInt8* mask, SInt32 col, SInt32 row) const
    {
        return Inside(col, row) && mask[col + row * fColumns] != 0;
    }
    std::unique_ptr<UInt8[]> NewMask(UInt8 fill) const;
    void DilateMask(UInt8* mask, SInt32 n) const;
    PolyHandle PaneOutline(SInt16 width, SInt16 height);

    float fMinThreshold = 0.01f;
    float fMinSlope = 0.0f;
    SInt32 fInflationSteps = 1;
    SInt32 fSlopeRange = 3;
    SInt32 fAveragingSteps = 4;
    SInt32 fSmoothingRounds = 8;
    float fMaxSegmentLength = 10.0f;
    float* fGrid = nullptr;
    bool fGridOwned = false;
    SInt32 fRows = kGridSize;
    SInt32 fColumns = kGridSize;
    std::unique_ptr<UInt8[]> fRegion;
    std::unique_ptr<UInt8[]> fSavedRegion;
};

// The tuning constants the makers take at construction.
extern const float minThresh;
extern const float minSlope;
extern const SInt32 infSteps;
extern const SInt32 slopeRange;
extern const SInt32 avgSteps;
extern const SInt32 smoothRounds;
extern const SInt32 maxSegLen;
// The eight search directions of AutoRegionFind: 0 is one column right and
// one row down, the others turn counter-clockwise in data orientation.
extern const SInt32 arf_deltaX[8];
extern const SInt32 arf_deltaY[8];
