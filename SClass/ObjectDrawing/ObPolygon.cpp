#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Sample/FScaleConverter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Flags of the stored form.
enum : UInt32 { kNegation = 1, kSelected = 2, kTinted = 4, kColorDefined = 8 };

// More vertices than any outline has; a larger count is damaged data.
constexpr SInt32 kMaxVertices = 100000;

SInt16 ToRaw(float unit) { return static_cast<SInt16>(std::lround(unit * 256.0f)); }

void ReadString(SHandleStream& stream, SString& out)
{
    if (!out.StreamFrom(stream))
        Throw_(err_BadStreamData);
}

struct XMLName {
    UInt32 type;
    const char* name;
};
// The element of each kind; several kinds share "Polygon" and keep their
// type in the "type" attribute.
constexpr XMLName kXMLNames[] = {
    {kObRangeType, "Range"},   {kObPoly4Type, "PolyRect"},        {kObRectangleType, "PolyRect"},
    {kObEllipseType, "Ellipse"}, {kObTrueEllipseType, "MacEllipse"}, {kObPolygonType, "Polygon"},
    {kObKineticsType, "Polygon"},
};

}  // namespace

const char* const XMLElem_OD_GateObjects[] = {"Polygon", "MacEllipse", "Ellipse", "Range",
                                              "PolyRect", nullptr};

ObPolygon::ObPolygon(UInt32 type) : fType(type) {}

ObPolygon::ObPolygon(const ObPolygon& other)
    : fType(other.fType),
      fName(other.fName),
      fXAxisName(other.fXAxisName),
      fYAxisName(other.fYAxisName),
      fNegation(other.fNegation),
      fSelected(other.fSelected),
      fTinted(other.fTinted),
      fColorDefined(other.fColorDefined),
      fMaskBit(other.fMaskBit),
      fPrefs(other.fPrefs),
      fPoints(other.fPoints)
{
}

ObPolygon::ObPolygon(SHandleStream& stream) : fType(0)
{
    UInt32 type = 0, flags = 0;
    stream.GetLong(type);
    stream.GetLong(flags);
    fType = type;
    fNegation = (flags & kNegation) != 0;
    fSelected = (flags & kSelected) != 0;
    fTinted = (flags & kTinted) != 0;
    fColorDefined = (flags & kColorDefined) != 0;
    stream.GetShort(fMaskBit);
    ReadString(stream, fName);
    ReadString(stream, fXAxisName);
    ReadString(stream, fYAxisName);
    SInt32 n = 0;
    stream.GetLong(n);
    if (n < 0 || n > kMaxVertices)
        Throw_(err_BadStreamData);
    std::vector<FloatPoint> points(static_cast<size_t>(n));
    for (FloatPoint& p : points) {
        stream.GetFloat(p.x);
        stream.GetFloat(p.y);
    }
    fPoints.SetScalePoints(points.data(), n, true);
    SInt16 h = 0, v = 0;
    stream.GetShort(h);
    stream.GetShort(v);
    fPoints.SetRawComputationalOffset(h, v);
    float sx = 1, sy = 1;
    stream.GetFloat(sx);
    stream.GetFloat(sy);
    fPoints.SetScalers(sx, sy);
}

ObPolygon::~ObPolygon()
{
    delete fXConverter;
    delete fYConverter;
}

void ObPolygon::SetRawPoints(const Point* points, SInt32 n)
{
    std::vector<FloatPoint> unit(static_cast<size_t>(std::max<SInt32>(n, 0)));
    for (SInt32 i = 0; i < n; ++i)
        unit[static_cast<size_t>(i)] = FloatPoint{points[i].h / 256.0f, points[i].v / 256.0f};
    fPoints.SetScalePoints(unit.data(), n, true);
}

Point ObPolygon::GetRawPoint(SInt32 i) const
{
    const FloatPoint u = fPoints.GetScalePoint(i);
    Point p;
    p.h = ToRaw(u.x);
    p.v = ToRaw(u.y);
    return p;
}

Point ObPolygon::GetOffsetRawPoint(SInt32 i) const
{
    Point p = GetRawPoint(i);
    SInt16 h = 0, v = 0;
    GetRawComputationalOffset(h, v);
    p.h = static_cast<SInt16>(p.h + h);
    p.v = static_cast<SInt16>(p.v + v);
    return p;
}

Point ObPolygon::GetMacPoint(SInt32 i) const
{
    Point p = GetRawPoint(i);
    p.v = static_cast<SInt16>(256 - p.v);
    return p;
}

FloatPoint ObPolygon::GetScalePoint(SInt32 i) const
{
    FloatPoint u = fPoints.GetScalePoint(i);
    FloatPoint s = u;
    if (fXConverter)
        fXConverter->Convert(s.x, u.x, true);
    if (fYConverter)
        fYConverter->Convert(s.y, u.y, true);
    return s;
}

