// Gates drawn on a plot of the overlay matrix: the tool of the plot, the
// tracking loops of its four shapes (their rubber bands in exclusive-or on
// the tracking overlay) and the 'NGat' record the window makes a gate of.
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include <cstdlib>
#include <vector>

namespace {

// A light background (the sum of its components above this) gets a black
// rubber band, a dark one a white band.
constexpr SInt32 kMGOLightBackground = 44999;
// Shapes no larger than this (|dh| + |dv|) are taken for a click.
constexpr SInt32 kMGOClickSlop = 3;
// A polygon ends at this many vertices.
constexpr SInt32 kMGOMaxPolygonVertices = 29;

SInt32 MGOManhattan(Point a, Point b) { return std::abs(a.h - b.h) + std::abs(a.v - b.v); }

bool MGOWithin(Point a, Point b, SInt32 d) { return std::abs(a.h - b.h) <= d && std::abs(a.v - b.v) <= d; }

// The plot widened by a pixel right and below: the mouse is kept within it.
Rect MGOPinRect(SInt32 left, SInt32 top, SInt32 width, SInt32 height)
{
    return Rect{SInt16(top), SInt16(left), SInt16(top + height + 1), SInt16(left + width + 1)};
}

void MGOFrameBetween(Point a, Point b)
{
    Rect r;
    SetRectFromDiag(r, a, b);
    FrameRect(&r);
}

// The tracker's shape: a copy of its n points in a block of the memory
// manager (the caller's), and their count.
void MGOHandOut(const Point* shape, SInt32 n, Point*& points, SInt32& count)
{
    auto* block = reinterpret_cast<Point*>(SMemoryManager::MyNewPtr(SInt32(sizeof(Point)) * n));
    ThrowIfNil_(block);
    std::copy(shape, shape + n, block);
    points = block;
    count = n;
}

SInt16 MGOSign(SInt32 x) { return SInt16((x > 0) - (x < 0)); }

// Hands each place of the held mouse, kept within pin, to step until the
// button goes up.
template <class Step>
void MGOFollowMouse(const Rect& pin, Step&& step)
{
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        step(PinRectPoint(&pin, pt));
    }
}

}  // namespace

bool FMultiGraphOverlay::GateTool(SInt32 graph, const SMouseDownEvent& event)
{
    const OverlayAlignment a = Alignment();
    if (graph < 1 || graph > a.graphs || a.plotWidth <= 0 || a.plotHeight <= 0) return false;
    const UInt32 tool = GateToolFor(graph);
    if (tool == 0) return false;

    // The plot's corner in the tracking port's (the window's) coordinates.
    const Rect d = GetDrawingRect();
    const Rect plot = PlotRect(a, graph);
    Point corner = {SInt16(plot.top + d.top), SInt16(plot.left + d.left)};
    LocalToPortPoint(corner);

    Point* points = nullptr;
    SInt32 count = 0;
    {
        StTrackingPort port(this);
        PenNormal();
        const RGBColor& back = GetBackgroundColor();
        const bool light = SInt32(back.red) + SInt32(back.green) + SInt32(back.blue) > kMGOLightBackground;
        const RGBColor pen = light ? RGBColor{0, 0, 0} : RGBColor{65535, 65535, 65535};
        RGBForeColor(&pen);
        PenMode(patXor);
        switch (tool) {
        case kOverlayToolRect: TrackRect(event, corner.h, corner.v, a.plotWidth, a.plotHeight, points, count); break;
        case kOverlayToolEllipse:
            TrackTrueEllipse(event, corner.h, corner.v, a.plotWidth, a.plotHeight, points, count);
            break;
        case kOverlayToolRange: TrackRange(event, corner.h, corner.v, a.plotWidth, a.plotHeight, points, count); break;
        case kOverlayToolPolygon: TrackPoly(event, corner.h, corner.v, a.plotWidth, a.plotHeight, points, count); break;
        default: AssertionFailed("false", __FILE__, __LINE__);
        }
        PenNormal();
    }
    Refresh();
    if (count == 0 || points == nullptr) return true;

    for (SInt32 i = 0; i < count; ++i) {
        points[i].h = SInt16(points[i].h - corner.h);
        points[i].v = SInt16(points[i].v - corner.v);
    }
    OverlayGateRecord record;
    record.points = points;
    record.count = count;
    record.tool = tool;
    record.xName = GraphX(graph);
    record.yName = GraphY(graph);
    record.plotWidth = a.plotWidth;
    record.plotHeight = a.plotHeight;
    try {
        BroadcastMessage(msg_OverlayNewGate, &record);
    } catch (...) {
        SMemoryManager::MyDisposePtr(points);
        throw;
    }
    SMemoryManager::MyDisposePtr(points);
    return true;
}

