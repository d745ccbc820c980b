// Magnetic gates: in each sample a magnetic polygon gate walks cell by cell
// toward the event-weighted centroid of the parent's events inside it; a
// magnetic range slides toward more events. The shift is the outline's raw
// computational offset; the vertices never change.
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The parent's full mask for the walk (-1 selects every event: a gate
// directly under its sample), released on every path.
class StParentMask {
public:
    // Without a parent population the mask stays at -1. Otherwise the parent's gates are computed
    // before its mask is asked for, and the mask is held only while this object lives, so the
    // object must outlive each use of Get().
    explicit StParentMask(FPopulationNode* node)
    {
        IGatePopulationAccess& tree = GatePopulationAccess::Get();
        FPopulationNode* parent = node ? tree.ParentPopulation(node) : nullptr;
        if (parent) {
            tree.ComputePopulationGates(parent);
            fMask = tree.GetFullMask(parent);
        }
    }
    ~StParentMask()
    {
        if (fMask >= 0)
            GMM_ReleaseMask(fMask);
    }
    StParentMask(const StParentMask&) = delete;
    StParentMask& operator=(const StParentMask&) = delete;
    SInt32 Get() const { return fMask; }

private:
    SInt32 fMask = -1;
};

// Visits the events of mask (every event for -1).
template <class F>
void ForEventsOf(FGateMgr* mgr, SInt32 mask, F&& f)
{
    const SInt32 events = mgr->GetTotalCount();
    if (mask < 0) {
        for (SInt32 e = 0; e < events; ++e)
            f(e);
        return;
    }
    // A mask that cannot be set up, or has no data, visits nothing, so the caller sees the same as
    // for an empty population. With allEvents set, the test per event is skipped.
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    SMemberMgr::EnsureLoopingSlots();
    StLoopSetup loop(mgr, mask, allEvents, noData, slot);
    if (loop.Error() != noErr || noData)
        return;
    for (SInt32 e = 0; e < events; ++e)
        if (allEvents || mgr->LoopingTest(e, slot))
            f(e);
}

struct PtrDisposer {
    void operator()(float* p) const { DisposePtr(reinterpret_cast<Ptr>(p)); }
};
using Grid = std::unique_ptr<float, PtrDisposer>;

constexpr SInt16 kNoticeNotEnoughMemory = 80;

// A 256 x 256 grid of the mask's events on the gate's axes (y x 256 + x);
// null when memory is short.
Grid Histogram2D(FGateMgr* mgr, FPolygonGate* gate, FSample* sample, SInt32 mask)
{
    // The memory comes zeroed, so the early returns below hand back a usable grid with no events.
    // The caller tells this from the null of a memory shortage: a zero grid ends the walk at
    // offset 0 without a notice.
    Grid grid(reinterpret_cast<float*>(NewPtrClear(65536 * sizeof(float))));
    if (!grid)
        return grid;
    SStringArray names;
    gate->GetParmNames(names);
    const SInt32 n = names.GetCount();
    std::vector<GParameter*> parms;
    for (SInt32 i = 0; i < n; ++i) {
        GParameter* p = sample->FindParmByName(*names[i], true);
        // Events are read by index up to the manager's total, so a parameter whose data holds
        // fewer events is refused before a value is fetched.
        if (!p || !p->IsLoaded() || (p->GetDataPtr() && p->GetNumEvents() < mgr->GetTotalCount()))
            return grid;
        parms.push_back(p);
    }
    if (parms.empty())
        return grid;
    const bool transformed = gate->UsesTransformedParms();
    StPtrTNoCheck<ParameterTransformation> entries;
    gate->GetTransformations(entries);
    // Parameters without a transformation entry of their own keep this default, so the table has
    // one element per parameter.
    std::vector<ParameterTransformation> table(parms.size(), ParameterTransformation{0, 0, 0.5f});
    for (SInt32 j = 0; j < n && j < entries.GetCount(); ++j)
        table[static_cast<size_t>(j)] = entries[j];
    float xMin, xMax, yMin, yMax;
    gate->GetTransformScales(xMin, xMax, yMin, yMax);
    std::vector<float> values(parms.size()), ranges(parms.size());
    for (size_t j = 0; j < parms.size(); ++j)
        ranges[j] = std::max(1.0f, float(parms[j]->GetDataRange(true)));
    ForEventsOf(mgr, mask, [&](SInt32 e) {
        SInt32 x, y;
        if (transformed) {
            for (size_t j = 0; j < parms.size(); ++j)
                values[j] = float(parms[j]->GetShort(e)) / ranges[j];
            float fx = 0, fy = 0;
            GraphSpec::GetScaledTransValue(values.data(), n, gate->GetTransformPivot(), xMin, xMax,
                                           yMin, yMax, table.data(), fx, fy);
            // A scaled value of 0.5 falls in cell 128; 1.0 gives 256, which is clamped to 255, so
            // events at the upper edge count in the last cell.
            x = std::clamp(static_cast<SInt32>(fx * 256), 0, 255);
            y = std::clamp(static_cast<SInt32>(fy * 256), 0, 255);
        } else {
            x = parms[0]->GetByte(e);
            y = parms.size() > 1 ? parms[1]->GetByte(e) : 0;
        }
        grid.get()[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] += 1.0f;
    });
    return grid;
}

