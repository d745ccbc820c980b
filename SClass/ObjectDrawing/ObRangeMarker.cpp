/*
 * Shapes, hit-tests, draws and drags an interval whose two ends are vertices 0 and 1 of the
 * inherited fPoints. Every constructor runs InitRangeMarker, which pads the set to two vertices,
 * and the XML reader pads again, because the hit and drawing code indexes both ends without
 * checking the count. SetVertices, SetGateRange and Track write the ends and then call
 * UpdateBounds. Hit testing and the marker itself read offset Mac points, so the computational
 * offset shifts them without the stored vertices changing. DrawSelf records the colour override
 * first, then paints arrows, tint, marker and handles, each over the one before.
 */
#include "SClass/ObjectDrawing/ObRangeMarker.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/UPolygonGateService.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cmath>

namespace {

// Callers add and subtract in 32 bits and narrow only here, so a far-off coordinate sticks at the
// limit (40000 becomes 32767) instead of wrapping to the other side.
Point RangePt(SInt32 h, SInt32 v)
{
    Point p;
    p.h = static_cast<SInt16>(std::clamp<SInt32>(h, -32768, 32767));
    p.v = static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767));
    return p;
}

// Arguments come in the order top, left, bottom, right, as in Rect. The edges are clamped but not
// sorted.
Rect RangeRect(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    const Point tl = RangePt(left, top), br = RangePt(right, bottom);
    return Rect{tl.v, tl.h, br.v, br.h};
}

const RGBColor kRangeBlack{0, 0, 0};

}  // namespace

// ---- construction ------------------------------------------------------------------------

ObRangeMarker::ObRangeMarker(SDimension16 frameSize, bool vertical) : ObPolygon(kObRangeType, frameSize)
{
    // Must come before fVert is set, because InitRangeMarker resets it to false. Called from a
    // constructor, the virtual call runs this class's version even when a derived kind is being
    // built.
    InitRangeMarker();
    fVert = vertical;
    ObDraw::SetFillColor(kRangeBlack);
}

ObRangeMarker::ObRangeMarker(const ObRangeMarker& other) : ObPolygon(other)
{
    // Sets the type code to kObRangeType whatever the source's type was, and clears fVert, so the
    // orientation is copied afterwards.
    InitRangeMarker();
    fVert = other.fVert;
}

ObRangeMarker::ObRangeMarker(SHandleStream& stream) : ObPolygon(stream)
{
    InitRangeMarker();
}

ObRangeMarker::ObRangeMarker() : ObPolygon(kObRangeType)
{
    InitRangeMarker();
    ObDraw::SetFillColor(kRangeBlack);
}

ObRangeMarker::ObRangeMarker(UInt32 type) : ObPolygon(type)
{
    InitRangeMarker();
    // InitRangeMarker has just stored kObRangeType, so the derived kind's own code has to be put
    // back after it.
    SetType(static_cast<SInt32>(type));
}

void ObRangeMarker::InitRangeMarker()
{
    SetType(kObRangeType);
    fVert = false;
    fShowAnnotation = true;
    // Only fills up a short set: vertices that were copied or read from a stream stay as they are.
    while (fPoints.GetCount() < 2)
        fPoints.AddVertex(0, 0);
}

void ObRangeMarker::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObPolygon::StreamSelfFromXML(element, context);
    // An element with fewer vertices must not leave the ends unreadable.
    while (fPoints.GetCount() < 2)
        fPoints.AddVertex(0, 0);
}

// ---- geometry ----------------------------------------------------------------------------

void ObRangeMarker::SetVertices(Point* points, SInt32 n)
{
    AssertMsg_(n == 2, "nPts == 2");
    const SInt32 height = FrameSize().height;
    // The bar stays at least one pixel inside the frame: with height 200 the level lies in 1 to
    // 199. The inner max keeps the upper bound from dropping below 1 for a frame of height 0 or 1,
    // since std::clamp needs ordered bounds.
    const SInt16 level = static_cast<SInt16>(std::clamp<SInt32>(points[1].v, 1, std::max<SInt32>(height - 1, 1)));
    Point a = points[0], b = points[1];
    a.v = b.v = level;
    // On a tie the second point is the low end.
    const Point ends[2] = {a.h < b.h ? a : b, a.h < b.h ? b : a};
    fPoints.SetMacPoints(ends, 2);
    UpdateBounds();
}

