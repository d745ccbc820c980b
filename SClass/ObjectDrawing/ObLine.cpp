/*
 * Draws, hit-tests, edits and stores a straight line that is held as two model points. The points
 * are the real geometry: Move, SetBounds and FinishEndDrag change them together with the rectangle
 * kept by the base class, while GetBounds ignores that rectangle and works out a larger one from
 * the points. Drawing scales the points by PosMagnification and takes pen, dash and head sizes
 * from GetLineOptions; the hit tests use the unscaled points with the magnified pen. A mouse drag
 * runs from Track into FinishEndDrag, which turns view coordinates back into model coordinates.
 */
#include "SClass/ObjectDrawing/ObLine.h"


#include "Platform/Geometry/QDGeometry.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstdlib>

const char* const XMLAttr_OL_Start = "start";
const char* const XMLAttr_OL_End = "end";
const char* const XMLAttr_OL_ArrowRadius = "arrowRadius";
const char* const XMLAttr_OL_ArrowSpread = "arrowSpread";

namespace {

// Both products are cut toward zero, not rounded: 7 at 0.5 gives 3 and -7 gives -3. Scaling down
// and up again can therefore lose a unit.
Point ScalePoint(Point p, float m)
{
    return Point{static_cast<SInt16>(static_cast<SInt32>(p.v * m)), static_cast<SInt16>(static_cast<SInt32>(p.h * m))};
}

}  // namespace

ObLine::ObLine() : ObRectangle()
{
    SetType(static_cast<SInt32>(kObLineType));
}

ObLine::ObLine(ObDrawView* view) : ObRectangle(view, kObLineType) {}

ObLine::ObLine(SHandleStream& stream) : ObRectangle(stream)
{
    stream.GetPoint(fStart);
    stream.GetPoint(fEnd);
    // Records of version 79 and lower end after the two points, so radius and spread keep their
    // member defaults of 16 and 40. The order of reads must stay that of PutSelf.
    if (stream.GetVersion() > kLineArrowStreamVersion) {
        stream.GetLong(fArrowRadius);
        stream.GetLong(fArrowSpread);
    }
}

float ObLine::Magnification() const
{
    return fView != nullptr ? fView->GetMagnification() : 1.0f;
}

// The radius is scaled as a float, so that GetBounds and DrawSelf each cut it to a whole number
// only at the end. The spread is not among the results, because it is used unscaled.
void ObLine::GetLineOptions(SInt16& penWidth, SInt16& penHeight, UInt8& arrow, SInt16& dash, float& radius) const
{
    const float m = Magnification();
    MagnifiedLineOptions(fLineStyle, m, penWidth, penHeight, dash);
    arrow = fLineStyle.arrow;
    radius = static_cast<float>(fArrowRadius) * m;
}

void ObLine::Move(SInt16 dh, SInt16 dv)
{
    // The base moves its rectangle and the points are shifted by the same amounts; leaving out
    // either half would part the two.
    ObDraw::Move(dh, dv);
    fStart = OffsetPoint(fStart, dh, dv);
    fEnd = OffsetPoint(fEnd, dh, dv);
}

void ObLine::StreamSelfToXML(SXMLElement* element)
{
    ObRectangle::StreamSelfToXML(element);
    element->Add(XMLAttr_OL_Start, fStart);
    element->Add(XMLAttr_OL_End, fEnd);
    // The defaults given here are the ones StreamSelfFromXML reads with; the two places have to
    // change together.
    element->Add(XMLAttr_OL_ArrowRadius, fArrowRadius, kDefaultArrowRadius);
    element->Add(XMLAttr_OL_ArrowSpread, fArrowSpread, kDefaultArrowSpread);
}

void ObLine::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObRectangle::StreamSelfFromXML(element, context);
    element->Get(XMLAttr_OL_Start, fStart, Point{0, 0});
    element->Get(XMLAttr_OL_End, fEnd, Point{0, 0});
    element->Get(XMLAttr_OL_ArrowRadius, fArrowRadius, kDefaultArrowRadius);
    element->Get(XMLAttr_OL_ArrowSpread, fArrowSpread, kDefaultArrowSpread);
}