// One position of the walk: the shift from the unshifted outline and, in distance, the squared
// length of the centroid offset there. Squares order as lengths do, so no root is needed.
struct Visit {
    SInt16 y;
    SInt16 x;
    float distance;
};

SInt32 Sign(float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A gate's population is never the sample's own node (the walk looks at
// the parent's events). Compared by address: the sample node stands for
// its root population without being one.
void CheckNotSampleNode(FPolygonGate* gate, FSample* sample)
{
    AssertMsg_(!PolygonGateTreeAccess::Get().IsSampleNode(gate->GetPopulation(), sample),
               "node->GetType() != kSample");
}

// Listeners with referential gates recompute when the population moved.
void AnnounceMove(FPolygonGate* gate)
{
    if (FPopulationNode* node = gate->GetPopulation())
        PolygonGateTreeAccess::Get().GateMoved(node);
}

}  // namespace

// Gives the event-weighted centroid of the region minus the plain centroid of its cells. For one
// row over columns 10 and 11 with 1 and 3 events, the plain centre is 10.5 and the weighted one 43
// / 4 = 10.75, so dx is 0.25 and dy is 0.
void CentroidOffset(const float* grid, SInt16 rows, SInt16 columns, RgnHandle region, float& dx,
                    float& dy)
{
    dx = dy = 0;
    const QDRegion& rgn = RegionOf(region);
    double cells = 0, sumJ = 0, sumI = 0;
    double w = 0, sx = 0, sy = 0;
    for (SInt32 i = rgn.Top(); i < rgn.Bottom(); ++i)
        for (SInt32 j = rgn.Left(); j < rgn.Right(); ++j) {
            if (!rgn.Contains(j, i))
                continue;
            cells += 1;
            sumJ += j;
            sumI += i;
            // Cells beyond the grid's edge still count toward the centre of the shape but carry no
            // events.
            if (i >= 0 && i < rows && j >= 0 && j < columns) {
                const double v = std::trunc(grid[static_cast<size_t>(i) * columns + j]);
                w += v;
                sx += v * j;
                sy += v * i;
            }
        }
    double cj = cells > 0 ? sumJ / cells : 0, ci = cells > 0 ? sumI / cells : 0;
    // With no events under the region, the pull comes from the whole grid, measured from the
    // middle of the region's bounding box. A gate in an empty area can so still walk toward the
    // events.
    if (w == 0) {
        for (SInt32 i = 0; i < rows; ++i)
            for (SInt32 j = 0; j < columns; ++j) {
                const double v = std::trunc(grid[static_cast<size_t>(i) * columns + j]);
                w += v;
                sx += v * j;
                sy += v * i;
            }
        cj = (rgn.Left() + rgn.Right()) / 2;
        ci = (rgn.Top() + rgn.Bottom()) / 2;
    }
    if (w == 0)
        return;
    dx = static_cast<float>(sx / w - cj);
    dy = static_cast<float>(sy / w - ci);
}

void FGateMgr::MoveMagneticGate(FPolygonGate* gate)
{
    ObPolygon* outline = gate ? gate->GetPolygon() : nullptr;
    if (!outline)
        return;
    // Clearing the shift ahead of the checks means that a gate whose owner is not a sample ends up
    // unshifted, without a shift left from before.
    outline->SetRawComputationalOffset(0, 0);
    auto* sample = dynamic_cast<FSample*>(fGateOwner);
    if (!sample || !fGateOwner->IsSample())
        return;
    if (gate->IsOneDimensionalGate()) {
        MoveHistogramGate(gate, sample, this);
        return;
    }
    AssertMsg_(gate->GetNPolys() < 1, "GetNPolys() < 1");
    CheckNotSampleNode(gate, sample);
    StParentMask parent(gate->GetPopulation());
    const Grid grid = Histogram2D(this, gate, sample, parent.Get());
    if (!grid) {
        Notify(kNoticeNotEnoughMemory, "");
        return;
    }
    outline->SetRawComputationalOffset(0, 0);
    // The region is made while the offset is 0, so x and y in the walk count from the unshifted
    // outline. It is owned here and freed on each return after this point.
    RgnHandle region = outline->MakeRegion(false, true);
    if (!region)
        return;
    struct Dispose {
        RgnHandle r;
        ~Dispose() { DisposeRgn(r); }
    } dispose{region};

    std::vector<Visit> visited;  // newest last
    SInt32 x = 0, y = 0;
    SInt16 rx = 0, ry = 0;
    // Each pass measures the pull at the current shift, then moves x, y and the region together by
    // at most one cell each way. The walk ends on a position already visited: a gate at rest
    // repeats its own at once, and one swinging between two cells comes back to the first.
    for (;;) {
        auto seen = std::find_if(visited.begin(), visited.end(),
                                 [&](const Visit& v) { return v.x == x && v.y == y; });
        if (seen != visited.end()) {
            const Visit& newest = visited.back();
            const Visit& here = *seen;
            // The newest position and the repeated one are compared, and a tie goes to the
            // repeated one. With squared offsets of 0.30 at x = 3 and 0.10 at x = 4, stepping back
            // to 3 settles on 4.
            const Visit& best = newest.distance < here.distance ? newest : here;
            rx = best.x;
            ry = best.y;
            break;
        }
        float dx = 0, dy = 0;
        CentroidOffset(grid.get(), 256, 256, region, dx, dy);
        visited.push_back(Visit{static_cast<SInt16>(y), static_cast<SInt16>(x), dx * dx + dy * dy});
        // Reaching the limit without a repeat counts as an internal error: the gate is left
        // unshifted and no move is announced.
        if (static_cast<SInt32>(visited.size()) >= sMaxSteps) {
            outline->SetRawComputationalOffset(0, 0);
            AssertMsg_(false, "cValues.GetCount() < sMaxSteps");
            return;
        }
        SInt32 sx, sy;
        // The step is straight when one component exceeds 2.41 times the other and diagonal
        // otherwise, which splits the directions into eight nearly equal sectors. An offset of (3,
        // 1) steps (1, 0), and (2, 1) steps (1, 1).
        if (std::fabs(dy) > 2.41f * std::fabs(dx)) {
            sx = 0;
            sy = Sign(dy);
        } else if (std::fabs(dx) > 2.41f * std::fabs(dy)) {
            sx = Sign(dx);
            sy = 0;
        } else {
            sx = Sign(dx);
            sy = Sign(dy);
        }
        x += sx;
        y += sy;
        OffsetRgn(region, static_cast<short>(sx), static_cast<short>(sy));
    }
    outline->SetRawComputationalOffset(rx, ry);
    AnnounceMove(gate);
}

// Climbs a 256-bucket histogram of the parent's events: the side of the midpoint on which the
// range's events lie gives the direction, and the range moves while each step gains events. When
// the parameter cannot be read, the offset stays as the caller left it, which is 0 from
// MoveMagneticGate.
void MoveHistogramGate(FPolygonGate* gate, FSample* sample, FGateMgr* mgr)
{
    auto* range = gate ? dynamic_cast<ObRangeMarker*>(gate->GetPolygon()) : nullptr;
    AssertMsg_(range, "oRange");
    CheckNotSampleNode(gate, sample);
    StParentMask parent(gate->GetPopulation());
    SString name;
    gate->GetPolyXChannelName(name);
    GParameter* p = sample ? sample->FindParmByName(name, true) : nullptr;
    if (!p || !p->IsLoaded() || !mgr || (p->GetDataPtr() && p->GetNumEvents() < mgr->GetTotalCount()))
        return;
    std::vector<double> buckets(256, 0.0);
    ForEventsOf(mgr, parent.Get(), [&](SInt32 e) { buckets[p->GetByte(e)] += 1; });
    range->SetRawComputationalOffset(0, 0);
    SInt16 lo = 0, hi = 0;
    range->GetGateRange(lo, hi);
    // Events in buckets a..b, both clamped to the grid: a shifted range
    // stops at buckets 0 and 255.
    auto integrate = [&](SInt32 a, SInt32 b) {
        double sum = 0;
        for (SInt32 i = std::max(a, 0); i <= std::min(b, 255); ++i)
            sum += buckets[static_cast<size_t>(i)];
        return sum;
    };
    double weight = 0, moment = 0;
    for (SInt32 i = std::max<SInt32>(lo, 0); i <= std::min<SInt32>(hi, 255); ++i) {
        weight += buckets[static_cast<size_t>(i)];
        moment += buckets[static_cast<size_t>(i)] * i;
    }
    // An empty range takes its own midpoint as the mean, so the direction is 0, and a direction of
    // 0 tries the lower side.
    const double mean = weight > 0 ? moment / weight : (lo + hi) * 0.5;
    const double direction = mean - (lo + hi) * 0.5;
    // The upper end is left out: a range of 10 to 20 counts buckets 10 to 19, and shifted by 1 it
    // counts 11 to 20.
    double count = integrate(lo, hi - 1);
    SInt32 h = 0;
    for (SInt32 step = 0; step < sMaxSteps; ++step) {
        const SInt32 t = direction > 0 ? h + 1 : h - 1;
        if (lo + t < 0 || hi + t - 1 > 255)
            break;
        const double c = integrate(lo + t, hi + t - 1);
        // Only a strict gain moves the range, so it stops at the first peak or plateau. Counts of
        // 5, 8 and 8 at shifts 0, 1 and 2 end with h = 1.
        if (c <= count)
            break;
        h = t;
        count = c;
    }
    range->SetRawComputationalOffset(static_cast<SInt16>(h), 0);
    AnnounceMove(gate);
}
