/*
 * Keeps a polygon's vertices as scale values and converts them on demand to fractions of the
 * frame, 256-step grid positions and pixels. Conversions meet in the unit system: SetUnitPoint and
 * GetUnitPoint apply the scalers or, on an axis that has one, the converter, and the Mac and raw
 * methods are built on top of them. Scalers, converters and frame should therefore be set before
 * points are given in pixels or grid steps. The geometry methods mostly read pixels, change them
 * and write them back, which rounds the stored values. The set owns its vertex block and both
 * converters.
 */
#include "SClass/ListsAndIterators/ScalePointSet.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/TruncToShort.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/ListsAndIterators/ScaleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr float kRawStep = 0.00390625f;     // 1/256
constexpr float kMacSearchStep = 0.001953125f;  // 1/512

// Returns a zero-filled block, or null for a count of zero or less, and throws when memory is
// refused. Callers rely on the zeros for vertices they do not write themselves.
FloatPoint* NewBuffer(SInt32 n)
{
    if (n <= 0)
        return nullptr;
    Ptr p = SMemoryManager::MyNewPtrClear(n * static_cast<SInt32>(sizeof(FloatPoint)));
    ThrowIfNil_(p);
    return reinterpret_cast<FloatPoint*>(p);
}

}  // namespace

Point OffsetPt(Point& pt, SInt16 dh, SInt16 dv)
{
    pt.h = static_cast<SInt16>(pt.h + dh);
    pt.v = static_cast<SInt16>(pt.v + dv);
    return pt;
}

// ---- lifetime -------------------------------------------------------------------------

ScalePointSet::ScalePointSet() = default;

ScalePointSet::ScalePointSet(SDimension16 frame)
{
    CreateBuffer(2);
    fFrame = frame;
}

// The converters stay null because each set deletes its own; sharing them would delete them twice.
// Until SetConverters is called, the copy converts with the scalers alone.
ScalePointSet::ScalePointSet(const ScalePointSet& other)
    : fFrame(other.fFrame),
      fOffsetH(other.fOffsetH),
      fOffsetV(other.fOffsetV),
      fScaleX(other.fScaleX),
      fScaleY(other.fScaleY)
{
    CreateBuffer(other.fVertices, other.fNVertices);
}

