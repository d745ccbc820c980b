/*
 * Draws, measures, hit-tests and drags two kinds of ellipse, both stored as polygon vertices. The
 * tilted kind has four vertices, the ends of one axis and then of the other; length, angle and
 * centre are computed afresh from them for each use. Its outline is a run of short straight lines,
 * and the drawing and the point and segment lists take it from the same shape calculation. The
 * upright kind keeps two opposite corners of its box and leaves the curve to the oval call. A drag
 * draws its feedback twice to erase it, then stores new vertices and finally updates the bounds
 * from them.
 */
#include "SClass/ObjectDrawing/ObEllipse.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kRightAngle = 1.57079632675;
// One sixtieth of a turn for each point. With 61 points, numbered 0 to 60, the last one returns to
// the direction of the first.
constexpr float kOutlineStep = 0.016666668f;
constexpr double kTwoPi = 6.283185307;
constexpr SInt32 kOutlinePoints = 61;

SInt16 EllipseTrunc16(double x)
{
    // Goes through 32 bits first, so the fraction is cut toward zero before the value is narrowed:
    // 12.9 gives 12 and -3.7 gives -3.
    return static_cast<SInt16>(static_cast<SInt32>(x));
}

// The shape of an outline: semi-axes along and across the major axis.
struct OutlineShape {
    float sb;     // half the major axis
    float e2;     // squared eccentricity
    float q;      // 1 - e2
    float theta;  // angle of the major axis

    // False for an ellipse that has no outline: an axis of length 0 (or
    // below), or values that are not numbers. The larger axis is the major.
    bool Make(float minor, float major, float angle)
    {
        // This test comes before the comparisons because those are false for a value that is not a
        // number, so such a value could slip past the ordering. On any refusal the fields are left
        // unset, and Offset must not be called.
        if (!std::isfinite(minor) || !std::isfinite(major) || !std::isfinite(angle)) return false;
        // The eccentricity below needs the longer axis as the major one; otherwise 1 - ratio would
        // be negative and its root not a number. Swapping the lengths alone would turn the figure,
        // so the angle moves a quarter turn with them.
        if (minor > major) {
            std::swap(minor, major);
            angle = static_cast<float>(angle + kRightAngle);
        }
        if (!(minor > 0.0f) || !(major > 0.0f)) return false;
        const float sa = minor * 0.5f;
        sb = major * 0.5f;
        // Axes of 60 and 100 give half axes 30 and 50, a ratio of 0.36, e2 of 0.64 and q of 0.36.
        // A circle gives a ratio of 1 and e2 of 0, which makes the radius constant.
        const float ratio = (sa * sa) / (sb * sb);
        const float e = static_cast<float>(std::sqrt(static_cast<double>(1.0f - ratio)));
        e2 = e * e;
        q = 1.0f - e2;
        theta = angle;
        return true;
    }

    // Outline point i (0 .. 60) relative to the centre, each coordinate
    // truncated toward zero.
    void Offset(SInt32 i, SInt32& dh, SInt32& dv) const
    {
        const float phi = static_cast<float>(static_cast<float>(i) * kOutlineStep * kTwoPi);
        const float psi = phi + theta;
        const double c = std::cos(static_cast<double>(phi));
        // Polar form of an ellipse about its centre, with phi measured from the major axis. For
        // axes 100 and 60, point 0 has c = 1 and r = sqrt(0.36 / 0.36) x 50 = 50, while point 15,
        // a quarter turn on, has c near 0 and r = 0.6 x 50 = 30. The tilt enters only afterwards,
        // through psi.
        const float r = static_cast<float>(std::sqrt(static_cast<double>(q) / (1.0 - c * e2 * c)) * sb);
        dh = static_cast<SInt32>(static_cast<float>(r * std::cos(static_cast<double>(psi))));
        dv = static_cast<SInt32>(static_cast<float>(r * std::sin(static_cast<double>(psi))));
    }
};


float Distance(float h0, float v0, float h1, float v1)
{
    return std::sqrt((h0 - h1) * (h0 - h1) + (v0 - v1) * (v0 - v1));
}

