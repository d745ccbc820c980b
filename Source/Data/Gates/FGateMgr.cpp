/*
 * Decides which events belong to which gate and stores the answers as one bit per event and gate
 * in the matrix inherited from SMemberMgr. A gate is registered under a reserved bit;
 * ComputeGateByIndex skips bits already valid, finds the gate's parameters by name in the owning
 * sample and passes them to the computation for its kind. Rectangle, range and region gates are
 * cut into pieces of events that run as registered worker functions, one record each, while cell,
 * list and event-number gates loop on the calling thread. Bit 0 is kept for temporary gates.
 */
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UserCancel.h"
#include "Source/Data/Gates/ComputeDownSample.h"
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Gates/GateKernels.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Shared by all managers, so a request stops whatever computation goes through RunPieces.
// RunPieces clears it only when it set it itself for the person's cancel; a request made through
// RequestCancel stays standing.
std::atomic<bool> sCancel{false};

using gate_kernels::BitWriter;
using gate_kernels::ByteReader;
using gate_kernels::ForChunks;

// Time between two looks for the person's cancel while the pieces run.
constexpr SInt32 kWaitStepMs = 50;

// Posts one item per record and waits for all of them, looking for the
// person's cancel meanwhile; false when the computation was cancelled.
template <class Record>
bool RunPieces(std::vector<Record>& records, UInt32 function, bool runHere)
{
    // A standing request is honoured before any piece is posted, so nothing has to be waited for.
    if (sCancel.load())
        return false;
    // Without a task controller the pieces run one after another on this thread, and a cancel is
    // seen in the flag once they have ended.
    if (!gMPTaskController) {
        for (Record& r : records) {
            MPProgress progress;
            MPDoFunctionCall(function, &r, progress, -1);
        }
        return !sCancel.load();
    }
    MPTaskList list;
    // The posted items point into the caller's records. If posting throws half way, this
    // destructor still waits for the pieces already posted, which would otherwise go on using
    // records that are being destroyed. It is declared after the list so that it runs before the
    // list goes away.
    struct Wait {
        MPTaskList& list;
        ~Wait()
        {
            if (gMPTaskController && list.GetCount() > 0)
                gMPTaskController->WaitForTasks(list, -1);
        }
    } wait{list};
    for (Record& r : records) {
        MPTaskData item;
        item.function = function;
        item.record = &r;
        gMPTaskController->DoTask(item, list, runHere, true);
    }
    // The person's cancel stops the pieces of this computation only; the
    // task manager keeps the cancelled state for the caller's task.
    bool userCancelled = false;
    // A cancel does not leave this loop: it only sets the flag, and the waiting goes on until the
    // posted pieces have ended, because they still use the records. Once the flag is set the
    // person is not asked again.
    while (!gMPTaskController->WaitForTasks(list, kWaitStepMs))
        if (!sCancel.load() && UserCancelEvent(true)) {
            userCancelled = true;
            sCancel.store(true);
        }
    // The flag is read before it is cleared below; the other way round a cancelled computation
    // would be reported as complete and its bit marked valid.
    const bool cancelled = sCancel.load();
    if (userCancelled)
        sCancel.store(false);
    return !cancelled;
}

// Cuts the events into pieces, fills one record per piece (the piece and
// the matrix set, the rest by fill), runs them and marks the bit valid;
// false when cancelled.
template <class Record, class Fill>
bool CutAndRun(FGateMgr& mgr, SInt32 threshold, UInt32 function, SInt16 bit, Fill&& fill)
{
    // Function number and Record type must belong together, since the worker casts an untyped
    // pointer back to that type. With zero events no record is made, and the bit becomes valid at
    // once unless a cancel is standing.
    const SInt32 events = mgr.GetTotalCount();
    const EventCut cut = MakeEventCut(events, threshold);
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(cut.pieces));
    for (SInt32 k = 0; k < cut.pieces && cut.First(k) < events; ++k) {
        Record r;
        r.firstEvent = cut.First(k);
        r.lastEvent = cut.Last(k, events);
        r.matrix = &mgr;
        // The common fields are set before fill runs. It also gets the piece number, with which
        // ComputeRegion gives each piece its own scratch values.
        fill(r, k);
        records.push_back(r);
    }
    // Pointers to the records are taken only in here, after the vector has stopped growing and can
    // no longer move them.
    if (!RunPieces(records, function, cut.runHere))
        return false;
    // Reached only when no piece was cancelled. After a cancel the bit keeps its invalid state, so
    // the next request computes the whole gate again.
    mgr.SetMemberValid(bit, true);
    return true;
}


}  // namespace

// ---- worker functions ----

bool MP_ComputeRectangleGate(void* record, MPProgress& progress, SInt32)
{
    // The cast relies on kMP_ComputeRectangleGate being posted with MP_RectangleGate records only.
    // A null record, a matrix that is no gate manager or a missing axis ends the piece without
    // writing.
    auto* d = static_cast<MP_RectangleGate*>(record);
    auto* mgr = d ? dynamic_cast<FGateMgr*>(d->matrix) : nullptr;
    if (!mgr || !d->xParm || !d->yParm)
        return false;
    // All pieces of a gate write the same bit, each for the events from its own firstEvent to
    // lastEvent.
    const BitWriter out(mgr, d->gateBit);
    if (!out.Valid())
        return false;
    gate_kernels::RectangleEvents(ByteReader(d->xParm), ByteReader(d->yParm), out, d->xMin, d->xMax, d->yMin,
                                  d->yMax, d->outside != 0, d->firstEvent, d->lastEvent, progress);
    return true;
}

