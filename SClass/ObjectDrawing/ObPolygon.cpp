/*
 * Implements an editable polygon that can stand for a gate on a graph. The vertices live in
 * fPoints, which offers them as scale values, as raw points in a 0 to 255 frame and as pixels of
 * the current frame; many methods forward to it, and those that move the outline then bring the
 * base rectangle up to date through UpdateBounds. DrawPoly serves the visible outline, the tint
 * and the regions used for hit tests and annotation. Track edits a vertex together with linked
 * polygons that share it. The gate itself is reached only through the gate service.
 */
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/ObjectDrawing/UPolygonGateService.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

const SInt16 sPolyArrowRadius = 8;
const SInt16 sPolyArrowAngle = 70;
const SInt16 sPolyArrowLineWidth = 2;

// These names are part of the stored form. Writer and reader share them, and a renamed one would
// no longer find its value in documents already written.
const char* const XMLAttr_OP_ColorDefined = "colorDefined";
const char* const XMLAttr_OP_AnnotationOffset = "annotationOffset";
const char* const XMLAttr_OP_ComputeOffsetH = "hComputeOffset";
const char* const XMLAttr_OP_ComputeOffsetV = "vComputeOffset";
const char* const XMLAttr_OP_ComputeScalerH = "hScaleFactor";
const char* const XMLAttr_OP_ComputeScalerV = "vScaleFactor";
const char* const XMLElem_OP_Polygon = "Polygon";
const char* const XMLElem_OP_Vertex = "Vertex";
const char* const XMLAttr_OP_VertexH = "x";
const char* const XMLAttr_OP_VertexV = "y";

namespace {

// Lies far outside the raw frame and outside frames of ordinary size, so the inside tests of
// GetPinned and FindIntersectionWithFrame drop it without a special case.
constexpr Point kNoIntersection{15000, 15000};

// Takes h before v, the reverse of the field order in Point's braces. Values are narrowed without
// pinning; results of float arithmetic go through PolyTrunc16 first.
Point Pt(SInt32 h, SInt32 v)
{
    Point p;
    p.h = static_cast<SInt16>(h);
    p.v = static_cast<SInt16>(v);
    return p;
}


// Truncation toward zero into 16 bits, pinned; NaN gives 0.
SInt16 PolyTrunc16(double x)
{
    // NaN has to be caught first: the clamp would let it through, and converting it to an integer
    // is undefined. Otherwise -3.7 gives -3 and 40000 gives 32767.
    if (std::isnan(x))
        return 0;
    return static_cast<SInt16>(std::clamp(std::trunc(x), -32768.0, 32767.0));
}

bool InsideRawFrame(Point p)
{
    // As an unsigned number -1 becomes 65535, so a single comparison checks both ends of the
    // range.
    return static_cast<UInt16>(p.h) <= 255 && static_cast<UInt16>(p.v) <= 255;
}

// An on/off graph-window preference of the object's source.
bool PrefOn(GenericPreferences* source, const char* name)
{
    return PreferencesService::Get().PreferenceOn(source, name);
}

}  // namespace

// ---- free geometry --------------------------------------------------------------------

float PointDistance(Point& a, Point& b)
{
    const float dh = static_cast<float>(a.h - b.h), dv = static_cast<float>(a.v - b.v);
    return std::sqrt(dh * dh + dv * dv);
}

bool FindNearestPointOnSegment(Point& a, Point& b, Point& p, Point& nearest)
{
    const float d = PointDistance(a, p);
    const float alpha = static_cast<float>(std::atan2(double(p.v - a.v), double(p.h - a.h)));
    const float beta = static_cast<float>(std::atan2(double(b.v - a.v), double(b.h - a.h)));
    // t is the signed length of a-p projected onto the direction of a-b. For a at (0, 0), b at
    // (10, 0) and p at (3, 4) the distance is 5, the cosine 0.6 and t about 3. With p at (13, 4) t
    // is about 13, more than the length of 10: the answer is false, yet nearest is still set, to a
    // point on the extended line.
    const float t = d * static_cast<float>(std::cos(alpha - beta));
    const float len = PointDistance(a, b);
    if (len == 0) {
        // A segment of one point: that point is the nearest, and on it.
        nearest = a;
        return true;
    }
    const float inv = 1.0f / len;
    nearest = Pt(PolyTrunc16(a.h + (b.h - a.h) * t * inv), PolyTrunc16(a.v + (b.v - a.v) * t * inv));
    return t >= 0 && t <= len;
}

// ---- construction ------------------------------------------------------------------------

ObPolygon::ObPolygon() : ObPolygon(kObPolygonType) {}

ObPolygon::ObPolygon(UInt32 type) : ObDraw(type)
{
    Init();
    SetTinting(PrefOn(GetPrefsSource(), "GW_AutoTintNewGates"));
}

ObPolygon::ObPolygon(SInt32 type, SDimension16 frame) : ObDraw(static_cast<UInt32>(type)), fPoints(frame)
{
    Init();
    SetTinting(PrefOn(GetPrefsSource(), "GW_AutoTintNewGates"));
    // The only constructor here that selects the polygon itself.
    Select(true);
}

ObPolygon::ObPolygon(ObDrawView* view)
    : ObDraw(view, kObPolygonType), fPoints(view ? view->GetFrameSize() : SDimension16{256, 256})
{
    SetPrefsSource(view ? view->GetPreferences() : nullptr);
    Init();
    SetTinting(PrefOn(GetPrefsSource(), "GW_AutoTintNewGates"));
}

ObPolygon::ObPolygon(const ObPolygon& other) : ObDraw(other), fPoints(other.fPoints)
{
    // Init clears the gate, so a copy has none even when its source has one. It also resets the
    // annotation members, which is why they are copied after it.
    Init();
    fAnnotationOffset = other.fAnnotationOffset;
    fAnnotatable = other.fAnnotatable;
}

ObPolygon::ObPolygon(SHandleStream& stream) : ObDraw(stream), fPoints(stream)
{
    // Init must run before the reads below, since it would overwrite the colour flag and the
    // offset with defaults.
    Init();
    UInt8 defined = 0;
    stream >> defined;
    fColorDefined = defined != 0;
    if (stream.GetVersion() > 35) {
        Point p{0, 0};
        stream >> p;
        // Later records hold the offset in 256ths of the frame, as the member does, and need no
        // conversion; versions 36 to 106 go through the setter. Up to version 35 there is no
        // offset and the zero from Init stays.
        if (stream.GetVersion() > 106)
            fAnnotationOffset = p;
        else
            SetAnnotationOffset(p);   // pixels of the 256 x 256 frame then
    }
}

ObPolygon::~ObPolygon() = default;

void ObPolygon::Init()
{
    fGate = nullptr;
    // One real colour, fill or line, is enough to count as defined. The colours must have been set
    // by the base constructor before this runs.
    fColorDefined = !(SameRGBColor(GetFillColor(), gColorOfNoFill) && SameRGBColor(GetLineColor(), gColorOfNoFill));
    fColorOverridden = false;
    fAnnotationOffset = Point{0, 0};
    SetAnnotatable(true);
    SetTempAnnoSize(20, 12);
}

SDimension16 ObPolygon::FrameSize() const
{
    SDimension16 f;
    fPoints.GetFrameSize(f);
    return f;
}

// ---- vertices ---------------------------------------------------------------------------