void FMultiGraphOverlay::TrackRect(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width,
                                   SInt32 height, Point*& points, SInt32& count)
{
    points = nullptr;
    count = 0;
    const Rect pin = MGOPinRect(left, top, width, height);
    const Point anchor = PinRectPoint(&pin, event.wherePort);
    Point last = anchor;
    MGOFollowMouse(pin, [&](Point pt) {
        if (ShiftKeyIsDown()) {
            // A square: both sides take the longer one, each its own way.
            const SInt32 dh = pt.h - anchor.h, dv = pt.v - anchor.v;
            const SInt32 side = std::max(std::abs(dh), std::abs(dv));
            pt.h = SInt16(anchor.h + MGOSign(dh) * side);
            pt.v = SInt16(anchor.v + MGOSign(dv) * side);
            pt = PinRectPoint(&pin, pt);
        }
        if (pt == last || pt == anchor) return;
        if (!(last == anchor)) MGOFrameBetween(anchor, last);
        MGOFrameBetween(anchor, pt);
        last = pt;
    });
    if (!(last == anchor)) MGOFrameBetween(anchor, last);
    if (MGOManhattan(anchor, last) <= kMGOClickSlop) return;
    const Point shape[2] = {anchor, last};
    MGOHandOut(shape, 2, points, count);
}

void FMultiGraphOverlay::TrackTrueEllipse(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width,
                                          SInt32 height, Point*& points, SInt32& count)
{
    points = nullptr;
    count = 0;
    Rect pin = MGOPinRect(left, top, width, height);
    const Point anchor = PinRectPoint(&pin, event.wherePort);
    bool drawn = false;
    Point lastDrawn = anchor;
    MGOFollowMouse(pin, [&](Point pt) {
        if (MGOManhattan(anchor, pt) <= kMGOClickSlop || (drawn && pt == lastDrawn)) return;
        if (drawn) ObTrueEllipse::DrawDefaultEllipse(anchor, lastDrawn, &pin);
        ObTrueEllipse::DrawDefaultEllipse(anchor, pt, &pin);
        drawn = true;
        lastDrawn = pt;
    });
    if (!drawn) return;
    ObTrueEllipse::DrawDefaultEllipse(anchor, lastDrawn, &pin);
    Point shape[4] = {anchor, lastDrawn, {0, 0}, {0, 0}};
    ObTrueEllipse::AddMinorVertices(shape);
    MGOHandOut(shape, 4, points, count);
}

void FMultiGraphOverlay::TrackRange(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width,
                                    SInt32 height, Point*& points, SInt32& count)
{
    points = nullptr;
    count = 0;
    const Rect pin = MGOPinRect(left, top, width, height);
    Point anchor = PinRectPoint(&pin, event.wherePort);
    Point last = anchor;
    ObRangeMarker::DrawFigure(anchor, last, pin, false, false);
    MGOFollowMouse(pin, [&](Point pt) {
        if (pt == last) return;
        ObRangeMarker::DrawFigure(anchor, last, pin, false, false);
        ObRangeMarker::DrawFigure(anchor, pt, pin, false, false);
        last = pt;
    });
    ObRangeMarker::DrawFigure(anchor, last, pin, false, false);
    NormalizePointOrder(anchor, last, false);
    if (last.h - anchor.h < 2) return;
    const Point shape[2] = {anchor, last};
    MGOHandOut(shape, 2, points, count);
}

void FMultiGraphOverlay::TrackPoly(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width,
                                   SInt32 height, Point*& points, SInt32& count)
{
    points = nullptr;
    count = 0;
    Rect pin = MGOPinRect(left, top, width, height);
    // One slot past the last vertex holds the pointer for PopSegment.
    Point vertices[kMGOMaxPolygonVertices + 1];
    vertices[0] = PinRectPoint(&pin, event.wherePort);
    SInt16 n = 1;
    Point from = vertices[0];
    bool cancelled = false, quickClose = false;
    Point cur = from;
    for (;;) {
        const UInt32 t0 = UEventPump::Ticks();
        SInt16 how = ObDrawView::TrackLine(from, &cur, vertices[0], pin);
        const bool quick = UEventPump::Ticks() - t0 < GetDblTime();
        if (how == 0 && quick && (MGOWithin(cur, from, kMGOClickSlop) || ShiftKeyIsDown())) {
            quickClose = true;
            break;
        }
        if (how == 1) {
            cancelled = true;
            break;
        }
        if (how == 2) break;
        if (how == -1 && n >= 2) {
            vertices[n] = cur;
            from = ObDrawView::PopSegment(vertices, n);
            if (MGOWithin(from, vertices[0], kMGOClickSlop)) break;
            continue;
        }
        // A click, or Backspace on the lone first vertex.
        if (MGOWithin(cur, vertices[0], kMGOClickSlop)) break;
        vertices[n++] = cur;
        from = cur;
        if (n >= kMGOMaxPolygonVertices) break;
    }
    if (quickClose) {
        MoveTo(cur.h, cur.v);
        LineTo(vertices[0].h, vertices[0].v);
    }
    if (n < 3) cancelled = true;
    FlushEvents(everyEvent, 0);
    if (cancelled) return;
    MGOHandOut(vertices, n, points, count);
}