// A refused stored shape: the operations read vertices it does not have.
void RequireVertices(const ObPolygon& shape, SInt32 n)
{
    // The qualified call takes the polygon's own count and bypasses any override, so the check
    // concerns the vertices really held.
    if (shape.ObPolygon::GetNVertices() != n) Throw_(err_BadStreamData);
}

}  // namespace

// ---- ObTrueEllipse ---------------------------------------------------------------------

ObTrueEllipse::ObTrueEllipse() : ObPolygon(kObTrueEllipseType)
{
    InitObTrueEllipse();
}

ObTrueEllipse::ObTrueEllipse(ObDrawView* view) : ObPolygon(view)
{
    InitObTrueEllipse();
}

ObTrueEllipse::ObTrueEllipse(SHandleStream& stream) : ObPolygon(stream)
{
    InitObTrueEllipse();
    // The check can only follow the base constructor, which has read the vertices by then. Four
    // are required because points 0 and 1 end one axis and points 2 and 3 the other.
    RequireVertices(*this, 4);
}

void ObTrueEllipse::InitObTrueEllipse()
{
    SetType(static_cast<SInt32>(kObTrueEllipseType));
}

void ObTrueEllipse::StreamSelfToXML(SXMLElement* element)
{
    ObPolygon::StreamSelfToXML(element);
}

void ObTrueEllipse::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObPolygon::StreamSelfFromXML(element, context);
    RequireVertices(*this, 4);
}

void ObTrueEllipse::ComputeAxisValues(float& major, float& minor, float& theta, FloatPoint& centre, bool raw,
                                      SInt16 dh, SInt16 dv) const
{
    // With fewer than four points the results stay zero, and OutlineShape::Make then refuses the
    // shape, so the drawing callers need no count check of their own.
    major = minor = theta = 0.0f;
    centre = FloatPoint{0.0f, 0.0f};
    if (fPoints.GetCount() < 4) return;
    Point p[4];
    for (SInt32 i = 0; i < 4; ++i) p[i] = raw ? fPoints.GetOffsetRawPoint(i) : fPoints.GetOffsetMacPoint(i, dh, dv);
    // The first pair is called major by its position, not by its length; after uneven scaling it
    // may be the shorter one. Callers that depend on the order must swap, as Make and
    // IsPointInEllipse do.
    major = Distance(p[0].h, p[0].v, p[1].h, p[1].v);
    minor = Distance(p[2].h, p[2].v, p[3].h, p[3].v);
    // The angle points from point 1 toward point 0, with v growing downward as in the drawing. The
    // centre keeps its half pixel: ends at 10 and 15 give 12.5.
    theta = static_cast<float>(std::atan2(static_cast<double>(p[0].v - p[1].v), static_cast<double>(p[0].h - p[1].h)));
    centre.x = p[0].h + static_cast<float>(p[1].h - p[0].h) * 0.5f;
    centre.y = p[0].v + static_cast<float>(p[1].v - p[0].v) * 0.5f;
}

// Takes minor before major, the reverse of ComputeAxisValues. Both are plain floats, so exchanged
// arguments would compile and turn the ellipse by a right angle.
void ObTrueEllipse::DrawTrueEllipse(const Point& centre, float minor, float major, float theta, Rect* clip)
{
    OutlineShape shape;
    if (!shape.Make(minor, major, theta)) return;
    sPicGraph.InitiatePath();
    Point first{}, last{};
    for (SInt32 i = 0; i < kOutlinePoints; ++i) {
        SInt32 dh, dv;
        shape.Offset(i, dh, dv);
        const Point pt{static_cast<SInt16>(dv + centre.v), static_cast<SInt16>(dh + centre.h)};
        // A point outside the clip is moved to instead of drawn to, which leaves out the segment
        // leading to it. The pen still follows, so the next inside point is joined from the right
        // place. Point 0 has to be a move because nothing precedes it.
        if ((clip != nullptr && !PtInRect(pt, clip)) || i == 0)
            sPicGraph.MoveTo(pt.h, pt.v);
        else
            sPicGraph.LineTo(pt.h, pt.v);
        if (i == 0) first = pt;
        last = pt;
    }
    // Rounding in the angle and the truncation can leave point 60 a pixel away from point 0; this
    // line closes that gap.
    if (first != last) sPicGraph.LineTo(first.h, first.v);
    sPicGraph.EndPath();
}

