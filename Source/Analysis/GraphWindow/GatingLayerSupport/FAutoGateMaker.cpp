/*
 * Grows a gate region around a point of a two-dimensional event density grid and turns it into a
 * polygon. A constructor supplies and smooths the grid; AutoRegion flood-fills a byte mask, the
 * current region, which the inflate, deflate, save and restore methods change and the outline
 * methods read. Outlining traces the mask's border, thins the vertices and maps them from grid
 * bins to pane pixels. DragOutline starts from the saved region, so SaveRegion has to come before
 * it. Grid and masks share one layout: column + row * fColumns.
 */
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const float minThresh = 0.01f;
const float minSlope = 0.025f;
const SInt32 infSteps = 1;
const SInt32 slopeRange = 3;
// SmoothVertices reads this constant, smoothRounds and maxSegLen directly, not the fields
// SetConstants copies them into.
const SInt32 avgSteps = 4;
const SInt32 smoothRounds = 8;
const SInt32 maxSegLen = 10;
// Read as pairs with arf_deltaY: index 0 is the step (1, -1), index 3 is (0, 1). The order
// matters, since AutoRegionFind takes the lowest index when several directions reach a thin bin at
// the same distance.
const SInt32 arf_deltaX[8] = {1, 1, 1, 0, -1, -1, -1, 0};
const SInt32 arf_deltaY[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

namespace {

// The direction search gives up at this step.
constexpr SInt32 kAutoGateMaxSearchSteps = 200;
// Corner angles are sorted into this many one-degree buckets; "too long a
// segment" (91) lands in the last.
constexpr SInt32 kAutoGateAngleBuckets = 90;
// A grid angle of atan2 in degrees; the factor is the one gates have always
// been outlined with.
constexpr double kAutoGateDegreesPerRadian = 57.29577951471995;

}  // namespace

// ---- construction ------------------------------------------------------------------------------

void FAutoGateMaker::SetConstants(SInt32 events)
{
    fMinThreshold = minThresh;
    // The slope limit scales with the number of events: 10000 events give 0.025.
    fMinSlope = static_cast<float>(events) * minSlope * 0.0001f;
    fInflationSteps = infSteps;
    fSlopeRange = slopeRange;
    fAveragingSteps = avgSteps;
    fSmoothingRounds = smoothRounds;
    fMaxSegmentLength = static_cast<float>(maxSegLen);
    // Both constructors call SetConstants before Smooth, which needs these dimensions, as does the
    // size of every mask.
    fRows = kGridSize;
    fColumns = kGridSize;
}

FAutoGateMaker::FAutoGateMaker(FPopulationNode* node, GraphSpec* spec)
{
    AssertMsg_(node != nullptr, "fHistogram");
    SetConstants(node->Count(true));
    // Keeps the node's event mask available until the constructor ends; the histogram is built
    // from it.
    StGetFullMask mask(node);
    FGateMgr* gateMgr = node->GetGateMgr();
    StPtrTNoCheck<GParameter*> parms;
    node->GetGraphParms(true, spec, parms);
    // A histogram needs two axes, so fewer than two parameters, or a null one among them, leaves
    // the grid null for the assertion below.
    bool haveParms = parms.GetCount() >= 2 && parms.Get() != nullptr;
    for (SInt32 k = 0; haveParms && k < parms.GetCount(); ++k)
        haveParms = parms[k] != nullptr;
    float* grid = nullptr;
    if (haveParms) {
        SInt32 events = 0, onAxis = 0;
        // A failed build may still have handed back a block; it is released here because the
        // destructor does not run for an object whose constructor fails.
        if (Build2DHistogram(parms, spec, gateMgr, mask.Get(), kGridSize, kGridSize, events, grid, onAxis) != noErr &&
            grid != nullptr) {
            DisposePtr(reinterpret_cast<Ptr>(grid));
            grid = nullptr;
        }
    }
    AssertMsg_(grid != nullptr, "fHistogram");
    fGrid = grid;
    fGridOwned = true;
    Smooth(resolution256, fGrid, fRows, fColumns);
}

// Works on a ready grid of kGridSize by kGridSize bins, which is smoothed in place, so the
// caller's values change even when owned is false. An owned grid must come from the Toolbox
// allocator, because the destructor releases it with DisposePtr.
FAutoGateMaker::FAutoGateMaker(float* grid, SInt32 events, bool owned) : fGrid(grid), fGridOwned(owned)
{
    SetConstants(events);
    AssertMsg_(grid != nullptr, "fHistogram");
    Smooth(resolution256, fGrid, fRows, fColumns);
}

FAutoGateMaker::~FAutoGateMaker()
{
    if (fGridOwned && fGrid != nullptr) DisposePtr(reinterpret_cast<Ptr>(fGrid));
}

// ---- regions -----------------------------------------------------------------------------------

std::unique_ptr<UInt8[]> FAutoGateMaker::NewMask(UInt8 fill) const
{
    // One byte per bin; the region code treats 0 as unmarked and other values as marked.
    const size_t n = static_cast<size_t>(fRows) * static_cast<size_t>(fColumns);
    std::unique_ptr<UInt8[]> mask(new UInt8[n]);
    std::memset(mask.get(), fill, n);
    return mask;
}

// Flood-fills from the given bin over its four side neighbours, taking in bins at least as dense
// as the start. With a start of 0.5, a touching bin of 0.5 joins and one of 0.49 stops the fill; a
// dense area not connected by a side stays out.
void FAutoGateMaker::AutoRegion(SInt32 col, SInt32 row)
{
    // The old region goes first, so a start below the threshold leaves no region rather than a
    // stale one.
    fRegion.reset();
    col = std::clamp<SInt32>(col, 0, fColumns - 1);
    row = std::clamp<SInt32>(row, 0, fRows - 1);
    const float seed = GridAt(col, row);
    if (seed < fMinThreshold) return;
    std::unique_ptr<UInt8[]> mask = NewMask(0);
    // Every bin enters the queue at most once, so a flat array of the grid's
    // size serves as the first-in first-out queue.
    std::vector<UInt32> queue(static_cast<size_t>(fRows) * static_cast<size_t>(fColumns));
    size_t head = 0, tail = 0;
    // Bins are marked when queued, not when taken out. This is what keeps a bin from entering
    // twice and the queue within its fixed size.
    mask[static_cast<size_t>(col + row * fColumns)] = 1;
    // Column in the low 16 bits, row in the high ones: column 3, row 2 is stored as 0x00020003.
    queue[tail++] = static_cast<UInt32>(col) | static_cast<UInt32>(row) << 16;
    static constexpr SInt32 kNeighbourDC[4] = {-1, 1, 0, 0};   // left, right, below, above
    static constexpr SInt32 kNeighbourDR[4] = {0, 0, -1, 1};
    while (head < tail) {
        const UInt32 entry = queue[head++];
        const SInt32 c = static_cast<SInt32>(entry & 0xFFFF), r = static_cast<SInt32>(entry >> 16);
        for (SInt32 k = 0; k < 4; ++k) {
            const SInt32 nc = c + kNeighbourDC[k], nr = r + kNeighbourDR[k];
            if (!Inside(nc, nr)) continue;
            const size_t at = static_cast<size_t>(nc + nr * fColumns);
            if (mask[at] != 0 || fGrid[at] < seed) continue;
            mask[at] = 1;
            queue[tail++] = static_cast<UInt32>(nc) | static_cast<UInt32>(nr) << 16;
        }
    }
    fRegion = std::move(mask);
}

void FAutoGateMaker::SmoothRegion()
{
    // Smoothing is a dilation by fInflationSteps: it closes narrow gaps and notches, and also
    // widens the region by that many bins on each side.
    if (fRegion) InflateRegion(fInflationSteps);
}

void FAutoGateMaker::InflateRegion() { InflateRegion(fInflationSteps); }

// Marks every bin within n columns and n rows of a marked bin, clipped to the
// grid: a square's dilation is a dilation along the rows followed by one
// along the columns, each a sliding count over a window of 2n + 1 bins. Only
// the rows that hold marked bins, and those within n of them, are worked.
void FAutoGateMaker::DilateMask(UInt8* mask, SInt32 n) const
{
    const size_t columns = static_cast<size_t>(fColumns);
    // Stay -1 when no bin is marked; the mask is then left as it is.
    SInt32 firstRow = -1, lastRow = -1;
    for (SInt32 r = 0; r < fRows; ++r) {
        const UInt8* row = mask + static_cast<size_t>(r) * columns;
        bool any = false;
        for (size_t c = 0; c < columns; ++c) any |= row[c] != 0;
        if (!any) continue;
        if (firstRow < 0) firstRow = r;
        lastRow = r;
    }
    if (firstRow < 0) return;

    // The row pass needs its own buffer: the window still subtracts input bins to the left of i
    // after their results have been written.
    std::vector<UInt8> along(static_cast<size_t>(fRows) * columns, 0);
    for (SInt32 r = firstRow; r <= lastRow; ++r) {
        const UInt8* in = mask + static_cast<size_t>(r) * columns;
        UInt8* out = along.data() + static_cast<size_t>(r) * columns;
        SInt32 count = 0;
        // Counts columns 0 to n - 1 in advance; the loop adds column n at i = 0. With n = 1 the
        // window is columns 0..1 at i = 0 and 1..3 at i = 2, where column 0 drops out.
        for (SInt32 k = 0; k < std::min(n, fColumns); ++k) count += in[k] != 0;
        for (SInt32 i = 0; i < fColumns; ++i) {
            if (i + n < fColumns) count += in[i + n] != 0;
            if (i - n - 1 >= 0) count -= in[i - n - 1] != 0;
            out[i] = count > 0 ? 1 : 0;
        }
    }

    // Down the columns, all columns at once: a running count per column over
    // rows r - n .. r + n.
    std::vector<UInt16> counts(columns, 0);
    auto addRow = [&](SInt32 r, SInt32 sign) {
        const UInt8* row = along.data() + static_cast<size_t>(r) * columns;
        for (size_t c = 0; c < columns; ++c) counts[c] = static_cast<UInt16>(counts[c] + sign * row[c]);
    };
    // Rows outside from..to lie more than n rows from a marked bin and keep the zeros written by
    // the memset.
    const SInt32 from = std::max<SInt32>(firstRow - n, 0), to = std::min<SInt32>(lastRow + n, fRows - 1);
    std::memset(mask, 0, static_cast<size_t>(fRows) * columns);
    // Loads the window except its last row, which the loop adds. With firstRow 10 and n = 2, from
    // is 8, rows 6 to 9 are loaded here and row 10 enters at r = 8.
    for (SInt32 r = std::max<SInt32>(from - n, 0); r < std::min<SInt32>(from + n, fRows); ++r) addRow(r, 1);
    for (SInt32 r = from; r <= to; ++r) {
        if (r + n < fRows) addRow(r + n, 1);
        // At r == from the row above the window's start was never added, so subtracting it would
        // wrap the unsigned counts.
        if (r > from && r - n - 1 >= 0) addRow(r - n - 1, -1);
        UInt8* out = mask + static_cast<size_t>(r) * columns;
        for (size_t c = 0; c < columns; ++c) out[c] = counts[c] != 0 ? 1 : 0;
    }
}

void FAutoGateMaker::InflateRegion(SInt32 n)
{
    // Zero or negative steps and a missing region are accepted and change nothing.
    if (n <= 0 || !fRegion) return;
    DilateMask(fRegion.get(), n);
}

void FAutoGateMaker::DeflateRegion(SInt32 n)
{
    if (n <= 0) return;
    // Eroding nothing leaves nothing (the tool only narrows a region it has).
    if (!fRegion) return;
    // Erosion clears the square around every unmarked bin: the dilation of
    // the unmarked bins, where the grid's outside counts as marked.
    const size_t cells = static_cast<size_t>(fRows) * static_cast<size_t>(fColumns);
    // Works in place by inverting, dilating and inverting back. A square of 5 by 5 bins away from
    // the grid's edge shrinks to its centre bin for n = 2; for n = 3 the mask still exists but
    // holds no marked bin.
    UInt8* mask = fRegion.get();
    for (size_t i = 0; i < cells; ++i) mask[i] = mask[i] == 0 ? 1 : 0;
    DilateMask(mask, n);
    for (size_t i = 0; i < cells; ++i) mask[i] = mask[i] == 0 ? 1 : 0;
}

void FAutoGateMaker::SaveRegion()
{
    // Saving without a region also discards the earlier copy, so a later restore yields no region.
    fSavedRegion.reset();
    if (!fRegion) return;
    fSavedRegion = NewMask(0);
    std::memcpy(fSavedRegion.get(), fRegion.get(), static_cast<size_t>(fRows) * static_cast<size_t>(fColumns));
}

void FAutoGateMaker::RestoreRegion()
{
    fRegion.reset();
    if (!fSavedRegion) return;
    // Copies instead of moving, so that the saved region can be restored again at the next step of
    // a drag.
    fRegion = NewMask(0);
    std::memcpy(fRegion.get(), fSavedRegion.get(), static_cast<size_t>(fRows) * static_cast<size_t>(fColumns));
}

// True both without a mask and with a mask whose bins have all been cleared, as a strong deflation
// leaves it.
bool FAutoGateMaker::EmptyRegion() const { return RegionArea() == 0; }

SInt32 FAutoGateMaker::RegionArea() const
{
    if (!fRegion) return 0;
    SInt32 area = 0;
    const size_t n = static_cast<size_t>(fRows) * static_cast<size_t>(fColumns);
    for (size_t i = 0; i < n; ++i) area += fRegion[i] != 0;
    return area;
}

bool FAutoGateMaker::InRegion(SInt32 col, SInt32 row) const { return fRegion && Marked(fRegion.get(), col, row); }

void FAutoGateMaker::RegionCentroid(float& col, float& row) const
{
    // The result is (0, 0) for a missing or empty region, which callers cannot tell from a real
    // centre there. Otherwise it is the plain mean of the bin indices, not weighted by density:
    // columns 3, 4 and 5 give 4.
    col = row = 0.0f;
    if (!fRegion) return;
    double sc = 0.0, sr = 0.0;
    SInt32 count = 0;
    for (SInt32 r = 0; r < fRows; ++r)
        for (SInt32 c = 0; c < fColumns; ++c)
            if (fRegion[static_cast<size_t>(c + r * fColumns)] != 0) {
                sc += c;
                sr += r;
                ++count;
            }
    if (count == 0) return;
    col = static_cast<float>(sc / count);
    row = static_cast<float>(sr / count);
}

void FAutoGateMaker::FindModeInCurrentRegion(SInt32& col, SInt32& row) const
{
    // The best so far starts at the region's first bin, not at bin (0, 0):
    // a dense (0, 0) outside the region must not win.
    const UInt8* region = fRegion.get();
    bool started = false;
    float best = 0.0f;
    col = row = 0;
    for (SInt32 c = 0; c < fColumns; ++c)
        for (SInt32 r = 0; r < fRows; ++r) {
            if (region != nullptr && region[c + r * fColumns] == 0) continue;
            const float v = GridAt(c, r);
            // Strictly greater keeps the first of equal maxima, that is the lowest column and,
            // within it, the lowest row.
            if (!started || v > best) {
                started = true;
                best = v;
                col = c;
                row = r;
            }
        }
}

// Chooses the region's density level itself. It walks outwards from the given bin to the nearest
// bin below low, then measures the regions obtained at the steps back towards the peak, stopping
// at a bin above high. The level where the region suddenly swells or shifts is used to rebuild the
// final region.
void FAutoGateMaker::AutoRegionFind(SInt32 col, SInt32 row, float low, float high)
{
    col = std::clamp<SInt32>(col, 0, fColumns - 1);
    row = std::clamp<SInt32>(row, 0, fRows - 1);
    // Clamping is needed when the thin bin is one step away: two steps are then still examined,
    // and the second may lie outside the grid.
    auto countAt = [&](SInt32 c, SInt32 r) {
        return GridAt(std::clamp<SInt32>(c, 0, fColumns - 1), std::clamp<SInt32>(r, 0, fRows - 1));
    };

    // The first direction, nearest step first, that reaches a bin below low.
    SInt32 steps = 1, direction = -1;
    for (;; ++steps) {
        if (steps >= kAutoGateMaxSearchSteps) {
            // A population with no thin edge within reach has no region.
            fRegion.reset();
            return;
        }
        // All eight directions are tried at one distance before the next distance; the lowest
        // index wins a tie.
        for (SInt32 d = 0; d < 8 && direction < 0; ++d) {
            const SInt32 c = col + steps * arf_deltaX[d], r = row + steps * arf_deltaY[d];
            if (Inside(c, r) && GridAt(c, r) < low) direction = d;
        }
        if (direction >= 0) break;
    }
    const SInt32 dx = arf_deltaX[direction], dy = arf_deltaY[direction];
    // Indices are steps from the start, of which 0 and 1 stay unused. Ten steps give n = 11 and
    // levels 10 down to 2; the minimum of 3 leaves level 2 to be examined when steps is 1.
    const SInt32 n = std::max<SInt32>(steps + 1, 3);
    std::vector<float> area(static_cast<size_t>(n), 0.0f), inflated(static_cast<size_t>(n), 0.0f),
        shift(static_cast<size_t>(n), 0.0f);

    // Back towards the peak: the regions at each level until a bin denser
    // than high.
    SInt32 first = 2;
    bool madeOne = false;
    float lastCol = 0.0f, lastRow = 0.0f;
    for (SInt32 i = n - 1; i >= 2; --i) {
        const SInt32 c = col + i * dx, r = row + i * dy;
        if (countAt(c, r) > high) {
            // This bin is too dense, so the level one step further out is the innermost candidate.
            first = i + 1;
            break;
        }
        AutoRegion(c, r);
        SmoothRegion();
        const size_t k = static_cast<size_t>(i);
        area[k] = static_cast<float>(RegionArea());
        float cc = 0.0f, cr = 0.0f;
        RegionCentroid(cc, cr);
        // Distance between this level's centroid and that of the level one step further out, so
        // the outermost level keeps 0. A lastCol of 0 is taken as a level without a region, from
        // which no distance is measured.
        if (madeOne && lastCol != 0.0f) shift[k] = std::sqrt((cc - lastCol) * (cc - lastCol) + (cr - lastRow) * (cr - lastRow));
        madeOne = true;
        lastCol = cc;
        lastRow = cr;
        // One more bin of growth gives the area to expect of the next level out if it merely
        // widened; the comparison below uses it.
        InflateRegion(1);
        inflated[k] = static_cast<float>(RegionArea());
    }

    // The first level whose region grew too fast or moved.
    SInt32 chosen = first;
    // With fewer than two measured levels there is nothing to compare and the innermost candidate
    // is used.
    if (first + 1 < n) {
        // Stands when no level jumps: the outermost level, next to the thin edge.
        chosen = n - 1;
        for (SInt32 k = first + 1; k < n; ++k) {
            const size_t at = static_cast<size_t>(k);
            // Small regions may grow by a larger factor before it counts as a jump. An inflated
            // area of 80 at level 4 allows up to 104 at level 5 when that level's area is over
            // 100, so an area of 130 selects level 5.
            const float f = area[at] <= 100.0f ? 1.5f : 1.3f;
            if (area[at] > f * inflated[at - 1] || shift[at] > 1.0f) {
                chosen = k;
                break;
            }
        }
    }
    // The mask still holds the last level measured, with an extra inflation, so the chosen level
    // is filled afresh.
    AutoRegion(col + chosen * dx, row + chosen * dy);
    SmoothRegion();
}

// ---- outline -----------------------------------------------------------------------------------

void FAutoGateMaker::CalculateVertices(std::vector<AutoGateVertex>& vertices) const
{
    // Traces the border with the outside on the left. A block of 2 by 2 bins from (5, 5) to (6, 6)
    // gives (5, 5), (5, 7), (7, 7), (7, 5): its outer edge, not its bin indices. The outline is
    // left open, without a repeated first vertex.
    vertices.clear();
    if (!fRegion) return;
    const UInt8* mask = fRegion.get();
    SInt32 startC = -1, startR = -1;
    for (SInt32 r = 0; r < fRows && startC < 0; ++r)
        for (SInt32 c = 0; c < fColumns; ++c)
            if (mask[c + r * fColumns] != 0) {
                startC = c;
                startR = r;
                break;
            }
    if (startC < 0) return;
    vertices.reserve(static_cast<size_t>(2 * (fRows + fColumns)));
    vertices.push_back({static_cast<float>(startC), static_cast<float>(startR)});

    static constexpr SInt32 kWalkDC[4] = {-1, 0, 1, 0};   // left, up, right, down
    static constexpr SInt32 kWalkDR[4] = {0, 1, 0, -1};
    // The start is the leftmost marked bin of the lowest marked row, so nothing marked lies left
    // of it or below it and heading up keeps the outside on the left.
    SInt32 c = startC, r = startR, d = 1;
    // A border walk passes each bin from at most four sides; the bound only
    // guards against a walk that never comes home.
    const SInt64 limit = 4LL * fRows * fColumns + 4;
    for (SInt64 step = 0; step < limit; ++step) {
        SInt32 next = -1;
        // Directions are numbered clockwise, so these are left turn, straight on, right turn and
        // back. Heading up tries left, up, right, down; another order would leave the border.
        const SInt32 order[4] = {(d + 3) % 4, d, (d + 1) % 4, (d + 2) % 4};
        for (SInt32 k : order)
            if (Marked(mask, c + kWalkDC[k], r + kWalkDR[k])) {
                next = k;
                break;
            }
        if (next < 0) return;   // an isolated bin
        d = next;
        c += kWalkDC[d];
        r += kWalkDR[d];
        if (c == startC && r == startR) return;
        // A bin covers one unit from its index, so where the right or upper neighbour is unmarked
        // the vertex moves to the bin's far side.
        const float a = Marked(mask, c + 1, r) ? 0.0f : 1.0f;
        const float b = Marked(mask, c, r + 1) ? 0.0f : 1.0f;
        vertices.push_back({static_cast<float>(c) + a, static_cast<float>(r) + b});
    }
}

// Measures the turn at point i, with neighbours wrapping around the closed outline, and folds it
// into 0..90 degrees. A straight run and a full reversal both give 0, a right angle 90.
SInt32 FAutoGateMaker::ComputeLocalAngleDegrees(const AutoGateVertex* points, SInt32 n, SInt32 i, float& inLength,
                                                float& outLength)
{
    const AutoGateVertex& a = points[(i - 1 + n) % n];
    const AutoGateVertex& b = points[i % n];
    const AutoGateVertex& c = points[(i + 1) % n];
    const double abH = static_cast<double>(b.h) - a.h, abV = static_cast<double>(b.v) - a.v;
    const double bcH = static_cast<double>(c.h) - b.h, bcV = static_cast<double>(c.v) - b.v;
    inLength = static_cast<float>(std::sqrt(abH * abH + abV * abV));
    outLength = static_cast<float>(std::sqrt(bcH * bcH + bcV * bcV));
    const float in = static_cast<float>(std::atan2(abV, abH) * kAutoGateDegreesPerRadian);
    const float out = static_cast<float>(std::atan2(bcV, bcH) * kAutoGateDegreesPerRadian);
    // Headings lie in -180..180, so their difference can pass 180: 170 and -170 differ by 340,
    // which becomes 20. The last line folds obtuse turns back, 170 becoming 10.
    SInt32 t = static_cast<SInt32>(std::fabs(in - out)) % 360;
    if (t > 180) t = 360 - t;
    return 90 - static_cast<SInt32>(std::fabs(static_cast<float>(90 - t)));
}

void FAutoGateMaker::SmoothVertices(std::vector<AutoGateVertex>& vertices)
{
    // Outlines this small keep their vertices and stay open; ConvertToPolygon returns to the first
    // point in any case.
    if (vertices.size() <= 6) return;
    // A repeated closing vertex would count twice in the averages and create an edge of length
    // zero.
    if (vertices.back() == vertices.front()) vertices.pop_back();
    const SInt32 before = static_cast<SInt32>(vertices.size());
    SInt32 n = before;

    // Each pass replaces neighbouring pairs by their midpoints and drops an odd last vertex: 200
    // vertices become 100, 50, 25 and 12. Writing in place works because slot j is never ahead of
    // the pair being read.
    for (SInt32 pass = 0; pass < avgSteps; ++pass) {
        const SInt32 half = n / 2;
        for (SInt32 j = 0; j < half; ++j) {
            const AutoGateVertex& p = vertices[static_cast<size_t>(2 * j)];
            const AutoGateVertex& q = vertices[static_cast<size_t>(2 * j + 1)];
            vertices[static_cast<size_t>(j)] = {(p.h + q.h) / 2.0f, (p.v + q.v) / 2.0f};
        }
        n = half;
        vertices.resize(static_cast<size_t>(n));
        if (n <= 11) break;
    }

    // The goal grows with the square root of the original count. For 400 vertices, averaged down
    // to 25, keep is 17 and perRound is 1, so at most two corners leave per round; keep is a goal,
    // not a floor.
    const SInt32 keep = static_cast<SInt32>(std::sqrt(0.7 * before + 22.0));
    const SInt32 perRound = (n - keep) / 8;
    std::vector<SInt32> angles;
    for (SInt32 round = 0; round < smoothRounds && perRound + 1 > 0 && n > 0; ++round) {
        // Angles are measured anew each round, since removing a corner changes those of its
        // neighbours.
        angles.assign(static_cast<size_t>(n), 0);
        GHistogram histogram(kAutoGateAngleBuckets, kAutoGateAngleBuckets);
        for (SInt32 i = 0; i < n; ++i) {
            float in = 0.0f, out = 0.0f;
            SInt32 angle = ComputeLocalAngleDegrees(vertices.data(), n, i, in, out);
            // A corner beside a long edge ranks with the sharpest, so it is not removed and the
            // edge does not get longer still.
            if (in > static_cast<float>(maxSegLen) || out > static_cast<float>(maxSegLen)) angle = 91;
            angles[static_cast<size_t>(i)] = angle;
            histogram.AddDataValue(std::min<SInt32>(angle, kAutoGateAngleBuckets - 1));
        }
        // The angle that separates the flattest share of corners: perRound 1 of 25 vertices asks
        // for the 4th percentile.
        const float cut =
            histogram.ChannelPercentile(static_cast<float>(perRound) / static_cast<float>(n) * 100.0f, false);
        // The flattest corners go first, in order, p + 1 of them a round.
        SInt32 removed = 0;
        SInt32 kept = 0;
        for (SInt32 i = 0; i < n; ++i) {
            const bool drop = removed < perRound + 1 && static_cast<float>(angles[static_cast<size_t>(i)]) < cut;
            if (drop) {
                ++removed;
                continue;
            }
            vertices[static_cast<size_t>(kept++)] = vertices[static_cast<size_t>(i)];
        }
        n = kept;
        vertices.resize(static_cast<size_t>(n));
    }
    // Closes the outline again after the closing vertex was taken off above.
    if (!vertices.empty()) vertices.push_back(vertices.front());
}

// Returns the vertex count, or 0 with a null poly when there is no outline or no polygon could be
// made. A polygon handed out belongs to the caller.
SInt32 FAutoGateMaker::ConvertToPolygon(PolyHandle& poly)
{
    poly = nullptr;
    if (!fRegion) return 0;
    std::vector<AutoGateVertex> vertices;
    CalculateVertices(vertices);
    SmoothVertices(vertices);
    const SInt32 n = static_cast<SInt32>(vertices.size());
    if (n == 0) return 0;
    // The points a polygon recording makes of a move to the first vertex and
    // lines to every vertex from the last back to the first.
    std::vector<Point> points;
    points.reserve(static_cast<size_t>(n) + 1);
    auto pointOf = [](const AutoGateVertex& v) {
        // Point takes v before h; the fractions left by averaging are cut off, so 12.5 becomes 12.
        return Point{static_cast<SInt16>(static_cast<SInt32>(v.v)), static_cast<SInt16>(static_cast<SInt32>(v.h))};
    };
    points.push_back(pointOf(vertices.front()));
    for (SInt32 i = n - 1; i >= 0; --i) points.push_back(pointOf(vertices[static_cast<size_t>(i)]));
    poly = NewPolyFromPoints(points.data(), static_cast<SInt32>(points.size()));
    if (poly == nullptr) return 0;
    return n;
}

// ---- the automatic gate tool -----------------------------------------------------------------------

void FAutoGateMaker::PaneBinOfPoint(Point p, SInt16 width, SInt16 height, SInt32& col, SInt32& row)
{
    // The far edge maps to kGridSize, one past the last bin; AutoRegion clamps it. A pane without
    // width or height gives bin 0.
    col = width > 0 ? (static_cast<SInt32>(p.h) * kGridSize) / width : 0;
    // Pane v grows downwards and grid rows grow upwards, hence the subtraction: the bottom edge is
    // row 0.
    row = height > 0 ? ((static_cast<SInt32>(height) - p.v) * kGridSize) / height : 0;
}

void FAutoGateMaker::MapPolygonToPane(PolyHandle poly, SInt16 width, SInt16 height)
{
    const SInt32 n = GetPolyPointCount(poly);
    if (n <= 0) return;
    // A raw pointer into the handle's block holds only while the block cannot move; the loop makes
    // no calls.
    Point* points = (*poly)->polyPoints;
    for (SInt32 i = 0; i < n; ++i) {
        // The points arrive in grid units, h as column and v as row. Row 0 goes to the pane's
        // bottom, row kGridSize to its top.
        const SInt32 column = points[i].h, row = points[i].v;
        points[i].v = static_cast<SInt16>(((kGridSize - row) * static_cast<SInt32>(height)) / kGridSize);
        points[i].h = static_cast<SInt16>((column * static_cast<SInt32>(width)) / kGridSize);
    }
    // The box follows the points, so the outline is framed where it lies.
    UpdatePolyBounds(poly);
}

// The caller owns the polygon returned; null means the region had no outline.
PolyHandle FAutoGateMaker::PaneOutline(SInt16 width, SInt16 height)
{
    PolyHandle poly = nullptr;
    if (ConvertToPolygon(poly) == 0 || poly == nullptr) {
        if (poly != nullptr) KillPoly(poly);
        return nullptr;
    }
    MapPolygonToPane(poly, width, height);
    return poly;
}

PolyHandle FAutoGateMaker::HoverOutline(SInt32 col, SInt32 row, SInt16 width, SInt16 height)
{
    // Replaces the current region but not the saved one, so a drag that should start from this
    // region needs SaveRegion first.
    AutoRegion(col, row);
    SmoothRegion();
    return PaneOutline(width, height);
}

PolyHandle FAutoGateMaker::DragOutline(SInt16 pressV, SInt16 currentV, SInt16 width, SInt16 height)
{
    // Each step starts from the saved region, so the size follows the total distance dragged and
    // not the sum of earlier steps.
    RestoreRegion();
    // Two pixels make one bin, upwards positive: from 100 to 90 inflates by 5, from 100 to 107
    // deflates by 3, and a single pixel leaves the saved region as it is.
    const SInt32 d = (static_cast<SInt32>(pressV) - currentV) / 2;
    if (d > 0)
        InflateRegion(d);
    else if (d < 0)
        DeflateRegion(-d);
    // Reached when nothing was saved or when deflation cleared the last bin.
    if (EmptyRegion()) return nullptr;
    return PaneOutline(width, height);
}