void ObLine::DrawSelf(RGBColor* /*color*/, SInt16 /*penSize*/, SInt16 dh, SInt16 dv)
{
    StColorPenState pen;
    sPicGraph.PenNormal();
    // A line is drawn even in the no-fill colour (the layer draws it black).
    sPicGraph.RGBForeColor(&fLineColor);

    SInt16 penWidth, penHeight, dash;
    UInt8 arrow;
    float radius;
    GetLineOptions(penWidth, penHeight, arrow, dash, radius);
    const float p = PosMagnification();
    const Point s = OffsetPoint(ScalePoint(fStart, p), dh, dv);
    const Point e = OffsetPoint(ScalePoint(fEnd, p), dh, dv);
    // Adding 0.5 before the cut rounds to the nearest whole number: a dash of 3 at 1.25 is 3.75,
    // then 4.25, and ends as 4.
    dash = static_cast<SInt16>(static_cast<SInt32>(dash * p + 0.5f));

    StClipRgnState clip;
    if (fClipping) clip.ClipToIntersection(fClipRect);
    const SInt16 r = static_cast<SInt16>(static_cast<SInt32>(radius));
    const SInt16 spread = static_cast<SInt16>(fArrowSpread);
    // The backward arrow is the forward one with its ends exchanged. Any arrow value outside the
    // three cases draws the plain line.
    switch (arrow) {
    case kArrowForward: DrawDashedArrow(penWidth, penHeight, s, e, r, spread, false, dash, 0); break;
    case kArrowBackward: DrawDashedArrow(penWidth, penHeight, e, s, r, spread, false, dash, 0); break;
    case kArrowBoth: DrawDashedArrow(penWidth, penHeight, s, e, r, spread, true, dash, 0); break;
    default: DrawSimpleDashedLine(penWidth, penHeight, s, e, dash, 0, nullptr); break;
    }
    if (GetSelect()) DrawHandles();
}

// Traces a closed outline two pixels wide around the line instead of a single stroke. A steep line
// is widened sideways, a flat one up and down, so the outline never collapses onto itself. For a
// line from h 10, v 0 to h 12, v 50 the path runs from h 9 down to 11, across to 13, up to 11 and
// back to 9.
void ObLine::Frame(SInt16 dh, SInt16 dv, bool /*flag*/)
{
    const float p = PosMagnification();
    const Point s = OffsetPoint(ScalePoint(fStart, p), dh, dv);
    const Point e = OffsetPoint(ScalePoint(fEnd, p), dh, dv);
    auto s16 = [](SInt32 x) { return static_cast<SInt16>(x); };
    if (std::abs(e.v - s.v) > std::abs(e.h - s.h)) {
        sPicGraph.MoveTo(s16(s.h - 1), s.v);
        sPicGraph.LineTo(s16(e.h - 1), e.v);
        sPicGraph.Line(2, 0);
        sPicGraph.LineTo(s16(s.h + 1), s.v);
        sPicGraph.Line(-2, 0);
    } else {
        sPicGraph.MoveTo(s.h, s16(s.v + 1));
        sPicGraph.LineTo(e.h, s16(e.v + 1));
        sPicGraph.Line(0, -2);
        sPicGraph.LineTo(s.h, s16(s.v - 1));
        sPicGraph.Line(0, 2);
    }
}

void ObLine::DrawHandles()
{
    SInt16 penWidth, penHeight, dash;
    UInt8 arrow;
    float radius;
    GetLineOptions(penWidth, penHeight, arrow, dash, radius);
    const float p = PosMagnification();
    StColorPenState pen;
    for (Point end : {fStart, fEnd}) {
        // A QuickDraw pen hangs to the right of and below its position, so half the pen size moves
        // the handle onto the middle of the drawn stroke.
        const Point c = OffsetPoint(ScalePoint(end, p), static_cast<SInt16>(penWidth / 2),
                                    static_cast<SInt16>(penHeight / 2));
        Rect square{static_cast<SInt16>(c.v - 3), static_cast<SInt16>(c.h - 3), static_cast<SInt16>(c.v + 3),
                    static_cast<SInt16>(c.h + 3)};
        sPicGraph.PenNormal();
        // PenNormal puts the pen back into copy mode, so the exclusive-or mode has to be set after
        // it.
        sPicGraph.PenMode(patXor);
        DrawHandle(square);
    }
}