ScalePointSet::ScalePointSet(SHandleStream& stream)
{
    SInt32 n = 0;
    stream.GetLong(n);
    // Points, offset and scalers must all still be in the stream.
    const SInt64 left = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
    // Each vertex takes 8 bytes, and the two offsets and two scalers take 2 + 2 + 4 + 4 = 12, so a
    // count of 3 needs 36 bytes still unread. The sum is done in 64 bits so that a huge count
    // cannot wrap, and it comes before the vector is sized by that count.
    if (n < 0 || 8 * static_cast<SInt64>(n) + 12 > left)
        Throw_(err_BadStreamData);
    // Vertices go to a vector first: a constructor that throws never runs its destructor, so the
    // member block is allocated only once all the data has been accepted.
    std::vector<FloatPoint> vertices(static_cast<size_t>(n));
    if (n > 0)
        stream.GetFloatArray(reinterpret_cast<float*>(vertices.data()), 2 * n);
    stream.GetShort(fOffsetH);
    stream.GetShort(fOffsetV);
    stream.GetFloat(fScaleX);
    stream.GetFloat(fScaleY);
    // A vertex or scale that is no number can be neither drawn nor gated on.
    for (const FloatPoint& p : vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            Throw_(err_BadStreamData);
    if (!std::isfinite(fScaleX) || !std::isfinite(fScaleY))
        Throw_(err_BadStreamData);
    CreateBuffer(n);
    std::copy(vertices.begin(), vertices.end(), fVertices);
}

ScalePointSet::~ScalePointSet()
{
    delete fXConverter;
    delete fYConverter;
    ReleaseBuffer();
}

void ScalePointSet::ReleaseBuffer()
{
    if (fVertices)
        SMemoryManager::MyDisposePtr(fVertices);
    fVertices = nullptr;
}

void ScalePointSet::PutSelf(LStream& stream) const
{
    // The order must match the stream constructor: count, x and y of each vertex, offsets,
    // scalers. Frame and converters are not written, so a set read back has the default 256 x 256
    // frame and plain scalers until its owner sets them.
    stream << fNVertices;
    for (SInt32 i = 0; i < fNVertices; ++i)
        stream << fVertices[i].x << fVertices[i].y;
    stream << fOffsetH << fOffsetV << fScaleX << fScaleY;
}

// ---- conversions ------------------------------------------------------------------------

FloatPoint ScalePointSet::UnitToScale(FloatPoint unit) const
{
    // The linear product stands unless the axis has a converter, which then receives it by
    // reference and can replace it.
    FloatPoint s{unit.x * fScaleX, unit.y * fScaleY};
    if (fXConverter)
        fXConverter->Convert(s.x, unit.x, true);
    if (fYConverter)
        fYConverter->Convert(s.y, unit.y, true);
    return s;
}

void ScalePointSet::SetUnitPoint(SInt32 index, FloatPoint unit)
{
    AssertMsg_(index < fNVertices, "index < fNVertices");
    fVertices[index] = UnitToScale(unit);
}

FloatPoint ScalePointSet::GetUnitPoint(SInt32 index) const
{
    AssertMsg_(index < fNVertices, "index < fNVertices");
    // A local copy is passed on because Convert takes both arguments by reference and must not
    // reach the stored vertex.
    FloatPoint s = fVertices[index];
    FloatPoint u{s.x / fScaleX, s.y / fScaleY};
    if (fXConverter)
        fXConverter->Convert(s.x, u.x, false);
    if (fYConverter)
        fYConverter->Convert(s.y, u.y, false);
    return u;
}

void ScalePointSet::GetMacPtScaling(float& x, float& y) const
{
    x = fFrame.width / 256.0f;
    y = fFrame.height / 256.0f;
}

void ScalePointSet::SetMacPoint(SInt32 index, Point pt) { SetMacPoint(index, pt.h, pt.v); }

void ScalePointSet::SetMacPoint(SInt32 index, SInt16 h, SInt16 v)
{
    // Mac points truncate, so the plain inverse may read back a neighbouring
    // pixel: try the nine candidates half a raw step around it first.
    const float w = fFrame.width, hgt = fFrame.height;
    // Unit y runs upwards and Mac v downwards, hence the height minus v.
    const float ux = h / w, uy = (hgt - v) / hgt;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            // Each candidate is really stored, then read back through GetMacPoint; the first one
            // that gives the wanted pixel stays. In a 256-pixel frame the step is half a pixel:
            // for h = 10 the first column of candidates lies at 9.5 and reads back as 9, while the
            // middle one gives 10.
            SetUnitPoint(index, FloatPoint{ux + i * kMacSearchStep, uy + j * kMacSearchStep});
            const Point back = GetMacPoint(index);
            if (back.h == h && back.v == v)
                return;
        }
    // With no match, the plain inverse is stored, enlarged slightly so that truncation is less
    // likely to fall to the pixel below. This result is not read back.
    SetUnitPoint(index, FloatPoint{static_cast<float>(h * 1.00001 / fFrame.width),
                                   static_cast<float>((fFrame.height - v) * 1.00001 / fFrame.height)});
}

// Vertices beyond n keep their values, since the set grows here but never shrinks. The call
// through a member pointer still dispatches virtually, so a subclass's setter is used.
void ScalePointSet::SetPointsWith(const Point* pts, SInt32 n, void (ScalePointSet::*set)(SInt32, Point))
{
    if (n > fNVertices)
        IncreaseCount(n);
    for (SInt32 k = 0; k < n; ++k)
        (this->*set)(k, pts[k]);
}

void ScalePointSet::SetMacPoints(const Point* pts, SInt32 n)
{
    // The cast picks the Point overload; the name alone would be ambiguous.
    SetPointsWith(pts, n, static_cast<void (ScalePointSet::*)(SInt32, Point)>(&ScalePointSet::SetMacPoint));
}

Point ScalePointSet::GetMacPoint(SInt32 index) const
{
    const FloatPoint u = GetUnitPoint(index);
    const float w = fFrame.width, hgt = fFrame.height;
    Point p;
    p.h = TruncToShort(w * u.x);
    // Flips the axis: in a frame 200 high, unit y 0.25 gives 50 pixels from the bottom, so v is
    // 150.
    p.v = static_cast<SInt16>(fFrame.height - TruncToShort(hgt * u.y));
    return p;
}

Point ScalePointSet::GetOffsetMacPoint(SInt32 index) const
{
    Point p = GetMacPoint(index);
    SInt16 h, v;
    GetMacComputationalOffset(h, v);
    return OffsetPt(p, h, v);
}

