/*
 * Counts events into a two-dimensional grid and records contour lines or coloured density cells of
 * it as a Pic. For contours, the grid becomes bins sorted by count, levels are chosen while
 * walking them, AddSegs cuts the squares around the dense bins, WalkBorder closes the lines along
 * the edge, and MakePolyList chains the segments into polygons. Chaining relies on exactly equal
 * float coordinates and one common direction of travel, so AddSegs and WalkSide must interpolate
 * alike. The density picture walks the same sorted bins from the sparse end. Deleters free grids
 * and bins, and KillPolyList frees polygon lists.
 */
#include "Source/Data/GraphingAlgsAndObjs/ContourPlot.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// How far a ramp may go from foreground to background: at 0.9 its last step still keeps a tenth of
// the foreground.
float kColorRange = 0.9f;
// Step between neighbouring colours of a cycling ramp in InitColorArray. Stepping by 4 modulo n -
// 1 runs through the whole ramp four times.
SInt32 nCycles = 4;
// Subtracted in InitColorArray, so a negative value moves the start of the cycle forward.
SInt32 nOffset = -3;

namespace {

constexpr SInt16 kMemoryFullNotice = 80;
constexpr SInt16 kContourPictureComment = 1000;
constexpr SInt16 kContourPictureCommentEnd = 1001;

// The grid is a Toolbox pointer block behind a float*, so it has to go back through DisposePtr and
// not through delete. unique_ptr does not call the deleter for null.
struct GridDeleter {
    void operator()(float* grid) const { DisposePtr(reinterpret_cast<Ptr>(grid)); }
};
struct BinDeleter {
    void operator()(Bin* bins) const { DisposePtr(reinterpret_cast<Ptr>(bins)); }
};
using GridPtr = std::unique_ptr<float, GridDeleter>;
using BinPtr = std::unique_ptr<Bin, BinDeleter>;

// Bins by count, largest first; the closing zero bin is part of count.
BinPtr SortedBins(const float* grid, SInt16 rows, SInt16 columns, SInt32& count)
{
    Bin* bins = nullptr;
    count = 0;
    const OSErr err = BuildBinArray(grid, rows, columns, count, bins, kSortBinsByCount);
    // Running out of memory is announced to the user before the throw; other errors are thrown
    // without a notice.
    if (err == memFullErr) {
        Notify(kMemoryFullNotice, "");
        Throw_(err);
    }
    ThrowIfOSErr_(err);
    return BinPtr(bins);
}

// The population's grid, yCells rows by xCells columns; errors are thrown.
GridPtr CountGrid(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr, SInt32 gateMask,
                  SInt16 xCells, SInt16 yCells, SInt32& events, SInt32& onAxis)
{
    float* raw = nullptr;
    // The histogram takes rows before columns, hence yCells ahead of xCells.
    const OSErr err = Build2DHistogram(parms, spec, gateMgr, gateMask, yCells, xCells, events, raw, onAxis);
    // Takes ownership before the error check, so a grid that comes back together with an error is
    // freed by the throw.
    GridPtr grid(raw);
    ThrowIfOSErr_(err);
    return grid;
}

float Cell(const float* grid, SInt16 columns, SInt32 column, SInt32 row)
{
    // Rows lie one after another from the bottom: with 64 columns, column 3 of row 2 is element
    // 131. There is no range check, so callers must stay inside the grid.
    return grid[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
}

// Where the level crosses from a (at the lower coordinate) to b; both ends
// of an edge always interpolate in this direction so that neighbouring
// squares and the border walk meet at exactly the same point.
double Crossing(double a, double b, double level) { return (level - a) / (b - a); }

// A corner counts as above the level only when strictly above it; a value
// equal to the level then never makes an odd number of crossings.
bool Above(double v, double level) { return v > level; }

// Coordinates are compared exactly, without a tolerance. That is enough because a square visited
// again from another seed is computed from the same values by the same steps.
struct SegmentKey {
    float a, b, c, d;
    bool operator==(const SegmentKey& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
struct SegmentKeyHash {
    size_t operator()(const SegmentKey& k) const
    {
        size_t h = 0;
        for (float f : {k.a, k.b, k.c, k.d}) {
            UInt32 bits;
            std::memcpy(&bits, &f, sizeof bits);
            h = h * 1000003u ^ bits;
        }
        return h;
    }
};

// Same key for a segment and its reverse.
SegmentKey KeyOf(const LineT& s)
{
    // The end with the smaller x comes first, and on equal x the one with the smaller y. Both
    // (2,1)-(1,3) and (1,3)-(2,1) give the key 1, 3, 2, 1.
    if (s.x1 < s.x2 || (s.x1 == s.x2 && s.y1 <= s.y2))
        return {s.x1, s.y1, s.x2, s.y2};
    return {s.x2, s.y2, s.x1, s.y1};
}

// Collects the segments of one level without repeats. A caller writes up to two segments at Tail()
// and then passes their number to Commit; nothing may be added between the two calls, because both
// work at the current fCount.
class SegmentBuffer {
public:
    // The two extra slots let Tail() offer room for a square's two segments even when the buffer
    // has reached its capacity.
    explicit SegmentBuffer(SInt32 capacity) : fSegments(static_cast<size_t>(capacity) + 2), fCapacity(capacity) {}

    // Room for the (at most two) segments of one square.
    LineT* Tail() { return fSegments.data() + fCount; }
    void Commit(SInt32 added)
    {
        // Both slots are copied out first because Keep writes at fCount. When the first segment is
        // a repeat, the second moves down into its slot.
        const LineT written[2] = {fSegments[static_cast<size_t>(fCount)], fSegments[static_cast<size_t>(fCount) + 1]};
        for (SInt32 i = 0; i < added; ++i)
            Keep(written[i]);
    }
    void Add(float x1, float y1, float x2, float y2)
    {
        fSegments[static_cast<size_t>(fCount)] = LineT{x1, y1, x2, y2};
        Keep(fSegments[static_cast<size_t>(fCount)]);
    }
    LineT* Data() { return fSegments.data(); }
    SInt32 Count() const { return fCount; }

private:
    // Keeps the segment at fCount unless it repeats an earlier one.
    void Keep(const LineT& s)
    {
        const LineT copy = s;
        // For a segment already seen in either direction, fCount stays put and the next write
        // reuses the slot.
        if (!fSeen.insert(KeyOf(copy)).second)
            return;
        AssertMsg_(static_cast<size_t>(fCount) * sizeof(LineT) < static_cast<size_t>(fCapacity) * sizeof(LineT),
                   "(idx * sizeof(LineT)) < maxSegSize");
        fSegments[static_cast<size_t>(fCount)] = copy;
        ++fCount;
    }

    std::vector<LineT> fSegments;
    SInt32 fCapacity;
    SInt32 fCount = 0;
    std::unordered_set<SegmentKey, SegmentKeyHash> fSeen;
};

// Border segments where the values along one side lie above the level, in
// walking direction; points run along the side in that direction.
void WalkSide(SegmentBuffer& out, const float* grid, SInt16 columns, double level,
              const std::vector<std::pair<SInt32, SInt32>>& points)
{
    // points must hold at least one entry, and along it only one coordinate may change; the choice
    // of the lower end below depends on that.
    auto value = [&](size_t i) { return static_cast<double>(Cell(grid, columns, points[i].first, points[i].second)); };
    auto crossing = [&](size_t i, size_t j, float& x, float& y) {
        // Interpolate from the end with the lower coordinate.
        const bool forward = points[i].first < points[j].first || points[i].second < points[j].second;
        const size_t lo = forward ? i : j;
        const size_t hi = forward ? j : i;
        const double t = Crossing(value(lo), value(hi), level);
        x = static_cast<float>(points[lo].first + t * (points[hi].first - points[lo].first));
        y = static_cast<float>(points[lo].second + t * (points[hi].second - points[lo].second));
    };
    // A side whose first corner is above the level opens its segment at that corner, since there
    // is no rise to start from.
    bool open = Above(value(0), level);
    float sx = static_cast<float>(points[0].first);
    float sy = static_cast<float>(points[0].second);
    // With values 0, 10, 10, 0 along the bottom and level 5, the rise is found at x = 0.5 and the
    // fall at x = 2.5, which adds the segment (0.5,0)-(2.5,0).
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const bool a = Above(value(i), level);
        const bool b = Above(value(i + 1), level);
        if (!a && b) {
            crossing(i, i + 1, sx, sy);
            open = true;
        } else if (a && !b) {
            float ex, ey;
            crossing(i, i + 1, ex, ey);
            if (open)
                out.Add(sx, sy, ex, ey);
            open = false;
        }
    }
    // A stretch still above the level at the end of the side stops at the corner. The next side
    // starts at the same corner, so the two pieces join there when the segments are chained.
    if (open) {
        const auto& last = points.back();
        out.Add(sx, sy, static_cast<float>(last.first), static_cast<float>(last.second));
    }
}

// Walks the four sides counter-clockwise: bottom, right, top, left. The order of points matters,
// because border segments must run the same way round as those from AddSegs, with the higher
// values on their left; reversed, they would not link up.
void WalkBorder(SegmentBuffer& out, const float* grid, SInt16 rows, SInt16 columns, double level)
{
    std::vector<std::pair<SInt32, SInt32>> side;
    for (SInt32 c = 0; c < columns; ++c) side.emplace_back(c, 0);
    WalkSide(out, grid, columns, level, side);
    side.clear();
    for (SInt32 r = 0; r < rows; ++r) side.emplace_back(columns - 1, r);
    WalkSide(out, grid, columns, level, side);
    side.clear();
    for (SInt32 c = columns - 1; c >= 0; --c) side.emplace_back(c, rows - 1);
    WalkSide(out, grid, columns, level, side);
    side.clear();
    for (SInt32 r = rows - 1; r >= 0; --r) side.emplace_back(0, r);
    WalkSide(out, grid, columns, level, side);
}

// A plain copy shares the polygon list instead of duplicating it, so whoever holds several copies
// has to make sure that just one of them is freed.
struct Level {
    MacPolygon*** polys = nullptr;
    SInt16 count = 0;
};

// Traces one level around the seed bins 0 .. lastSeed and along the border.
Level TraceLevel(double level, const Bin* bins, SInt32 lastSeed, const float* grid, SInt16 rows, SInt16 columns,
                 SInt16 left, SInt16 bottom, SInt16 cellWidth, SInt16 cellHeight)
{
    // Each seed touches four squares of at most two segments, which gives the 8 per seed; the rest
    // is room for the border. A 64 by 64 grid with 10 seeds gets 2 * (128 + 40) + 8 = 344.
    const SInt32 capacity = 2 * (rows + columns + 4 * (lastSeed + 1)) + 8;
    SegmentBuffer segments(capacity);
    for (SInt32 s = 0; s <= lastSeed; ++s) {
        const SInt32 c = bins[s].column;
        const SInt32 r = bins[s].row;
        // The four squares that share this grid point. Those hanging over the edge yield nothing
        // in AddSegs, and squares shared with a neighbouring seed are dropped as repeats by the
        // buffer.
        const SInt32 corners[4][2] = {{c, r}, {c - 1, r}, {c, r - 1}, {c - 1, r - 1}};
        for (const auto& corner : corners)
            segments.Commit(AddSegs(segments.Tail(), level, corner[0], corner[1], grid, columns, rows));
    }
    // Must come before the chaining: a line that leaves the grid stops at its edge, and these
    // segments carry it on to where it enters again, so the polygon closes.
    WalkBorder(segments, grid, rows, columns, level);
    Level out;
    MakePolyList(segments.Data(), segments.Count(), out.polys, out.count, left, bottom, cellWidth, cellHeight, rows,
                 columns, 0);
    return out;
}

}  // namespace

// ---- colours ------------------------------------------------------------------------------------

RGBColor HSBtoRGB(float hue, float saturation, float brightness)
{
    const double s = std::min(1.0f, saturation);
    const double v = std::min(1.0f, brightness);
    auto channel = [](double x) { return static_cast<UInt16>(std::trunc(x * 65535.0)); };
    // Without saturation the hue has no influence, and the three channels are equal.
    if (s == 0.0) {
        const UInt16 grey = channel(v);
        return RGBColor{grey, grey, grey};
    }
    const double h = std::min(1.0f, std::max(0.0f, hue)) * 6.0;
    const SInt32 sector = static_cast<SInt32>(std::floor(h));
    const double f = h - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    double r, g, b;
    // A hue of 1 gives sector 6, which the remainder turns back into red. Hue 0.25 at full
    // saturation and brightness gives h = 1.5, so sector 1 with f = 0.5, and the colour 32767,
    // 65535, 0.
    switch (sector % 6) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    return RGBColor{channel(r), channel(g), channel(b)};
}

RGBColor* InitColorArray(SInt16 n, bool lastIsBackground, bool ramp, bool cycle, const RGBColor& fore,
                         const RGBColor& backIn)
{
    if (n <= 0)
        return nullptr;
    RGBColor back = backIn;
    // The no-fill marker is not a colour to blend towards, so white takes its place.
    if (back.red == gColorOfNoFill.red && back.green == gColorOfNoFill.green && back.blue == gColorOfNoFill.blue)
        back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    auto* colors = new RGBColor[static_cast<size_t>(n)];
    // For a single colour the divisor is 1 instead of 0.
    const double span = n > 1 ? n - 1 : 1;
    for (SInt32 i = 0; i < n; ++i) {
        if (lastIsBackground && i == n - 1) {
            colors[i] = back;
        } else if (ramp) {
            // For n = 50 this is (4i + 53) % 49: index 0 takes ramp position 4, index 11 takes 48
            // and index 12 starts again at 3. The remainder is by n - 1 because the last entry
            // belongs to the background.
            const SInt32 m = lastIsBackground && cycle && n > 1 ? (i * nCycles + n - nOffset) % (n - 1) : i;
            // The square keeps the dense end close to the foreground: halfway along the ramp the
            // mix is 0.225 instead of 0.45.
            const double t = (m / span) * (m / span) * kColorRange;
            auto mix = [t](UInt16 f, UInt16 b) {
                return static_cast<UInt16>(std::trunc(f + (static_cast<double>(b) - f) * t));
            };
            colors[i] = RGBColor{mix(fore.red, back.red), mix(fore.green, back.green), mix(fore.blue, back.blue)};
        } else {
            // Hues run from red for the densest cells at index 0 to blue at the far end; stopping
            // at two thirds keeps the scale from coming round to red again.
            colors[i] = HSBtoRGB(static_cast<float>(i / span * 0.6667), 1.0f, 1.0f);
        }
    }
    return colors;
}

// ---- contour tracing ----------------------------------------------------------------------------

SInt32 AddSegs(LineT* out, double level, SInt32 c, SInt32 r, const float* grid, SInt16 columns, SInt16 rows)
{
    // A grid of n columns has only n - 1 squares across. Seeds on the edge ask for squares beyond
    // it, and those add nothing.
    if (c < 0 || r < 0 || c >= columns - 1 || r >= rows - 1)
        return 0;
    // Corner values counter-clockwise from the lower left: g, h, m, d.
    const double g = Cell(grid, columns, c, r);
    const double h = Cell(grid, columns, c + 1, r);
    const double m = Cell(grid, columns, c + 1, r + 1);
    const double d = Cell(grid, columns, c, r + 1);
    struct Crossed {
        float x, y;
        bool head;
    };
    Crossed found[4];
    SInt32 n = 0;
    // The crossing is computed before this test runs, so for two equal corners it is infinite or
    // not a number. Such a result is dropped here, because equal values lie on the same side of
    // the level.
    auto edge = [&](double a, double b, float x, float y, bool head) {
        if (Above(a, level) != Above(b, level))
            found[n++] = Crossed{x, y, head};
    };
    // Bottom, right, top, left; the head flag marks a rise along the
    // square's counter-clockwise border.
    edge(g, h, static_cast<float>(c + Crossing(g, h, level)), static_cast<float>(r), g < h);
    edge(h, m, static_cast<float>(c + 1), static_cast<float>(r + Crossing(h, m, level)), h < m);
    edge(d, m, static_cast<float>(c + Crossing(d, m, level)), static_cast<float>(r + 1), d > m);
    edge(g, d, static_cast<float>(c), static_cast<float>(r + Crossing(g, d, level)), g > d);
    // Every segment runs from a fall to a rise, which keeps the higher values on its left. A rise
    // in one square is a fall in its neighbour, so the end of one segment is the start of the
    // next. With g = 10, the other corners 0 and level 5, square (0,0) gives (0.5,0)-(0,0.5).
    auto segment = [&](const Crossed& a, const Crossed& b) {
        const Crossed& from = a.head ? b : a;
        const Crossed& to = a.head ? a : b;
        *out++ = LineT{from.x, from.y, to.x, to.y};
    };
    if (n == 2) {
        AssertMsg_(found[0].head != found[1].head, "IsHead[0] != IsHead[1]");
        segment(found[0], found[1]);
        return 1;
    }
    if (n == 4) {
        // Cut the two corners above the level off separately.
        if (level < g) {
            // g and m are above: bottom with left cuts off g, right with top cuts off m.
            segment(found[0], found[3]);
            segment(found[1], found[2]);
        } else {
            // h and d are above: bottom with right cuts off h, top with left cuts off d.
            segment(found[0], found[1]);
            segment(found[2], found[3]);
        }
        return 2;
    }
    // Going once round the four corners changes sides an even number of times, so only 0, 2 and 4
    // crossings can occur.
    AssertMsg_(n == 0, "false");
    return 0;
}

SInt32 FindSegmentListTail(const LineT* segments, SInt32 n, SInt16, SInt16)
{
    SInt32 first = -1;
    for (SInt32 i = 0; i < n; ++i) {
        // Grid coordinates start at 0, so -1 cannot be mistaken for a real start.
        if (segments[i].x1 == -1.0f)
            continue;
        if (segments[i].x1 == 0.0f || segments[i].y1 == 0.0f)
            return i;
        if (first < 0)
            first = i;
    }
    return first;
}

void KillPolyList(MacPolygon***& polys, SInt16 n)
{
    // A null list is accepted. n must be the number of polygons stored, and since it is passed by
    // value, callers reset their own count.
    if (polys == nullptr)
        return;
    for (SInt16 i = 0; i < n; ++i) {
        AssertMsg_(polys[i] != nullptr, "polys[poly]");
        KillPoly(polys[i]);
    }
    DisposePtr(reinterpret_cast<Ptr>(polys));
    polys = nullptr;
}

void AddPolyToList(MacPolygon***& polys, SInt16& nPolys, const PointT* points, SInt32 n, SInt16 left,
                   SInt16 bottom, SInt16 cellWidth, SInt16 cellHeight, SInt16)
{
    if (n < 2 || polys == nullptr)
        return;
    // Grid points stand for cell centres, hence the half cell: with left 0 and cells 16 wide, x =
    // 2.5 lands on 40 + 8 = 48. Vertically the same offset is taken upwards from bottom.
    auto h = [&](const PointT& p) {
        return static_cast<short>(std::trunc(cellWidth * static_cast<double>(p.x) + left + cellWidth / 2));
    };
    auto v = [&](const PointT& p) {
        return static_cast<short>(std::trunc(bottom - cellHeight / 2 - cellHeight * static_cast<double>(p.y)));
    };
    PolyHandle poly = sPicGraph.OpenPoly();
    // Starting at the last point and drawing through all points back to it closes the outline,
    // even when the chain itself did not return to its start.
    sPicGraph.MoveTo(h(points[n - 1]), v(points[n - 1]));
    for (SInt32 i = 0; i < n - 1; ++i)
        sPicGraph.LineTo(h(points[i]), v(points[i]));
    sPicGraph.LineTo(h(points[n - 1]), v(points[n - 1]));
    sPicGraph.ClosePoly();
    if (poly == nullptr)
        return;
    // Polygons beyond the limit are disposed of here, because no list would own them.
    if (nPolys < kMaxContourPolygons)
        polys[nPolys++] = poly;
    else
        KillPoly(poly);
}

void MakePolyList(LineT* segments, SInt32 n, MacPolygon***& polys, SInt16& nPolys, SInt16 left, SInt16 bottom,
                  SInt16 cellWidth, SInt16 cellHeight, SInt16 rows, SInt16 columns, SInt16 flags)
{
    KillPolyList(polys, nPolys);
    nPolys = 0;
    polys = reinterpret_cast<MacPolygon***>(NewPtrClear(kMaxContourPolygons * sizeof(MacPolygon**)));
    ThrowIfMemFail_(polys);

    // Segments by start point, in index order, so each step finds the first
    // unused follower without a scan.
    struct PointHash {
        size_t operator()(const std::pair<float, float>& p) const
        {
            UInt32 a, b;
            std::memcpy(&a, &p.first, sizeof a);
            std::memcpy(&b, &p.second, sizeof b);
            return (static_cast<size_t>(a) << 1) ^ b;
        }
    };
    // Has to be built before any segment is marked, since marking overwrites x1, which is part of
    // the key.
    std::unordered_map<std::pair<float, float>, std::vector<SInt32>, PointHash> byStart;
    for (SInt32 i = 0; i < n; ++i)
        byStart[{segments[i].x1, segments[i].y1}].push_back(i);
    std::unordered_map<std::pair<float, float>, size_t, PointHash> nextOf;

    auto take = [&](float x, float y) -> SInt32 {
        auto it = byStart.find({x, y});
        if (it == byStart.end())
            return -1;
        // The position for each start point only moves forward, so used segments are passed over
        // once and not searched again.
        size_t& k = nextOf[{x, y}];
        while (k < it->second.size() && segments[it->second[k]].x1 == -1.0f)
            ++k;
        return k < it->second.size() ? it->second[k] : -1;
    };

    std::vector<PointT> chain;
    for (;;) {
        SInt32 s = FindSegmentListTail(segments, n, rows, columns);
        if (s < 0)
            break;
        chain.clear();
        chain.push_back(PointT{segments[s].x1, segments[s].y1});
        PointT end{segments[s].x2, segments[s].y2};
        // Marked before its followers are looked up, so a closed line stops on reaching its start
        // instead of going round again.
        segments[s].x1 = -1.0f;
        // With (0.5,0)-(2.5,0), (2.5,0)-(1,1) and (1,1)-(0.5,0) in that order, the chain becomes
        // (0.5,0), (2.5,0), (1,1), (0.5,0) and ends there, as no unused segment starts at the last
        // point.
        for (;;) {
            chain.push_back(end);
            const SInt32 next = take(end.x, end.y);
            if (next < 0)
                break;
            end = PointT{segments[next].x2, segments[next].y2};
            segments[next].x1 = -1.0f;
        }
        AddPolyToList(polys, nPolys, chain.data(), static_cast<SInt32>(chain.size()), left, bottom, cellWidth,
                      cellHeight, flags);
    }
}

// ---- contour plot -------------------------------------------------------------------------------

Pic* ContourPlotOfGrid(float* grid, SInt16 rows, SInt16 columns, SInt32 events, SInt32 levelCount, SInt32 flags,
                       const Rect& frame, MacPolygon***& polys, SInt16& nPolys, SLayoutOptionRec* options,
                       const RGBColor& pen)
{
    if (events <= 0 || grid == nullptr)
        return nullptr;
    SInt32 L = levelCount > 100 ? 20 : levelCount;
    if (L == 0)
        L = 20;
    // A negative level count selects logarithmic levels, its size being the percentage kept from
    // one level to the next: -50 halves the level each time.
    const bool logarithmic = L < 0;
    const double ratio = std::abs(L) / 100.0;
    const double cellWidth = static_cast<double>(frame.right - frame.left) / columns;
    const double cellHeight = static_cast<double>(frame.bottom - frame.top) / rows;

    double floor = 0.8;
    if (flags & kContourSmooth) {
        const SInt16 resolution = std::min(columns, rows);
        Smooth(resolution, grid, rows, columns);
        floor = 0.8 * SmoothValue1(resolution);
    }
    SInt32 nBins = 0;
    BinPtr binHolder = SortedBins(grid, rows, columns, nBins);
    const Bin* bins = binHolder.get();

    // Events between two linear levels: 10000 events and 20 levels give 500.
    const double step = static_cast<double>(events) / std::abs(L);
    SInt32 i = 0;
    double remaining = step;
    double M = 0.5 * bins[0].count;
    if (!logarithmic) {
        const double F = std::trunc(bins[0].count / step);
        if (F > 0) {
            i = 1;
            remaining = bins[0].count - F * step;
        }
    }
    SInt32 slots = std::abs(L) + 1;
    if (logarithmic) {
        // Number of steps from the first level down to the floor. With M = 60, floor 0.8 and L =
        // -50 it is about 6.2, so 7 slots, enough for 60, 30, 15 and so on down to 0.94. The
        // limits keep it between 2 and 51 slots.
        const double n = std::log10(M / floor) / std::log10(100.0 / std::abs(L));
        slots = static_cast<SInt32>(std::min(std::max(n, 1.0), 50.0)) + 1;
    }

    const SInt16 left = frame.left;
    const SInt16 bottom = frame.bottom;
    const SInt16 wholeWidth = static_cast<SInt16>(cellWidth);
    const SInt16 wholeHeight = static_cast<SInt16>(cellHeight);

    // Levels in slots, plus the last level (the caller's) when it has none.
    std::vector<Level> kept;
    Level last;
    bool lastKept = false;
    auto freeLevel = [](Level& level) { KillPolyList(level.polys, level.count); level.count = 0; };
    // Frees the levels on return and on a throw. While lastKept is set, last shares its list with
    // an entry of kept and must not be freed a second time.
    struct Guard {
        std::vector<Level>& kept;
        Level& last;
        bool& lastKept;
        ~Guard()
        {
            for (Level& level : kept)
                KillPolyList(level.polys, level.count);
            if (!lastKept)
                KillPolyList(last.polys, last.count);
        }
    } guard{kept, last, lastKept};

    auto drawLevel = [&](double K, SInt32 lastSeed) {
        Level level = TraceLevel(K, bins, std::min(lastSeed, nBins - 1), grid, rows, columns, left, bottom,
                                 wholeWidth, wholeHeight);
        // A previous level without a slot is held by last alone and would leak when it is
        // overwritten below.
        if (!lastKept)
            freeLevel(last);
        last = level;
        lastKept = static_cast<SInt32>(kept.size()) < slots;
        if (lastKept)
            kept.push_back(level);
    };

    auto count = [&](SInt32 k) { return static_cast<double>(bins[k].count); };
    while (i < nBins && bins[i].count > 0) {
        if (logarithmic) {
            if (count(i) >= M) {
                ++i;
                continue;
            }
            const double p = i > 0 ? count(i - 1) : count(i);
            // Cells equal to the level do not count as above it. When the previous bin lies
            // exactly on M, the level is lowered a little to enclose it: M = 60 and a next count
            // of 50 give 59.9.
            const double K = p == M ? M - (p - count(i)) * 0.01 : M;
            M *= ratio;
            // M has already been stepped down, so this compares the level just computed with the
            // floor and stops before drawing one below it.
            if (M < floor * ratio)
                break;
            drawLevel(K, i);
            ++i;
            continue;
        }
        remaining -= count(i);
        if (remaining >= 0) {
            ++i;
            continue;
        }
        // One large bin can use up several shares, so a level is drawn for each until the
        // remainder is no longer negative.
        while (remaining < 0) {
            const double c = count(i);
            const double p = i > 0 ? count(i - 1) : c;
            double K;
            SInt32 seedEnd;
            if (c < p) {
                // Places the level between this bin and the denser one before it, by how much of
                // the bin overshoots the share: c = 10, p = 20 and remaining = -5 give 14.95. The
                // 0.99 keeps it below p, so the earlier bins stay enclosed.
                K = c + (c - p) * (remaining / c) * 0.99;
                seedEnd = i;
            } else {
                SInt32 j = i + 1;
                while (j < nBins && count(j) == c)
                    ++j;
                const double cj = j < nBins ? count(j) : 0.0;
                // With no denser bin just before, the level goes below c, between it and the next
                // smaller count, and nearer to c the more equal bins follow: for c = 10 and cj = 8
                // it is 9.5 with two left and 9 with one.
                K = c - (c - cj) / (2.0 * (j - i));
                seedEnd = j;
            }
            drawLevel(K, seedEnd);
            remaining += step;
        }
        ++i;
    }

    auto picture = std::make_unique<Pic>("Contours");
    Rect where = frame;
    {
        StPicOpen recording(picture.get(), where);
        StPicGroup group(true);
        const RGBColor color = options != nullptr ? options->lineColor : pen;
        PicCommentLineWidth(1, 2);
        InsertPictComment(static_cast<SInt16>(kContourPictureComment +
                                              std::max(1, (frame.right - frame.left + 5) / 512)),
                          0, nullptr);
        const SInt32 n = static_cast<SInt32>(kept.size());
        // The lowest level comes first, so that filled inner polygons paint over the outer ones.
        for (SInt32 k = n - 1; k >= 0; --k) {
            const Level& level = kept[static_cast<size_t>(k)];
            StPicGroup levelGroup(true);
            for (SInt16 q = 0; q < level.count; ++q) {
                if (options != nullptr && options->filled) {
                    // Grey rises with k from black for the highest level: k = 3 of 4 gives 49151.
                    const UInt16 grey = static_cast<UInt16>(std::trunc(static_cast<double>(k) / n * 65535.0));
                    const RGBColor fill{grey, grey, grey};
                    sPicGraph.RGBForeColor(&fill);
                    sPicGraph.PaintPoly(level.polys[q]);
                }
                sPicGraph.RGBForeColor(&color);
                sPicGraph.FramePoly(level.polys[q]);
            }
        }
        PicCommentLineWidth(2, 1);
        PicCommentLineWidth(1, 1);
        InsertPictComment(kContourPictureCommentEnd, 0, nullptr);
    }

    // Hand the last level over; every other level is freed by the guard.
    KillPolyList(polys, nPolys);
    polys = last.polys;
    nPolys = last.count;
    // The caller now owns this list, so it is removed from whichever place the guard would free it
    // from; lastKept then makes the guard leave last alone.
    if (lastKept)
        kept.pop_back();
    else
        last = Level{};
    lastKept = true;
    return picture.release();
}

Pic* ContourPlot(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr, SInt32 gateMask,
                 SInt16 xCells, SInt16 yCells, SInt32 flags, Rect* frame, MacPolygon***& polys, SInt16& nPolys,
                 SLayoutOptionRec* options)
{
    SInt32 events = 0;
    SInt32 onAxis = 0;
    GridPtr grid = CountGrid(parms, spec, gateMgr, gateMask, xCells, yCells, events, onAxis);
    // polys and nPolys are left as they came in when there is nothing to plot.
    if (events <= 0)
        return nullptr;
    const RGBColor pen = spec != nullptr ? spec->GetForeColor() : RGBColor{0, 0, 0};
    return ContourPlotOfGrid(grid.get(), yCells, xCells, events, spec != nullptr ? spec->GetLevels() : 20, flags,
                             *frame, polys, nPolys, options, pen);
}

// ---- density plot -------------------------------------------------------------------------------

Pic* DensityPlotOfGrid(float* grid, SInt16 rows, SInt16 columns, SInt32 events, const Rect& frame,
                       RgnHandle region, SInt16 flags, const RGBColor& fore, const RGBColor& back)
{
    if (events <= 0 || grid == nullptr)
        return nullptr;
    // Cell sizes are whole pixels: 300 pixels over 128 columns give cells 2 wide that cover 256 of
    // them.
    const SInt32 cellWidth = (frame.right - frame.left) / columns;
    const SInt32 cellHeight = (frame.bottom - frame.top) / rows;
    if (flags & kDensitySmooth)
        Smooth(std::min(columns, rows), grid, rows, columns);
    SInt32 nBins = 0;
    BinPtr binHolder = SortedBins(grid, rows, columns, nBins);
    const Bin* bins = binHolder.get();

    constexpr SInt16 kBands = 50;
    const double bandSize = events * 0.02;
    std::unique_ptr<RGBColor[]> colors(InitColorArray(kBands, (flags & kDensitySmooth) != 0,
                                                      (flags & kDensityRamp) != 0, (flags & kDensityCycle) != 0,
                                                      fore, back));
    std::vector<QDRegion> painted;

    auto picture = std::make_unique<Pic>("Density pict");
    Rect where = frame;
    {
        StPicOpen recording(picture.get(), where);
        StPicGroup group(true);
        SInt32 colour = kBands - 1;
        sPicGraph.RGBForeColor(&colors[colour]);
        PicStartGroup();
        SInt32 band = kBands - 1;
        double budget = bandSize;
        double previous = -1.0;
        // From the sparsest occupied cell (the zero bin closes the array) to
        // the densest; cells of equal count share a colour.
        for (SInt32 k = nBins - 2; k >= 0; --k) {
            const double count = bins[k].count;
            budget -= count;
            // With 1000 events a band holds 20: the twenty-first cell of count 1 takes the budget
            // to -1, which becomes 19 in the next band. The band stops at 0 even if the counts add
            // up to more than events.
            while (budget < 0 && band > 0) {
                budget += bandSize;
                --band;
            }
            // The band may move on among cells of equal count, but the colour waits for the next
            // different count.
            if (count != previous && band != colour) {
                colour = band;
                PicEndGroup();
                PicStartGroup();
                sPicGraph.RGBForeColor(&colors[colour]);
            }
            previous = count;
            if ((flags & kDensitySmooth) && colour == kBands - 1)
                continue;
            const short l = static_cast<short>(frame.left + bins[k].column * cellWidth);
            // Row 0 sits on the bottom edge: with a bottom of 256 and cells 2 high it covers 254
            // to 256.
            const short t = static_cast<short>(frame.bottom - cellHeight * (bins[k].row + 1));
            const Rect cell = {t, l, static_cast<short>(t + cellHeight), static_cast<short>(l + cellWidth)};
            sPicGraph.PaintRect(&cell);
            if (region != nullptr)
                painted.emplace_back(cell);
        }
        PicEndGroup();
    }
    if (region != nullptr && !painted.empty()) {
        // Pairwise unions keep the work near n log n for many cells.
        while (painted.size() > 1) {
            std::vector<QDRegion> next;
            next.reserve((painted.size() + 1) / 2);
            for (size_t k = 0; k + 1 < painted.size(); k += 2)
                next.push_back(QDRegion::Union(painted[k], painted[k + 1]));
            if (painted.size() % 2)
                next.push_back(std::move(painted.back()));
            painted.swap(next);
        }
        // What the caller's region already held is kept and the cells are added to it.
        SetRegion(region, QDRegion::Union(RegionOf(region), painted.front()));
    }
    return picture.release();
}

Pic* DrawGrayScale2DHistogram(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr,
                              SInt32 gateMask, SInt16 xCells, SInt16 yCells, Rect* frame, RgnHandle region,
                              SInt16 flags, float& onAxisFraction)
{
    SInt32 events = 0;
    SInt32 onAxis = 0;
    GridPtr grid = CountGrid(parms, spec, gateMgr, gateMask, xCells, yCells, events, onAxis);
    // Set before the early return, so the caller gets 0 and not a stale value when there are no
    // events.
    onAxisFraction = events > 0 ? static_cast<float>(onAxis) / events : 0.0f;
    if (events <= 0)
        return nullptr;
    const RGBColor fore = spec != nullptr ? spec->GetForeColor() : RGBColor{0, 0, 0};
    const RGBColor back = spec != nullptr ? spec->GetBackColor() : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    return DensityPlotOfGrid(grid.get(), yCells, xCells, events, *frame, region, flags, fore, back);
}