bool ObLine::Hit(Point p)
{
    SInt16 penWidth, penHeight, dash;
    UInt8 arrow;
    float radius;
    GetLineOptions(penWidth, penHeight, arrow, dash, radius);
    // The end handles count only while the line is selected; an unselected line is hit on its body
    // alone.
    if (GetSelect() && PointToHandleIndex(p) != -1) return true;
    return IsPointOnLine(p, fStart, fEnd, penWidth, penHeight);
}

// The start is tested before the end and both before the body, so where the areas overlap the
// start wins. With a pen of 1 the half pen is 0 and a point must be less than 2 away, that is at
// most 1; a pen of 4 widens this to at most 3.
SInt16 ObLine::PointToHandleIndex(Point p)
{
    SInt16 penWidth, penHeight, dash;
    UInt8 arrow;
    float radius;
    GetLineOptions(penWidth, penHeight, arrow, dash, radius);
    // The horizontal test uses the pen height and the vertical the width.
    auto near = [&](Point end) {
        return std::abs(p.h - end.h) < kLineHandleSlop + penHeight / 2 &&
               std::abs(p.v - end.v) < kLineHandleSlop + penWidth / 2;
    };
    if (near(fStart)) return 1;
    if (near(fEnd)) return 2;
    if (IsPointOnLine(p, fStart, fEnd, penWidth, penHeight)) return 5;
    return -1;
}

Rect ObLine::GetBounds() const
{
    SInt16 penWidth, penHeight, dash;
    UInt8 arrow;
    float radius;
    GetLineOptions(penWidth, penHeight, arrow, dash, radius);
    SInt32 top = std::min(fStart.v, fEnd.v), bottom = std::max(fStart.v, fEnd.v);
    SInt32 left = std::min(fStart.h, fEnd.h), right = std::max(fStart.h, fEnd.h);
    if (arrow == kArrowForward || arrow == kArrowBackward || arrow == kArrowBoth) {
        // The heads may reach past the points in any direction, so all four sides grow by twice
        // the radius: 32 for a radius of 16 at magnification 1.
        const SInt32 grow = static_cast<SInt32>(2.0f * radius);
        top -= grow;
        left -= grow;
        bottom += grow;
        right += grow;
    }
    // Half the pen is rounded up, 1 for a pen of 1 and 2 for a pen of 3. A level line from h 10 to
    // h 50 with pen 1 and such a head gets left 10 - 32 - 1 = -23 and right 83.
    const SInt32 gh = (penWidth + 1) / 2, gv = (penHeight + 1) / 2;
    return Rect{static_cast<SInt16>(top - gv), static_cast<SInt16>(left - gh), static_cast<SInt16>(bottom + gv),
                static_cast<SInt16>(right + gh)};
}

void ObLine::SetBounds(Rect r)
{
    // Both directions are read before a coordinate is overwritten, since the comparisons would
    // otherwise see half-changed points. A line from h 50, v 10 to h 10, v 40 put into 0 to 100 by
    // 0 to 20 starts at h 100, v 0 and ends at h 0, v 20. On equal h the start goes to the right
    // side, on equal v to the top.
    const bool startLeft = fStart.h < fEnd.h;
    const bool startBelow = fStart.v > fEnd.v;
    fStart.h = startLeft ? r.left : r.right;
    fEnd.h = startLeft ? r.right : r.left;
    fStart.v = startBelow ? r.bottom : r.top;
    fEnd.v = startBelow ? r.top : r.bottom;
    ObDraw::SetBounds(r);
}

