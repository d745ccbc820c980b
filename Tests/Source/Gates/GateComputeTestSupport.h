#pragma once
// What the tests of the gate manager's computations share: a sample whose
// events are given (it never reads a file), drawn outlines and gates on
// it, the pool installed for a test, and the pixel rule of regions written
// out plainly for checking.
#include "Platform/Geometry/QDPolygon.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace gatecompute {

// A sample whose events are in memory already.
class GivenSample : public FSample {
public:
    GivenSample() : FSample(nullptr) {}
    SInt16 Reload(bool) override { return 0; }
    using FSample::Reload;
};

struct GateFixture {
    std::unique_ptr<GivenSample> sample = std::make_unique<GivenSample>();
    FGateMgr* mgr = nullptr;

    // Two parameters "X" and "Y" of the given channel values.
    void Events(const std::vector<UInt16>& x, const std::vector<UInt16>& y, SInt32 range = 1024)
    {
        gatekinds::AddChannels(*sample, "X", x, range);
        gatekinds::AddChannels(*sample, "Y", y, range);
        sample->SetNRows(SInt32(x.size()));
        sample->MakeGateMgr();
        mgr = sample->GetGateMgr();
        mgr->Load();
    }
    GParameter* Parm(const char* name) { return sample->FindParmByName(SString(name), false); }

    // A drawn gate of the outline on the axes X (and Y) under a new bit.
    FPolygonGate* Gate(ObPolygon* outline, bool outside = false)
    {
        GraphSpec spec;
        spec.SetXAxisName(SString("X"));
        if (outline->GetType() == kObRangeType)
            spec.SetType(kGraphTypeHistogram);
        else
            spec.SetYAxisName(SString("Y"));
        outline->SetXAxisName(SString("X"));
        if (outline->GetType() != kObRangeType)
            outline->SetYAxisName(SString("Y"));
        outline->SetNegation(outside);
        return mgr->MakeGate(&spec, outline, nullptr);
    }
    SInt32 CountOf(SInt16 bit)
    {
        SInt32 m = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(m, bit, 1);
        const SInt32 n = mgr->Count(m);
        GMM_ReleaseMask(m);
        return n;
    }
    bool Member(SInt32 event, SInt16 bit)
    {
        SInt32 m = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(m, bit, 1);
        const bool in = mgr->Test(event, m);
        GMM_ReleaseMask(m);
        return in;
    }
};

inline ObPolygon* Outline(UInt32 type, const std::vector<Point>& raw)
{
    ObPolygon* o = nullptr;
    switch (type) {
        case kObRangeType: o = new ObRangeMarker(); break;
        case kObPoly4Type:
        case kObRectangleType: o = new ObPoly4(type); break;
        case kObEllipseType: o = new ObEllipse(); break;
        default: o = new ObPolygon(type); break;
    }
    o->SetRawPoints(raw.data(), SInt32(raw.size()));
    return o;
}

// Installs a pool for the test's life.
class StPool {
public:
    explicit StPool(bool multiprocessing = true) : fPool(multiprocessing), fSaved(gMPTaskController)
    {
        gMPTaskController = &fPool;
        SMemberMgr::EnsureLoopingSlots();
    }
    ~StPool() { gMPTaskController = fSaved; }
    MPTaskController& Get() { return fPool; }

private:
    MPTaskController fPool;
    MPTaskController* fSaved;
};

// The byte a gate sees of an event's channel: its place on the 256 grid.
inline UInt8 PlainByte(GParameter* p, SInt32 e)
{
    const UInt32 v = p->GetDataPtr()[e];
    const SInt32 shift = p->GetByteShift();
    return static_cast<UInt8>(shift >= 0 ? v >> shift : v << -shift);
}

// The even-odd pixel rule of closed polygons, plainly: on row v every
// non-horizontal edge crossing the height v + 0.5 puts an inversion at
// ceil(x - 0.5); pixel h is inside when an odd number of them are <= h.
inline bool PlainInside(const std::vector<Point>& poly, SInt32 h, SInt32 v)
{
    const double yc = v + 0.5;
    SInt32 count = 0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % n];
        if (a.v == b.v)
            continue;
        const double y0 = std::min(a.v, b.v), y1 = std::max(a.v, b.v);
        if (yc < y0 || yc >= y1)
            continue;
        const double x = a.h + (yc - a.v) * double(b.h - a.h) / double(b.v - a.v);
        if (std::ceil(x - 0.5) <= h)
            ++count;
    }
    return count % 2 == 1;
}

}  // namespace gatecompute
