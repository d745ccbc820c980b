/*
 * Keeps a time interval and the two end points of its drawn marker in step. Edits to the points,
 * through Track or SetVertices, go to ConvertVerticesToTime; edits to the times go to
 * SetRangeMarkers. Both directions need a node, which supplies the time maximum that sets the
 * scale, so a marker without one only stores what it is given until SetKineticsNode settles which
 * side is derived. The comparator orders such markers by start time, and the outline service
 * creates them from a stream.
 */
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"

#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Raw coordinates along the time axis run 0..256 over 0..time maximum.
constexpr float kSliceRawRange = 256.0f;

FTimeSliceComparator gTimeComparator;

}  // namespace

// Points at a static object, which must not be deleted; an array that owns its comparator
// therefore needs a clone.
FTimeSliceComparator* const sTimeComparator = &gTimeComparator;

OKineticsMarker::OKineticsMarker(SDimension16 frameSize, bool vertical) : ObRangeMarker(frameSize, vertical)
{
    SetType(static_cast<SInt32>(kObKineticsType));
    InitKineticsMarker();
}

// There is no node yet, so SetBoundingTimes only stores the times, smaller first. The points are
// placed when SetKineticsNode is called.
OKineticsMarker::OKineticsMarker(float start, float end, SInt16 verticalPosition, bool vertical)
    : ObRangeMarker(kObKineticsType)
{
    InitKineticsMarker();
    fVert = vertical;
    fVerticalPosition = verticalPosition;
    SetBoundingTimes(start, end);
}

OKineticsMarker::OKineticsMarker(const OKineticsMarker& other) : ObRangeMarker(other)
{
    SetType(static_cast<SInt32>(kObKineticsType));
    // This resets the times, so it has to run before the other marker's times are taken over. The
    // time maximum stays unfetched, and the copy asks for its own when first needed.
    InitKineticsMarker();
    SetBoundingTimes(other.fStartTime, other.fEndTime);
    fNode = other.fNode;
}

OKineticsMarker::OKineticsMarker(SHandleStream& stream) : ObRangeMarker(stream)
{
    SetType(static_cast<SInt32>(kObKineticsType));
    InitKineticsMarker();
}

OKineticsMarker::OKineticsMarker() : ObRangeMarker(kObKineticsType)
{
    InitKineticsMarker();
}

OKineticsMarker::~OKineticsMarker() = default;

// Start and end both at -1 mean that the times are unknown, and a negative time maximum means not
// fetched yet. SetKineticsNode and TimeMaximum test for exactly these values.
void OKineticsMarker::InitKineticsMarker()
{
    fStartTime = fEndTime = fTimeMaximum = -1.0f;
    fVerticalPosition = kDefaultVerticalPosition;
    fNode = nullptr;
    SetAnnotatable(false);
}

void OKineticsMarker::SetKineticsNode(FKineticsNode* node)
{
    fNode = node;
    // True unless both times are -1, so a pair such as (-1, 5) counts as known and places the
    // points.
    if (fStartTime != fEndTime || fStartTime != -1.0f)
        SetRangeMarkers();
    else
        ConvertVerticesToTime();
}

void OKineticsMarker::SetBoundingTimes(const float& a, const float& b)
{
    // Both results are taken before either field is written, because a and b are references and
    // could name the fields themselves.
    const float start = std::min(a, b), end = std::max(a, b);
    fStartTime = start;
    fEndTime = end;
    SetRangeMarkers();
}

void OKineticsMarker::GetBoundingTimes(float& start, float& end) const
{
    start = fStartTime;
    end = fEndTime;
}

// Compares the times exactly, without tolerance; node and position play no part.
bool OKineticsMarker::IsEqual(OKineticsMarker* other)
{
    return other != nullptr && fStartTime == other->fStartTime && fEndTime == other->fEndTime;
}

// A negative result leaves the maximum unfetched, so the next call tries again. A result of 0 or
// more is kept, and load then has no further effect.
float OKineticsMarker::TimeMaximum(bool load)
{
    if (fTimeMaximum < 0.0f) fTimeMaximum = FetchTimeMaximum(load);
    return fTimeMaximum;
}

float OKineticsMarker::FetchTimeMaximum(bool load)
{
    FSample* sample = fNode != nullptr ? fNode->ParentSample() : nullptr;
    // Asked first without loading, so that a sample without a time
    // parameter gives no failed check.
    if (sample == nullptr || sample->FindTimeParm(false) == nullptr) return -1.0f;
    GParameter* time = fNode->GetTimeParameter(load);
    // The mask object stays in scope until TimeMaximumOf has finished with the mask it supplies.
    StGetFullMask mask(fNode);
    return TimeMaximumOf(time, sample->GetGateMgr(), mask.Get());
}

