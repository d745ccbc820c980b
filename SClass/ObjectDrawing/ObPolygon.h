#pragma once
// Gate outlines: the polygon drawing object and its kinds (range marker,
// four-vertex polygon, ellipses, kinetics marker). Minimal form: what the
// gates use. Vertices are unit coordinates of the graph frame (0..1 on each
// axis, y upward); raw points are unit x 256 rounded, on the 0..256 grid of
// 8-bit channel values, and the raw computational offset shifts them for
// computation only. Drawing, tracking and annotations come with the drawing
// objects.
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/ScalePointSet.h"
#include "SClass/Strings/SString.h"

class FGate;
class FScaleConverter;
class GenericPreferences;
class SHandleStream;
class SXMLElement;

// Type codes of gate outlines.
enum : UInt32 {
    kObPolygonType = 'Tpol',
    kObRangeType = 'Trng',
    kObPoly4Type = 'Tpy4',
    kObRectangleType = 'Trct',
    kObEllipseType = 'Telp',
    kObTrueEllipseType = 'Ttel',
    kObKineticsType = 'Ttim',
};

class ObPolygon {
public:
    explicit ObPolygon(UInt32 type = kObPolygonType);
    // Reads the form PutSelf writes; raises 10001 on damaged data.
    explicit ObPolygon(SHandleStream& stream);
    ObPolygon(const ObPolygon& other);
    ObPolygon& operator=(const ObPolygon&) = delete;
    virtual ~ObPolygon();

    // A copy of the same kind.
    virtual ObPolygon* Clone() const { return new ObPolygon(*this); }

    UInt32 GetType() const { return fType; }
    void SetType(UInt32 type) { fType = type; }
    void GetName(SString& out) const { out.Assign(fName); }
    void SetName(const SString& name) { fName.Assign(name); }
    void GetXAxisName(SString& out) const { out.Assign(fXAxisName); }
    void GetYAxisName(SString& out) const { out.Assign(fYAxisName); }
    void SetXAxisName(const SString& name) { fXAxisName.Assign(name); }
    void SetYAxisName(const SString& name) { fYAxisName.Assign(name); }
    bool GetNegation() const { return fNegation; }
    void SetNegation(bool on) { fNegation = on; }
    bool GetSelect() const { return fSelected; }
    void Select(bool on) { fSelected = on; }
    bool GetTinting() const { return fTinted; }
    void SetTinting(bool on) { fTinted = on; }
    bool ColorDefined() const { return fColorDefined; }
    void SetColorDefined(bool on) { fColorDefined = on; }
    SInt16 GetMaskBit() const { return fMaskBit; }
    void SetMaskBit(SInt16 bit) { fMaskBit = bit; }
    FGate* GetGate() const { return fGate; }
    void SetGate(FGate* gate) { fGate = gate; }
    GenericPreferences* GetPrefsSource() const { return fPrefs; }
    void SetPrefsSource(GenericPreferences* prefs) { fPrefs = prefs; }

    // Vertices.
    SInt32 GetNVertices() const { return fPoints.GetCount(); }
    FloatPoint GetUnitPoint(SInt32 i) const { return fPoints.GetScalePoint(i); }
    void SetUnitPoints(const FloatPoint* points, SInt32 n) { fPoints.SetScalePoints(points, n, true); }
    // Sets the vertices from raw points (h = x, v = y on the 0..256 grid).
    void SetRawPoints(const Point* points, SInt32 n);
    Point GetRawPoint(SInt32 i) const;
    Point GetOffsetRawPoint(SInt32 i) const;
    // The screen point of the 256 x 256 frame (y downward).
    Point GetMacPoint(SInt32 i) const;
    // Scale values through the converters (unit values without them).
    FloatPoint GetScalePoint(SInt32 i) const;
    FloatPoint GetOffsetScalePoint(SInt32 i) const;
    // Sets the vertices from scale values; true when they changed.
    bool SetScalePoints(const FloatPoint* points, SInt32 n, bool resize);
    // Takes ownership of both (either may be null).
    void SetConverters(FScaleConverter* x, FScaleConverter* y);