void ObRangeMarker::GetGateRange(SInt16& low, SInt16& high)
{
    // A marker without two vertices reports the empty range 0 to 0.
    low = high = 0;
    if (GetNVertices() < 2)
        return;
    // Vertex 0 is the low end of every marker this class shapes; stored
    // vertices are taken in either order so that a gate never inverts.
    const SInt16 a = GetOffsetRawPoint(0).h, b = GetOffsetRawPoint(1).h;
    low = std::min(a, b);
    high = std::max(a, b);
}

void ObRangeMarker::SetGateRange(SInt16 low, SInt16 high, float level)
{
    // A level of 0.5 gives raw 128. A level that is not finite becomes 0, and the clamp comes
    // before the cast because converting an out-of-range double to an integer is undefined.
    const double raw = std::isfinite(level) ? std::trunc(double(level) * 256.0) : 0.0;
    const SInt16 l = static_cast<SInt16>(std::clamp(raw, -32768.0, 32767.0));
    // The ends are stored in the order given. GetGateRange sorts them when reading, but IsEqual
    // compares vertex by vertex, so pass the lower end first.
    fPoints.SetRawPoint(0, low, l);
    fPoints.SetRawPoint(1, high, l);
    UpdateBounds();
}

SInt16 ObRangeMarker::GetGateYPosition()
{
    return GetNVertices() > 0 ? GetOffsetRawPoint(0).v : 0;
}

bool ObRangeMarker::IsEqual(ObRangeMarker* other)
{
    // A marker with fewer than two vertices equals nothing, not even itself.
    if (!other || other->GetNVertices() < 2 || GetNVertices() < 2)
        return false;
    SString mine, theirs;
    // This marker's orientation picks the axis for both sides; the other's fVert is not compared.
    if (fVert) {
        GetYAxisName(mine);
        other->GetYAxisName(theirs);
    } else {
        GetXAxisName(mine);
        other->GetXAxisName(theirs);
    }
    if (!mine.IsEqual(theirs))
        return false;
    for (SInt32 i = 0; i < 2; ++i) {
        // Exact comparison of the scale values without the computational offset, so two markers
        // that differ only in that offset are equal.
        const FloatPoint p = GetScalePoint(i), q = other->GetScalePoint(i);
        if (p.x != q.x || p.y != q.y)
            return false;
    }
    return true;
}

// ---- annotation -------------------------------------------------------------------------

bool ObRangeMarker::ShowAnnotation()
{
    return fShowAnnotation && ObPolygon::ShowAnnotation();
}

void ObRangeMarker::GetAnnotationPosition(Point& position, SInt16& justification, SInt16 width, SInt16 height)
{
    ObPolygon::GetAnnotationPosition(position, justification, width, height);
    // An annotation that has been moved keeps the base class's position entirely; otherwise only v
    // is replaced below, and h and justification stay the base's.
    if (!NoAnnotationOffset())
        return;
    const SInt32 y = fPoints.GetOffsetMacPoint(0).v;
    // With a text height of 12, a bar at 18 puts the text's top at 0, the last level with room
    // above; a bar at 17 puts it below, at 26.
    position.v = static_cast<SInt16>(y < height + 6 ? y + 9 : y - height - 6);
}

// ---- hit testing ------------------------------------------------------------------------

SInt16 ObRangeMarker::PtInDrawObjectHandle(Point p)
{
    // The ends of a gate whose vertices are formulas are not for dragging.
    const SInt16 handle = PointToHandleIndex(p);
    // PointToHandleIndex gives -1 for no handle, so 1 is added to leave 0 free for a miss. On a
    // referential gate an end falls through to the bar test and can still return 5.
    if (handle != -1 && (!fGate || !PolygonGateService::Get().IsReferential(fGate)))
        return static_cast<SInt16>(handle + 1);
    const Point a = fPoints.GetOffsetMacPoint(0), b = fPoints.GetOffsetMacPoint(1);
    if (p.h >= std::min(a.h, b.h) && p.h <= std::max(a.h, b.h) && std::abs(p.v - a.v) <= 6)
        return 5;
    return 0;
}