// The one-parameter counterpart of the rectangle worker: same record handling, but a single range
// from lo to hi is tested.
bool MP_ComputeHistogramGate(void* record, MPProgress& progress, SInt32)
{
    auto* d = static_cast<MP_HistogramGate*>(record);
    auto* mgr = d ? dynamic_cast<FGateMgr*>(d->matrix) : nullptr;
    if (!mgr || !d->parm)
        return false;
    const BitWriter out(mgr, d->gateBit);
    if (!out.Valid())
        return false;
    gate_kernels::RangeEvents(ByteReader(d->parm), out, d->lo, d->hi, d->outside != 0, d->firstEvent,
                              d->lastEvent, progress);
    return true;
}

// Tests events against a grid of 256 by 256 cells. Plain gates take the cell straight from the
// parameters' byte channels; transformed gates first work out a position from all parameters in
// floating point and then find its cell.
bool MP_ComputeRegionGate(void* record, MPProgress& progress, SInt32)
{
    auto* d = static_cast<MP_RegionGate*>(record);
    auto* mgr = d ? dynamic_cast<FGateMgr*>(d->matrix) : nullptr;
    if (!mgr || !d->parms || d->parmCount < 1 || d->noData)
        return false;
    const BitWriter out(mgr, d->gateBit);
    if (!out.Valid())
        return false;
    GParameter** parms = d->parms->Get();
    // LoopingTest is needed only when a mask was given (-1 means none) and the loop setup did not
    // report that it takes all events.
    const bool masked = d->mask != -1 && !d->allEvents;
    const bool outside = d->outside != 0;
    const UInt8* map = d->cellMap;
    const QDRegion& region = RegionOf(d->region);
    const UInt64* bits = d->cellBits;
    // Takes the first lookup there is: byte map, packed bits, then the region itself. The map and
    // the bits were filled with outside already applied, so only the region test compares with it;
    // applying it to the others would turn the gate back again. Both coordinates must lie in 0 to
    // 255: cell x 3, y 2 is map entry 2 * 256 + 3 = 515.
    auto member = [&](SInt32 cx, SInt32 cy) {
        if (map)
            return map[(cy << 8) | cx] != 0;
        if (bits)
            return gate_kernels::CellBit(bits, UInt32(cx), UInt32(cy));
        return region.Contains(cx, cy) != outside;
    };
    if (d->transformed) {
        const SInt32 n = d->parmCount;
        ForChunks(d->firstEvent, d->lastEvent, progress, [&](SInt32 s, SInt32 e) {
            for (SInt32 i = s; i <= e; ++i) {
                // An event outside the mask is skipped, not written as a non-member: its bit keeps
                // the value it had.
                if (masked && !mgr->LoopingTest(i, d->loopSlot))
                    continue;
                // The values array belongs to this piece alone, so pieces do not overwrite each
                // other's coordinates. Each channel becomes a share of its range: 512 in a range
                // of 1024 gives 0.5. ComputeRegion makes sure that no range is zero.
                for (SInt32 j = 0; j < n; ++j)
                    d->values[j] = float(parms[j]->GetShort(i)) / d->dataRanges[j];
                float fx = 0, fy = 0;
                GraphSpec::GetScaledTransValue(d->values, n, d->pivot, d->xMin, d->xMax, d->yMin,
                                               d->yMax, d->entries, fx, fy);
                // Positions off the scale count in the edge cells: 0.5 gives cell 128, 1.0 would
                // give 256 and is held at 255, and negative values go to 0. Without the clamp the
                // lookups would read outside the grid.
                const SInt32 cx = std::clamp(static_cast<SInt32>(fx * 256.0f), 0, 255);
                const SInt32 cy = std::clamp(static_cast<SInt32>(fy * 256.0f), 0, 255);
                out.Put(i, member(cx, cy));
            }
        });
        return true;
    }
    // With a single parameter its channels serve for both axes, so the reader for y needs no case
    // of its own.
    const ByteReader x(parms[0]), y(d->parmCount > 1 ? parms[1] : parms[0]);
    if (!masked) {
        // Without a mask the whole range goes to the kernel in one call; the loop below is for
        // masked gates, which must ask for every event.
        gate_kernels::RegionEvents(x, y, out, region, map, bits, outside, d->firstEvent, d->lastEvent,
                                   progress);
        return true;
    }
    ForChunks(d->firstEvent, d->lastEvent, progress, [&](SInt32 s, SInt32 e) {
        for (SInt32 i = s; i <= e; ++i) {
            if (!mgr->LoopingTest(i, d->loopSlot))
                continue;
            out.Put(i, member(x(i), y(i)));
        }
    });
    return true;
}

bool CellMapWorthBuilding(SInt32 events, const Rect& bounds, bool outside, bool masked,
                          bool transformed)
{
    // Transformed gates get the map whatever the number of events or the size of the region.
    if (transformed)
        return true;
    // Estimates the cost of the map as the number of cells in the bounds, or nearly the whole grid
    // of 65536 for an outside gate. The lower limit of 0 on each side keeps two inverted sides
    // from multiplying to a positive area.
    const double area = outside ? 65000.0
                                : double(std::max(0, bounds.right - bounds.left)) *
                                      double(std::max(0, bounds.bottom - bounds.top));
    // A mask raises the number of events needed. For bounds of 100 by 50 cells the map is built
    // above 6000 events without a mask and above 7500 with one; an unmasked outside gate needs
    // more than 78000.
    const double factor = masked ? 1.5 : 1.2;
    return double(events) > area * factor;
}

// ---- the manager ----

FGateMgr::FGateMgr(UInt32 events, FGateOwner* owner) : SMemberMgr(events, 1), fGateOwner(owner)
{
    // Called by every constructor, so the worker functions are registered before any manager can
    // post a piece.
    InitializeGlobals();
}

// Tells the compute-ahead side while this object is still whole, because the base class is torn
// down after this body; the pointer must not be used from then on.
FGateMgr::~FGateMgr() { GateComputeAhead::ManagerGone(this); }

