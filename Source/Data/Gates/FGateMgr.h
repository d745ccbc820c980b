#pragma once
// The gate manager of one gate owner (a sample or a group): the membership
// matrix with the gates in it. It hands out gate bits, makes and registers
// gates of every kind, copies and deletes them, makes temporary gates in the
// scratch bit 0, and computes the membership columns that are not valid,
// cutting the events over the worker pool.
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Gates/SMemberMgr.h"

#include <atomic>

class FBackgroundGate;
class FBooleanGate;
class FDownSampleGate;
class FEventNumberGate;
class FGate;
class FGateOwner;
class FListValueGate;
class FPolygonGate;
class FPopulationNode;
class FRegionGate;
class FSample;
class FTreeGate;
class GParameter;
class GraphSpec;
class ObPolygon;
class SStringArray;
struct ParameterTransformation;
struct MacPolygon;
struct OpaqueRgnHandle;
typedef OpaqueRgnHandle* RgnHandle;

// Event counts at or below which a geometric computation runs in one piece
// on the calling thread (the other kinds keep theirs with their
// computations).
constexpr SInt32 kRectangleGateThreshold = 49999;
constexpr SInt32 kRangeGateThreshold = 99999;
constexpr SInt32 kPolygonGateThreshold = 9999;

// Work record of worker function 6 (one piece of a rectangle gate).
struct MP_RectangleGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;  // inclusive
    SMemberMgr* matrix = nullptr;
    GParameter* xParm = nullptr;
    GParameter* yParm = nullptr;
    SInt16 gateBit = 0;
    FPolygonGate* gate = nullptr;
    UInt8 outside = 0;
    // The rectangle's limits, read from the gate before the pieces start.
    SInt16 xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// Work record of worker function 7 (one piece of a range gate).
struct MP_HistogramGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;  // inclusive
    SMemberMgr* matrix = nullptr;
    GParameter* parm = nullptr;
    SInt16 gateBit = 0;
    FPolygonGate* gate = nullptr;
    UInt8 outside = 0;
    // The range's limits, read from the gate before the pieces start.
    SInt16 lo = 0, hi = 0;
};

// Work record of worker function 3 (one piece of a polygon gate).
struct MP_RegionGate {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;  // inclusive
    SMemberMgr* matrix = nullptr;
    StPtrTNoCheck<GParameter*>* parms = nullptr;
    FPolygonGate* gate = nullptr;
    RgnHandle region = nullptr;
    SInt32 mask = -1;                // -1: every event
    const UInt8* cellMap = nullptr;  // 256 x 256, cell (x, y) at y * 256 + x; null when not built
    float* values = nullptr;         // this record's own, one per parameter
    const float* dataRanges = nullptr;
    // What the workers would otherwise ask the gate for, read before the
    // pieces start, and the looping slot of the limiting mask (shared
    // read-only by the pieces).
    SInt32 parmCount = 0;
    SInt16 gateBit = 0;
    UInt8 outside = 0;
    UInt8 transformed = 0;
    float pivot = 0.25f;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    const ParameterTransformation* entries = nullptr;  // one per parameter
    SInt32 loopSlot = -1;
    UInt8 allEvents = 0;
    UInt8 noData = 0;
    // The cells packed to one bit each (8 KB, stays in the first cache
    // level): bit (x & 63) of word y * 4 + x / 64; with or without the byte
    // map, null only for a sample too small to be worth filling it.
    const UInt64* cellBits = nullptr;
};

// Worker functions 3, 6 and 7; registered by FGateMgr::InitializeGlobals.
bool MP_ComputeRegionGate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeRectangleGate(void* record, MPProgress& progress, SInt32 workerNumber);
bool MP_ComputeHistogramGate(void* record, MPProgress& progress, SInt32 workerNumber);

// Whether a polygon computation builds its 256 x 256 cell map: when the
// events outnumber the cells tested (the clamped bounds, or 65,000 for an
// outside gate) by 1.2 (1.5 with a limiting mask), and always for a
// transformed gate.
bool CellMapWorthBuilding(SInt32 events, const Rect& clampedBounds, bool outside, bool masked,
                          bool transformed);

class FGateMgr : public SMemberMgr {
public:
    FGateMgr(UInt32 events, FGateOwner* owner);
    // Kept for the early callers: no events until SetNewRowCount.
    explicit FGateMgr(FGateOwner* owner) : FGateMgr(0, owner) {}
    ~FGateMgr() override;

    FGateOwner* GetGateOwner() const { return fGateOwner; }
    FGateOwner* GetOwner() const { return fGateOwner; }

    // Clearing the valid bit of a magnetic polygon gate also resets its
    // computational offset; the placement is redone when next computed.
    void SetMemberValid(SInt16 bit, bool valid) override;

    virtual FGate* GetGate(SInt16 bit) { return GetMember(bit); }
    // -1 when no bit is free.
    virtual SInt16 ReserveGateBit();
    virtual void ReleaseGateBit(SInt16 bit) { Free(bit); }