Rect ObRangeMarker::OutlineHitBox()
{
    const Point a = fPoints.GetOffsetMacPoint(0), b = fPoints.GetOffsetMacPoint(1);
    // A bar at level 100 gives rows 95 to 107, the reach of the ticks FrameMarker draws. Ends at
    // the same h make the box empty, and so the region too.
    return RangeRect(a.v - 5, std::min(a.h, b.h), a.v + 7, std::max(a.h, b.h));
}

RgnHandle ObRangeMarker::MakeRegion(bool /*framed*/, bool /*pinned*/)
{
    RgnHandle rgn = NewRgn();
    if (!rgn)
        return nullptr;
    const Rect box = OutlineHitBox();
    // SetRectRgn takes left before top, unlike RangeRect.
    SetRectRgn(rgn, box.left, box.top, box.right, box.bottom);
    return rgn;
}

// ---- drawing ----------------------------------------------------------------------------

void ObRangeMarker::DrawFigure(Point a, Point b, Rect frame, bool vertical, bool /*annotation*/)
{
    sPicGraph.PenSize(1, 1);
    if (!vertical) {
        // The QuickDraw pen hangs below and to the right of its point, so the last row inside the
        // frame is bottom - 1.
        const short bottom = static_cast<short>(frame.bottom - 1);
        sPicGraph.MoveTo(a.h, frame.top);
        sPicGraph.LineTo(a.h, bottom);
        sPicGraph.MoveTo(b.h, frame.top);
        sPicGraph.LineTo(b.h, bottom);
        sPicGraph.PenSize(2, 2);
        sPicGraph.MoveTo(a.h, b.v);
        // The 2-pixel pen at b.h - 1 also covers b.h, so with a on the left the bar ends flush
        // with the second line.
        sPicGraph.LineTo(static_cast<short>(b.h - 1), b.v);
    } else {
        const short right = static_cast<short>(frame.right - 1);
        sPicGraph.MoveTo(frame.left, a.v);
        sPicGraph.LineTo(right, a.v);
        sPicGraph.MoveTo(frame.left, b.v);
        sPicGraph.LineTo(right, b.v);
        sPicGraph.PenSize(2, 2);
        sPicGraph.MoveTo(b.h, a.v);
        sPicGraph.LineTo(b.h, static_cast<short>(b.v - 1));
    }
    sPicGraph.PenSize(1, 1);
}

void ObRangeMarker::FrameMarker(SInt16 h, SInt16 v, bool clip, bool outline)
{
    const SDimension16 f = FrameSize();
    const SInt32 W = f.width, H = f.height;
    const Point p0 = fPoints.GetOffsetMacPoint(0, h, v), p1 = fPoints.GetOffsetMacPoint(1, h, v);
    SInt32 x0 = p0.h, x1 = p1.h, y0 = p0.v;
    const SInt32 y1 = p1.v;
    if (clip) {
        x0 = std::clamp<SInt32>(x0, 0, W);
        x1 = std::clamp<SInt32>(x1, 0, W);
        y0 = std::clamp<SInt32>(p1.v, 0, H);
    }
    // The helpers take 32-bit values and clamp at the last moment, so adding the frame size or a
    // span cannot wrap.
    auto moveTo = [](SInt32 x, SInt32 y) { const Point p = RangePt(x, y); sPicGraph.MoveTo(p.h, p.v); };
    auto lineTo = [](SInt32 x, SInt32 y) { const Point p = RangePt(x, y); sPicGraph.LineTo(p.h, p.v); };
    auto line = [](SInt32 dx, SInt32 dy) { const Point p = RangePt(dx, dy); sPicGraph.Line(p.h, p.v); };
    if (fVert) {
        // Both ends share one level: a line across the whole frame.
        moveTo(h, y0);
        lineTo(h, y1);
        lineTo(h + W, y1);
        lineTo(h + W, y0);
        lineTo(h, y0);
        return;
    }
    if (outline) {
        // For ends at 50 and 150 the span is 98: the path starts at 49, crosses from 51 to 149,
        // reaches 151 and returns to 49. Each end piece thus straddles its tick by one pixel. The
        // moves sum to zero, so the outline closes even when the ends are so near that span is
        // negative.
        const SInt32 span = x1 - x0 - 2;
        moveTo(x0 - 1, y0 - 5);
        line(0, 10);
        line(2, 0);
        line(0, -4);
        line(span, 0);
        line(0, 4);
        line(2, 0);
        line(0, -10);
        line(-2, 0);
        line(0, 4);
        line(-span, 0);
        line(0, -4);
        line(-2, 0);
        return;
    }
    // Ticks reach from 5 above the level to 7 below it; OutlineHitBox uses the same figures and
    // must change with them.
    moveTo(x0, y0 - 5);
    line(0, 12);
    moveTo(x1, y1 - 5);
    line(0, 12);
    sPicGraph.PenSize(2, 2);
    moveTo(x0, y0);
    lineTo(x1 - 1, y1);
    sPicGraph.PenSize(1, 1);
}