void ObTrueEllipse::DrawTrueEllipse(const FloatPoint& centre, float minor, float major, float theta, Rect* clip)
{
    const Point c{EllipseTrunc16(centre.y), EllipseTrunc16(centre.x)};
    DrawTrueEllipse(c, minor, major, theta, clip);
}

void ObTrueEllipse::DrawDefaultEllipse(const Point& p, const Point& q, Rect* clip)
{
    // The two points are the ends of the major axis, and the minor axis follows from the default
    // ratio. Equal arguments give equal pixels, which is what lets a caller erase the figure in
    // exclusive-or by repeating the call.
    const Point centre{static_cast<SInt16>(p.v + (q.v - p.v) / 2), static_cast<SInt16>(p.h + (q.h - p.h) / 2)};
    const float major = Distance(p.h, p.v, q.h, q.v);
    const float theta = static_cast<float>(std::atan2(static_cast<double>(p.v - q.v), static_cast<double>(p.h - q.h)));
    DrawTrueEllipse(centre, major * kDefaultAspectRatio, major, theta, clip);
}

void ObTrueEllipse::AddMinorVertices(Point* pts)
{
    // The array needs room for four points, of which the first two are read. They are reordered so
    // that the higher one on screen comes first; at equal heights they change places.
    const bool firstHigher = pts[0].v < pts[1].v;
    const Point P = firstHigher ? pts[0] : pts[1];
    const Point Q = firstHigher ? pts[1] : pts[0];
    pts[0] = P;
    pts[1] = Q;
    const SInt32 ch = P.h + (Q.h - P.h) / 2, cv = P.v + (Q.v - P.v) / 2;
    const float theta = static_cast<float>(std::atan2(static_cast<double>(P.v - Q.v), static_cast<double>(P.h - Q.h)));
    const float phi = static_cast<float>(theta + kRightAngle);
    const float len = Distance(P.h, P.v, Q.h, Q.v) * kDefaultAspectRatio;
    pts[2].h = EllipseTrunc16(std::cos(static_cast<double>(phi)) * len * 0.5 + ch);
    pts[2].v = EllipseTrunc16(std::sin(static_cast<double>(phi)) * len * 0.5 + cv);
    // The fourth point is mirrored from the already truncated third, not computed by itself, so
    // both lie at the same distance from the whole-number centre: with ch = 50 and a third point
    // at 62, the fourth is at 38.
    pts[3].h = static_cast<SInt16>(2 * ch - pts[2].h);
    pts[3].v = static_cast<SInt16>(2 * cv - pts[2].v);
}

void ObTrueEllipse::TrackedAxes(const FloatPoint start[4], SInt16 handle, FloatPoint pt, FloatPoint out[4])
{
    const FloatPoint C{start[0].x + (start[1].x - start[0].x) * 0.5f, start[0].y + (start[1].y - start[0].y) * 0.5f};
    const bool majorGrabbed = handle == 0 || handle == 1;
    // F1 and F2 are the ends of the axis that is not held; its length survives the drag unchanged,
    // whichever role it ends up in.
    const FloatPoint F1 = majorGrabbed ? start[2] : start[0];
    const FloatPoint F2 = majorGrabbed ? start[3] : start[1];
    const float fixedLength = Distance(F1.x, F1.y, F2.x, F2.y);
    // The centre stays put, so the pointer's distance from it is half the new axis. The floor of 1
    // keeps the axis from vanishing when the pointer is on the centre.
    const float L = static_cast<float>(std::max(2.0 * Distance(pt.x, pt.y, C.x, C.y), 1.0));
    auto across = [&C](FloatPoint a, FloatPoint b, float length) {
        float phi = static_cast<float>(std::atan2(static_cast<double>(a.y - b.y), static_cast<double>(a.x - b.x)));
        phi = static_cast<float>(phi + kRightAngle);
        return FloatPoint{static_cast<float>(C.x + length / 2.0 * std::cos(static_cast<double>(phi))),
                          static_cast<float>(C.y + length / 2.0 * std::sin(static_cast<double>(phi)))};
    };
    // Slots 0 and 1 of the result receive the longer axis, so the roles can change in mid-drag.
    // Take axes of 100 and 40 with a minor end held: at distance 30 from the centre L is 60, and
    // the old major axis stays in front; at distance 60 L is 120, so the held axis moves to slots
    // 0 and 1 and the one of 100 becomes the minor.
    if (fixedLength < L) {
        // The grabbed axis is (or becomes) the major one.
        out[0] = pt;
        out[1] = FloatPoint{2 * C.x - pt.x, 2 * C.y - pt.y};
        out[2] = across(out[0], out[1], fixedLength);
    } else {
        // The fixed axis is (or becomes) the major one; only the distance of
        // the mouse from the centre counts.
        out[0] = F1;
        out[1] = F2;
        out[2] = across(F1, F2, L);
    }
    out[3] = FloatPoint{2 * C.x - out[2].x, 2 * C.y - out[2].y};
}

