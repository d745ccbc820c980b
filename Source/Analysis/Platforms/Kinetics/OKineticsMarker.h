#pragma once
// OKineticsMarker ('Ttim'): a named interval of acquisition time of a
// kinetics node, drawn as a horizontal range marker. Along the time axis a
// raw coordinate c stands for the time c x (time maximum / 256). Once bound
// to its node every change of vertices is converted to times and every
// change of times places the vertices.
#include "Platform/Framework/LComparator.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"

class FGateMgr;
class FKineticsNode;
class GParameter;

class OKineticsMarker : public ObRangeMarker {
public:
    static constexpr SInt16 kDefaultVerticalPosition = 128;

    OKineticsMarker(SDimension16 frameSize, bool vertical);
    OKineticsMarker(float start, float end, SInt16 verticalPosition, bool vertical);
    // Copies the range marker and the times; the node comes after the times,
    // so no vertices are placed by the copy itself.
    OKineticsMarker(const OKineticsMarker& other);
    // The old binary form: the range marker's; the times follow from the
    // vertices once the slice is bound.
    explicit OKineticsMarker(SHandleStream& stream);
    OKineticsMarker();
    ~OKineticsMarker() override;

    virtual void InitKineticsMarker();
    // Known times place the vertices, unknown ones (-1, -1) are derived from them.
    virtual void SetKineticsNode(FKineticsNode* node);
    virtual void SetBoundingTimes(const float& a, const float& b);
    virtual void GetBoundingTimes(float& start, float& end) const;
    // Times to vertices; nothing without a node.
    virtual void SetRangeMarkers();
    using ObRangeMarker::IsEqual;
    virtual bool IsEqual(OKineticsMarker* other);
    // Vertices to times; nothing without a node.
    virtual void ConvertVerticesToTime();
    virtual SInt16 GetVerticalPosition() const { return fVerticalPosition; }

    FKineticsNode* GetKineticsNode() const { return fNode; }
    // -1 until fetched.
    float GetTimeMaximum() const { return fTimeMaximum; }

    // The largest time scale value among the events of mask (all events
    // for mask -1 or 0); 0 when there are none.
    static float TimeMaximumOf(GParameter* time, FGateMgr* gates, SInt32 mask);

    // ---- ObRangeMarker -----------------------------------------------------------------
    void Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* linked) override;
    void SetVertices(Point* points, SInt32 n) override;
    bool ShowAnnotation() override { return false; }

protected:
    // The node's time maximum (load: make sure the events are loaded);
    // negative when it cannot be known (no node, sample or time parameter).
    virtual float FetchTimeMaximum(bool load);
    // The time maximum, fetched once.
    float TimeMaximum(bool load);

    FKineticsNode* fNode = nullptr;
    float fStartTime = -1.0f;
    float fEndTime = -1.0f;
    float fTimeMaximum = -1.0f;
    SInt16 fVerticalPosition = kDefaultVerticalPosition;
};

// Orders slice pointers by start time: the truncated difference of the
// starts, so starts less than one time unit apart compare equal; a null
// slice on either side gives 1. An array owns the comparator it is given:
// hand it sTimeComparator->Clone().
class FTimeSliceComparator : public LComparator {
public:
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    Boolean IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                      UInt32 inSizeTwo) const override;
    LComparator* Clone() override;

    // Two slices directly.
    static SInt32 CompareSlices(const OKineticsMarker* a, const OKineticsMarker* b);
};

extern FTimeSliceComparator* const sTimeComparator;

// Time slices read back for polygon gates (installed by InstallAnalysisServices).
class ITimeSliceOutline;
ITimeSliceOutline& KineticsTimeSlices();