SInt32 ObPolygon::GetNVertices() const { return fPoints.GetCount(); }
// These one-line forwards leave the bounds alone. Whoever changes points through them has to see
// to UpdateBounds afterwards.
void ObPolygon::AddVertex(float x, float y) { fPoints.AddVertex(x, y); }
FloatPoint ObPolygon::GetOffsetScalePoint(SInt32 i) { return fPoints.GetOffsetScalePoint(i); }
FloatPoint ObPolygon::GetScalePoint(SInt32 i) { return fPoints.GetScalePoint(i); }
void ObPolygon::SetScalePoint(SInt32 i, FloatPoint pt) { fPoints.SetScalePoint(i, pt); }
bool ObPolygon::SetScalePoints(const FloatPoint* pts, SInt32 n, bool mayResize)
{
    return fPoints.SetScalePoints(pts, n, mayResize);
}
void ObPolygon::SetFrameSize(SDimension16 frame) { fPoints.SetFrameSize(frame); }
void ObPolygon::SetRawComputationalOffset(SInt16 h, SInt16 v) { fPoints.SetRawComputationalOffset(h, v); }
void ObPolygon::GetRawComputationalOffset(SInt16& h, SInt16& v) { fPoints.GetRawComputationalOffset(h, v); }
void ObPolygon::GetMacComputationalOffset(SInt16& h, SInt16& v) { fPoints.GetMacComputationalOffset(h, v); }
Point ObPolygon::GetMacPoint(SInt32 i) { return fPoints.GetMacPoint(i); }
void ObPolygon::SetRawPoints(const Point* pts, SInt32 n) { fPoints.SetRawPoints(pts, n); }
void ObPolygon::SetMacPoints(const Point* pts, SInt32 n) { fPoints.SetMacPoints(pts, n); }
Point ObPolygon::GetRawPoint(SInt32 i) { return fPoints.GetRawPoint(i); }
Point ObPolygon::GetOffsetRawPoint(SInt32 i) { return fPoints.GetOffsetRawPoint(i); }
const FloatPoint* ObPolygon::GetBlock() const { return fPoints.GetBlock(); }
void ObPolygon::SetScalers(float& x, float& y) { fPoints.SetScalers(x, y); }
void ObPolygon::GetScalers(float& x, float& y) { fPoints.GetScalers(x, y); }
bool ObPolygon::IsRectangular() { return fPoints.IsRectangular(); }
void ObPolygon::SetConverters(ScaleConversion* x, ScaleConversion* y) { fPoints.SetConverters(x, y); }
// Makes a new copy on each call, which the caller has to delete; changes to it do not reach the
// polygon.
ScalePointSet* ObPolygon::GetPointSet() const { return new ScalePointSet(fPoints); }
Handle ObPolygon::GetVertexInfo() { return fPoints.GetVertexInfo(); }
void ObPolygon::SetVertexInfo(Handle info) { fPoints.SetVertexInfo(info); }
void ObPolygon::PrepareForDrag() { fPoints.ImbueComputationalOffset(); }

// ---- geometry ---------------------------------------------------------------------------

void ObPolygon::SetVertices(Point* points, SInt32 n)
{
    fPoints.SetMacPoints(points, n);
    UpdateBounds();
}

// Passes the smallest rectangle around the frame-pixel points to the base. It has to follow a
// change of the points or of the frame size, or the stored rectangle goes stale.
void ObPolygon::UpdateBounds() { SetBounds(fPoints.EnclosingMacRect()); }

void ObPolygon::Move(SInt16 dh, SInt16 dv)
{
    if (dh == 0 && dv == 0)
        return;
    fPoints.Move(dh, dv);
    UpdateBounds();
}

void ObPolygon::MoveRaw(SInt16 dh, SInt16 dv)
{
    if (dh == 0 && dv == 0)
        return;
    fPoints.MoveRaw(dh, dv);
    UpdateBounds();
}

void ObPolygon::MoveUnscaledMac(SInt16 dh, SInt16 dv)
{
    if (dh == 0 && dv == 0)
        return;
    // The distance is converted by the point set's own factors and then cut toward zero, so 3 at a
    // factor of 0.5 moves by 1.
    float sx, sy;
    fPoints.GetMacPtScaling(sx, sy);
    fPoints.Move(PolyTrunc16(dh * sx), PolyTrunc16(dv * sy));
    UpdateBounds();
}

void ObPolygon::ChangePolyFrameSize(SDimension16 frame)
{
    fPoints.SetFrameSize(frame);
    UpdateBounds();
}

// The bounds are not refreshed here, unlike in the Move methods.
void ObPolygon::Grow(SInt16 by) { fPoints.Grow(by); }

Point ObPolygon::Center() { return fPoints.Center(); }

SInt16 ObPolygon::PointToHandleIndex(Point p) { return static_cast<SInt16>(fPoints.PointToHandleIndex(p)); }

void ObPolygon::Transpose()
{
    fPoints.Transpose();
    ObDraw::Transpose();
    // v grows downward while a graph's y axis grows upward, so exchanging the axes also flips both
    // signs. An offset of 10 right and 4 up (h 10, v -4) becomes 4 right and 10 up (h 4, v -10).
    fAnnotationOffset = Pt(-fAnnotationOffset.v, -fAnnotationOffset.h);
    if (!fGate)
        return;
    // A referential gate keeps its vertices as "x<TAB>y" lines: exchange them.
    IPolygonGateService& gates = PolygonGateService::Get();
    SString text;
    gates.GetReferentialQYML(fGate, text);
    SStringTable table;
    table.ParseTextToTable(text, "\r", "\t");
    // Only text with exactly two columns and at least two rows is taken for a vertex list;
    // anything else stays as it is in the gate.
    if (table.GetNCols() != 2 || table.GetNRows() <= 1)
        return;
    SString out;
    for (SInt32 r = 0; r < table.GetNRows(); ++r) {
        const SString* a = table.GetCell(r, 0);
        const SString* b = table.GetCell(r, 1);
        // A missing cell leaves its column empty but the tab is still written, so the row keeps
        // two columns.
        if (b)
            out.Append(*b);
        out.Append('\t');
        if (a)
            out.Append(*a);
        out.Append('\r');
    }
    gates.SetReferentialQYML(fGate, out);
}

void ObPolygon::GetInfo(float& cx, float& cy, float& area)
{
    cx = cy = area = 0;
    const SInt32 n = GetNVertices();
    if (n == 0)
        return;
    // Two vertices describe a range along h: the centre is the middle of the range, cy stays 0 and
    // the area is the width.
    if (n == 2) {
        const Point a = GetOffsetRawPoint(0), b = GetOffsetRawPoint(1);
        cx = (static_cast<float>(a.h) + b.h) * 0.5f;
        area = std::fabs(static_cast<float>(b.h) - a.h);
        return;
    }
    float A = 0, sx = 0, sy = 0;
    for (SInt32 k = 0; k < n; ++k) {
        const Point p = GetOffsetRawPoint(k), q = GetOffsetRawPoint(k + 1 == n ? 0 : k + 1);
        // The cross product of neighbouring vertices adds up to twice the signed area. For a
        // square with side 10 at the origin the terms are 0, 100, 100 and 0, so A is 100 after
        // halving; sx is 2000 + 1000 = 3000, and 3000 / 600 gives a centre of 5.
        const float c = static_cast<float>(p.h) * q.v - static_cast<float>(q.h) * p.v;
        A += c;
        sx += (static_cast<float>(p.h) + q.h) * c;
        sy += (static_cast<float>(p.v) + q.v) * c;
    }
    A = 0.5f * A;
    if (A == 0) {
        // A degenerate outline has no centroid: take the vertex mean.
        float mh = 0, mv = 0;
        for (SInt32 k = 0; k < n; ++k) {
            const Point p = GetOffsetRawPoint(k);
            mh += p.h;
            mv += p.v;
        }
        cx = mh / n;
        cy = mv / n;
        return;
    }
    // The direction in which the vertices run changes the sign of A and of the sums alike, so it
    // cancels here. The area has to drop the sign itself, and it also drops the fraction.
    cx = static_cast<float>(sx / (static_cast<double>(A) * 6));
    cy = static_cast<float>(sy * (1 / (static_cast<double>(A) * 6)));
    area = std::fabs(std::trunc(A));
}