// Does the same calculation as a drag in Track, but once, for a given end position and without
// feedback. A handle outside 0 to 3 or an incomplete shape changes nothing.
void ObTrueEllipse::FinishHandleDrag(SInt16 handle, Point where)
{
    if (handle < 0 || handle > 3 || fPoints.GetCount() < 4) return;
    SetRawComputationalOffset(0, 0);
    FloatPoint start[4], out[4];
    for (SInt32 i = 0; i < 4; ++i) {
        const Point p = fPoints.GetMacPoint(i);
        start[i] = FloatPoint{static_cast<float>(p.h), static_cast<float>(p.v)};
    }
    TrackedAxes(start, handle, FloatPoint{static_cast<float>(where.h), static_cast<float>(where.v)}, out);
    StoreTrackedAxes(out);
}

void ObTrueEllipse::StoreTrackedAxes(const FloatPoint pts[4])
{
    Point stored[4];
    for (SInt32 i = 0; i < 4; ++i) stored[i] = Point{EllipseTrunc16(pts[i].y), EllipseTrunc16(pts[i].x)};
    // Truncation can merge the ends of a very short axis: 50.15 and 50.85 both become 50. An axis
    // of length 0 has no outline, so the ellipse would no longer be drawn.
    if (stored[2] == stored[3]) {
        // Never two coinciding minor ends.
        --stored[2].v;
        ++stored[3].v;
    }
    for (SInt32 i = 0; i < 4; ++i) fPoints.SetMacPoint(i, stored[i]);
    // Must follow the storing of all four points, since the bounds are computed from them.
    UpdateBounds();
}

void ObTrueEllipse::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* /*displayer*/,
                          TSArray<ObPolygon*>* /*linked*/)
{
    const SInt32 k = PointToHandleIndex(where);
    if (k < 0 || k > 3 || fPoints.GetCount() < 4 || view == nullptr) return;
    SetRawComputationalOffset(0, 0);
    FloatPoint start[4], now[4];
    for (SInt32 i = 0; i < 4; ++i) {
        const Point p = fPoints.GetMacPoint(i);
        // Both arrays begin with the stored points, so a release without any movement writes the
        // same axes back.
        start[i] = now[i] = FloatPoint{static_cast<float>(p.h), static_cast<float>(p.v)};
    }
    // The band's axes; while dragging, a minor axis that has shrunk to a
    // pixel or less is drawn a pixel long.
    float major = 0, minor = 0, theta = 0;
    const auto axes = [&](bool dragging) {
        major = Distance(now[0].x, now[0].y, now[1].x, now[1].y);
        const float dh = now[2].x - now[3].x, dv = now[2].y - now[3].y;
        // The one-pixel length applies to the drawn band alone and keeps it visible, as Make
        // refuses a zero axis. The points in now are not altered by it.
        minor = dragging && dh * dh + dv * dv <= 1.0f ? 1.0f : Distance(now[2].x, now[2].y, now[3].x, now[3].y);
        theta = static_cast<float>(
            std::atan2(static_cast<double>(now[0].y - now[1].y), static_cast<double>(now[0].x - now[1].x)));
    };
    axes(false);

    Rect frame;
    view->CalcPortFrameRect(frame);
    StColorPenState pen;
    StClipRgnState clip;
    clip.ClipToIntersection(frame);
    ObRubberBandPen();
    Point centre{EllipseTrunc16(start[0].y + (start[1].y - start[0].y) * 0.5f),
                 EllipseTrunc16(start[0].x + (start[1].x - start[0].x) * 0.5f)};
    view->LocalToPortPoint(centre);
    DrawTrueEllipse(centre, minor, major, theta, &frame);

    // Starting from the present pointer position means the first report at that same place is
    // ignored, and a plain press does not reshape the ellipse.
    Point previous;
    GetMouse(&previous);
    view->PortToLocalPoint(previous);
    ObFollowMouse(frame, [&](Point pt) {
        view->PortToLocalPoint(pt);
        if (EqualPt(pt, previous)) return;
        DrawTrueEllipse(centre, minor, major, theta, &frame);   // erases
        // Each move is computed from the untouched start points, not from the last result.
        // Otherwise an exchange of major and minor would change which axis the handle number k
        // refers to, and rounding would add up.
        TrackedAxes(start, static_cast<SInt16>(k), FloatPoint{static_cast<float>(pt.h), static_cast<float>(pt.v)},
                    now);
        // Must come after the erasing call, which needs the lengths and angle of the band still on
        // screen.
        axes(true);
        DrawTrueEllipse(centre, minor, major, theta, &frame);
        previous = pt;
    });
    // The band goes with the release: the view's refresh shows the result.
    DrawTrueEllipse(centre, minor, major, theta, &frame);
    ObEndRubberBandPen();
    StoreTrackedAxes(now);
}