SInt32 FGateMgr::Count(SInt32 mask)
{
    // A count already made by the compute-ahead side is used when there is one; otherwise the base
    // class counts the matrix.
    SInt32 count = 0;
    if (GateComputeAhead::TakeCount(*this, mask, count))
        return count;
    return SMemberMgr::Count(mask);
}

void FGateMgr::InitializeGlobals()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the calls below, so that a nested call returns at once instead of registering
    // twice.
    registered = true;
    SMemberMgr::InitializeGlobals();
    // These are the numbers that CutAndRun posts. A new kind of piece needs its registration here
    // as well as its record type.
    MPRegisterWorkerFunction(kMP_ComputeRegionGate, MP_ComputeRegionGate);
    MPRegisterWorkerFunction(kMP_ComputeRectangleGate, MP_ComputeRectangleGate);
    MPRegisterWorkerFunction(kMP_ComputeHistogramGate, MP_ComputeHistogramGate);
    RegisterGateComputationWorkers();
    GateComputeAhead::InitializeGlobals();
}

// Whoever passes true must later pass false: until then RunPieces refuses each computation that
// reaches it.
void FGateMgr::RequestCancel(bool cancel) { sCancel.store(cancel); }

bool FGateMgr::CancelRequested() { return sCancel.load(); }

// Validating only sets the flag. Invalidating also tells the compute-ahead side, so that results
// for the gate's former shape are not installed later, and puts a magnetic gate's computed offset
// back to zero, so that the next computation does not start from the old shift.
void FGateMgr::SetMemberValid(SInt16 bit, bool valid)
{
    SMemberMgr::SetMemberValid(bit, valid);
    if (valid)
        return;
    GateComputeAhead::BitInvalidated(this, bit);
    if (auto* gate = dynamic_cast<FPolygonGate*>(GetMember(bit)))
        if (gate->IsMagnetic() && gate->GetPolygon())
            gate->GetPolygon()->SetRawComputationalOffset(0, 0);
}

// Bit 0 is what Reserve gives when it fails, and it is also the bit of the temporary gates, so it
// is turned into -1 here. Callers test for bit <= 0.
SInt16 FGateMgr::ReserveGateBit()
{
    if (!SlotAvailable())
        return -1;
    const SInt16 bit = Reserve();
    return bit == 0 ? -1 : bit;
}

namespace {

// Reserves a bit and registers a new gate of the kind under it.
template <class Gate, class Make>
Gate* MakeUnderNewBit(FGateMgr& mgr, Make&& make)
{
    // The bit is reserved before the gate is built, so no gate object is made when the matrix is
    // full; the caller then gets null.
    const SInt16 bit = mgr.ReserveGateBit();
    if (bit <= 0)
        return nullptr;
    Gate* gate = nullptr;
    try {
        gate = make();
    } catch (...) {
        // Without this a constructor that throws would leave the bit reserved with no gate under
        // it.
        mgr.ReleaseGateBit(bit);
        throw;
    }
    gate->SetGateBit(bit);
    mgr.SetMember(bit, gate);
    return gate;
}

}  // namespace

FTreeGate* FGateMgr::MakeTreeGate()
{
    return MakeUnderNewBit<FTreeGate>(*this, [] { return new FTreeGate(); });
}

FBooleanGate* FGateMgr::MakeBooleanGate()
{
    return MakeUnderNewBit<FBooleanGate>(*this, [] { return new FBooleanGate(); });
}

FEventNumberGate* FGateMgr::MakeEventGate()
{
    return MakeUnderNewBit<FEventNumberGate>(*this, [] { return new FEventNumberGate(); });
}

FDownSampleGate* FGateMgr::MakeDownSampleGate()
{
    return MakeUnderNewBit<FDownSampleGate>(*this, [] { return new FDownSampleGate(); });
}

FRegionGate* FGateMgr::MakeRegionGate()
{
    return MakeUnderNewBit<FRegionGate>(*this, [] { return new FRegionGate(); });
}

FListValueGate* FGateMgr::MakeListValueGate()
{
    return MakeUnderNewBit<FListValueGate>(*this, [] { return new FListValueGate(); });
}

FBackgroundGate* FGateMgr::MakeBackgroundGate(SStringArray& names, float* thresholds,
                                              unsigned char* sides)
{
    // Capturing by reference is enough: the gate is built before this call returns, while the
    // caller's arrays still exist.
    return MakeUnderNewBit<FBackgroundGate>(
        *this, [&] { return new FBackgroundGate(names, thresholds, sides); });
}

FPolygonGate* FGateMgr::MakeGate(GraphSpec* spec, ObPolygon* polygon, FPopulationNode* node)
{
    // A full matrix or a missing spec gives null, whereas a sample that lacks an axis parameter of
    // the spec is an assertion. Callers must have matched spec and sample beforehand.
    if (!SlotAvailable() || !spec)
        return nullptr;
    auto* sample = dynamic_cast<FSample*>(fGateOwner);
    AssertMsg_(sample, "sample");
    const SString xName = spec->GetXAxisName();
    GParameter* x = sample->FindParmByName(xName, true);
    AssertMsg_(x, "xParm");
    SString xStain, yStain;
    x->GetStain(xStain);
    // A one-dimensional spec has no y parameter to look up; its y stain name stays empty.
    if (spec->Dimensions() != 1) {
        GParameter* y = sample->FindParmByName(spec->GetYAxisName(), true);
        AssertMsg_(y, "yParm");
        y->GetStain(yStain);
    }
    const SInt16 bit = Reserve();
    if (bit == 0)
        return nullptr;
    auto* gate = new FPolygonGate(spec, polygon, node, bit, xStain, yStain);
    // The gate takes over pivot, window, entries and axis names from the spec, because events are
    // later placed with the gate's values and the spec is not asked again.
    gate->SetTransformPivot(spec->GetTransformPivot());
    float a, b, c, d;
    spec->GetTransformMinMax(a, b, c, d);
    gate->SetTransformScales(a, b, c, d);
    StPtrTNoCheck<ParameterTransformation> entries;
    spec->GetTransformations(entries);
    gate->SetTransformations(entries);
    SStringArray* names = nullptr;
    spec->GetAxisNames(names);
    if (names)
        gate->SetParmNameArray(*names);
    SetMember(bit, gate);
    // The outline carries the bit too, next to the gate. Its scales come last, when gate and
    // outline are fully set up.
    if (polygon) {
        polygon->SetMaskBit(bit);
        KeepPointsThroughScales(*gate, *polygon, *sample);
    }
    return gate;
}