bool ObPolygon::IsEqual(ObPolygon* other)
{
    if (!other || other->GetNVertices() != GetNVertices())
        return false;
    SString a, b;
    GetXAxisName(a);
    other->GetXAxisName(b);
    if (!a.IsEqual(b))
        return false;
    GetYAxisName(a);
    other->GetYAxisName(b);
    if (!a.IsEqual(b))
        return false;
    // Vertices are compared by index and exactly: the same outline starting at another vertex does
    // not count as equal.
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const FloatPoint p = fPoints.GetScalePoint(i), q = other->fPoints.GetScalePoint(i);
        if (p.x != q.x || p.y != q.y)
            return false;
    }
    return true;
}

void ObPolygon::GetDrawingList(TSArray<PointToPoint>& list)
{
    const SInt32 n = GetNVertices();
    for (SInt32 i = 0; i < n; ++i) {
        Point a = GetMacPoint(i), b = GetMacPoint(i + 1 == n ? 0 : i + 1);
        // Each edge is turned to run left to right, or top to bottom when vertical. An edge shared
        // by two polygons that run in opposite directions is then recognised and listed once,
        // provided both append to the same list.
        if (b.h < a.h || (b.h == a.h && b.v < a.v))
            std::swap(a, b);
        bool known = false;
        for (SInt32 k = 0; k < list.GetCount() && !known; ++k)
            known = (list[k].from == a) && (list[k].to == b);
        if (!known)
            list.InsertItem(list.GetCount(), PointToPoint{a, b});
    }
}

void ObPolygon::GetRawDrawingList(TSArray<Point>& list)
{
    for (SInt32 i = 0; i < GetNVertices(); ++i)
        list.InsertItem(list.GetCount(), GetMacPoint(i));
}

bool ObPolygon::Displayable(GraphSpec* spec)
{
    // The question makes sense only for a polygon with a gate, since the transforms are matched
    // through it.
    AssertMsg_(fGate, "fGate");
    if (!spec)
        return false;
    SString sx, sy;
    switch (PolygonGateService::Get().MatchTransforms(fGate, spec, sx, sy)) {
        case IPolygonGateService::kTransformMismatch: return false;
        case IPolygonGateService::kTransformMatch: return true;
        case IPolygonGateService::kCompareAxisNames: break;
    }
    SString x, y;
    GetXAxisName(x);
    GetYAxisName(y);
    // Names that match crosswise mean a graph with its axes exchanged. The polygon is then
    // transposed to fit, so asking this question can change the object and its gate.
    if (sx.IsEqualCaseless(y) && sy.IsEqualCaseless(x)) {
        Transpose();
        return true;
    }
    return sx.IsEqualCaseless(x) && sy.IsEqualCaseless(y);
}

// ---- colours ----------------------------------------------------------------------------

void ObPolygon::SetFillColor(RGBColor color)
{
    ObDraw::SetFillColor(color);
    fColorDefined = !(SameRGBColor(GetFillColor(), gColorOfNoFill) && SameRGBColor(GetLineColor(), gColorOfNoFill));
}

void ObPolygon::SetLineColor(RGBColor color)
{
    ObDraw::SetLineColor(color);
    fColorDefined = !(SameRGBColor(GetFillColor(), gColorOfNoFill) && SameRGBColor(GetLineColor(), gColorOfNoFill));
}

void ObPolygon::SetColor(RGBColor& color)
{
    SetFillColor(color);
    SetLineColor(color);
    fColorDefined = !SameRGBColor(color, gColorOfNoFill);
}

// ---- annotation -------------------------------------------------------------------------

bool ObPolygon::ShowAnnotation()
{
    return PrefOn(GetPrefsSource(), "GW_ShowGateFrequenciesOnGraphs") ||
           PrefOn(GetPrefsSource(), "GW_ShowGateNamesOnGraphs");
}

Point ObPolygon::GetAnnotationOffset() const
{
    const SDimension16 f = FrameSize();
    // The offset is kept in 256ths of the frame, so the annotation stays in proportion when the
    // frame is resized: 64 stands for 64 pixels in a frame of 256 and for 128 in one of 512.
    return Pt(static_cast<SInt32>(fAnnotationOffset.h) * f.width / 256,
              static_cast<SInt32>(fAnnotationOffset.v) * f.height / 256);
}

void ObPolygon::SetAnnotationOffset(Point p)
{
    const SDimension16 f = FrameSize();
    // The inverse of GetAnnotationOffset; a frame side of 0 gives 0 instead of a division by zero.
    // Both directions cut toward zero, so small offsets may not survive a round trip.
    fAnnotationOffset = Pt(f.width ? static_cast<SInt32>(p.h) * 256 / f.width : 0,
                           f.height ? static_cast<SInt32>(p.v) * 256 / f.height : 0);
}

void ObPolygon::SetTempAnnoSize(SInt16 width, SInt16 height)
{
    fTempAnnoWidth = width;
    fTempAnnoHeight = height;
}

void ObPolygon::SetAnnotationPosition(SInt32 position)
{
    const Rect b = GetBounds();
    const SInt32 hw = (b.right - b.left) / 2, hh = (b.bottom - b.top) / 2;
    // The positions form a 3 x 3 grid counted row by row from the top left, 0 to 8; anything else
    // means the centre, 4. For bounds 100 wide and 60 high, position 2 is column 2 in row 0: h is
    // 50 + 20 = 70 and v is -30 - 9 = -39.
    if (position < 0 || position > 8)
        position = 4;
    const SInt32 col = position % 3, row = position / 3;
    const SInt32 h = col == 0 ? -hw - 20 : col == 1 ? 0 : hw + 20;
    const SInt32 v = row == 0 ? -hh - 9 : row == 1 ? 0 : hh + 9;
    SetAnnotationOffset(Pt(h, v));
}

void ObPolygon::MoveAnnotationOffset(SDimension16 shown, SInt16 dh, SInt16 dv)
{
    const SDimension16 f = FrameSize();
    const Point cur = GetAnnotationOffset();
    // The mouse distance is in pixels of the graph as shown and is converted to frame pixels: 30
    // in a graph shown 128 wide over a frame of 256 counts as 60.
    SInt32 h = cur.h + (shown.width ? dh * f.width / shown.width : 0);
    SInt32 v = cur.v + (shown.height ? dv * f.height / shown.height : 0);
    if (cur.h == 0 && cur.v == 0) {
        // Leave the default place by half the box.
        const SInt32 w = fTempAnnoWidth, ht = fTempAnnoHeight;
        // The quarter limits are those by which GetAnnotationPosition chooses between a centred
        // box and one beside the point. With a box 20 wide the limit is 5: an h of 8 passes it and
        // becomes 18, an h of 5 stays and the box remains centred.
        if (h > w / 4)
            h += w / 2;
        else if (h < -(w / 4))
            h -= w / 2;
        if (v > ht / 4)
            v += ht / 2;
        else if (v < -(ht / 4))
            v -= ht / 2;
    }
    SetAnnotationOffset(Pt(h, v));
}