float OKineticsMarker::TimeMaximumOf(GParameter* time, FGateMgr* gates, SInt32 mask)
{
    if (time == nullptr) return 0.0f;
    const SInt32 events = time->GetNumEvents();
    bool allEvents = MaskSelectsAll(mask);
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    // Membership needs these steps in order: compute the gate, make sure the looping slots exist,
    // then set up the loop that LoopingTest relies on. The setup object must outlive the event
    // loop.
    if (!allEvents) {
        if (gates == nullptr) return 0.0f;
        gates->ComputeGate(mask);
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr || noData) return 0.0f;
    }
    bool found = false;
    double largest = 0.0;
    for (SInt32 i = 0; i < events; ++i) {
        if (!allEvents && !gates->LoopingTest(i, slot)) continue;
        const double t = time->GetScaleValue(i, false);
        // The first event is taken whatever its value, so times of -5 and -3 give -3 and not the
        // initial 0.
        if (!found || t > largest) largest = t;
        found = true;
    }
    return static_cast<float>(largest);
}

void OKineticsMarker::ConvertVerticesToTime()
{
    if (fNode == nullptr) return;
    const float maximum = TimeMaximum(false);
    // Without a positive time maximum no coordinate stands for a time.
    if (!(maximum > 0.0f)) return;
    // With a maximum of 512 one raw unit is worth 2, so a point at 64 stands for time 128.
    const float unit = maximum / kSliceRawRange;
    const Point a = GetRawPoint(0), b = GetRawPoint(1);
    if (!fVert) {
        fStartTime = static_cast<float>(a.h) * unit;
        fEndTime = static_cast<float>(b.h) * unit;
        fVerticalPosition = a.v;
    } else {
        fStartTime = static_cast<float>(a.v) * unit;
        fEndTime = static_cast<float>(b.v) * unit;
        fVerticalPosition = a.h;
    }
}

void OKineticsMarker::SetRangeMarkers()
{
    if (fNode == nullptr) return;
    const float maximum = TimeMaximum(true);
    if (maximum < 0.0f) return;
    // A population without events has no time axis: both ends lie at 0.
    const float k = maximum > 0.0f ? kSliceRawRange / maximum : 0.0f;
    // Times far outside the axis stay within what a coordinate can hold.
    const auto along = [k](float t) { return static_cast<SInt16>(std::clamp(std::trunc(k * t), -32767.0f, 32767.0f)); };
    Point points[2];
    if (!fVert) {
        // Point lists the vertical coordinate first, so a horizontal marker has its fixed position
        // in front and a vertical one has it second.
        points[0] = Point{fVerticalPosition, along(fStartTime)};
        points[1] = Point{fVerticalPosition, along(fEndTime)};
    } else {
        points[0] = Point{along(fStartTime), fVerticalPosition};
        points[1] = Point{along(fEndTime), fVerticalPosition};
    }
    SetRawPoints(points, 2);
}

void OKineticsMarker::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
                            TSArray<ObPolygon*>* linked)
{
    // The base class moves the points first; converting before that would take the times from the
    // old position.
    ObRangeMarker::Track(where, view, displayer, linked);
    ConvertVerticesToTime();
}

void OKineticsMarker::SetVertices(Point* points, SInt32 n)
{
    ObRangeMarker::SetVertices(points, n);
    ConvertVerticesToTime();
}

// ---- FTimeSliceComparator -------------------------------------------------------------------

SInt32 FTimeSliceComparator::CompareSlices(const OKineticsMarker* a, const OKineticsMarker* b)
{
    if (a == nullptr || b == nullptr) return 1;
    float aStart = 0, aEnd = 0, bStart = 0, bEnd = 0;
    a->GetBoundingTimes(aStart, aEnd);
    b->GetBoundingTimes(bStart, bEnd);
    // Starts of 10.9 and 10.2 differ by 0.7, which truncates to 0 and compares equal. The clamp
    // keeps a huge difference within SInt32 before the cast.
    const double difference = std::trunc(static_cast<double>(aStart) - static_cast<double>(bStart));
    return static_cast<SInt32>(std::clamp(difference, -2147483647.0, 2147483647.0));
}

// The array hands over the address of each element, and the elements are themselves marker
// pointers, hence the extra dereference. The item sizes are not used.
SInt32 FTimeSliceComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const
{
    const auto* a = inItemOne != nullptr ? *static_cast<OKineticsMarker* const*>(inItemOne) : nullptr;
    const auto* b = inItemTwo != nullptr ? *static_cast<OKineticsMarker* const*>(inItemTwo) : nullptr;
    return CompareSlices(a, b);
}

// Since a null slice compares as 1, two null slices are not equal either.
Boolean FTimeSliceComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                                        UInt32 inSizeTwo) const
{
    return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

LComparator* FTimeSliceComparator::Clone()
{
    // The comparator has no state, so a new one behaves the same as this one. The caller takes
    // ownership.
    return new FTimeSliceComparator;
}

namespace {

// Time slices read back for polygon gates.
class KineticsTimeSliceOutline final : public ITimeSliceOutline {
public:
    // The new marker has no node, so its times remain unknown until SetKineticsNode derives them
    // from the points read.
    ObPolygon* ReadTimeSlice(SHandleStream& stream) override { return new OKineticsMarker(stream); }
};

}  // namespace

ITimeSliceOutline& KineticsTimeSlices()
{
    // Built on the first call and kept until the program ends, so the returned reference can be
    // stored.
    static KineticsTimeSliceOutline slices;
    return slices;
}