bool FGateMgr::HasScales(ObPolygon& polygon)
{
    ScaleConversion *x = nullptr, *y = nullptr;
    polygon.PointSet().GetConverters(x, y);
    // The x converter alone decides, so the answer does not depend on whether the gate has a
    // second axis.
    return x != nullptr;
}

bool FGateMgr::HasAxes(FPolygonGate& gate, ObPolygon& polygon, FSample& sample)
{
    SString xName, yName;
    polygon.GetXAxisName(xName);
    polygon.GetYAxisName(yName);
    if (sample.FindParmByName(xName, false) == nullptr) return false;
    // The y name is looked up only for two-dimensional gates; a range gate passes with its x
    // parameter alone.
    return gate.IsOneDimensionalGate() || sample.FindParmByName(yName, false) != nullptr;
}

void FGateMgr::KeepPointsThroughScales(FPolygonGate& gate, ObPolygon& polygon, FSample& sample)
{
    // A gate read back from a file reads its points through the sample's
    // scales: an outline made without them gets them now, at the same
    // places on its axes, so that it gates the same events once reopened.
    if (HasScales(polygon) || !HasAxes(gate, polygon, sample)) return;
    // The order matters: unit positions are read before the converters are attached and written
    // back after. Once attached, the converters change how the stored points are read, so
    // positions fetched later would already have moved.
    ScalePointSet& points = polygon.PointSet();
    std::vector<FloatPoint> units;
    for (SInt32 i = 0; i < points.GetCount(); ++i) units.push_back(points.GetUnitPoint(i));
    gate.AttachConverters(&sample);
    for (SInt32 i = 0; i < SInt32(units.size()); ++i) points.SetUnitPoint(i, units[size_t(i)]);
}

void FGateMgr::AddGate(FGate* gate)
{
    if (!gate)
        return;
    const SInt16 bit = Reserve();
    if (bit == 0)
        return;
    SetMember(bit, gate);
    gate->SetGateBit(bit);
    if (auto* p = dynamic_cast<FPolygonGate*>(gate))
        if (p->GetPolygon())
            p->GetPolygon()->SetMaskBit(bit);
    // Whatever the bit's column held before does not belong to this gate, so the first request
    // must compute it.
    SetMemberValid(bit, false);
}

FGate* FGateMgr::DuplicateGate(FGate* source, FPopulationNode* node)
{
    AssertMsg_(source, "src");
    if (!SlotAvailable())
        return nullptr;
    // Reserved before copying because the copy is built with its bit number. It is given back both
    // when copying throws and when it yields null.
    const SInt16 bit = Reserve();
    if (bit == 0)
        return nullptr;
    FGate* copy = nullptr;
    try {
        copy = FGate::DuplicateGate(source, bit, node);
    } catch (...) {
        Free(bit);
        throw;
    }
    if (!copy) {
        Free(bit);
        return nullptr;
    }
    SetMember(bit, copy);
    // Only the gate is copied, not its column of answers, so the copy is computed under its own
    // bit.
    SetMemberValid(bit, false);
    if (auto* p = dynamic_cast<FPolygonGate*>(copy))
        if (ObPolygon* outline = p->GetPolygon()) {
            outline->SetMaskBit(bit);
            // The copy holds the source's points: read through the scales
            // the source read them through, or it gates other events.
            auto* original = dynamic_cast<FPolygonGate*>(source);
            auto* sample = dynamic_cast<FSample*>(fGateOwner);
            // Unlike KeepPointsThroughScales, nothing is written back after attaching: the copied
            // points were already meant to be read through scales. If the sample lacks an axis of
            // the outline, the copy stays without them.
            if (original != nullptr && original->GetPolygon() != nullptr && HasScales(*original->GetPolygon()) &&
                !HasScales(*outline) && sample != nullptr && HasAxes(*p, *outline, *sample))
                p->AttachConverters(sample);
        }
    return copy;
}

void FGateMgr::DeleteGate(SInt16 bit)
{
    Free(bit);
    GHistogram::ReleasePersistentHistogram();
}

// Reserves a bit that has no gate object. ComputeGateByIndex returns false for such a bit, so it
// must be filled through ComputeEventNumberGate, again after each invalidation.
SInt16 FGateMgr::NewEventNumberGate()
{
    const SInt16 bit = ReserveGateBit();
    if (bit <= 0)
        return -1;
    SetMember(bit, nullptr);
    SetMemberValid(bit, false);
    return bit;
}

// The end is not included: first 10 and end 20 mark events 10 to 19, whereas the bounds of an
// event-number gate include the last. Bounds outside the data need no clamping, as they simply
// match no event.
void FGateMgr::ComputeEventNumberGate(SInt16 bit, SInt32 first, SInt32 end)
{
    AssertMsg_(!GetMember(bit), "!GetMember(gateNum)");
    if (!ValidData() && Load() != noErr)
        return;
    const BitWriter out(this, bit);
    if (!out.Valid())
        return;
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    for (SInt32 e = 0; e < events; ++e)
        out.Put(e, e >= first && e < end);
    SetMemberValid(bit, true);
}