// Finds the top left corner of a w x h text box in frame pixels. Without an offset it prefers a
// frame corner covered by the polygon, then the middle of the outline; with an offset it starts
// from that middle. The justification is 0 for left, 1 for centred and -1 for right, as in
// TextEdit.
void ObPolygon::GetAnnotationPosition(Point& pos, SInt16& justification, SInt16 w, SInt16 h)
{
    const SDimension16 f = FrameSize();
    const SInt32 W = f.width, H = f.height;
    RgnHandle rgn = MakeRegion(true, false);
    const QDRegion& region = RegionOf(rgn);
    const Rect B = region.Bounds();
    const Point center = Pt((B.left + B.right) / 2, (B.top + B.bottom) / 2);
    const Point off = GetAnnotationOffset();
    bool done = false;
    if (NoAnnotationOffset()) {
        struct Corner {
            SInt32 h, v, posH, posV;
            SInt16 just;
        };
        const Corner corners[] = {{2, 2, 2, 2, 0},
                                  {W - 2, 2, W - 2 - w, 2, -1},
                                  {W - 2, H - 2, W - 2 - w, H - 2 - h, -1},
                                  {2, H - 2, 4, H - 2 - h, 0}};
        // The corners are tried clockwise from the top left and the first one inside the region
        // wins. A polygon that fills a corner of the graph thus gets its text there, with a fixed
        // place and justification.
        for (const Corner& c : corners)
            if (region.Contains(c.h, c.v)) {
                pos = Pt(c.posH, c.posV);
                justification = c.just;
                done = true;
                break;
            }
        if (!done) {
            pos = FindPinnedPoint(center);
            pos = Pt(pos.h - w / 2, pos.v - h / 2);
        }
    } else {
        pos = FindPinnedPoint(Pt(center.h + off.h, center.v + off.v));
        // The box is put on the side the offset points to: wholly left of the point, centred on it
        // within a quarter of the width, or starting at it. For a width of 40, an offset of -30
        // shifts the box left by 40, one of 5 by 20 and one of 30 not at all.
        if (off.h < -(w / 4))
            pos.h = static_cast<SInt16>(pos.h - w);
        else if (off.h <= w / 4)
            pos.h = static_cast<SInt16>(pos.h - w / 2);
        if (off.v < -(h / 4))
            pos.v = static_cast<SInt16>(pos.v - h);
        else if (off.v <= h / 4)
            pos.v = static_cast<SInt16>(pos.v - h / 2);
    }
    if (rgn)
        DisposeRgn(rgn);
    // Corner places already lie inside the frame and carry their own justification, which the code
    // below would replace.
    if (done)
        return;
    // Keeps a margin of 2 pixels and lets the text lean on the side it was pushed against. The
    // left side is tested first, so a box too wide for the frame can still start at 2.
    if (pos.h <= 1) {
        pos.h = 2;
        justification = 0;
    } else if (pos.h > W - w - 2) {
        pos.h = static_cast<SInt16>(W - w - 2);
        justification = -1;
    } else {
        justification = 1;
    }
    // The bottom limit is tested before the top one, so a box taller than the frame is placed from
    // the bottom and may begin above 0.
    if (std::max<SInt32>(pos.v, 2) > H - h - 2)
        pos.v = static_cast<SInt16>(H - h - 2);
    else if (pos.v < 2)
        pos.v = 2;
}

bool ObPolygon::PointInAnnotation(SDimension16 shown, Point p, Rect& box)
{
    if (!fAnnotatable)
        return false;
    const SDimension16 f = FrameSize();
    Point pos;
    SInt16 j = 0;
    GetAnnotationPosition(pos, j, fTempAnnoWidth, fTempAnnoHeight);
    // The sides are raised to at least 1 because they divide below. The box is worked out in frame
    // pixels and then scaled to the shown size: at a frame of 256 shown as 128, a left of 100 with
    // width 20 becomes 50 to 60.
    const SInt32 W = std::max<SInt32>(f.width, 1), H = std::max<SInt32>(f.height, 1);
    box.left = static_cast<SInt16>(shown.width * pos.h / W);
    box.top = static_cast<SInt16>(shown.height * pos.v / H);
    box.right = static_cast<SInt16>(box.left + shown.width * fTempAnnoWidth / W);
    box.bottom = static_cast<SInt16>(box.top + shown.height * fTempAnnoHeight / H);
    return PtInRect(p, &box);
}

// ---- drawing ----------------------------------------------------------------------------

Point ObPolygon::FindPinnedPoint(Point p)
{
    const SDimension16 f = FrameSize();
    // The last valid pixel is the size less one, 255 for 256; the inner maximum keeps the clamp's
    // limits in order for an empty frame, which gives 0.
    return Pt(std::clamp<SInt32>(p.h, 0, std::max(f.width - 1, 0)),
              std::clamp<SInt32>(p.v, 0, std::max(f.height - 1, 0)));
}

void ObPolygon::MovePinned(Point p)
{
    const Point q = FindPinnedPoint(p);
    sPicGraph.MoveTo(q.h, q.v);
}

// Crosses the endless line through p1 and p2 with one frame edge. Edges 0 and 1 are horizontal,
// with value as v; 2 and 3 are vertical, with value as h. Through (0, 0) and (10, 20) the line
// meets v 10 at 10 + 0.5 * (10 - 20) = 5. Whether the crossing lies between the two points is left
// to the caller.
Point ObPolygon::FindIntersection(Point p1, Point p2, SInt16 edge, SInt16 value)
{
    if (edge <= 1) {
        if (p1.v == p2.v)
            return kNoIntersection;
        const float slope = static_cast<float>(p2.h - p1.h) / static_cast<float>(p2.v - p1.v);
        return Pt(PolyTrunc16(p2.h + slope * static_cast<float>(value - p2.v)), value);
    }
    if (p1.h == p2.h)
        return kNoIntersection;
    const float slope = static_cast<float>(p2.v - p1.v) / static_cast<float>(p2.h - p1.h);
    return Pt(value, PolyTrunc16(p2.v + slope * static_cast<float>(value - p2.h)));
}

// Cuts a segment to the frame. False means that no part to draw was found, and the outputs are
// then not set.
bool ObPolygon::GetPinned(Point p1, Point p2, Point& out1, Point& out2)
{
    const SDimension16 f = FrameSize();
    auto inside = [&](Point p) { return p.h >= 0 && p.h < f.width && p.v >= 0 && p.v < f.height; };
    const bool in1 = inside(p1), in2 = inside(p2);
    if (in1 && in2) {
        out1 = p1;
        out2 = p2;
        return true;
    }
    const Point cand[] = {FindIntersection(p1, p2, 0, 0), FindIntersection(p1, p2, 1, static_cast<SInt16>(f.height - 1)),
                          FindIntersection(p1, p2, 2, 0), FindIntersection(p1, p2, 3, static_cast<SInt16>(f.width - 1))};
    // The crossings belong to the endless line, so only those within the segment's own extent are
    // kept.
    const SInt16 loH = std::min(p1.h, p2.h), hiH = std::max(p1.h, p2.h);
    const SInt16 loV = std::min(p1.v, p2.v), hiV = std::max(p1.v, p2.v);
    Point got[2];
    int n = 0;
    for (const Point& c : cand)
        if (n < 2 && inside(c) && c.h >= loH && c.h <= hiH && c.v >= loV && c.v <= hiV)
            got[n++] = c;
    // With one end inside, a single crossing is enough and that end is kept exactly.
    if (in1) {
        if (n < 1)
            return false;
        out1 = p1;
        out2 = got[0];
        return true;
    }
    if (in2) {
        if (n < 1)
            return false;
        out1 = got[0];
        out2 = p2;
        return true;
    }
    if (n < 2)
        return false;
    auto dist2 = [](Point a, Point b) {
        const SInt32 dh = a.h - b.h, dv = a.v - b.v;
        return dh * dh + dv * dv;
    };
    // The crossing nearer to p1 goes first, so the cut segment keeps its direction.
    if (dist2(got[0], p1) < dist2(got[1], p1)) {
        out1 = got[0];
        out2 = got[1];
    } else {
        out1 = got[1];
        out2 = got[0];
    }
    return true;
}