    void GetRawComputationalOffset(SInt16& h, SInt16& v) const { fPoints.GetRawComputationalOffset(h, v); }
    void SetRawComputationalOffset(SInt16 h, SInt16 v) { fPoints.SetRawComputationalOffset(h, v); }
    // Moves the vertices by raw units (up positive).
    void MoveRaw(SInt16 dh, SInt16 dv);

    virtual bool IsRectangular() const;
    virtual bool IsEqual(const ObPolygon* other) const;
    // Centre of the raw bounds (x, y) and the bounds' area (z).
    virtual void GetInfo(float& x, float& y, float& z) const;
    // A new region of the outline on the raw grid (h = x, v = y), with the
    // computational offset when offset is true; null on failure.
    virtual RgnHandle MakeRegion(bool screen, bool offset) const;

    // The stored form: type, flags, names, offset and the vertex set.
    virtual void PutSelf(SHandleStream* stream) const;
    // The element of the outline ("Polygon", "Range", "PolyRect", "Ellipse",
    // "MacEllipse") and its reading.
    virtual void StreamSelfToXML(SXMLElement* element) const;
    virtual void StreamSelfFromXML(SXMLElement* element);

protected:
    UInt32 fType;
    SString fName;
    SString fXAxisName;
    SString fYAxisName;
    bool fNegation = false;
    bool fSelected = false;
    bool fTinted = false;
    bool fColorDefined = false;
    SInt16 fMaskBit = 0;
    FGate* fGate = nullptr;
    GenericPreferences* fPrefs = nullptr;
    ScalePointSet fPoints;
    FScaleConverter* fXConverter = nullptr;
    FScaleConverter* fYConverter = nullptr;
};

// A range on one axis: two vertices.
class ObRangeMarker : public ObPolygon {
public:
    ObRangeMarker() : ObPolygon(kObRangeType) {}
    explicit ObRangeMarker(SHandleStream& stream) : ObPolygon(stream) {}
    ObPolygon* Clone() const override { return new ObRangeMarker(*this); }
    // The horizontal channel positions of the ends (offset raw points 0 and
    // 1), lower first.
    void GetGateRange(SInt16& lo, SInt16& hi) const;
    RgnHandle MakeRegion(bool screen, bool offset) const override;
};

// Four vertices (quadrants and rectangles).
class ObPoly4 : public ObPolygon {
public:
    explicit ObPoly4(UInt32 type = kObPoly4Type) : ObPolygon(type) {}
    explicit ObPoly4(SHandleStream& stream) : ObPolygon(stream) {}
    ObPolygon* Clone() const override { return new ObPoly4(*this); }
};

// The ellipse inscribed in the vertices' bounds.
class ObEllipse : public ObPolygon {
public:
    ObEllipse() : ObPolygon(kObEllipseType) {}
    explicit ObEllipse(SHandleStream& stream) : ObPolygon(stream) {}
    ObPolygon* Clone() const override { return new ObEllipse(*this); }
    RgnHandle MakeRegion(bool screen, bool offset) const override;
};

// A rotated ellipse, kept as its outline's vertices.
class ObTrueEllipse : public ObPolygon {
public:
    ObTrueEllipse() : ObPolygon(kObTrueEllipseType) {}
    explicit ObTrueEllipse(SHandleStream& stream) : ObPolygon(stream) {}
    ObPolygon* Clone() const override { return new ObTrueEllipse(*this); }
};

// A time slice of a kinetics plot.
class OKineticsMarker : public ObPolygon {
public:
    OKineticsMarker() : ObPolygon(kObKineticsType) {}
    explicit OKineticsMarker(SHandleStream& stream) : ObPolygon(stream) {}
    ObPolygon* Clone() const override { return new OKineticsMarker(*this); }
};

namespace ObDrawFoundry {
// The outline's element; null for null.
SXMLElement* StreamToXML(const ObPolygon* object);
// The outline of such an element, or null for any other element.
ObPolygon* StreamFromXML(SXMLElement* element, void* view);
}  // namespace ObDrawFoundry

// The null-terminated list of outline element names.
extern const char* const XMLElem_OD_GateObjects[];