void ObRangeMarker::DrawHandles()
{
    StColorPenState saved;
    sPicGraph.PenNormal();
    // In XOR mode, drawing the same handles a second time restores what was under them.
    sPicGraph.PenMode(patXor);
    for (SInt32 i = 0; i < 2; ++i) {
        const Point p = fPoints.GetOffsetMacPoint(i);
        // Rows v - 2 to v + 3, which centres the handle on the 2-pixel bar at rows v and v + 1.
        Rect r = RangeRect(p.v - 2, p.h - 3, p.v + 4, p.h + 3);
        DrawHandle(r);
    }
}

void ObRangeMarker::DrawOffsetLine()
{
    if (!PreferencesService::Get().PreferenceOn(GetPrefsSource(), "GW_ShowGateOffsetLine"))
        return;
    // These points leave out the computational offset, so the arrow starts where the gate would be
    // without it: ends at 40 and 100 with dh 25 give an arrow from 70 to 95.
    const Point a = fPoints.GetMacPoint(0), b = fPoints.GetMacPoint(1);
    const SInt32 middle = (a.h + b.h) / 2, y = a.v + 6;
    SInt16 dh = 0, dv = 0;
    GetMacComputationalOffset(dh, dv);
    if (dh != 0 || dv != 0) {
        StColorPenState saved;
        if (!fColorOverridden) {
            const RGBColor fill = GetFillColor();
            sPicGraph.RGBForeColor(&fill);
        }
        sPicGraph.PenSize(sPolyArrowLineWidth, sPolyArrowLineWidth);
        DrawArrow(RangePt(middle, y), RangePt(middle + dh, y), sPolyArrowRadius, sPolyArrowAngle, false);
    }
    SString text, xName, yName;
    if (!fGate || !PolygonGateService::Get().GetTethering(fGate, text, xName, yName))
        return;
    // The tethering text's third tab-separated field is the distance.
    SString distance;
    SInt32 field = 0;
    // Fields count from 0, so text of the form "a, tab, b, tab, 12.5, tab, c" leaves "12.5" in
    // distance.
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char ch = text.Data()[i];
        if (ch == '\t')
            ++field;
        else if (field == 2)
            distance.Append(ch);
    }
    float d = 0;
    if (!distance.IsBlank())
        distance.CopyTo(d);
    if (!std::isfinite(d))
        return;
    // A distance of 12.5 is cut to 12 and the arrow runs from 12 pixels left of the middle up to
    // it; a negative distance starts on the right.
    const SInt32 back = static_cast<SInt32>(std::clamp<double>(std::trunc(d), -32768.0, 32767.0));
    StColorPenState saved;
    DrawDashedArrow(sPolyArrowLineWidth, sPolyArrowLineWidth, RangePt(middle - back, y), RangePt(middle, y),
                    sPolyArrowRadius, sPolyArrowAngle, false, 6, 4);
}