void ObPolygon::DrawPinned(Point p1, Point p2)
{
    Point a, b;
    if (GetPinned(p1, p2, a, b)) {
        sPicGraph.MoveTo(a.h, a.v);
        sPicGraph.LineTo(b.h, b.v);
    }
}

// Draws the outline closed, from the last vertex back to the first. Unpinned it is one continuous
// path, which regions and tints need. Pinned, each edge is cut to the frame by itself and begins
// with its own move, so parts outside leave gaps instead of lines along the border.
void ObPolygon::DrawPoly(SInt16 dh, SInt16 dv, bool pinned)
{
    const SInt32 n = GetNVertices();
    if (n == 0)
        return;
    sPicGraph.InitiatePath();
    const Point p0 = fPoints.GetOffsetMacPoint(0, dh, dv);
    Point prev = p0;
    if (pinned)
        MovePinned(p0);
    else
        sPicGraph.MoveTo(p0.h, p0.v);
    for (SInt32 i = 1; i < n; ++i) {
        const Point p = fPoints.GetOffsetMacPoint(i, dh, dv);
        if (pinned)
            DrawPinned(prev, p);
        else
            sPicGraph.LineTo(p.h, p.v);
        prev = p;
    }
    if (pinned)
        DrawPinned(prev, p0);
    else
        sPicGraph.LineTo(p0.h, p0.v);
    sPicGraph.EndPath();
}

void ObPolygon::Frame(SInt16 dh, SInt16 dv, bool pinned) { DrawPoly(dh, dv, pinned); }

void ObPolygon::FrameRaw()
{
    const SInt32 n = GetNVertices();
    if (n == 0)
        return;
    const Point p0 = GetOffsetRawPoint(0);
    sPicGraph.MoveTo(p0.h, p0.v);
    for (SInt32 i = 1; i < n; ++i) {
        const Point p = GetOffsetRawPoint(i);
        sPicGraph.LineTo(p.h, p.v);
    }
    sPicGraph.LineTo(p0.h, p0.v);
}

// Answers a region that the caller must dispose of, or null when it cannot be made; no exception
// leaves the method. With framed the outline is in frame pixels, without it in raw points, and
// pinned then has no effect.
RgnHandle ObPolygon::MakeRegion(bool framed, bool pinned)
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    // A port of its own: the caller's origin and clip play no part.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(nullptr);
    try {
        sPicGraph.OpenRgn();
        try {
            if (framed)
                Frame(0, 0, pinned);
            else
                FrameRaw();
        } catch (...) {
            // The recording has to be closed even when the drawing fails, since an open region
            // would go on collecting later strokes. The outer handler then restores the port and
            // frees the region.
            sPicGraph.CloseRgn(rgn);
            throw;
        }
        sPicGraph.CloseRgn(rgn);
    } catch (...) {
        SetPort(saved);
        DisposeRgn(rgn);
        return nullptr;
    }
    SetPort(saved);
    return rgn;
}

Rect ObPolygon::OutlineHitBox()
{
    const SInt32 n = fPoints.GetCount();
    if (n == 0)
        return Rect{0, 0, 0, 0};
    Point p = fPoints.GetOffsetMacPoint(0);
    SInt32 top = p.v, left = p.h, bottom = p.v, right = p.h;
    for (SInt32 i = 1; i < n; ++i) {
        p = fPoints.GetOffsetMacPoint(i);
        top = std::min<SInt32>(top, p.v);
        left = std::min<SInt32>(left, p.h);
        bottom = std::max<SInt32>(bottom, p.v);
        right = std::max<SInt32>(right, p.h);
    }
    // A pixel of slack each way: the region's edge pixels round either way.
    auto clamp16 = [](SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); };
    // PtInRect leaves out the right and bottom sides, so 2 is added there for one pixel of slack:
    // vertices from h 10 to 20 give 9 to 22, which accepts 9 to 21. The clamp keeps points near
    // the 16-bit limits from wrapping round.
    return Rect{clamp16(top - 1), clamp16(left - 1), clamp16(bottom + 2), clamp16(right + 2)};
}

bool ObPolygon::Hit(Point p)
{
    // A handle reaches beyond the outline, so it is tested before the box below can rule the point
    // out.
    if (GetSelect() && PointToHandleIndex(p) != -1)
        return true;
    // Building the region is the cost of a hit test; most points are far away.
    const Rect box = OutlineHitBox();
    if (!::PtInRect(p, &box))
        return false;
    RgnHandle rgn = MakeRegion(true, false);
    if (!rgn)
        return false;
    const bool in = PtInRgn(p, rgn);
    DisposeRgn(rgn);
    return in;
}

SInt16 ObPolygon::PtInDrawObjectHandle(Point p)
{
    // Answers 1 for a vertex, 5 for the body and 0 for a miss. Selection plays no part in the
    // vertex test, unlike in Hit. The vertices of a referential gate cannot be grabbed, so a point
    // on one counts as body or miss.
    if (PointToHandleIndex(p) != -1 && (!fGate || !PolygonGateService::Get().IsReferential(fGate)))
        return 1;
    return Hit(p) ? 5 : 0;
}

void ObPolygon::DrawHandles()
{
    StColorPenState saved;
    sPicGraph.PenNormal();
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const Point p = fPoints.GetOffsetMacPoint(i);
        Rect r{static_cast<SInt16>(p.v - 3), static_cast<SInt16>(p.h - 3), static_cast<SInt16>(p.v + 3),
               static_cast<SInt16>(p.h + 3)};
        DrawHandle(r);
    }
}

void ObPolygon::DrawVertexInfo(RGBColor& color)
{
    StColorPenState saved;
    sPicGraph.PenNormal();
    TextTraitsRecord traits{};
    if (PreferencesService::Get().TextTraits(GetPrefsSource(), "GW_GraphGateFrequencyTextTraits", traits)) {
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextFace(traits.style);
        sPicGraph.TextSize(traits.size);
    }
    sPicGraph.RGBForeColor(&color);
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const Point p = fPoints.GetOffsetMacPoint(i);
        SString number;
        // Vertices are numbered from 1 for display, one above their index.
        number.Assign(i + 1);
        number.DrawTextCentered(static_cast<short>(p.h + 4), static_cast<short>(p.v - 4), 0, 0);
    }
}

void ObPolygon::DrawOffsetLine()
{
    if (!PrefOn(GetPrefsSource(), "GW_ShowGateOffsetLine"))
        return;
    SInt16 offH, offV;
    GetMacComputationalOffset(offH, offV);
    const Point c = Center();
    if (offH != 0 || offV != 0) {
        StColorPenState saved;
        // With an override the colour already set in the port is kept; otherwise the arrow takes
        // the fill colour.
        if (!fColorOverridden) {
            const RGBColor fill = GetFillColor();
            sPicGraph.RGBForeColor(&fill);
        }
        sPicGraph.PenSize(2, 2);
        DrawArrow(c, Pt(c.h + offH, c.v + offV), sPolyArrowRadius, sPolyArrowAngle, false);
    }
    SString text, xName, yName;
    if (!fGate || !PolygonGateService::Get().GetTethering(fGate, text, xName, yName))
        return;
    std::vector<SString> fields(1);
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char ch = text.Data()[i];
        if (ch == '\t')
            fields.emplace_back();
        else
            fields.back().Append(ch);
    }
    // Text with too few fields reads as empty strings beyond its end, so the comparisons need no
    // length check.
    auto field = [&](size_t k) { return k < fields.size() ? fields[k] : SString(); };
    SString dxText, dyText;
    // Fields 1 and 3 are axis names, and 2 and 4 the distances that belong to them, in either
    // order. Fields X, 10, Y, 20 on a graph of X by Y give dx 10 and dy 20; on a graph of Y by X
    // they give 20 and 10. Names that fit neither way leave both at 0.
    if (field(1).IsEqual(xName) && field(3).IsEqual(yName)) {
        dxText = field(2);
        dyText = field(4);
    } else if (field(3).IsEqual(xName) && field(1).IsEqual(yName)) {
        dxText = field(4);
        dyText = field(2);
    }
    float dx = 0, dy = 0;
    if (!dxText.IsBlank())
        dxText.CopyTo(dx);
    if (!dyText.IsBlank())
        dyText.CopyTo(dy);
    const SDimension16 f = FrameSize();
    StColorPenState saved;
    // The distances are in 256ths of the frame, so a dx of 64 in a frame of 512 is 128 pixels.
    // Subtracting dx and adding dy, with v growing downward, makes the arrow run against the
    // stored distance.
    DrawDashedArrow(2, 2, c, Pt(PolyTrunc16(c.h - dx * f.width / 256), PolyTrunc16(c.v + dy * f.height / 256)),
                    sPolyArrowRadius, sPolyArrowAngle, false, 6, 4);
}