// Gives a new polygon mirrored top to bottom, which the caller must release with KillPoly; the
// source is left alone. With height 256 a point at v 40 moves to 216. The height is made signed
// first, so a v of 300 gives -44 rather than wrapping round.
MacPolygon** FGateMgr::FlipPoly(MacPolygon** polygon, UInt32 height)
{
    const SInt32 n = GetPolyPointCount(polygon);
    if (!polygon || n < 0)
        return nullptr;
    std::vector<Point> points(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        points[static_cast<size_t>(i)] = (*polygon)->polyPoints[i];
        points[static_cast<size_t>(i)].v =
            static_cast<SInt16>(static_cast<SInt32>(height) - (*polygon)->polyPoints[i].v);
    }
    MacPolygon** copy = NewPolyFromPoints(points.data(), n);
    if (copy)
        (*copy)->polyBBox = (*polygon)->polyBBox;
    return copy;
}

void FGateMgr::TempGate(GraphSpec* spec, MacPolygon*** polygons, SInt16 count, UInt32 height,
                        UInt8 outside, SInt32 mask)
{
    auto* gate = new FPolygonGate(spec, count, polygons, height, 0, outside);
    if (spec) {
        gate->SetTransformPivot(spec->GetTransformPivot());
        float a, b, c, d;
        spec->GetTransformMinMax(a, b, c, d);
        gate->SetTransformScales(a, b, c, d);
        StPtrTNoCheck<ParameterTransformation> entries;
        spec->GetTransformations(entries);
        gate->SetTransformations(entries);
    }
    // ReserveGateBit does not hand out bit 0, so temporary gates can share it. An earlier holder
    // is freed first, and this gate is freed at the end and when the computation throws.
    Free(0);
    SetMember(0, gate);
    // Needed because ComputeGateByIndex returns at once for a valid bit, which would leave the
    // answers of the previous temporary gate.
    SetMemberValid(0, false);
    try {
        ComputeGateByIndex(0, mask);
    } catch (...) {
        Free(0);
        throw;
    }
    Free(0);
}

void FGateMgr::TempRegionGate(const UInt8* points, SInt32 count, SStringArray& names)
{
    auto* gate = new FRegionGate();
    gate->SetGateBit(0);
    // Two names are needed: a region gate with fewer than two parameters found is not computed.
    gate->SetParmNameArray(names);
    gate->CopyFrom(count, points);
    Free(0);
    SetMember(0, gate);
    SetMemberValid(0, false);
    try {
        ComputeGateByIndex(0, -1);
    } catch (...) {
        Free(0);
        throw;
    }
    Free(0);
}

// Answers true when this call computed at least one gate. False therefore also covers a mask whose
// gates were all valid already.
bool FGateMgr::ComputeGate(SInt32 mask)
{
    // Works on a copy, since the intersection with the reserved bits would otherwise change the
    // caller's mask.
    StMask copy(GMM_NewMask(mask));
    if (copy.Get() < 0)
        return false;
    GMM_And(copy.Get(), fReservedMask);
    if (GMM_IsClear(copy.Get()) || fMaskBytes <= 0)
        return false;
    bool result = false;
    const SInt32 bits = fMaskBytes * 8;
    // Starts at 1 to leave out the temporary bit; a mask of 4 bytes covers bits 1 to 31. The
    // computation stands left of the ||, so one success does not keep the remaining gates from
    // being computed.
    for (SInt32 bit = 1; bit < bits; ++bit)
        if (GMM_TestBit(copy.Get(), static_cast<SInt16>(bit)))
            result = ComputeGateByIndex(static_cast<SInt16>(bit), -1) || result;
    return result;
}

bool FGateMgr::ComputeGateByIndex(SInt16 bit, SInt32 mask)
{
    // False means both already valid and not computable; a caller that must tell them apart asks
    // TestMemberValid.
    if (TestMemberValid(bit))
        return false;
    FGate* gate = GetMember(bit);
    if (!gate)
        return false;
    auto* sample = dynamic_cast<FSample*>(fGateOwner);
    AssertMsg_(sample, "sample");
    // The sample is loaded first and then held by the locker until this function returns, because
    // plain pointers to its parameters are used all the way through.
    sample->Reload(true);
    StObjectLocker lock(sample);

    SStringArray names;
    gate->GetParmNames(names);
    const UInt32 type = gate->GetGateType();
    const SInt32 n = names.GetCount();
    // Boolean, event-number and down-sample gates may name no parameter. Any other kind without
    // one has nothing to test and stays invalid.
    if (!(type == kGateTypeBoolean || type == kGateTypeEventNumber || type == kGateTypeDownSample ||
          n > 0))
        return false;
    StPtrTNoCheck<GParameter*> parms(n);
    for (SInt32 i = 0; i < n; ++i) {
        GParameter* p = sample->FindParmByName(*names[i], true);
        if (!p)
            return false;
        if (!p->IsLoaded()) {
            if (sample->Reload(true) != 0)
                return false;
            // Looked up again instead of keeping the earlier pointer, which may not outlive the
            // reload.
            p = sample->FindParmByName(*names[i], true);
            AssertMsg_(p && p->IsLoaded(), "parm[i]->IsLoaded()");
        }
        // Channels for fewer events than the rows would be read past their
        // end: the gate waits until the two agree.
        if (p->GetDataPtr() && p->GetNumEvents() < GetTotalCount())
            return false;
        parms[i] = p;
    }
    if (!ValidData() && Load() != noErr)
        return false;
    TaskApplicationService::Get().IncrementStatistic("Gates computed", 1);
    // Must come before the ahead results are installed and before any range or region is read,
    // since those depend on the outline's current coordinates.
    if (auto* polygon = dynamic_cast<FPolygonGate*>(gate))
        polygon->UpdateCoordinates(this);
    // Computed ahead on the pool with the rest of its sample: the same bits.
    if (mask == -1 && GateComputeAhead::Install(*this, bit, parms))
        return true;

    GParameter* p1 = n > 0 ? parms[0] : nullptr;
    GParameter* p2 = n > 1 ? parms[1] : nullptr;
    // The particular kinds are asked first and the shapes after them. What is left, polygons and
    // transformed gates among them, goes to the general region computation at the end.
    if (gate->IsTreeGate())
        return ComputeTreeGate(gate, sample);
    if (gate->IsEventGate())
        return ComputeEventGate(gate);
    if (gate->IsRegionGate())
        return p1 && p2 && ComputeRgnGate(gate, p1, p2);
    if (gate->IsListValueGate())
        return p1 && ComputeListValueGate(gate, p1);
    if (gate->IsDownSampleGate())
        return ComputeDownSampleGate(gate, parms);
    if (gate->IsBooleanGate())
        return ComputeBooleanGate(gate);
    if (gate->IsBackgroundGate())
        return ComputeBackgroundGate(gate, sample);
    if (gate->IsOneDimensionalGate())
        return p1 && ComputeHistogramGate(gate, p1);
    if (gate->IsRectangular())
        return p1 && p2 && ComputeRectangularGate(gate, p1, p2);
    // Only this path regards the mask; the computations above write all events whatever mask was
    // passed.
    return ComputeRegionGate(gate, parms, mask);
}