void ObRangeMarker::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StPicGroup group(true);
    StColorPenState saved;
    sPicGraph.PenNormal();
    // Set before DrawOffsetLine, which reads it. The passed colour replaces the marker's own only
    // while fColorDefined is false.
    fColorOverridden = color && !SameRGBColor(*color, gColorOfNoFill);
    RGBColor tint = GetFillColor();
    if (fColorOverridden && !fColorDefined)
        tint = *color;
    // Drawn before the clip is set, so the arrows are not cut off at the clip rectangle.
    DrawOffsetLine();
    sPicGraph.PenSize(penSize, penSize);

    StClipRgnState clip;
    if (GetClipping())
        clip.ClipToIntersection(GetClipRect());

    ObDrawView* view = GetDrawView();
    if (GetTinting() && !GetPrinting() && (!view || view->AllowTinting())) {
        const SDimension16 f = FrameSize();
        const SInt32 W = f.width, H = f.height;
        const SInt32 x0 = std::clamp<SInt32>(fPoints.GetOffsetMacPoint(0, dh, dv).h, 0, W);
        const SInt32 x1 = std::clamp<SInt32>(fPoints.GetOffsetMacPoint(1, dh, dv).h, 0, W);
        SInt16 mode = patCopy;
        ComputeTintParameters(mode, tint, view ? view->GetBackgroundColor() : RGBColor{65535, 65535, 65535});
        StColorPenState tintPen;
        sPicGraph.PenMode(mode);
        sPicGraph.RGBForeColor(&tint);
        // In a frame 200 wide with ends at 50 and 120, a negated gate tints 0 to 50 and 120 to
        // 200, a plain one 50 to 120.
        if (GetNegation()) {
            const Rect below = RangeRect(0, 0, H, x0), above = RangeRect(0, x1, H, W);
            sPicGraph.PaintRect(&below);
            sPicGraph.PaintRect(&above);
        } else {
            const Rect band = RangeRect(0, x0, H, x1);
            sPicGraph.PaintRect(&band);
        }
    }

    RGBColor line = GetLineColor();
    // Without this a marker whose line colour is the no-fill colour would have no usable colour
    // for its ticks and bar.
    if (SameRGBColor(line, gColorOfNoFill))
        line = kRangeBlack;
    if (fColorOverridden && !fColorDefined)
        line = *color;
    sPicGraph.RGBForeColor(&line);
    FrameMarker(dh, dv, true, false);
    if (GetSelect())
        DrawHandles();
}

// ---- tracking ---------------------------------------------------------------------------

void ObRangeMarker::Track(Point where, ObDrawView* view, SCaptionValueDisplayer* /*displayer*/,
                          TSArray<ObPolygon*>* /*linked*/)
{
    const SInt16 grabbed = PointToHandleIndex(where);
    // Only indices 0 and 1 may pass, since 1 - grabbed picks the opposite end.
    if ((grabbed != 0 && grabbed != 1) || !view)
        return;
    Point anchor = fPoints.GetMacPoint(1 - grabbed);
    Point moving = fPoints.GetMacPoint(grabbed);
    view->LocalToPortPoint(anchor);
    view->LocalToPortPoint(moving);
    view->Track1DRange(anchor, moving, fVert, true);
    // The fixed end takes the dragged end's level, which keeps the bar flat. It is done while both
    // points are still in port coordinates.
    anchor.v = moving.v;
    view->PortToLocalPoint(anchor);
    view->PortToLocalPoint(moving);
    if (fVert) {
        fPoints.SetMacPoint(0, anchor);
        fPoints.SetMacPoint(1, moving);
    } else {
        // Dragging one end past the other swaps their roles: with the anchor at 100 and the mouse
        // released at 60, vertex 0 becomes 60 and vertex 1 becomes 100.
        const bool anchorLow = anchor.h <= moving.h;
        fPoints.SetMacPoint(0, anchorLow ? anchor : moving);
        fPoints.SetMacPoint(1, anchorLow ? moving : anchor);
    }
    UpdateBounds();
}