void ObPolygon::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StPicGroup group(true);
    StColorPenState saved;
    sPicGraph.PenNormal();
    sPicGraph.PenSize(penSize, penSize);
    // Set before DrawOffsetLine, which reads it. The passed colour replaces only undefined
    // colours: a polygon with colours of its own keeps them. The flag also implies that color is
    // not null, which the later uses rely on.
    fColorOverridden = color && !SameRGBColor(*color, gColorOfNoFill);
    RGBColor fill = GetFillColor();
    if (fColorOverridden && !fColorDefined)
        fill = *color;
    // The offset line and the handles are drawn before the clip is set, so they may show outside
    // the clip rectangle.
    DrawOffsetLine();
    if (GetSelect())
        DrawHandles();

    StClipRgnState clip;
    if (GetClipping())
        clip.ClipToIntersection(GetClipRect());

    ObDrawView* view = GetDrawView();
    // The tint is left out when printing and when the view forbids it; a polygon without a view
    // may be tinted, against a white background.
    if (GetTinting() && !GetPrinting() && (!view || view->AllowTinting())) {
        RGBColor tint = fill;
        SInt16 level = 0;
        ComputeTintParameters(level, tint, view ? view->GetBackgroundColor() : RGBColor{65535, 65535, 65535});
        const SDimension16 f = FrameSize();
        Rect frame{0, 0, f.height, f.width};
        auto pic = std::make_unique<Pic>();
        {
            StPicOpen open(pic.get(), frame);
            // The outline is recorded unpinned to stay a closed shape where it leaves the frame.
            // The scope ends the recording before the picture is used below.
            DrawPoly(dh, dv, false);
        }
        sPicGraph.TintRegionBasedOnPic(pic.get(), frame, !GetNegation(), tint, level);
        if (!GetNegation()) {
            TSArray<Point> list;
            GetRawDrawingList(list);
            sPicGraph.TintPolygon(fill, list);
        }
    }

    RGBColor line = GetLineColor();
    // A line in the no-fill colour is drawn black so that the outline can be seen. An override,
    // tested afterwards, takes precedence over the black.
    if (SameRGBColor(line, gColorOfNoFill))
        line = RGBColor{0, 0, 0};
    if (fColorOverridden && !fColorDefined)
        line = *color;
    sPicGraph.RGBForeColor(&line);
    // The visible outline comes last, over the tint, and is cut to the frame.
    DrawPoly(dh, dv, true);
}

// ---- editing ----------------------------------------------------------------------------

namespace {

// The view's frame in port coordinates (the rubber bands stay inside it).
Rect PortFrameOf(ObDrawView* view)
{
    SPoint32 loc{0, 0};
    view->GetFrameLocation(loc);
    const SDimension16 size = view->GetFrameSize();
    return Rect{static_cast<SInt16>(loc.v), static_cast<SInt16>(loc.h), static_cast<SInt16>(loc.v + size.height),
                static_cast<SInt16>(loc.h + size.width)};
}

// The gray exclusive-or pen of rubber bands: drawing twice erases.
void RubberBandPen()
{
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    PenMode(patXor);
    PenSize(1, 1);
}

// Follows the mouse until the button goes up: each new position, pinned
// into the frame, goes to moved(previous, now) under a clip to the frame.
// Answers the last position.
template <class F>
Point FollowMouse(ObDrawView* view, const Rect& frame, Point start, F moved)
{
    Point last = start;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    // The result is tested only after the position has been handled, so the place where the button
    // went up still counts.
    while (result != kMouseTrackingMouseUp) {
        Point mouse;
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        mouse = PinRectPoint(&frame, mouse);
        if (mouse == last)
            continue;
        {
            // The clip lasts for the callback alone; TrackingFeedback runs after it has been
            // restored.
            StClipRgnState clip;
            clip.ClipToIntersection(frame);
            moved(last, mouse);
        }
        last = mouse;
        view->TrackingFeedback();
    }
    return last;
}

void RubberLines(const std::vector<Point>& from, Point to)
{
    for (const Point& p : from) {
        MoveTo(p.h, p.v);
        LineTo(to.h, to.v);
    }
}

}  // namespace

// Drags the vertex at where, along with each linked polygon that has a vertex there. The band runs
// from the moving point to the neighbouring vertices; when the button goes up all partners get the
// same point, so shared corners stay shared. A point on no vertex moves nothing.
void ObPolygon::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* displayer,
                      TSArray<ObPolygon*>* linked)
{
    const SInt32 n = GetNVertices();
    if (n == 0 || !view)
        return;
    // Shift drags a four-cornered shape as a rectangle; holding Option as well keeps the free drag
    // of one vertex.
    if (n == 4 && ShiftKeyIsDown() && !OptionKeyIsDown()) {
        TrackRect(where, view, displayer);
        return;
    }
    // No linked list is an empty one.
    TSArray<ObPolygon*> none;
    TSArray<ObPolygon*>& others = linked ? *linked : none;
    const bool quads = PolysWithThisAreQuads(&others);
    // The arms of quadrants end far outside the frame. They are first shortened to the frame's
    // edge, so that the band runs to points that can be seen, and are lengthened again after the
    // drag.
    if (quads) {
        AdjustQuadToEdges();
        for (SInt32 j = 0; j < others.GetCount(); ++j)
            others[j]->AdjustQuadToEdges();
    }
    const SInt32 h0 = PointToHandleIndex(where);
    if (h0 == -1)
        return;
    // Linked polygons without a vertex at the point take no part.
    std::vector<std::pair<ObPolygon*, SInt32>> partners;
    for (SInt32 j = 0; j < others.GetCount(); ++j)
        if (ObPolygon* o = others[j])
            if (const SInt32 h = o->PointToHandleIndex(where); h != -1)
                partners.emplace_back(o, h);

    Point g = GetMacPoint(h0);
    // Adding n before the remainder avoids a negative index: for vertex 0 of 4 the previous one is
    // 3.
    std::vector<Point> neighbours = {GetMacPoint((n + h0 - 1) % n), GetMacPoint((h0 + 1) % n)};
    for (auto& [o, h] : partners) {
        const SInt32 m = o->GetNVertices();
        // A neighbour shared by two polygons is kept once. Drawn twice with the exclusive-or pen,
        // its line would erase itself.
        for (const Point p : {o->GetMacPoint((m + h - 1) % m), o->GetMacPoint((h + 1) % m)})
            if (std::none_of(neighbours.begin(), neighbours.end(), [&](Point q) { return p == q; }))
                neighbours.push_back(p);
    }

    const Rect frame = PortFrameOf(view);
    view->LocalToPortPoint(g);
    for (Point& p : neighbours)
        view->LocalToPortPoint(p);
    StColorPenState pen;
    {
        StClipRgnState clip;
        clip.ClipToIntersection(frame);
        RubberBandPen();
        RubberLines(neighbours, g);
    }
    Point last = FollowMouse(view, frame, g, [&](Point previous, Point now) {
        RubberLines(neighbours, previous);   // erases
        RubberLines(neighbours, now);
    });
    {
        StClipRgnState clip;
        clip.ClipToIntersection(frame);
        RubberLines(neighbours, last);
    }

    // The drag ran in port coordinates, while the points are set in the view's local ones.
    view->PortToLocalPoint(last);
    fPoints.SetMacPoint(h0, last);
    if (quads)
        AdjustQuadBeyondEdges();
    UpdateBounds();
    for (auto& [o, h] : partners) {
        o->fPoints.SetMacPoint(h, last);
        if (quads)
            o->AdjustQuadBeyondEdges();
        o->UpdateBounds();
    }
    ObDrawList molded;
    molded.Append(this);
    for (auto& [o, h] : partners)
        molded.Append(o);
    TSArray<ObPolygon*> changed;
    molded.MoldPolygons(changed);
}