Point ScalePointSet::GetOffsetMacPoint(SInt32 index, SInt16 dh, SInt16 dv) const
{
    Point p = GetOffsetMacPoint(index);
    return OffsetPt(p, dh, dv);
}

void ScalePointSet::SetRawPoint(SInt32 index, Point pt) { SetRawPoint(index, pt.h, pt.v); }

void ScalePointSet::SetRawPoint(SInt32 index, SInt16 h, SInt16 v)
{
    AssertMsg_(index < fNVertices, "index < fNVertices");
    // Grid step 128 becomes fraction 0.5; no vertical flip is needed because raw v also runs
    // upwards.
    SetUnitPoint(index, FloatPoint{h * kRawStep, v * kRawStep});
}

void ScalePointSet::SetRawPoints(const Point* pts, SInt32 n)
{
    SetPointsWith(pts, n, static_cast<void (ScalePointSet::*)(SInt32, Point)>(&ScalePointSet::SetRawPoint));
}

Point ScalePointSet::GetRawPoint(SInt32 index) const
{
    const FloatPoint u = GetUnitPoint(index);
    Point p;
    // Adding a half rounds to the nearest step from zero upwards, so a step that comes back from
    // the scale conversion as 76.9999 still reads as 77.
    p.h = TruncToShort(static_cast<double>(u.x) * 256.0 + 0.5);
    p.v = TruncToShort(static_cast<double>(u.y) * 256.0 + 0.5);
    return p;
}

Point ScalePointSet::GetOffsetRawPoint(SInt32 index) const
{
    // The offset is stored in raw steps and so can be added here without conversion.
    Point p = GetRawPoint(index);
    return OffsetPt(p, fOffsetH, fOffsetV);
}

void ScalePointSet::SetScalePoint(SInt32 index, FloatPoint pt)
{
    AssertMsg_(index < fNVertices, "index < fNVertices");
    fVertices[index] = pt;
}

void ScalePointSet::SetRange(double a, double b)
{
    // Discards all earlier vertices. The smaller end goes to point 0, whatever the argument order:
    // SetRange(700, 200) stores 200 and 700, which GetRange relies on.
    CreateBuffer(2);
    SetScalePoint(0, FloatPoint{static_cast<float>(std::min(a, b)), 0.0f});
    SetScalePoint(1, FloatPoint{static_cast<float>(std::max(a, b)), 0.0f});
}

void ScalePointSet::GetRange(double& low, double& high) const
{
    low = GetScalePoint(0).x;
    high = GetScalePoint(1).x;
}

void ScalePointSet::GetChannelRange(SInt16& low, SInt16& high) const
{
    // Needs both ends present; the results are steps of the 256-step grid, not scale values.
    low = GetRawPoint(0).h;
    high = GetRawPoint(1).h;
}

bool ScalePointSet::SetScalePoints(const FloatPoint* pts, SInt32 n, bool mayResize)
{
    if (!mayResize)
        AssertMsg_(n <= fNVertices, "inNPts <= fNVertices");
    n = std::max<SInt32>(n, 0);
    bool changed = n != fNVertices;
    // Replacing the buffer frees the old one before the copy, so pts must not point into this set
    // when the count differs. A different count already reports a change; with an equal count, the
    // exact comparison below decides.
    if (changed)
        CreateBuffer(n);
    for (SInt32 i = 0; i < n; ++i) {
        if (fVertices[i].x != pts[i].x || fVertices[i].y != pts[i].y)
            changed = true;
        fVertices[i] = pts[i];
    }
    return changed;
}

FloatPoint ScalePointSet::GetScalePoint(SInt32 index) const
{
    AssertMsg_(index >= 0 && index < fNVertices, "index < fNVertices");
    return fVertices[index];
}

FloatPoint ScalePointSet::GetOffsetScalePoint(SInt32 index) const
{
    // Passing through the raw grid rounds the result even with a zero offset: with a scaler of
    // 1000 and no converter, 300 is fraction 0.3, step 77, and comes back as 300.78.
    const Point p = GetOffsetRawPoint(index);
    return UnitToScale(FloatPoint{p.h / 256.0f, p.v / 256.0f});
}

// ---- frame, offset, scalers ------------------------------------------------------------

void ScalePointSet::SetRawComputationalOffset(SInt16 h, SInt16 v)
{
    fOffsetH = h;
    fOffsetV = v;
}