// ---- the other kinds' computations ----

bool FGateMgr::ComputeTreeGate(FGate* gate, FSample* sample)
{
    auto* tree = dynamic_cast<FTreeGate*>(gate);
    // The leading :: reaches the free function of the same name; without it the lookup would stop
    // at this member.
    return tree && ::ComputeTreeGate(*this, tree, sample);
}

bool FGateMgr::ComputeBackgroundGate(FGate* gate, FSample* sample)
{
    auto* background = dynamic_cast<FBackgroundGate*>(gate);
    return background && ::ComputeBackgroundGate(*this, background, sample);
}

bool FGateMgr::ComputeSingleBackgroundGate(FGate*, FSample*)
{
    // The single-parameter form is reached through the background gate's
    // own computation, which knows the parameter and threshold.
    return false;
}

bool FGateMgr::ComputeBooleanGate(FGate* gate)
{
    auto* boolean = dynamic_cast<FBooleanGate*>(gate);
    return boolean && ::ComputeBooleanGate(*this, boolean);
}

bool FGateMgr::ComputeDownSampleGate(FGate* gate, StPtrTNoCheck<GParameter*>& parms)
{
    auto* down = dynamic_cast<FDownSampleGate*>(gate);
    return down && ::ComputeDownSampleGate(*this, down, parms);
}

// ---- geometric computations ----

bool FGateMgr::ComputeRectangularGate(FGate* gate, GParameter* xParm, GParameter* yParm)
{
    auto* polygon = dynamic_cast<FPolygonGate*>(gate);
    if (!polygon)
        return false;
    SInt16 x0, x1, y0, y1;
    // The range is read once on this thread and copied into each record, so the workers do not
    // touch the outline for it.
    polygon->GetRange(x0, x1, y0, y1);
    return CutAndRun<MP_RectangleGate>(
        *this, kRectangleGateThreshold, kMP_ComputeRectangleGate, gate->GetGateBit(),
        [&](MP_RectangleGate& r, SInt32) {
            r.xParm = xParm;
            r.yParm = yParm;
            r.gateBit = gate->GetGateBit();
            r.gate = polygon;
            r.outside = polygon->GetOutside() ? 1 : 0;
            r.xMin = x0;
            r.xMax = x1;
            r.yMin = y0;
            r.yMax = y1;
        });
}

bool FGateMgr::ComputeHistogramGate(FGate* gate, GParameter* parm)
{
    AssertMsg_(gate && gate->IsOneDimensionalGate(), "gate->IsOneDimensionalGate()");
    auto* polygon = dynamic_cast<FPolygonGate*>(gate);
    // A one-dimensional gate must have a range marker as its outline; any other outline is an
    // assertion, not a quiet failure.
    auto* range = polygon ? dynamic_cast<ObRangeMarker*>(polygon->GetPolygon()) : nullptr;
    AssertMsg_(range, "oRange");
    SInt16 lo = 0, hi = 0;
    range->GetGateRange(lo, hi);
    return CutAndRun<MP_HistogramGate>(*this, kRangeGateThreshold, kMP_ComputeHistogramGate,
                                       gate->GetGateBit(), [&](MP_HistogramGate& r, SInt32) {
                                           r.parm = parm;
                                           r.gateBit = gate->GetGateBit();
                                           r.gate = polygon;
                                           r.outside = polygon->GetOutside() ? 1 : 0;
                                           r.lo = lo;
                                           r.hi = hi;
                                       });
}

RgnHandle FGateMgr::MakeGateRegion(FPolygonGate* polygon)
{
    // A gate without a polygon list uses its own outline, and one made from a list, as in
    // TempGate, gets the union of its polygons. The caller must dispose of the region; null means
    // no outline or no memory.
    if (polygon->GetNPolys() < 1)
        return polygon->GetPolygon() ? polygon->GetPolygon()->MakeRegion(false, true) : nullptr;
    RgnHandle region = NewRgn();
    MacPolygon*** list = polygon->GetPolyList();
    QDRegion all;
    for (SInt16 i = 0; region && list && i < polygon->GetNPolys(); ++i) {
        MacPolygon** flipped = FlipPoly(list[i], polygon->GetHeight());
        if (!flipped)
            continue;
        QDRegionRecorder recorder;
        recorder.AddPolygon(flipped);
        KillPoly(flipped);
        // A union, so an event inside any of the polygons is in the gate and overlapping parts do
        // not cancel each other.
        all = QDRegion::Union(all, recorder.Finish());
    }
    if (region)
        SetRegion(region, all);
    return region;
}