void ObLine::FinishEndDrag(SInt16 handle, Point where, bool pinned)
{
    if (handle != 1 && handle != 2) return;
    const float p = PosMagnification();
    const Point anchor = ScalePoint(handle == 1 ? fEnd : fStart, p);
    if (pinned) where = PinPtTo45Degrees(anchor, where);
    const Point moved = ScalePoint(where, 1.0f / p);
    const Point fixed = ScalePoint(anchor, 1.0f / p);
    fStart = handle == 1 ? moved : fixed;
    fEnd = handle == 1 ? fixed : moved;
    Rect r;
    Pt2Rect(fStart, fEnd, &r);
    // The points are final by now, so the call goes straight to the base and only the stored
    // rectangle follows them.
    ObDraw::SetBounds(r);
}

void ObLine::Track(Point p, ObDrawView* view, SCaptionValueDisplayer* displayer,
                   TSArray<ObPolygon*>* /*polygons*/)
{
    const SInt16 handle = PointToHandleIndex(p);
    // Index 5, the body, is turned away here along with a miss.
    if (view == nullptr || (handle != 1 && handle != 2)) return;
    Rect frame;
    view->CalcPortFrameRect(frame);
    StColorPenState pen;
    StClipRgnState clip;
    clip.ClipToIntersection(frame);

    const float m = PosMagnification();
    Point anchor = ScalePoint(handle == 1 ? fEnd : fStart, m);
    // The band starts at the grabbed end itself, so that a drag that never
    // moves leaves the line as it was at any magnification.
    Point last = ScalePoint(handle == 1 ? fStart : fEnd, m);
    // The mouse is followed in port coordinates, so both ends of the band are converted before the
    // first stroke and the result is converted back after the last.
    view->LocalToPortPoint(anchor);
    view->LocalToPortPoint(last);
    const auto band = [&anchor](Point to) {
        MoveTo(anchor.h, anchor.v);
        LineTo(to.h, to.v);
    };
    ObRubberBandPen();
    band(last);
    ObFollowMouse(frame, [&](Point now) {
        if (ShiftKeyIsDown()) now = PinPtTo45Degrees(anchor, now);
        if (EqualPt(now, last)) return;
        band(last);   // erases
        band(now);
        last = now;
        if (displayer != nullptr) displayer->ForceUpdate();
    });
    band(last);   // erases: the view's refresh shows the result
    ObEndRubberBandPen();
    view->PortToLocalPoint(last);
    // Shift was applied to each mouse position in the loop, hence no second pinning here.
    FinishEndDrag(handle, last, false);
}

void ObLine::SetVertices(Point* points, SInt32 n)
{
    if (n != 2) AssertionFailed("inNPts == 2", __FILE__, __LINE__);
    SetStartPoint(points[0]);
    SetEndPoint(points[1]);
}

void ObLine::PutSelf(SHandleStream* stream, Handle milestones)
{
    LogDrawMilestone(stream, milestones, "Line, item ID", this);
    // The milestone has been logged under the line's own name; the null keeps it from being passed
    // on to the base class.
    ObRectangle::PutSelf(stream, nullptr);
    stream->PutPoint(fStart);
    stream->PutPoint(fEnd);
    stream->PutLong(fArrowRadius);
    stream->PutLong(fArrowSpread);
}

SInt16 ObLine::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (attribute == kObAttrArrowSize || attribute == kObAttrArrowSpread) {
        const SInt32 field = attribute == kObAttrArrowSize ? fArrowRadius : fArrowSpread;
        SInt32& io = *static_cast<SInt32*>(value);
        // The answer is 1 for a value fetched or found equal and 2 for one that differs. The
        // caller's value is overwritten in each case: 16 compared with a radius of 20 answers 2
        // and leaves 20.
        const SInt16 result = compare && io != field ? 2 : 1;
        io = field;
        return result;
    }
    if (attribute == kObAttrFillColor) return 0;
    return ObDraw::GetAttribute(attribute, value, compare);
}

bool ObLine::SetAttribute(ObAttribute attribute, void* value)
{
    if (attribute == kObAttrArrowSize) {
        fArrowRadius = *static_cast<SInt32*>(value);
        return true;
    }
    if (attribute == kObAttrArrowSpread) {
        fArrowSpread = *static_cast<SInt32*>(value);
        return true;
    }
    return ObDraw::SetAttribute(attribute, value);
}