void ScalePointSet::GetRawComputationalOffset(SInt16& h, SInt16& v) const
{
    h = fOffsetH;
    v = fOffsetV;
}

void ScalePointSet::GetMacComputationalOffset(SInt16& h, SInt16& v) const
{
    // Converts raw steps to pixels: an offset of 10 in a frame 512 wide is 20 pixels. The vertical
    // part is negated because Mac v runs downwards.
    h = TruncToShort(fOffsetH * static_cast<double>(fFrame.width) * 0.00390625 + 0.5);
    v = static_cast<SInt16>(-TruncToShort(fOffsetV * static_cast<double>(fFrame.height) * 0.00390625 + 0.5));
}

void ScalePointSet::GetScalers(float& x, float& y) const
{
    x = fScaleX;
    y = fScaleY;
}

void ScalePointSet::SetScalers(float x, float y)
{
    // Stored vertices keep their scale values, so on an axis without a converter their unit, raw
    // and Mac positions change.
    fScaleX = x;
    fScaleY = y;
}

void ScalePointSet::ImbueComputationalOffset()
{
    // The offset may be cleared only after the loop, since GetOffsetRawPoint needs it for each
    // vertex; left set, it would be added again on later reads. Vertices end up on the raw grid.
    for (SInt32 i = 0; i < fNVertices; ++i)
        SetRawPoint(i, GetOffsetRawPoint(i));
    fOffsetH = fOffsetV = 0;
}

// No vertex is touched: scale values do not depend on the frame, only pixel positions do.
void ScalePointSet::SetFrameSize(SDimension16 frame) { fFrame = frame; }

void ScalePointSet::GetFrameSize(SDimension16& frame) const { frame = fFrame; }

// ---- geometry ---------------------------------------------------------------------------

bool ScalePointSet::IsRectangular()
{
    SInt32 n = fNVertices;
    if (n == 0)
        return false;
    if (fVertices[n - 1].x == fVertices[0].x && fVertices[n - 1].y == fVertices[0].y)
        --n;  // a closed outline repeats its first point
    // A lone vertex equals itself as first and last, so the count can reach zero here.
    if (n == 0)
        return false;
    auto sign = [](float a) { return (a > 0) - (a < 0); };
    SInt32 corners = 0;
    for (SInt32 k = 0; k < n; ++k) {
        const FloatPoint& p = fVertices[k == 0 ? n - 1 : k - 1];
        const FloatPoint& c = fVertices[k];
        const FloatPoint& q = fVertices[k == n - 1 ? 0 : k + 1];
        // Walks the edges into and out of each vertex, wrapping at the ends. Truncation ignores
        // differences below one scale unit, so an edge from (0, 0) to (10, 0.4) counts as
        // horizontal.
        const float d1x = std::trunc(c.x - p.x), d1y = std::trunc(c.y - p.y);
        const float d2x = std::trunc(q.x - c.x), d2y = std::trunc(q.y - c.y);
        // Refuses, in turn, an edge without length, a slanted edge and a path that doubles back on
        // itself.
        if ((d1x == 0 && d1y == 0) || (d2x == 0 && d2y == 0))
            return false;
        if ((d1x != 0 && d1y != 0) || (d2x != 0 && d2y != 0))
            return false;
        if (sign(d1x) * sign(d2x) < 0 || sign(d1y) * sign(d2y) < 0)
            return false;
        // A corner is a change between horizontal and vertical, so extra points along a side do no
        // harm: (0,0), (5,0), (10,0), (10,8), (0,8) has four corners.
        if ((d1x == 0) != (d2x == 0) && ++corners > 4)
            return false;
    }
    return corners == 4;
}

SInt32 ScalePointSet::GetCount() const { return fNVertices; }