bool FGateMgr::ComputeRegionGate(FGate* gate, StPtrTNoCheck<GParameter*>& parms, SInt32 mask)
{
    auto* polygon = dynamic_cast<FPolygonGate*>(gate);
    if (!polygon)
        return false;
    RgnHandle region = MakeGateRegion(polygon);
    if (!region)
        return false;
    // Frees the region on every way out, exceptions included. The workers hold the bare handle,
    // which is sound because CutAndRun comes back only after the pieces have ended.
    struct Dispose {
        RgnHandle r;
        ~Dispose() { DisposeRgn(r); }
    } dispose{region};
    return ComputeRegion(region, parms, mask, gate);
}

bool FGateMgr::ComputeRegion(RgnHandle region, StPtrTNoCheck<GParameter*>& parms, SInt32 mask,
                             FGate* gate)
{
    const SInt32 count = parms.GetCount();
    if (count < 1 || !gate)
        return false;
    const QDRegion& rgn = RegionOf(region);
    const Rect bounds = gate_kernels::ClampedBounds(rgn);
    const bool outside = gate->GetOutside();
    const bool transformed = gate->UsesTransformedParms();
    const SInt32 events = static_cast<SInt32>(fTotalCount);

    std::unique_ptr<UInt8[]> map;
    std::vector<UInt64> bits;
    if (CellMapWorthBuilding(events, bounds, outside, mask != -1, transformed)) {
        // One byte for each of the 256 * 256 cells. If the memory is not to be had the gate is
        // still computed, through the packed bits or the region itself.
        map.reset(new (std::nothrow) UInt8[65536]);
        if (map) {
            // 1024 words of 64 bits hold the same 65536 cells, one bit each.
            bits.assign(1024, 0);
            gate_kernels::FillCellMap(rgn, outside, map.get(), bits.data());
        }
    }
    if (bits.empty() && events >= gate_kernels::kCellBitsEvents) {
        // Without the map the region is still looked up rather than searched
        // per event: its packed cells come from its rectangles for about the
        // cost of a few dozen region tests.
        bits.assign(1024, 0);
        gate_kernels::FillCellBits(rgn, outside, bits.data());
    }

    std::vector<float> ranges(static_cast<size_t>(count));
    for (SInt32 j = 0; j < count; ++j) {
        const float r = float(parms[j]->GetDataRange(true));
        // A range of zero or less becomes 1, because the workers divide each channel by it.
        ranges[static_cast<size_t>(j)] = r > 0 ? r : 1.0f;
    }
    StPtrTNoCheck<ParameterTransformation> entries;
    gate->GetTransformations(entries);
    // Every parameter needs an entry; missing ones weigh nothing.
    std::vector<ParameterTransformation> table(static_cast<size_t>(count),
                                               ParameterTransformation{0, 0, 0.5f});
    // Entries beyond the number of parameters are ignored.
    for (SInt32 j = 0; j < count && j < entries.GetCount(); ++j)
        table[static_cast<size_t>(j)] = entries[j];
    float xMin, xMax, yMin, yMax;
    gate->GetTransformScales(xMin, xMax, yMin, yMax);

    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    // Declared outside the block below because the workers use its loop slot: it must live until
    // CutAndRun has returned.
    std::unique_ptr<StLoopSetup> loop;
    if (mask != -1) {
        EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(this, mask, allEvents, noData, slot);
        if (loop->Error() != noErr)
            return false;
    }

    // This cut must match the one CutAndRun makes, with the same events and threshold, or there
    // would be too few scratch values. With 3 parameters and 4 pieces there are 12 values, and
    // piece 2 starts at value 6.
    const EventCut cut = MakeEventCut(events, kPolygonGateThreshold);
    std::vector<float> values(static_cast<size_t>(count) * static_cast<size_t>(cut.pieces), 0.0f);
    return CutAndRun<MP_RegionGate>(
        *this, kPolygonGateThreshold, kMP_ComputeRegionGate, gate->GetGateBit(),
        [&](MP_RegionGate& r, SInt32 k) {
            // The records hold plain pointers to locals of this function, which stay alive because
            // the pieces are waited for before it returns.
            r.parms = &parms;
            r.gate = dynamic_cast<FPolygonGate*>(gate);
            r.region = region;
            r.mask = mask;
            r.cellMap = map.get();
            r.values = values.data() + static_cast<size_t>(k) * static_cast<size_t>(count);
            r.dataRanges = ranges.data();
            r.parmCount = count;
            r.gateBit = gate->GetGateBit();
            r.outside = outside ? 1 : 0;
            r.transformed = transformed ? 1 : 0;
            r.pivot = gate->GetTransformPivot();
            r.xMin = xMin;
            r.xMax = xMax;
            r.yMin = yMin;
            r.yMax = yMax;
            r.entries = table.data();
            r.loopSlot = slot;
            r.allEvents = allEvents ? 1 : 0;
            r.noData = noData ? 1 : 0;
            r.cellBits = bits.empty() ? nullptr : bits.data();
        });
}

// ---- calling-thread computations ----

