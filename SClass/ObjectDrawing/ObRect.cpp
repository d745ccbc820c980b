/*
 * Draws a rectangle as a painted interior with a frame over it, and supplies the pen,
 * mouse-tracking and logging helpers that go with such drawing. Bounds are kept unmagnified: the
 * corner constructor divides by the position magnification and DrawSelf multiplies by it again, so
 * the stored geometry does not depend on the zoom. Storage, and the attributes not refused here,
 * are left to ObDraw.
 */
#include "SClass/ObjectDrawing/ObRect.h"

#include "Platform/Geometry/QDGeometry.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>

// Adding 0.5 and truncating does the rounding: w = 3 at m = 1.5 gives 4.5 + 0.5, so 5. w = 1 at m
// = 0.25 falls back to 1, which keeps thin frames visible. w = 0 yields 1 as well, so a caller
// that wants no line must test for that first, as DrawSelf does with LineWidth().
SInt16 MagnifiedFramePen(UInt8 w, float m)
{
    const float product = static_cast<float>(w) * m;
    return product >= 0.5f ? static_cast<SInt16>(static_cast<SInt32>(product + 0.5f)) : SInt16(1);
}

void ObRubberBandPen()
{
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    PenMode(patXor);
    PenSize(1, 1);
}

void ObEndRubberBandPen()
{
    Pattern black;
    GetQDGlobalsBlack(&black);
    PenPat(&black);
    PenMode(patCopy);
}

void ObFollowMouse(const Rect& frame, const std::function<void(Point)>& step)
{
    // Starting from mouse-down makes the body run at least once, and step is called before the
    // loop tests for the release.
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point mouse;
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        step(PinRectPoint(&frame, mouse));
    }
}

void LogDrawMilestone(SHandleStream* stream, Handle milestones, const char* label, ObDraw* object)
{
    if (milestones == nullptr || stream == nullptr) return;
    SString detail;
    detail.Assign(object->GetStreamIdentifier());
    SCommonStreamIO::LogMilestone(*stream, milestones, SString(label), detail);
}

ObRectangle::ObRectangle() : ObDraw(kObRectangleType)
{
    InitRectangle();
}

ObRectangle::ObRectangle(ObDrawView* view) : ObDraw(view, kObRectangleType)
{
    InitRectangle();
}

ObRectangle::ObRectangle(ObDrawView* view, UInt32 type) : ObDraw(view, type)
{
    InitRectangle();
}

ObRectangle::ObRectangle(ObDrawView* view, Point* corners) : ObDraw(view, kObRectangleType)
{
    InitRectangle();
    Rect r;
    Pt2Rect(corners[0], corners[1], &r);
    Rect model;
    ScaleRect(r, 1.0f / PosMagnification(), model);
    ObDraw::SetBounds(model);
}

ObRectangle::ObRectangle(SHandleStream& stream) : ObDraw(stream) {}

void ObRectangle::InitRectangle()
{
    SetFillColor();
    SetLineColor();
}

void ObRectangle::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
}

void ObRectangle::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    ObDraw::StreamSelfFromXML(element, context);
}

void ObRectangle::DrawSelf(RGBColor* /*color*/, SInt16 /*penSize*/, SInt16 dh, SInt16 dv)
{
    StClipRgnState clip;
    if (fClipping) clip.ClipToIntersection(fClipRect);
    StColorPenState pen;
    sPicGraph.PenNormal();

    const float m = PosMagnification();
    Rect r;
    ScaleRect(fBounds, m, r);
    OffsetRect(&r, dh, dv);
    // The fill goes first because PaintRect covers the whole rectangle, including the edge pixels
    // that FrameRect then draws over.
    if (!(fFillColor == gColorOfNoFill)) {
        sPicGraph.RGBForeColor(&fFillColor);
        sPicGraph.PaintRect(&r);
    }
    if (!(fLineColor == gColorOfNoFill) && LineWidth() > 0) {
        sPicGraph.RGBForeColor(&fLineColor);
        sPicGraph.PenSize(MagnifiedFramePen(LineWidth(), m), MagnifiedFramePen(LineHeight(), m));
        sPicGraph.FrameRect(&r);
    }
    if (GetSelect()) DrawHandles();
}

void ObRectangle::SetVertices(Point* points, SInt32 n)
{
    if (n < 2) return;
    // Points (h 10, v 40) and (h 30, v 5) give left 10, top 5, right 30, bottom 40.
    Rect r{points[0].v, points[0].h, points[0].v, points[0].h};
    for (SInt32 i = 1; i < n; ++i) {
        r.top = std::min(r.top, points[i].v);
        r.bottom = std::max(r.bottom, points[i].v);
        r.left = std::min(r.left, points[i].h);
        r.right = std::max(r.right, points[i].h);
    }
    SetBounds(r);
}

void ObRectangle::PutSelf(SHandleStream* stream, Handle milestones)
{
    LogDrawMilestone(stream, milestones, "Rectangle, item ID", this);
    ObDraw::PutSelf(stream, nullptr);
}

SInt16 ObRectangle::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    // An answer of 0 means the attribute does not apply; value is left untouched.
    if (attribute == kObAttrLinePattern || attribute == kObAttrArrow) return 0;
    return ObDraw::GetAttribute(attribute, value, compare);
}