void ScalePointSet::SetFourFromTwoMacPoints(Point a, Point b)
{
    if (fNVertices < 4)
        IncreaseCount(4);
    if (fNVertices != 4)
        return;  // only four-point outlines are rebuilt
    const SInt16 minH = std::min(a.h, b.h), maxH = std::max(a.h, b.h);
    const SInt16 minV = std::min(a.v, b.v), maxV = std::max(a.v, b.v);

    enum { kTL, kTR, kBR, kBL };
    // role[corner] holds the vertex index for that corner. Vertices 0 and 2 are taken as one
    // diagonal, 1 and 3 as the other. Scale y runs upwards, so for (10,10), (50,10), (50,40),
    // (10,40) vertex 0 is bottom left, 2 top right, 3 top left and 1 bottom right.
    SInt32 role[4] = {-1, -1, -1, -1};
    const FloatPoint* p = fVertices;
    if (p[0].x < p[2].x) {
        if (p[0].y <= p[2].y)
            role[kBL] = 0, role[kTR] = 2;
        else
            role[kTL] = 0, role[kBR] = 2;
    } else if (p[0].y > p[2].y) {
        role[kTR] = 0, role[kBL] = 2;
    } else {
        role[kTL] = 2, role[kBR] = 0;
    }
    if (p[1].x >= p[3].x) {
        if (p[1].y < p[3].y)
            role[kTL] = 3, role[kBR] = 1;
        else
            role[kBL] = 3, role[kTR] = 1;
    } else if (p[1].y <= p[3].y) {
        role[kBL] = 1, role[kTR] = 3;
    } else {
        role[kTL] = 1, role[kBR] = 3;
    }
    // A slanted or degenerate outline gives two vertices one role: use the
    // order of a fresh set instead, so that every vertex is written.
    if (std::find(role, role + 4, -1) != role + 4) {
        role[kTL] = 2, role[kTR] = 1, role[kBR] = 0, role[kBL] = 3;
    }
    // The roles must be settled before this first write, because they were read from the same
    // vertices. The smaller v is the top in Mac coordinates.
    SetMacPoint(role[kTL], minH, minV);
    SetMacPoint(role[kTR], maxH, minV);
    SetMacPoint(role[kBR], maxH, maxV);
    SetMacPoint(role[kBL], minH, maxV);
}

void ScalePointSet::Transpose()
{
    for (SInt32 i = 0; i < fNVertices; ++i)
        std::swap(fVertices[i].x, fVertices[i].y);
    // Offset, scaler and converter belong to an axis and must move with its values, or the swapped
    // vertices would be converted by the wrong one. The frame stays as it is.
    std::swap(fOffsetH, fOffsetV);
    std::swap(fScaleX, fScaleY);
    std::swap(fXConverter, fYConverter);
}

SInt32 ScalePointSet::PointToHandleIndex(Point pt)
{
    for (SInt32 i = 0; i < fNVertices; ++i) {
        const Point p = GetOffsetMacPoint(i);
        // Accepts a 5 x 5 pixel square, and compares with the offset position so that a vertex is
        // found where a drag shows it.
        if (std::abs(p.h - pt.h) <= 2 && std::abs(p.v - pt.v) <= 2)
            return i;
    }
    return -1;
}

// Averages the vertices in Mac pixels, without the offset, so the result is not in scale units. A
// repeated closing point counts twice.
FloatPoint ScalePointSet::ScaleCenter() const
{
    if (fNVertices == 0)
        return FloatPoint{0, 0};
    float sh = 0, sv = 0;
    for (SInt32 i = 0; i < fNVertices; ++i) {
        const Point p = GetMacPoint(i);
        sh += p.h;
        sv += p.v;
    }
    const float f = 1.0f / fNVertices;
    return FloatPoint{sh * f, sv * f};
}

Point ScalePointSet::Center() const
{
    const FloatPoint c = ScaleCenter();
    Point p;
    p.h = TruncToShort(c.x);
    p.v = TruncToShort(c.y);
    return p;
}

void ScalePointSet::Grow(SInt16 by)
{
    ImbueComputationalOffset();
    if (fNVertices == 0)
        return;
    // The closed outline as the polygon OpenPoly would record.
    std::vector<Point> pts(static_cast<size_t>(fNVertices) + 1);
    for (SInt32 i = 0; i < fNVertices; ++i)
        pts[static_cast<size_t>(i)] = GetMacPoint(i);
    pts.back() = pts.front();
    PolyHandle poly = NewPolyFromPoints(pts.data(), static_cast<SInt32>(pts.size()));
    ThrowIfNil_(poly);
    Rect src = (*poly)->polyBBox;
    // MapPoly scales from one rectangle to the other, so a flat outline is given a height to scale
    // from.
    if (src.bottom == src.top)
        src.bottom = static_cast<SInt16>(src.bottom + 100);
    Rect dst = src;
    // A negative inset enlarges: with by = 3 each side moves out 6 pixels, and a 100 x 50 box
    // becomes 112 x 62.
    InsetRect(&dst, static_cast<SInt16>(-2 * by), static_cast<SInt16>(-2 * by));
    MapPoly(poly, &src, &dst);
    for (SInt32 i = 0; i < fNVertices; ++i)
        SetMacPoint(i, (*poly)->polyPoints[i]);
    KillPoly(poly);
}