FloatPoint ObPolygon::GetOffsetScalePoint(SInt32 i) const
{
    FloatPoint u = fPoints.GetScalePoint(i);
    SInt16 h = 0, v = 0;
    GetRawComputationalOffset(h, v);
    u.x += h / 256.0f;
    u.y += v / 256.0f;
    FloatPoint s = u;
    if (fXConverter)
        fXConverter->Convert(s.x, u.x, true);
    if (fYConverter)
        fYConverter->Convert(s.y, u.y, true);
    return s;
}

bool ObPolygon::SetScalePoints(const FloatPoint* points, SInt32 n, bool resize)
{
    std::vector<FloatPoint> unit(static_cast<size_t>(std::max<SInt32>(n, 0)));
    for (SInt32 i = 0; i < n; ++i) {
        FloatPoint s = points[i];
        FloatPoint u = s;
        if (fXConverter)
            fXConverter->Convert(s.x, u.x, false);
        if (fYConverter)
            fYConverter->Convert(s.y, u.y, false);
        unit[static_cast<size_t>(i)] = u;
    }
    bool changed = n != fPoints.GetCount();
    for (SInt32 i = 0; i < n && !changed; ++i) {
        const FloatPoint o = fPoints.GetScalePoint(i);
        changed = o.x != unit[static_cast<size_t>(i)].x || o.y != unit[static_cast<size_t>(i)].y;
    }
    fPoints.SetScalePoints(unit.data(), n, resize);
    return changed;
}

void ObPolygon::SetConverters(FScaleConverter* x, FScaleConverter* y)
{
    if (x != fXConverter)
        delete fXConverter;
    if (y != fYConverter)
        delete fYConverter;
    fXConverter = x;
    fYConverter = y;
}

void ObPolygon::MoveRaw(SInt16 dh, SInt16 dv)
{
    const SInt32 n = fPoints.GetCount();
    std::vector<FloatPoint> unit(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        const FloatPoint u = fPoints.GetScalePoint(i);
        unit[static_cast<size_t>(i)] = FloatPoint{u.x + dh / 256.0f, u.y + dv / 256.0f};
    }
    fPoints.SetScalePoints(unit.data(), n, true);
}

bool ObPolygon::IsRectangular() const
{
    const SInt32 n = GetNVertices();
    if (n != 4)
        return false;
    // Axis-aligned: every edge horizontal or vertical.
    for (SInt32 i = 0; i < n; ++i) {
        const Point a = GetRawPoint(i), b = GetRawPoint((i + 1) % n);
        if (a.h != b.h && a.v != b.v)
            return false;
    }
    return true;
}

bool ObPolygon::IsEqual(const ObPolygon* other) const
{
    if (!other || other->fType != fType || other->GetNVertices() != GetNVertices() ||
        other->fNegation != fNegation || !other->fXAxisName.IsEqual(fXAxisName) ||
        !other->fYAxisName.IsEqual(fYAxisName))
        return false;
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const FloatPoint a = fPoints.GetScalePoint(i), b = other->fPoints.GetScalePoint(i);
        if (a.x != b.x || a.y != b.y)
            return false;
    }
    return true;
}

void ObPolygon::GetInfo(float& x, float& y, float& z) const
{
    x = y = z = 0;
    const SInt32 n = GetNVertices();
    if (n == 0)
        return;
    float l = 1e30f, r = -1e30f, b = 1e30f, t = -1e30f;
    for (SInt32 i = 0; i < n; ++i) {
        const Point p = GetRawPoint(i);
        l = std::min<float>(l, p.h);
        r = std::max<float>(r, p.h);
        b = std::min<float>(b, p.v);
        t = std::max<float>(t, p.v);
    }
    x = (l + r) / 2;
    y = (b + t) / 2;
    z = (r - l) * (t - b);
}

RgnHandle ObPolygon::MakeRegion(bool, bool offset) const
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    const SInt32 n = GetNVertices();
    std::vector<Point> points(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i)
        points[static_cast<size_t>(i)] = offset ? GetOffsetRawPoint(i) : GetRawPoint(i);
    SetRegion(rgn, QDRegion::FromPolygon(points.data(), n));
    return rgn;
}

void ObPolygon::PutSelf(SHandleStream* stream) const
{
    UInt32 flags = 0;
    if (fNegation)
        flags |= kNegation;
    if (fSelected)
        flags |= kSelected;
    if (fTinted)
        flags |= kTinted;
    if (fColorDefined)
        flags |= kColorDefined;
    stream->PutLong(fType);
    stream->PutLong(flags);
    stream->Put(fMaskBit);
    if (!fName.StreamTo(*stream) || !fXAxisName.StreamTo(*stream) || !fYAxisName.StreamTo(*stream))
        Throw_(writErr);
    stream->PutScalePointSet(fPoints);
}