void ObPolygon::TrackRect(Point where, ObDrawView* view, SCaptionValueDisplayer* /*displayer*/)
{
    const SInt32 n = GetNVertices();
    const SInt32 k = PointToHandleIndex(where);
    if (k == -1 || n == 0 || !view)
        return;
    // The corner two steps on is the opposite one and stays fixed while the grabbed corner moves.
    Point g = GetMacPoint(k), o = GetMacPoint((k + 2) % n), click = where;
    const Rect frame = PortFrameOf(view);
    view->LocalToPortPoint(g);
    view->LocalToPortPoint(o);
    view->LocalToPortPoint(click);
    view->TrackingFeedback();
    Rect band;
    Pt2Rect(g, o, &band);
    StColorPenState pen;
    {
        StClipRgnState clip;
        clip.ClipToIntersection(frame);
        RubberBandPen();
        FrameRect(&band);
    }
    FollowMouse(view, frame, g, [&](Point, Point now) {
        // A click may be a few pixels off the vertex. Skipping the click point keeps the first
        // band, so a click without a drag does not pull the corner to the mouse.
        if (now == click)
            return;
        FrameRect(&band);   // erases
        Pt2Rect(now, o, &band);
        FrameRect(&band);
    });
    {
        StClipRgnState clip;
        clip.ClipToIntersection(frame);
        FrameRect(&band);
    }
    Pattern black;
    GetQDGlobalsBlack(&black);
    PenPat(&black);
    PenMode(patCopy);

    Point p1 = Pt(band.left, band.top), p2 = Pt(band.right, band.bottom);
    // Less than 2 pixels in either direction is widened to 2, so a drag onto the opposite corner
    // cannot leave a shape without extent.
    if (band.right - band.left < 2)
        p2.h = static_cast<SInt16>(p1.h + 2);
    if (band.bottom - band.top < 2)
        p2.v = static_cast<SInt16>(p1.v + 2);
    view->PortToLocalPoint(p1);
    view->PortToLocalPoint(p2);
    fPoints.SetFourFromTwoMacPoints(p1, p2);
    UpdateBounds();
}