Rect ScalePointSet::EnclosingMacRect()
{
    // Starts inside out so that the first vertex replaces all four sides; an empty set returns
    // this inverted rectangle.
    Rect r{32000, 32000, -32000, -32000};
    for (SInt32 i = 0; i < fNVertices; ++i) {
        const Point p = GetMacPoint(i);
        r.left = std::min(r.left, p.h);
        r.right = std::max(r.right, p.h);
        r.top = std::min(r.top, p.v);
        r.bottom = std::max(r.bottom, p.v);
    }
    return r;
}

// Positive dv moves down here but up in MoveRaw. Both rewrite each vertex from whole pixels or
// steps, dropping any finer position.
void ScalePointSet::Move(SInt16 dh, SInt16 dv)
{
    for (SInt32 i = 0; i < fNVertices; ++i) {
        Point p = GetMacPoint(i);
        SetMacPoint(i, OffsetPt(p, dh, dv));
    }
}

void ScalePointSet::MoveRaw(SInt16 dh, SInt16 dv)
{
    for (SInt32 i = 0; i < fNVertices; ++i) {
        Point p = GetRawPoint(i);
        SetRawPoint(i, OffsetPt(p, dh, dv));
    }
}

// ---- storage ----------------------------------------------------------------------------

const FloatPoint* ScalePointSet::GetBlock() const { return fVertices; }

// A null src leaves the vertices at zero. It must not point into the current block, which is freed
// before the copy.
void ScalePointSet::CreateBuffer(const void* src, SInt32 n)
{
    CreateBuffer(n);
    if (fNVertices > 0 && src)
        std::memcpy(fVertices, src, sizeof(FloatPoint) * static_cast<size_t>(fNVertices));
}

void ScalePointSet::CreateBuffer(SInt32 n)
{
    // Allocating before releasing keeps the old vertices and count intact if memory is refused.
    FloatPoint* fresh = NewBuffer(n);
    ReleaseBuffer();
    fVertices = fresh;
    fNVertices = std::max<SInt32>(n, 0);
}

void ScalePointSet::AddVertex(float x, float y)
{
    IncreaseCount(fNVertices + 1);
    SetScalePoint(fNVertices - 1, FloatPoint{x, y});
}

void ScalePointSet::IncreaseCount(SInt32 n)
{
    // The copy below takes the old count of points, so the new block must be the larger one.
    AssertMsg_(n > fNVertices, "inNewNpts > fNVertices");
    FloatPoint* fresh = NewBuffer(n);
    if (fNVertices > 0)
        std::memcpy(fresh, fVertices, sizeof(FloatPoint) * static_cast<size_t>(fNVertices));
    ReleaseBuffer();
    fVertices = fresh;
    fNVertices = n;
}

void ScalePointSet::SetConverters(ScaleConversion* x, ScaleConversion* y)
{
    // The set takes ownership, and the comparison keeps a converter that is passed in again from
    // being deleted. The two must be separate objects, since the destructor deletes each.
    if (x != fXConverter)
        delete fXConverter;
    if (y != fYConverter)
        delete fYConverter;
    fXConverter = x;
    fYConverter = y;
}

void ScalePointSet::GetConverters(ScaleConversion*& x, ScaleConversion*& y) const
{
    x = fXConverter;
    y = fYConverter;
}

Handle ScalePointSet::GetVertexInfo()
{
    // Three vertices make a handle of 4 + 24 = 28 bytes.
    const SInt32 bytes = 4 + 8 * fNVertices;
    Handle h = SMemoryManager::MyNewHandle(bytes);
    ThrowIfNil_(h);
    std::memcpy(*h, &fNVertices, 4);
    if (fNVertices > 0)
        std::memcpy(*h + 4, fVertices, sizeof(FloatPoint) * static_cast<size_t>(fNVertices));
    return h;
}

void ScalePointSet::SetVertexInfo(Handle info)
{
    if (!info || !*info)
        return;
    const Size size = GetHandleSize(info);
    if (size < 4)
        return;
    SInt32 n = 0;
    std::memcpy(&n, *info, 4);
    // Checked before anything is replaced, so a handle that does not fit leaves the vertices as
    // they were.
    if (n < 0 || size != 4 + 8 * static_cast<Size>(n))
        return;
    CreateBuffer(*info + 4, n);
}