void ObPolygon::StreamSelfToXML(SXMLElement* element) const
{
    element->AddAttribute("type", [&] {
        SString t;
        t.AssignOSType(fType);
        return t;
    }());
    element->AddAttribute("name", fName);
    element->AddAttribute("xAxisName", fXAxisName);
    element->AddAttribute("yAxisName", fYAxisName);
    element->Add("negated", fNegation, false);
    element->Add("selected", fSelected, false);
    element->Add("tinted", fTinted, false);
    element->Add("colorDefined", fColorDefined, false);
    SInt16 h = 0, v = 0;
    GetRawComputationalOffset(h, v);
    Point offset;
    offset.h = h;
    offset.v = v;
    element->Add("offset", offset, Point{0, 0});
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const FloatPoint u = fPoints.GetScalePoint(i);
        auto vertex = std::make_unique<SXMLElement>(SString("Vertex"), 0);
        vertex->Add("x", double(u.x));
        vertex->Add("y", double(u.y));
        element->AddElement(vertex.release());
    }
}

void ObPolygon::StreamSelfFromXML(SXMLElement* element)
{
    SString t;
    if (element->GetAttributeValue("type", t) && t.Length() == 4) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(t.Data());
        fType = (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
    }
    element->GetAttributeValue("name", fName);
    element->GetAttributeValue("xAxisName", fXAxisName);
    element->GetAttributeValue("yAxisName", fYAxisName);
    element->Get("negated", fNegation, false);
    element->Get("selected", fSelected, false);
    element->Get("tinted", fTinted, false);
    element->Get("colorDefined", fColorDefined, false);
    Point offset{0, 0};
    element->Get("offset", offset, Point{0, 0});
    std::vector<FloatPoint> points;
    SXMLElement* vertex = nullptr;
    while (element->GetNextUnreadElement("Vertex", vertex) && vertex &&
           points.size() < static_cast<size_t>(kMaxVertices)) {
        double x = 0, y = 0;
        vertex->Get("x", x, 0.0);
        vertex->Get("y", y, 0.0);
        points.push_back(FloatPoint{float(x), float(y)});
    }
    fPoints.SetScalePoints(points.data(), static_cast<SInt32>(points.size()), true);
    fPoints.SetRawComputationalOffset(offset.h, offset.v);
}

void ObRangeMarker::GetGateRange(SInt16& lo, SInt16& hi) const
{
    lo = hi = 0;
    if (GetNVertices() < 2)
        return;
    const SInt16 a = GetOffsetRawPoint(0).h, b = GetOffsetRawPoint(1).h;
    lo = std::min(a, b);
    hi = std::max(a, b);
}

RgnHandle ObRangeMarker::MakeRegion(bool, bool offset) const
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    SInt16 lo = 0, hi = 0;
    if (GetNVertices() >= 2) {
        const SInt16 a = offset ? GetOffsetRawPoint(0).h : GetRawPoint(0).h;
        const SInt16 b = offset ? GetOffsetRawPoint(1).h : GetRawPoint(1).h;
        lo = std::min(a, b);
        hi = std::max(a, b);
    }
    SetRectRgn(rgn, lo, 0, hi, 256);
    return rgn;
}

RgnHandle ObEllipse::MakeRegion(bool, bool offset) const
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    const SInt32 n = GetNVertices();
    if (n == 0)
        return rgn;
    Rect r;
    r.left = r.top = 32767;
    r.right = r.bottom = -32768;
    for (SInt32 i = 0; i < n; ++i) {
        const Point p = offset ? GetOffsetRawPoint(i) : GetRawPoint(i);
        r.left = std::min(r.left, p.h);
        r.right = std::max(r.right, p.h);
        r.top = std::min(r.top, p.v);
        r.bottom = std::max(r.bottom, p.v);
    }
    SetRegion(rgn, QDRegion::FromOval(r));
    return rgn;
}

namespace ObDrawFoundry {

SXMLElement* StreamToXML(const ObPolygon* object)
{
    if (!object)
        return nullptr;
    const char* name = "Polygon";
    for (const XMLName& n : kXMLNames)
        if (n.type == object->GetType()) {
            name = n.name;
            break;
        }
    auto element = std::make_unique<SXMLElement>(SString(name), object->GetNVertices());
    object->StreamSelfToXML(element.get());
    return element.release();
}

ObPolygon* StreamFromXML(SXMLElement* element, void*)
{
    if (!element)
        return nullptr;
    const SString& name = element->GetName();
    UInt32 type = 0;
    for (const XMLName& n : kXMLNames)
        if (name.IsEqual(SString(n.name))) {
            type = n.type;
            break;
        }
    if (type == 0)
        return nullptr;
    std::unique_ptr<ObPolygon> object;
    switch (type) {
        case kObRangeType: object = std::make_unique<ObRangeMarker>(); break;
        case kObPoly4Type: object = std::make_unique<ObPoly4>(); break;
        case kObEllipseType: object = std::make_unique<ObEllipse>(); break;
        case kObTrueEllipseType: object = std::make_unique<ObTrueEllipse>(); break;
        default: object = std::make_unique<ObPolygon>(); break;
    }
    object->StreamSelfFromXML(element);
    // "Polygon" and "PolyRect" carry kinds that share the element.
    if (object->GetType() == kObKineticsType) {
        auto marker = std::make_unique<OKineticsMarker>();
        element->SetAllUnRead();
        marker->StreamSelfFromXML(element);
        return marker.release();
    }
    return object.release();
}

}  // namespace ObDrawFoundry