SInt32 ObPolygon::FindPointOnSegment(Point p)
{
    const SInt32 n = GetNVertices();
    SInt32 best = -1;
    float bestDistance = 0;
    for (SInt32 i = 0; i < n; ++i) {
        Point a = GetMacPoint(i), b = GetMacPoint(i + 1 == n ? 0 : i + 1), q;
        if (!FindNearestPointOnSegment(a, b, p, q))
            continue;
        const float d = PointDistance(p, q);
        // The edge has to pass within 8 pixels of p, and the nearest point must lie more than 3
        // from both ends, where a vertex would be meant instead. Of equally near edges the first
        // is kept; -1 means none. Edge i starts at vertex i, and the last one closes the outline.
        if (PointDistance(a, q) > 3 && PointDistance(b, q) > 3 && d < 8 && (best == -1 || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void ObPolygon::CreateVertex(SInt32 edge, Point p)
{
    const SInt32 n = GetNVertices();
    if (edge < 0 || edge >= n)
        return;
    Point a = GetMacPoint(edge), b = GetMacPoint(edge + 1 == n ? 0 : edge + 1), q;
    if (!FindNearestPointOnSegment(a, b, p, q))
        return;
    // The points are copied before the buffer is made one larger, and all are written again
    // afterwards, so nothing depends on what CreateBuffer keeps.
    std::vector<Point> saved(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k)
        saved[static_cast<size_t>(k)] = GetMacPoint(k);
    fPoints.CreateBuffer(n + 1);
    // Vertices up to the start of the edge keep their index and later ones move up by one. With 4
    // vertices and edge 1, 0 and 1 stay, 2 and 3 become 3 and 4, and the new vertex gets 2.
    for (SInt32 k = 0; k < n; ++k)
        fPoints.SetMacPoint(k <= edge ? k : k + 1, saved[static_cast<size_t>(k)]);
    fPoints.SetMacPoint(edge + 1, q);
}

// Pulls vertices of this polygon onto nearby ones of the other, which is not changed. Each round
// takes the closest remaining pair and removes both, so a vertex is matched at most once. True
// only if a vertex really moved.
bool ObPolygon::MoldPolygonTo(ObPolygon* other)
{
    if (!other)
        return false;
    std::vector<PointIdx> A, B;
    for (SInt32 i = 0; i < GetNVertices(); ++i)
        A.push_back(PointIdx{GetMacPoint(i), static_cast<SInt16>(i)});
    for (SInt32 i = 0; i < other->GetNVertices(); ++i)
        B.push_back(PointIdx{other->GetMacPoint(i), static_cast<SInt16>(i)});
    bool moved = false;
    while (!A.empty() && !B.empty()) {
        float best = 100000;
        size_t bk = 0, bl = 0;
        for (size_t k = 0; k < A.size(); ++k)
            for (size_t l = 0; l < B.size(); ++l) {
                const float d = PointDistance(A[k].pt, B[l].pt);
                if (d < best) {
                    best = d;
                    bk = k;
                    bl = l;
                }
            }
        // The closest pair left is already too far apart, so all the others are as well.
        if (best >= 15)
            break;
        // Vertices that coincide are used up without counting as a move.
        if (best > 0) {
            fPoints.SetMacPoint(A[bk].index, B[bl].pt);
            moved = true;
        }
        A.erase(A.begin() + static_cast<std::ptrdiff_t>(bk));
        B.erase(B.begin() + static_cast<std::ptrdiff_t>(bl));
    }
    if (moved)
        UpdateBounds();
    return moved;
}

bool ObPolygon::PossibleQuad(ObPolygon* other)
{
    if (!other || other->GetNVertices() != 4)
        return false;
    SInt32 outside = 0;
    for (SInt32 i = 0; i < 4; ++i)
        if (!InsideRawFrame(other->GetRawPoint(i)))
            ++outside;
    // A quadrant has just its centre corner in the frame and the other three outside.
    return outside == 3;
}

bool ObPolygon::PolysWithThisAreQuads(TSArray<ObPolygon*>* others)
{
    // Four quadrants make a set, so the list must hold exactly three besides this one.
    if (!others || others->GetCount() != 3 || !PossibleQuad(this))
        return false;
    for (SInt32 i = 0; i < 3; ++i)
        if (!PossibleQuad((*others)[i]))
            return false;
    return true;
}

void ObPolygon::AdjustQuadToEdges()
{
    if (GetNVertices() != 4)
        return;
    // The corner inside the frame is the centre. The two beside it are drawn in to the frame's
    // edge; the one opposite stays far outside, where AdjustQuadBeyondEdges needs it as the mark
    // to extend back to.
    SInt32 c = -1;
    for (SInt32 i = 0; i < 4 && c < 0; ++i)
        if (InsideRawFrame(GetRawPoint(i)))
            c = i;
    if (c < 0)
        return;
    const Point center = GetRawPoint(c);
    for (SInt32 k : {(c + 1) % 4, (c + 3) % 4})
        fPoints.SetRawPoint(k, FindIntersectionWithFrame(center, GetRawPoint(k)));
}

void ObPolygon::AdjustQuadBeyondEdges()
{
    if (GetNVertices() != 4)
        return;
    SInt32 a = -1;
    for (SInt32 i = 0; i < 4 && a < 0; ++i)
        if (!InsideRawFrame(GetRawPoint(i)))
            a = i;
    if (a < 0)
        return;
    // The corner opposite the far one is the centre. The two between them are pushed outward along
    // their lines from the centre until they are level with the far corner.
    const SInt32 c = (a + 2) % 4;
    const Point center = GetRawPoint(c), far = GetRawPoint(a);
    for (SInt32 k : {(c + 1) % 4, (c + 3) % 4})
        fPoints.SetRawPoint(k, ExtrapolateToOriginal(center, GetRawPoint(k), far));
}

Point ObPolygon::FindIntersectionWithFrame(Point inside, Point outside)
{
    const SInt16 edges[4][2] = {{0, 0}, {1, 255}, {2, 0}, {3, 255}};
    for (const auto& e : edges) {
        const Point pt = FindIntersection(inside, outside, e[0], e[1]);
        if (!InsideRawFrame(pt))
            continue;
        // The line also meets the frame on the side away from the outside point. From (100, 80) to
        // (500, 80) the left edge gives (0, 80), which is not between the two points and is passed
        // over; the right edge gives (255, 80).
        const bool along = e[0] <= 1
                               ? pt.v >= std::min(inside.v, outside.v) && pt.v <= std::max(inside.v, outside.v)
                               : pt.h >= std::min(inside.h, outside.h) && pt.h <= std::max(inside.h, outside.h);
        if (along)
            return pt;
    }
    AssertMsg_(false,
               "InsideRawFrame(pt) and INRANGE(pt.h, MIN(inside.h, outside.h), MAX(inside.h, outside.h))");
    return inside;
}

Point ObPolygon::ExtrapolateToOriginal(Point a, Point b, Point c)
{
    // b on the same vertical (or horizontal) as a has no slope to follow:
    // the far corner's coordinate is the best answer then.
    if (b.h < 2 || b.h > 254) {
        if (b.h == a.h)
            return Pt(c.h, b.v);
        const float v = a.v + static_cast<float>(b.v - a.v) * static_cast<float>(c.h - a.h) / static_cast<float>(b.h - a.h);
        return Pt(c.h, PolyTrunc16(v));
    }
    if (b.v == a.v)
        return Pt(b.h, c.v);
    const float h = a.h + static_cast<float>(b.h - a.h) * static_cast<float>(c.v - a.v) / static_cast<float>(b.v - a.v);
    return Pt(PolyTrunc16(h), c.v);
}

// ---- storage ----------------------------------------------------------------------------

void ObPolygon::PutSelf(SHandleStream* stream, Handle /*milestones*/)
{
    ObDraw::PutSelf(stream, nullptr);
    // Points, colour flag and offset have to keep this order, in which the stream constructor
    // reads them. The offset goes out in 256ths, without conversion.
    stream->PutScalePointSet(fPoints);
    stream->PutByte(fColorDefined ? 1 : 0);
    stream->PutPoint(fAnnotationOffset);
}

void ObPolygon::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
    element->Add(XMLAttr_OP_ColorDefined, fColorDefined, false);
    element->Add(XMLAttr_OP_AnnotationOffset, fAnnotationOffset, Point{0, 0});
    SInt16 h, v;
    // The point set's offset and scale factors are stored beside the vertices, because
    // GetScalePoint gives the vertices to the file separately from them.
    fPoints.GetRawComputationalOffset(h, v);
    element->Add(XMLAttr_OP_ComputeOffsetH, SInt32(h), SInt32(0));
    element->Add(XMLAttr_OP_ComputeOffsetV, SInt32(v), SInt32(0));
    float sx, sy;
    fPoints.GetScalers(sx, sy);
    element->Add(XMLAttr_OP_ComputeScalerH, double(sx), 1.0);
    element->Add(XMLAttr_OP_ComputeScalerV, double(sy), 1.0);
    auto polygon = std::make_unique<SXMLElement>(SString(XMLElem_OP_Polygon), GetNVertices());
    for (SInt32 i = 0; i < GetNVertices(); ++i) {
        const FloatPoint p = fPoints.GetScalePoint(i);
        auto vertex = std::make_unique<SXMLElement>(SString(XMLElem_OP_Vertex), 0);
        vertex->Add(XMLAttr_OP_VertexH, double(p.x));
        vertex->Add(XMLAttr_OP_VertexV, double(p.y));
        // The smart pointer frees the vertex if one of the calls before this fails; here it passes
        // to the polygon element.
        polygon->AddElement(vertex.release());
    }
    element->AddElement(polygon.release());
}

// The limit itself is still allowed, and a polygon without vertices passes.
bool ObPolygon::VerticesWithin(double limit) const
{
    for (SInt32 i = 0; i < fPoints.GetCount(); ++i) {
        const FloatPoint p = fPoints.GetScalePoint(i);
        // Written so that NaN fails too. A subnormal vertex is no place
        // anyone can draw or type: only damage makes one.
        for (const float v : {p.x, p.y})
            if (!(std::fabs(v) <= limit) || std::fpclassify(v) == FP_SUBNORMAL)
                return false;
    }
    return true;
}

void ObPolygon::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObDraw::StreamSelfFromXML(element, context);
    element->Get(XMLAttr_OP_ColorDefined, fColorDefined, false);
    element->Get(XMLAttr_OP_AnnotationOffset, fAnnotationOffset, Point{0, 0});
    SInt32 h = 0, v = 0;
    GetWholeNumber(element, XMLAttr_OP_ComputeOffsetH, h, 0);
    GetWholeNumber(element, XMLAttr_OP_ComputeOffsetV, v, 0);
    // Numbers too large for 16 bits are pinned, not wrapped: 70000 becomes 32767.
    fPoints.SetRawComputationalOffset(PolyTrunc16(h), PolyTrunc16(v));
    double sx = 1, sy = 1;
    GetWholeNumber(element, XMLAttr_OP_ComputeScalerH, sx, 1.0);
    GetWholeNumber(element, XMLAttr_OP_ComputeScalerV, sy, 1.0);
    fPoints.SetScalers(static_cast<float>(sx), static_cast<float>(sy));
    SXMLElement* polygon = element->GetFirstElement(XMLElem_OP_Polygon);
    // Without a polygon element the points stay as they are; only the offset and the scale factors
    // have been replaced.
    if (!polygon)
        return;
    std::vector<FloatPoint> points;
    SXMLElement* vertex = nullptr;
    while (polygon->GetNextUnreadElement(XMLElem_OP_Vertex, vertex) && vertex) {
        // Both coordinates are always written: a missing one, like one that
        // is no number, is damage, never a vertex at 0.
        double x = 0, y = 0;
        GetRequiredNumber(vertex, XMLAttr_OP_VertexH, x);
        GetRequiredNumber(vertex, XMLAttr_OP_VertexV, y);
        points.push_back(FloatPoint{static_cast<float>(x), static_cast<float>(y)});
    }
    // The vertices are gathered first and set in one go, so a failure at a damaged vertex leaves
    // the old points in place. The bounds are not worked out again here.
    fPoints.SetScalePoints(points.data(), static_cast<SInt32>(points.size()), true);
}