void ObTrueEllipse::DrawPoly(SInt16 dh, SInt16 dv, bool pinned)
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, false, dh, dv);
    const SDimension16 frame = FrameSize();
    Rect clip{0, 0, frame.height, frame.width};
    DrawTrueEllipse(c, minor, major, theta, pinned ? &clip : nullptr);
}

Rect ObTrueEllipse::OutlineHitBox()
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, false, 0, 0);
    // Half the longer axis reaches the outline at any tilt, so the angle is not needed; two pixels
    // of margin are added. For a centre at 50 and an axis of 100, r is 52 and the box runs from -2
    // to 103. The clamp keeps far coordinates from wrapping when narrowed to 16 bits.
    const float r = std::max(std::fabs(major), std::fabs(minor)) * 0.5f + 2.0f;
    auto edge = [](float v) { return static_cast<SInt16>(std::clamp(v, -32768.0f, 32767.0f)); };
    return Rect{edge(std::floor(c.y - r)), edge(std::floor(c.x - r)), edge(std::ceil(c.y + r) + 1.0f),
                edge(std::ceil(c.x + r) + 1.0f)};
}

void ObTrueEllipse::FrameRaw()
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, true, 0, 0);
    DrawTrueEllipse(c, minor, major, theta, nullptr);
}

// Despite the name it reads the Mac points, with no offset, not the raw ones. Points are added to
// what the list already holds, and one that is present is not added again; in a small ellipse
// truncation makes many neighbours equal.
void ObTrueEllipse::GetRawDrawingList(TSArray<Point>& list)
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, false, 0, 0);
    OutlineShape shape;
    if (!shape.Make(minor, major, theta)) return;
    for (SInt32 i = 0; i < kOutlinePoints; ++i) {
        SInt32 dh, dv;
        shape.Offset(i, dh, dv);
        // The centre is not rounded before the addition here.
        const Point pt{EllipseTrunc16(static_cast<float>(dv) + c.y), EllipseTrunc16(static_cast<float>(dh) + c.x)};
        bool known = false;
        for (SInt32 k = 0; k < list.GetCount() && !known; ++k) known = list[k] == pt;
        if (!known) list.InsertItem(list.GetCount(), pt);
    }
}

void ObTrueEllipse::GetDrawingList(TSArray<PointToPoint>& list)
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, false, 0, 0);
    OutlineShape shape;
    if (!shape.Make(minor, major, theta)) return;
    Point previous{};
    for (SInt32 i = 0; i < kOutlinePoints; ++i) {
        SInt32 dh, dv;
        shape.Offset(i, dh, dv);
        const Point pt{EllipseTrunc16(static_cast<float>(dv) + c.y), EllipseTrunc16(static_cast<float>(dh) + c.x)};
        if (i > 0) {
            Point a = previous, b = pt;
            // Orders the two ends left to right, and top to bottom at equal h, so that a segment
            // run in either direction compares equal and is listed once. Flat ellipses retrace the
            // same pixels on the way back.
            if (b.h < a.h || (b.h == a.h && b.v < a.v)) std::swap(a, b);
            bool known = false;
            for (SInt32 k = 0; k < list.GetCount() && !known; ++k)
                known = (list[k].from == a) && (list[k].to == b);
            if (!known) list.InsertItem(list.GetCount(), PointToPoint{a, b});
        }
        previous = pt;
    }
}