bool FGateMgr::ComputeRgnGate(FGate* gate, GParameter* xParm, GParameter* yParm)
{
    auto* region = dynamic_cast<FRegionGate*>(gate);
    if (!region)
        return false;
    SInt32 count = 0;
    UInt8* cells = nullptr;
    region->GetRegion(count, cells);
    // The cells come as pairs of bytes, x then y, and become a full map so that each event costs
    // one lookup: the pair 10, 2 sets entry 2 * 256 + 10 = 522. Repeated pairs do no harm, and
    // with no cells every event is a non-member.
    std::vector<UInt8> map(65536, 0);
    for (SInt32 i = 0; i < count && cells; ++i)
        map[static_cast<size_t>(cells[2 * i + 1]) * 256 + cells[2 * i]] = 1;
    const BitWriter out(this, gate->GetGateBit());
    if (!out.Valid())
        return false;
    const ByteReader x(xParm), y(yParm);
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    for (SInt32 e = 0; e < events; ++e)
        out.Put(e, map[static_cast<size_t>(y(e)) * 256 + x(e)] != 0);
    SetMemberValid(gate->GetGateBit(), true);
    return true;
}

bool FGateMgr::ComputeListValueGate(FGate* gate, GParameter* parm)
{
    auto* list = dynamic_cast<FListValueGate*>(gate);
    if (!list)
        return false;
    TSArray<SInt32>* values = nullptr;
    list->GetListValues(values);
    // Starting at 0 lets an empty list or one of negative values through with no members. The list
    // -3, 5, 2 gives a largest value of 5, members 2 and 5 and a table of 6 entries.
    SInt32 largest = 0;
    std::vector<SInt32> members;
    for (SInt32 i = 0; values && i < values->GetCount(); ++i) {
        largest = std::max(largest, (*values)[i]);
        if ((*values)[i] >= 0)
            members.push_back((*values)[i]);
    }
    // The binary search below needs this order.
    std::sort(members.begin(), members.end());
    // A table up to the largest value is fastest, but a typed value can be
    // as large as 2^31: past this size the sorted values are searched.
    constexpr SInt32 kListValueTableLimit = 1 << 20;
    const bool direct = largest < kListValueTableLimit;
    std::vector<UInt8> table(direct ? static_cast<size_t>(largest) + 1 : 0, 0);
    for (SInt32 v : members) {
        if (direct)
            table[static_cast<size_t>(v)] = 1;
    }
    const BitWriter out(this, gate->GetGateBit());
    if (!out.Valid())
        return false;
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    // Held in 64 bits, because adding 1 to the largest 32-bit value would overflow.
    const SInt64 size = static_cast<SInt64>(largest) + 1;
    for (SInt32 e = 0; e < events; ++e) {
        const float v = static_cast<float>(parm->GetScaleValue(e, false));
        // Adding a half and cutting off the fraction rounds to the nearest whole value: 4.6
        // becomes 5.1 and then 5, 4.4 becomes 4.9 and then 4.
        const float shifted = v + 0.5f;
        bool in = false;
        // Tested before the conversion, since turning a NaN, an infinity or a number too large
        // into an integer is undefined.
        if (std::isfinite(shifted) && shifted > -1.0f && shifted < float(size)) {
            const SInt64 position = static_cast<SInt64>(shifted);
            if (position >= 0 && position < size)
                in = direct ? table[static_cast<size_t>(position)] != 0
                            : std::binary_search(members.begin(), members.end(), position,
                                                 [](SInt64 a, SInt64 b) { return a < b; });
        }
        out.Put(e, in);
    }
    SetMemberValid(gate->GetGateBit(), true);
    return true;
}

bool FGateMgr::ComputeEventGate(FGate* gate)
{
    auto* numbers = dynamic_cast<FEventNumberGate*>(gate);
    if (!numbers)
        return false;
    SInt32 first = 0, last = 0;
    numbers->GetGateBounds(first, last);
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    // Both bounds are included and held within the data: 90 to 150 in 100 events marks 90 to 99.
    // The inner maximum keeps the upper limit at 0 when there are no events, as clamp requires
    // limits in order.
    first = std::clamp<SInt32>(first, 0, std::max<SInt32>(events - 1, 0));
    last = std::clamp<SInt32>(last, 0, std::max<SInt32>(events - 1, 0));
    const BitWriter out(this, gate->GetGateBit());
    if (!out.Valid())
        return false;
    for (SInt32 e = 0; e < events; ++e)
        out.Put(e, e >= first && e <= last);
    SetMemberValid(gate->GetGateBit(), true);
    return true;
}

void FGateMgr::CountsByListValues(SInt32 mask, GParameter* parm, TSArray<SInt32>& counts)
{
    // A parameter with channels for fewer events than the matrix has rows would be read past its
    // end, so nothing is counted.
    if (!parm || (parm->GetDataPtr() && parm->GetNumEvents() < GetTotalCount()))
        return;
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    EnsureLoopingSlots();
    StLoopSetup loop(this, mask, allEvents, noData, slot);
    if (loop.Error() != noErr || noData)
        return;
    // Positions beyond any list value a gate keeps are not counted.
    constexpr SInt64 kMaxPosition = 1 << 20;
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    for (SInt32 e = 0; e < events; ++e) {
        if (!allEvents && !LoopingTest(e, slot))
            continue;
        // Rounds just as ComputeListValueGate does, so counts[5] grows by the events of the mask
        // that a gate listing 5 would take.
        const float shifted = static_cast<float>(parm->GetScaleValue(e, false)) + 0.5f;
        if (!std::isfinite(shifted) || shifted <= -1.0f || shifted >= float(kMaxPosition))
            continue;
        const SInt32 position = static_cast<SInt32>(shifted);
        if (position < 0)
            continue;
        // Fills up with zeros to the position reached. Counts already in the array are added to,
        // so a caller wanting fresh numbers passes an empty one; the limit above keeps it to
        // 1048576 entries.
        while (counts.GetCount() <= position)
            counts[counts.GetCount()] = 0;
        counts[position] = counts[position] + 1;
    }
}