    // The gate of a drawn shape; null when no bit is free. The bit stays
    // invalid until first computed.
    virtual FPolygonGate* MakeGate(GraphSpec* spec, ObPolygon* polygon, FPopulationNode* node);
    // New gates of each kind under a fresh bit; null when no bit is free.
    virtual FTreeGate* MakeTreeGate();
    virtual FBooleanGate* MakeBooleanGate();
    virtual FEventNumberGate* MakeEventGate();
    virtual FDownSampleGate* MakeDownSampleGate();
    virtual FRegionGate* MakeRegionGate();
    virtual FListValueGate* MakeListValueGate();
    virtual FBackgroundGate* MakeBackgroundGate(SStringArray& names, float* thresholds,
                                                unsigned char* sides);
    // Temporary gates computed into bit 0; the column of bit 0 keeps the
    // result, the gate object is discarded.
    virtual void TempGate(GraphSpec* spec, MacPolygon*** polygons, SInt16 count, UInt32 height,
                          UInt8 outside, SInt32 mask);
    virtual void TempRegionGate(const UInt8* points, SInt32 count, SStringArray& names);
    virtual FGate* DuplicateGate(FGate* source, FPopulationNode* node);
    virtual void DeleteGate(SInt16 bit);

    // Computes every reserved, invalid gate bit of the mask, lowest first;
    // true when at least one was computed.
    virtual bool ComputeGate(SInt32 mask);
    // Computes one bit (mask -1: every event; otherwise limits a polygon
    // computation to the mask's events); true when computed.
    virtual bool ComputeGateByIndex(SInt16 bit, SInt32 mask);
    // The events of the mask, counted ahead on the pool when they were.
    SInt32 Count(SInt32 mask) override;

    // The computations of the other kinds (their work lies with the kinds'
    // computations).
    virtual bool ComputeDownSampleGate(FGate* gate, StPtrTNoCheck<GParameter*>& parms);
    virtual bool ComputeBackgroundGate(FGate* gate, FSample* sample);
    virtual bool ComputeSingleBackgroundGate(FGate* gate, FSample* sample);
    virtual bool ComputeTreeGate(FGate* gate, FSample* sample);
    virtual bool ComputeBooleanGate(FGate* gate);

    // Geometric computations.
    virtual bool ComputeHistogramGate(FGate* gate, GParameter* parm);
    virtual bool ComputeRectangularGate(FGate* gate, GParameter* xParm, GParameter* yParm);
    virtual bool ComputeRegionGate(FGate* gate, StPtrTNoCheck<GParameter*>& parms, SInt32 mask);
    virtual bool ComputeRegion(RgnHandle region, StPtrTNoCheck<GParameter*>& parms, SInt32 mask,
                               FGate* gate);
    // Calling-thread computations.
    virtual bool ComputeEventGate(FGate* gate);
    virtual bool ComputeRgnGate(FGate* gate, GParameter* xParm, GParameter* yParm);
    virtual bool ComputeListValueGate(FGate* gate, GParameter* parm);
    // Counts the events of the mask by the parameter's rounded scale value.
    virtual void CountsByListValues(SInt32 mask, GParameter* parm, TSArray<SInt32>& counts);

    virtual void AddGate(FGate* gate);
    // Moves a magnetic gate to its data in this manager's sample.
    virtual void MoveMagneticGate(FPolygonGate* gate);
    // A bit without gate object for an event range; -1 when none is free.
    virtual SInt16 NewEventNumberGate();
    virtual void ComputeEventNumberGate(SInt16 bit, SInt32 first, SInt32 end);

    // A copy of the polygon with every vertical coordinate v made height - v;
    // null when it cannot be made. The caller disposes it with KillPoly.
    static MacPolygon** FlipPoly(MacPolygon** polygon, UInt32 height);
    // The region a polygon gate tests its events against (its outline, or
    // its list of polygons flipped); null when it has none. The caller
    // disposes it with DisposeRgn.
    static RgnHandle MakeGateRegion(FPolygonGate* polygon);

    // Registers worker functions 3, 6 and 7 (and 14 through the matrix).
    static void InitializeGlobals();

    // The bytes of the rows for the computations' inner loops (null when not
    // loaded) and the bytes per row.
    UInt8* RowBytes() const { return Rows(); }
    SInt16 RowStride() const { return fMaskBytes; }

    // Cancel: a computation that sees the flag set writes nothing more and
    // leaves its bit invalid. Set from any thread; cleared by the caller.
    static void RequestCancel(bool cancel);
    static bool CancelRequested();

private:
    static bool HasScales(ObPolygon& polygon);
    static bool HasAxes(FPolygonGate& gate, ObPolygon& polygon, FSample& sample);
    static void KeepPointsThroughScales(FPolygonGate& gate, ObPolygon& polygon, FSample& sample);

    FGateOwner* fGateOwner;
};

// A temporary gate (a statistic's or a movie frame's), deleted on every way out.
class StTemporaryGate {
public:
    StTemporaryGate(FGateMgr* manager, SInt16 bit) : fManager(manager), fBit(bit) {}
    ~StTemporaryGate()
    {
        if (fBit > 0) fManager->DeleteGate(fBit);
    }
    StTemporaryGate(const StTemporaryGate&) = delete;
    StTemporaryGate& operator=(const StTemporaryGate&) = delete;

private:
    FGateMgr* fManager;
    SInt16 fBit;
};

// The magnetic walk's most positions (and the range gate's most shifts).
constexpr SInt32 sMaxSteps = 1024;

// The offset of the event-weighted centroid inside the region from the
// region's own centre, in grid cells (grid indexed i * columns + j).
void CentroidOffset(const float* grid, SInt16 rows, SInt16 columns, RgnHandle region, float& dx,
                    float& dy);
// The range-gate form of the magnetic move.
void MoveHistogramGate(FPolygonGate* gate, FSample* sample, FGateMgr* mgr);