Point ObTrueEllipse::Center()
{
    if (fPoints.GetCount() < 2) return Point{0, 0};
    const Point p0 = fPoints.GetMacPoint(0), p1 = fPoints.GetMacPoint(1);
    return Point{EllipseTrunc16(p0.v + static_cast<float>(p1.v - p0.v) * 0.5f),
                 EllipseTrunc16(p0.h + static_cast<float>(p1.h - p0.h) * 0.5f)};
}

void ObTrueEllipse::GetInfo(float& cx, float& cy, float& area)
{
    cx = cy = area = 0.0f;
    if (fPoints.GetCount() < 4) return;
    Point p[4];
    for (SInt32 i = 0; i < 4; ++i) p[i] = fPoints.GetRawPoint(i);
    cx = static_cast<float>(p[0].h + p[1].h) * 0.5f;
    cy = static_cast<float>(p[0].v + p[1].v) * 0.5f;
    // Working with squared lengths needs just one root for the product of both axes. Axes of 100
    // and 60 give 10000 and 3600, whose product has the root 6000, and a quarter of pi times that
    // is about 4712.
    auto squared = [](Point a, Point b) {
        const float dh = static_cast<float>(a.h - b.h), dv = static_cast<float>(a.v - b.v);
        return dh * dh + dv * dv;
    };
    const float l01 = squared(p[0], p[1]), l23 = squared(p[2], p[3]);
    area = static_cast<float>(M_PI / 4.0 * std::sqrt(static_cast<double>(l01) * static_cast<double>(l23)));
}

Rect ObTrueEllipse::EnclosingRect(bool raw) const
{
    float major, minor, theta;
    FloatPoint unused;
    ComputeAxisValues(major, minor, theta, unused, raw, 0, 0);
    if (fPoints.GetCount() < 4) return Rect{0, 0, 0, 0};
    const Point p0 = raw ? fPoints.GetOffsetRawPoint(0) : fPoints.GetOffsetMacPoint(0, 0, 0);
    const Point p1 = raw ? fPoints.GetOffsetRawPoint(1) : fPoints.GetOffsetMacPoint(1, 0, 0);
    const float a = major / 2.0f, b = minor / 2.0f;
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float k = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s2 = s * s, k2 = k * k;
    const SInt32 ch = p0.h + (p1.h - p0.h) / 2, cv = p0.v + (p1.v - p0.v) / 2;
    // Half the height and half the width of a tilted ellipse's upright box. At angle 0 with half
    // axes 50 and 30, t is 30 and w is 50; at a right angle they change places. The vertices alone
    // would not do, because a tilted outline reaches beyond them.
    const SInt32 t = static_cast<SInt32>(std::sqrt(a * a * s2 + b * b * k2));
    const SInt32 w = static_cast<SInt32>(std::sqrt(a * a * k2 + b * b * s2));
    return Rect{static_cast<SInt16>(cv - t), static_cast<SInt16>(ch - w), static_cast<SInt16>(cv + t),
                static_cast<SInt16>(ch + w)};
}

Rect ObTrueEllipse::PointsToRect() const
{
    return EnclosingRect(true);
}

Rect ObTrueEllipse::ScreenBounds() const
{
    return EnclosingRect(false);
}

bool ObTrueEllipse::IntersectsRect(Rect r, bool whole)
{
    // The test uses the enclosing box, not the curve, so a rectangle that touches just an empty
    // corner of the box counts as overlapping. With whole set, the common part must equal the box,
    // meaning that r contains it.
    const Rect mine = ScreenBounds();
    Rect s;
    const bool overlap = ::SectRect(&r, &mine, &s);
    return whole ? ::EqualRect(&s, &mine) : overlap;
}

