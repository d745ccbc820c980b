/*
 * Works out what percentage of a graph's events lies in each quadrant around a centre bin.
 * SetHistogram drives it: it waits for the centre to rest, checks whether the stored bins and
 * marginals still fit the pane, has Rebuild replace them if not, and then lets ComputeValues fill
 * the four shares that GetQuadValue hands out. fValid is cleared before this work and raised at
 * its end, so a step that fails in between makes GetQuadValue answer -1. fBusy turns away calls
 * that arrive while a computation runs.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

QuadStat* gQuadStat = nullptr;

namespace {
// The busy flag for the length of one computation, also when it throws.
struct QuadStatBusyHold {
    UInt8& flag;
    explicit QuadStatBusyHold(UInt8& f) : flag(f) { flag = 1; }
    ~QuadStatBusyHold() { flag = 0; }
};
}  // namespace

QuadStat::QuadStat() { Init(); }

QuadStat::~QuadStat() { DeleteHistogram(); }

// Only overwrites the pointers and frees nothing, so an object that holds histograms must go
// through DeleteHistogram first.
void QuadStat::Init()
{
    fParms.Clear();
    fPane = nullptr;
    fCentre = Point{0, 0};
    fTick = 0;
    fValid = 0;
    fBins = nullptr;
    fXHist = nullptr;
    fYHist = nullptr;
    fBinCount = 0;
    for (float& v : fValues) v = 0;
    fTotal = 0;
    fResolution = 0;
    fBusy = 0;
}

void QuadStat::DeleteHistogram()
{
    if (fBins != nullptr) DisposePtr(reinterpret_cast<Ptr>(fBins));
    // Nulling each pointer allows a second call, and a null fBins makes the next computation
    // rebuild.
    fBins = nullptr;
    fBinCount = 0;
    delete fXHist;
    fXHist = nullptr;
    delete fYHist;
    fYHist = nullptr;
}

void QuadStat::ForgetPane(GatePane* pane)
{
    if (pane != fPane || fBusy != 0) return;
    DeleteHistogram();
    fParms.Clear();
    fPane = nullptr;
    fValid = 0;
}

float QuadStat::GetQuadValue(SInt16 quadrant)
{
    if (quadrant < 1 || quadrant > 4) AssertionFailed("INRANGE(quadrant, 1, 4)", __FILE__, __LINE__);
    if (fValid == 0 || fBusy != 0) return -1.0f;
    return fValues[quadrant - 1];
}

void QuadStat::SetHistogram(GatePane* pane, Point centre, unsigned char force)
{
    if (fBusy != 0) return;
    QuadStatBusyHold busy(fBusy);
    if (force == 0) {
        const UInt32 now = EventPumpService::Get().Ticks();
        // A moved centre only restarts the clock. If it moves at tick 100, calls up to tick 109
        // return below and the one at tick 110 computes. The unsigned difference stays right when
        // the tick counter wraps.
        if (centre.h != fCentre.h || centre.v != fCentre.v) {
            fCentre = centre;
            fTick = now;
            fValid = 0;
            return;
        }
        if (now - fTick < kQuadStatRestTicks) return;
    }
    fValid = 0;
    fCentre = centre;
    FGraphNode* node = pane != nullptr ? pane->GetTwistNode() : nullptr;
    // A pane without a sample behind its node has nothing to count.
    if (node == nullptr || node->ParentSample() == nullptr) return;
    GraphSpec* spec = pane->GetGraphSpec();
    TSArray<GParameter*> parms;
    node->GetGraphParms(true, spec, parms);
    const SInt32 dims = spec != nullptr && spec->Dimensions() == 2 ? 2 : 1;
    while (parms.GetCount() > dims) parms.DeleteItem(parms.GetCount() - 1);
    if (parms.GetCount() < dims) return;
    for (SInt32 i = 0; i < dims; ++i)
        if (parms[i] == nullptr) return;

    // Parameters are compared by address and order, so swapping the axes rebuilds too.
    bool rebuild = fBins == nullptr || pane != fPane || parms.GetCount() != fParms.GetCount();
    for (SInt32 i = 0; !rebuild && i < parms.GetCount(); ++i) rebuild = parms[i] != fParms[i];
    if (!rebuild && fXHist != nullptr && node->Count(true) != fXHist->GetTotal()) rebuild = true;
    fPane = pane;
    fParms.Clear();
    for (SInt32 i = 0; i < parms.GetCount(); ++i) fParms.InsertItem(fParms.GetCount(), parms[i]);
    // A histogram that could not be rebuilt answers nothing rather than the
    // previous population's shares.
    if (rebuild && !Rebuild(pane, parms)) return;
    // The test of the total also keeps ComputeValues from dividing by zero.
    if (fXHist == nullptr || fTotal <= 0) return;
    ComputeValues();
    fValid = 1;
}

bool QuadStat::Rebuild(GatePane* pane, const TSArray<GParameter*>& parms)
{
    FGraphNode* node = pane->GetTwistNode();
    FSample* sample = node->ParentSample();
    FGateMgr* gateMgr = sample->GetGateMgr();
    StGetFullMask mask(node);
    DeleteHistogram();
    fTotal = 0;
    fResolution = kQuadStatResolution;
    if (parms.GetCount() == 2) {
        StPtrTNoCheck<GParameter*> both;
        both.ResetSize(2);
        if (both.Get() == nullptr) return false;
        both[0] = parms[0];
        both[1] = parms[1];
        SInt32 events = 0, onAxis = 0;
        float* grid = nullptr;
        if (Build2DHistogram(both, pane->GetGraphSpec(), gateMgr, mask.Get(), kQuadStatResolution,
                             kQuadStatResolution, events, grid, onAxis) != noErr ||
            grid == nullptr) {
            if (grid != nullptr) DisposePtr(reinterpret_cast<Ptr>(grid));
            return false;
        }
        SInt32 count = 0;
        Bin* bins = nullptr;
        // The position order is what lets ComputeValues stop early; another sort order here would
        // break its upper-right sum.
        const OSErr err =
            BuildBinArray(grid, kQuadStatResolution, kQuadStatResolution, count, bins, kSortBinsByPosition);
        if (err == noErr) {
            fYHist = new GHistogram(grid, true, kQuadStatResolution, kQuadStatResolution, kQuadStatResolution);
            fXHist = new GHistogram(grid, false, kQuadStatResolution, kQuadStatResolution, kQuadStatResolution);
        }
        DisposePtr(reinterpret_cast<Ptr>(grid));
        // Marginals without bins may be left here. The null fBins forces a rebuild next time, and
        // that frees them first.
        if (err != noErr || bins == nullptr) return false;
        fBins = bins;
        fBinCount = count;
        fTotal = fXHist->GetTotal();
        return true;
    }
    GParameter* x = parms[0];
    sample->LoadParm(x);
    fXHist = new GHistogram(x, gateMgr, mask.Get(), kQuadStatResolution, 0, -1, false, false);
    fTotal = fXHist->GetTotal();
    return true;
}

void QuadStat::ComputeValues()
{
    const SInt32 x = fCentre.h, y = fCentre.v;
    const double perEvent = 100.0 / double(fTotal);
    // No Y marginal means one parameter: the shares left and right of the centre go to quadrants 3
    // and 4, while 1 and 2 read -1. With 200 events, 50 of them below x, they are 25 and 75.
    if (fYHist == nullptr) {
        const SInt32 below = fXHist->EventsBelow(x);
        fValues[0] = fValues[1] = -1.0f;
        fValues[2] = float(double(below) * perEvent);
        fValues[3] = float(double(fTotal - below) * perEvent);
        return;
    }
    // The bins run ring by ring inwards from the top-right corner: once one
    // lies below and left of the centre no later one reaches the upper right.
    double upperRight = 0;
    for (SInt32 i = 0; i < fBinCount; ++i) {
        const Bin& b = fBins[i];
        if (b.row < y && b.column < x) break;
        // A bin in the centre's own row or column belongs to the upper or right side.
        if (b.row >= y && b.column >= x) upperRight += b.count;
    }
    const SInt32 ur = SInt32(upperRight);
    const SInt32 above = fTotal - fYHist->EventsBelow(y);
    const SInt32 right = fTotal - fXHist->EventsBelow(x);
    // The marginals give whole sides, so the other quadrants follow by subtraction. With 100
    // events, 40 above, 30 right and 10 in both, the lower left is 10 + (100 - 40 - 30) = 40, the
    // lower right 20 and the upper left 30. The bracket takes the upper-right events off twice,
    // hence ur is added back.
    const SInt32 counts[4] = {ur + (fTotal - above - right), right - ur, above - ur, ur};
    for (int q = 0; q < 4; ++q) fValues[q] = float(double(counts[q]) * perEvent);
}