Rect ObTrueEllipse::GetAlignmentBounds(bool) const
{
    return ScreenBounds();
}

Rect ObTrueEllipse::GetBounds() const
{
    return PointsToRect();
}

void ObTrueEllipse::UpdateBounds()
{
    // Calls the base version on purpose: this class's SetBounds would scale the vertices from
    // which the rectangle has just been derived.
    ObDraw::SetBounds(PointsToRect());
}

void ObTrueEllipse::SetBounds(Rect r)
{
    const Rect old = GetBounds();
    const SInt32 oldW = old.right - old.left, oldH = old.bottom - old.top;
    // Nothing to scale from: a flat ellipse keeps its shape.
    if (oldW == 0 || oldH == 0 || fPoints.GetCount() < 4) return;
    // Width and height have separate factors, taken from the box before the change. Going from 100
    // to 200 wide gives sx = 2, and an end 50 to the right of the centre moves to 100. Uneven
    // factors can make the first pair of points the shorter axis.
    const float sx = static_cast<float>(r.right - r.left) / static_cast<float>(oldW);
    const float sy = static_cast<float>(r.bottom - r.top) * (1.0f / static_cast<float>(oldH));
    const FloatPoint s0 = fPoints.GetScalePoint(0), s1 = fPoints.GetScalePoint(1), s2 = fPoints.GetScalePoint(2);
    const FloatPoint c{static_cast<float>(s0.x + (static_cast<double>(s1.x) - s0.x) * 0.5),
                       static_cast<float>(s0.y + (static_cast<double>(s1.y) - s0.y) * 0.5)};
    const FloatPoint v0{c.x + (s0.x - c.x) * sx, c.y + (s0.y - c.y) * sy};
    const FloatPoint v2{c.x + (s2.x - c.x) * sx, c.y + (s2.y - c.y) * sy};
    fPoints.SetScalePoint(0, v0);
    // Ends 1 and 3 are mirrored through the centre instead of being scaled, which keeps both axes
    // centred on the same point.
    fPoints.SetScalePoint(1, FloatPoint{2 * c.x - v0.x, 2 * c.y - v0.y});
    fPoints.SetScalePoint(2, v2);
    fPoints.SetScalePoint(3, FloatPoint{2 * c.x - v2.x, 2 * c.y - v2.y});
    ObDraw::SetBounds(r);
}

bool ObTrueEllipse::IsPointInEllipse(const Point& p) const
{
    float major, minor, theta;
    FloatPoint c;
    ComputeAxisValues(major, minor, theta, c, false, 0, 0);
    if (minor > major) {
        // The longer axis holds the foci.
        std::swap(minor, major);
        theta = static_cast<float>(theta + kRightAngle);
    }
    // A point is inside when its distances to the two foci add up to no more than the major axis.
    // Axes of 100 and 60 put the foci sqrt(10000 - 3600) / 2 = 40 from the centre; the end of the
    // minor axis is then 50 from each, 100 in all, and counts as inside. Without the swap above,
    // the root could be taken of a negative number.
    const float f = std::sqrt(major * major - minor * minor) / 2.0f;
    const float ch = static_cast<float>(std::cos(static_cast<double>(theta))) * f;
    const float cv = static_cast<float>(std::sin(static_cast<double>(theta))) * f;
    const float d = Distance(p.h, p.v, c.x - ch, c.y - cv) + Distance(p.h, p.v, c.x + ch, c.y + cv);
    return d <= major;
}

void ObTrueEllipse::GetLineOptions(SInt16& penWidth, SInt16& penHeight, SInt16& dash) const
{
    // An ellipse that belongs to no view is measured at magnification 1.
    const float m = fView != nullptr ? fView->GetMagnification() : 1.0f;
    MagnifiedLineOptions(fLineStyle, m, penWidth, penHeight, dash);
}

SInt16 ObTrueEllipse::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    // A closed outline has no ends to carry arrows, so the request is answered with 0 and value is
    // left alone.
    if (attribute == kObAttrArrow) return 0;
    return ObDraw::GetAttribute(attribute, value, compare);
}

// ---- ObEllipse -----------------------------------------------------------------------

ObEllipse::ObEllipse() : ObPolygon(kObEllipseType)
{
    InitObEllipse();
}

ObEllipse::ObEllipse(ObDrawView* view) : ObPolygon(view)
{
    InitObEllipse();
}

ObEllipse::ObEllipse(SHandleStream& stream) : ObPolygon(stream)
{
    InitObEllipse();
    // Two vertices, opposite corners of the box, are all that the operations of this class read.
    RequireVertices(*this, 2);
}

void ObEllipse::InitObEllipse()
{
    SetType(static_cast<SInt32>(kObEllipseType));
}

void ObEllipse::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObPolygon::StreamSelfFromXML(element, context);
    RequireVertices(*this, 2);
}

void ObEllipse::DrawPoly(SInt16 dh, SInt16 dv, bool /*pinned*/)
{
    if (fPoints.GetCount() < 2) return;
    Rect r;
    // Accepts the corners in either order, so the vertices need not be stored as top-left and
    // bottom-right.
    Pt2Rect(fPoints.GetOffsetMacPoint(0, dh, dv), fPoints.GetOffsetMacPoint(1, dh, dv), &r);
    sPicGraph.FrameOval(&r);
}

void ObEllipse::FrameRaw()
{
    if (fPoints.GetCount() < 2) return;
    Rect r;
    Pt2Rect(fPoints.GetOffsetRawPoint(0), fPoints.GetOffsetRawPoint(1), &r);
    sPicGraph.FrameOval(&r);
}

void ObEllipse::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* /*displayer*/,
                      TSArray<ObPolygon*>* /*linked*/)
{
    const SInt32 k = PointToHandleIndex(where);
    if (k < 0 || k > 1 || fPoints.GetCount() < 2 || view == nullptr) return;
    SetRawComputationalOffset(0, 0);
    // The corner opposite the held one stays fixed; with two vertices it is simply number 1 - k.
    // All three points are then taken to port coordinates, in which the band is drawn and compared
    // with the pointer.
    Point grabbed = fPoints.GetMacPoint(k), opposite = fPoints.GetMacPoint(1 - k), click = where;
    Rect frame;
    view->CalcPortFrameRect(frame);
    view->LocalToPortPoint(grabbed);
    view->LocalToPortPoint(opposite);
    view->LocalToPortPoint(click);
    StColorPenState pen;
    StClipRgnState clip;
    clip.ClipToIntersection(frame);
    ObRubberBandPen();
    Rect band;
    Pt2Rect(grabbed, opposite, &band);
    FrameOval(&band);

    Point previous{0, 0};
    ObFollowMouse(frame, [&](Point pt) {
        if (EqualPt(pt, previous)) return;
        // A pointer still at the press point leaves the band alone, so the corner does not jump to
        // wherever inside the handle the button went down.
        if (!EqualPt(pt, click)) {
            FrameOval(&band);   // erases
            grabbed = pt;
            Pt2Rect(grabbed, opposite, &band);
            FrameOval(&band);
        }
        previous = pt;
    });
    FrameOval(&band);   // erases: the view's refresh shows the result
    ObEndRubberBandPen();
    // Back to local coordinates, because FinishCornerDrag combines the point with a stored vertex.
    view->PortToLocalPoint(grabbed);
    FinishCornerDrag(static_cast<SInt16>(k), grabbed);
}

void ObEllipse::FinishCornerDrag(SInt16 corner, Point where)
{
    if (corner < 0 || corner > 1 || fPoints.GetCount() < 2) return;
    SetRawComputationalOffset(0, 0);
    Rect r;
    // Sorts the two points into a proper rectangle, so a corner may be dragged past the opposite
    // one. Afterwards vertex 0 is the bottom-left corner, whichever was held, and the handle
    // numbers may therefore have changed.
    Pt2Rect(where, fPoints.GetMacPoint(1 - corner), &r);
    Point bottomLeft{r.bottom, r.left}, topRight{r.top, r.right};
    // Never narrower or lower than 4 pixels.
    if (r.right - r.left <= 3) topRight.h = static_cast<SInt16>(bottomLeft.h + 4);
    if (r.bottom - r.top <= 3) topRight.v = static_cast<SInt16>(bottomLeft.v + 4);
    fPoints.SetMacPoint(0, bottomLeft);
    fPoints.SetMacPoint(1, topRight);
    UpdateBounds();
}
