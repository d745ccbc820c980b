// The mouse side of the drawing view: clicks by tool and modifier, the
// rubber bands and new shapes, resizing by a handle, and the right-click
// pop-up of the view's commands. Feedback is drawn
// in exclusive-or, so that drawing a figure twice erases it; every loop
// takes its last figure off again before it returns, and the view's refresh
// shows the result.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

enum : UInt32 {
    kObTrackToolRect = 'Trct',
    kObTrackToolPoly4 = 'Tpy4',
    kObTrackToolGraph = 'TGrf',
    kObTrackToolPicture = 'TPic',
    kObTrackToolTable = 'TTbl',
    kObTrackToolText = 'Ttxt',
    kObTrackToolStatTable = 'StTb',
    kObTrackToolOval = 'Telp',
    kObTrackToolLine = 'Tlin',
    kObTrackToolTrueEllipse = 'Ttel',
    kObTrackToolPolygon = 'Tpol',
};

// Cursors of the polygon edge: drawing, and near the first vertex.
constexpr ResIDT kObTrackEdgeCursor = 1202;
constexpr ResIDT kObTrackCloseCursor = 1206;
constexpr SInt16 kObTrackMaxPolygonVertices = 29;

Point ObTrackToModel(Point p, float m)
{
    return Point{static_cast<SInt16>(p.v / m), static_cast<SInt16>(p.h / m)};
}

Point ObTrackToLocal(Point p, float m)
{
    return Point{static_cast<SInt16>(p.v * m), static_cast<SInt16>(p.h * m)};
}

bool ObTrackWithin(Point a, Point b, SInt16 d)
{
    return std::abs(a.h - b.h) <= d && std::abs(a.v - b.v) <= d;
}

SInt16 ObTrackSign(int x)
{
    return static_cast<SInt16>((x > 0) - (x < 0));
}

// The frame in port coordinates, one pixel further down and right so that
// a shape can reach the frame's last row and column.
Rect ObTrackPinRect(const ObDrawView& view)
{
    Rect r{};
    view.CalcPortFrameRect(r);
    r.bottom = static_cast<SInt16>(r.bottom + 1);
    r.right = static_cast<SInt16>(r.right + 1);
    return r;
}

void ObTrackXorPen(bool gray)
{
    Pattern pat;
    if (gray)
        GetQDGlobalsGray(&pat);
    else
        GetQDGlobalsBlack(&pat);
    PenPat(&pat);
    PenMode(patXor);
}

void ObTrackLine(Point a, Point b)
{
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

// Width over height of the rectangle anchor-corner, negated when the corner
// is above-left or below-right of the anchor: pt.h = anchor.h + (anchor.v -
// pt.v) x aspect then keeps the proportions.
float ObTrackAspect(Point anchor, Point corner)
{
    const int w = std::abs(corner.h - anchor.h), h = std::abs(corner.v - anchor.v);
    float aspect = h == 0 ? 0.0f : static_cast<float>(w) / static_cast<float>(h);
    const bool aboveLeft = corner.h < anchor.h && corner.v < anchor.v;
    const bool belowRight = corner.h > anchor.h && corner.v > anchor.v;
    if (aboveLeft || belowRight)
        aspect = -aspect;
    return aspect;
}

// The port rectangle spanned by a and b as a model rectangle of the view.
Rect ObTrackPortToModelRect(ObDrawView& view, Point a, Point b)
{
    Point origin{0, 0};
    view.LocalToPortPoint(origin);
    Rect r;
    SetRectFromDiag(r, a, b);
    OffsetRect(&r, static_cast<SInt16>(-origin.h), static_cast<SInt16>(-origin.v));
    Rect out;
    ScaleRect(r, 1.0f / view.GetPosMagnification(), out);
    return out;
}

// Whether a handle index names a handle the hand may drag. A rectangle's
// handles are numbered 1 to 9 with 5 its body; a polygon's are its vertex
// numbers from 0, and every one of them is drawn as a handle.
bool ObTrackDraggableHandle(ObDraw* object, SInt16 h)
{
    if (dynamic_cast<ObPolygon*>(object))
        return h >= 0;
    return h > 0 && h != 5;
}

// Every edge a polygon's tracking draws, so that the last ones can be taken
// off when it ends (exclusive-or drawings of one pen commute).
std::vector<std::pair<Point, Point>>* sObTrackEdgeLog = nullptr;

void ObTrackEdge(Point a, Point b)
{
    ObTrackLine(a, b);
    if (sObTrackEdgeLog)
        sObTrackEdgeLog->emplace_back(a, b);
}

// A right click: the object under it joins the selection (alone, when it
// was not selected; a click beside every object clears it), then the view's
// commands pop up, enabled and named by the view's FindCommandStatus, and
// the chosen one is carried out.
void ObTrackContextMenu(ObDrawView& view, const SMouseDownEvent& event)
{
    // The pop-up of the view's commands (Resources/MENU).
    constexpr ResIDT kObContextMenuID = 4322;
    const Point p = ObTrackToModel(event.whereLocal, view.GetPosMagnification());
    ObDraw* hit = view.PointToHitObject(p, false);
    if (ObDraw* editing = view.GetEditObject(); editing && editing != hit) {
        editing->StopEditing();
        view.ClearEditObject();
    }
    if (hit == nullptr)
        view.UnselectAll();
    else if (!hit->GetSelect())
        view.SelectDrawObject(hit);
    view.DrawWindowNow();

    LMenu menu(kObContextMenuID);
    MenuRef h = menu.GetMacMenuH();
    for (SInt16 i = 1; i <= menu.CountItems(); ++i) {
        MenuCommand own = 0;
        GetMenuItemCommandID(h, static_cast<MenuItemIndex>(i), &own);
        if (own == 0) continue;  // a separator
        LMenuBar::UpdateCommandItem(menu, i, &view);
    }
    const SInt16 chosen =
        static_cast<SInt16>(PopUpMenuSelect(h, event.macEvent.where.v, event.macEvent.where.h, 0) & 0xFFFF);
    if (chosen < 1 || chosen > menu.CountItems() || !IsMenuItemEnabled(h, static_cast<MenuItemIndex>(chosen)))
        return;
    view.ProcessCommand(menu.CommandFromIndex(chosen), nullptr);
}

}  // namespace

// ---- clicks ---------------------------------------------------------------------------------

void ObDrawView::ClickSelf(const SMouseDownEvent& event)
{
    if (IsSecondaryClick(event.macEvent)) {
        ObTrackContextMenu(*this, event);
        return;
    }
    // The loops below poll the mouse, which comes in screen coordinates:
    // the tracking port turns it into this window's port coordinates.
    StTrackingPort trackingPort(this);
    if (fTool == kObToolArrow) {
        HandleSelectionEvent(event);
        return;
    }
    Track(ObTrackToModel(event.whereLocal, GetPosMagnification()), static_cast<SInt16>(event.macEvent.modifiers));
}

void ObDrawView::HandleSelectionEvent(const SMouseDownEvent& event)
{
    const Point p = ObTrackToModel(event.whereLocal, GetPosMagnification());
    const EventModifiers mods = event.macEvent.modifiers;
    const bool shift = (mods & shiftKey) != 0, option = (mods & optionKey) != 0, command = (mods & cmdKey) != 0;

    ObDraw* hit = PointToHitObject(p, command && !option);
    const bool wasSelected = hit && hit->GetSelect();
    if (fEditObject && fEditObject != hit) {
        fEditObject->StopEditing();
        ClearEditObject();
    }
    const SInt32 n = NSelected();
    if (n == 1 && hit && hit == fSelection.At(1)) {
        if (ObTrackDraggableHandle(hit, hit->PointToHandleIndex(p))) {
            TrackVertex(event, hit);
            return;
        }
    }
    const SInt16 clicks = ClickCountOf(event.macEvent, this);
    if (shift && hit && clicks <= 1) {
        if (wasSelected && n == 1 && hit->ClickSelf(event, wasSelected))
            return;
        if (wasSelected) {
            UnselectObject(hit);
            return;
        }
        if (n == 1) {
            ObDraw* only = fSelection.At(1);
            only->Select(false);
            only->Select(true);
        }
        SelectObject(hit);
        DrawWindowNow();
    } else if (hit) {
        if (!wasSelected)
            SelectDrawObject(hit);
        if (n > 0)
            DrawWindowNow();
        if (clicks > 1) {
            DoDoubleClick(p);
            return;
        }
        if (hit->ClickSelf(event, wasSelected))
            return;
    } else {
        if (n == 0)
            Track(p, static_cast<SInt16>(mods));
        else
            UnselectAll();
        return;
    }
    // Moving while the button is down drags the selection; Option drags a
    // copy and leaves the originals where they are.
    if (WaitMouseMoved(event.macEvent.where)) {
        if (option && !command)
            DuplicateSelectionForDrag();
        Drag(event);
    }
}

// ---- tracking by tool -----------------------------------------------------------------------

void ObDrawView::Track(Point p, SInt16 modifiers)
{
    const SInt32 n = NSelected();
    UnselectAll();
    if (n > 0)
        DrawWindowNow();
    StColorPenState pen;
    PenNormal();
    ObTrackXorPen(true);
    const Point local = ObTrackToLocal(p, GetPosMagnification());
    switch (fTool) {
    case kObTrackToolRect:
    case kObTrackToolPoly4:
    case kObTrackToolGraph:
    case kObTrackToolPicture:
    case kObTrackToolTable:
    case kObTrackToolText:
    case kObTrackToolStatTable:
        TrackNewRectangle(local, false);
        break;
    case kObTrackToolOval:
        TrackNewRectangle(local, true);
        break;
    case kObTrackToolLine:
        TrackNewLine(local);
        break;
    case kObTrackToolTrueEllipse:
        TrackNewEllipse(local);
        break;
    default:
        // The arrow, and the tools subclasses track themselves.
        TrackNewSelection(local, modifiers);
        break;
    }
}

void ObDrawView::TrackNewSelection(Point p, SInt16 /*modifiers*/)
{
    UnselectAll();
    PenNormal();
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    ObTrackXorPen(true);
    Point start = p;
    LocalToPortPoint(start);
    Point end = start;
    TrackRectangleOval(start, end, false, true);
    PortToLocalPoint(start);
    PortToLocalPoint(end);
    Rect r;
    SetRectFromDiag(r, start, end);
    Rect model;
    ScaleRect(r, 1.0f / GetPosMagnification(), model);
    if (SelectRect(model))
        SelectionChanged(true);
}

void ObDrawView::TrackRectangleOval(Point start, Point& end, bool oval, bool eraseAtEnd)
{
    const Rect pin = ObTrackPinRect(*this);
    TrackingFeedback();
    Point cur = start, previous{0, 0};
    Rect shown{start.v, start.h, start.v, start.h};
    auto frame = [oval](const Rect& r) {
        if (oval)
            FrameOval(&r);
        else
            FrameRect(&r);
    };
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        UMouseTracking::TrackMouseDown(nullptr, cur, result);
        cur = PinRectPoint(&pin, cur);
        if (ShiftKeyDown()) {
            const int dh = cur.h - start.h, dv = cur.v - start.v;
            const int d = std::max(std::abs(dh), std::abs(dv));
            cur.h = static_cast<SInt16>(start.h + ObTrackSign(dh) * d);
            cur.v = static_cast<SInt16>(start.v + ObTrackSign(dv) * d);
            cur = PinRectPoint(&pin, cur);
        }
        if (cur == previous)
            continue;
        if (!(cur == start)) {
            Rect r;
            SetRectFromDiag(r, cur, start);
            frame(shown);
            frame(r);
            shown = r;
        }
        previous = cur;
        TrackingFeedback();
    }
    end = cur;
    if (eraseAtEnd) {
        frame(shown);
        PenNormal();
    }
}

void ObDrawView::TrackNewRectangle(Point p, bool oval)
{
    ObTrackXorPen(false);
    Point start = p;
    LocalToPortPoint(start);
    Point end = start;
    // The outline goes at once: the new object, or nothing, replaces it.
    TrackRectangleOval(start, end, oval, true);
    if (std::abs(end.h - start.h) <= 5 || std::abs(end.v - start.v) <= 5) {
        if (fTool != kObTrackToolText)
            return;
        // A click with the text tool makes a box of its own size.
        Rect frame{};
        CalcPortFrameRect(frame);
        end.h = std::min<SInt16>(static_cast<SInt16>(start.h + 300), frame.right);
        end.v = std::min<SInt16>(static_cast<SInt16>(start.v + 60), frame.bottom);
    }
    Refresh();
    Point points[2] = {start, end};
    const SInt32 tool = static_cast<SInt32>(fTool);
    ObDraw* object = CreateNewDrawObject(points, 2, tool, SString());
    if (object && GetSuperView() && (tool == SInt32(kObTrackToolText) || tool == SInt32(kObTrackToolStatTable)))
        object->StartEditing();
}

void ObDrawView::TrackNewEllipse(Point p)
{
    Rect pin = ObTrackPinRect(*this);
    Point start = p;
    LocalToPortPoint(start);
    ObTrackXorPen(false);
    bool drawn = false;
    Point previous{0, 0}, cur = start;
    auto far = [&start](Point q) { return std::abs(start.h - q.h) + std::abs(start.v - q.v) > 3; };
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        UMouseTracking::TrackMouseDown(nullptr, cur, result);
        cur = PinRectPoint(&pin, cur);
        if (cur == previous || !far(cur))
            continue;
        if (drawn)
            ObTrueEllipse::DrawDefaultEllipse(previous, start, &pin);
        ObTrueEllipse::DrawDefaultEllipse(cur, start, &pin);
        drawn = true;
        previous = cur;
    }
    if (drawn)
        ObTrueEllipse::DrawDefaultEllipse(previous, start, &pin);
    if (!drawn || !far(previous))
        return;
    Point points[4] = {start, previous, start, start};
    ObTrueEllipse::AddMinorVertices(points);
    Refresh();
    CreateNewDrawObject(points, 4, SInt32(kObTrackToolTrueEllipse), SString());
}

void ObDrawView::TrackNewLine(Point p)
{
    SPoint32 scroll{0, 0};
    GetScrollPosition(scroll);
    const SDimension16 size = GetFrameSize();
    // The visible part of the image: a line ends on the frame's last pixel,
    // as a line end dragged later does.
    const Rect pin{static_cast<SInt16>(scroll.v), static_cast<SInt16>(scroll.h),
                   static_cast<SInt16>(scroll.v + size.height), static_cast<SInt16>(scroll.h + size.width)};
    Point anchor = p;
    LocalToPortPoint(anchor);
    ObTrackXorPen(false);
    // Drawn in port coordinates, followed in local ones.
    auto line = [this](Point a, Point b) {
        LocalToPortPoint(a);
        LocalToPortPoint(b);
        ObTrackLine(a, b);
    };
    Point cur = p, previous = p;
    line(p, p);
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point mouse;
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        PortToLocalPoint(mouse);
        cur = PinRectPoint(&pin, mouse);
        if (ShiftKeyDown())
            cur = PinPtTo45Degrees(p, cur);
        if (cur == previous)
            continue;
        line(p, previous);
        line(p, cur);
        previous = cur;
    }
    line(p, previous);
    cur = previous;
    LocalToPortPoint(cur);
    Refresh();
    Point points[2] = {anchor, cur};
    CreateNewDrawObject(points, 2, SInt32(kObTrackToolLine), SString());
}

// ---- polygons -------------------------------------------------------------------------------

SInt16 ObDrawView::TrackLine(Point anchor, Point* current, Point first, Rect& pin)
{
    PenNormal();
    PenMode(patXor);
    Point previous = anchor;
    bool near = false, wasDown = true;
    for (;;) {
        const bool down = Button();
        const bool pressed = down && !wasDown;
        wasDown = down;
        SInt16 key = 0;
        bool keyed = false;
        EventRecord event;
        if (GetNextEvent(keyDownMask, &event)) {
            const UInt8 c = static_cast<UInt8>(event.message & charCodeMask);
            key = c == 8 ? -1 : c == 27 ? 1 : 2;
            keyed = true;
        }
        Point pt;
        GetMouse(&pt);
        pt = PinRectPoint(&pin, pt);
        if (ShiftKeyDown()) {
            if (std::abs(pt.h - anchor.h) > std::abs(pt.v - anchor.v))
                pt.v = anchor.v;
            else
                pt.h = anchor.h;
        }
        const bool nowNear = ObTrackWithin(pt, first, 2);
        if (nowNear != near)
            UCursor::Set(nowNear ? kObTrackCloseCursor : kObTrackEdgeCursor);
        if (!(pt == previous)) {
            ObTrackEdge(anchor, previous);
            ObTrackEdge(anchor, pt);
        }
        if (current)
            *current = pt;
        // A key acts at the pointer: Backspace on a lone vertex is a click there.
        if (keyed)
            return key;
        if (pressed) {
            ObTrackEdge(anchor, pt);
            Pattern black;
            GetQDGlobalsBlack(&black);
            PenPat(&black);
            ObTrackEdge(anchor, pt);
            return 0;
        }
        previous = pt;
        near = nowNear;
    }
}

Point ObDrawView::PopSegment(Point* vertices, SInt16& count)
{
    if (count <= 1)
        return vertices[0];
    const SInt16 k = count;
    count = static_cast<SInt16>(k - 1);
    PenMode(patXor);
    ObTrackEdge(vertices[k - 2], vertices[k - 1]);
    ObTrackEdge(vertices[k - 1], vertices[k]);
    vertices[k - 1] = vertices[k];
    return vertices[k - 2];
}

void ObDrawView::TrackNewPolygon(Point p)
{
    LocalToPortPoint(p);
    // One slot past the last vertex holds the pointer.
    Point vertices[kObTrackMaxPolygonVertices + 1];
    vertices[0] = p;
    SInt16 count = 1;
    Rect pin = ObTrackPinRect(*this);
    Point anchor = p;
    bool cancelled = false, done = false;

    std::vector<std::pair<Point, Point>> edges;
    sObTrackEdgeLog = &edges;
    struct LogOff {
        ~LogOff() { sObTrackEdgeLog = nullptr; }
    } logOff;

    while (!done) {
        Point cur = anchor;
        const UInt32 t0 = UEventPump::Ticks();
        SInt16 result = TrackLine(anchor, &cur, vertices[0], pin);
        const UInt32 t1 = UEventPump::Ticks();
        if (result == -1 && count > 1) {
            vertices[count] = cur;
            cur = PopSegment(vertices, count);
            if (ObTrackWithin(cur, vertices[0], 3))
                done = true;
            else
                anchor = cur;
            continue;
        }
        if (result == -1)
            result = 0;
        if (result == 1) {
            cancelled = true;
            break;
        }
        if (result == 2) {
            cancelled = count <= 2;
            break;
        }
        if ((t1 - t0 < GetDblTime() && ObTrackWithin(cur, anchor, 3)) || ShiftKeyDown()) {
            // A quick second click at the last vertex, or Shift: finished.
            vertices[count] = cur;
            ObTrackEdge(cur, vertices[0]);
            cancelled = count <= 2;
            break;
        }
        if (ObTrackWithin(cur, vertices[0], 3))
            break;   // closed on the first vertex
        vertices[count++] = cur;
        if (count >= kObTrackMaxPolygonVertices)
            break;
        anchor = cur;
    }
    FlushEvents(everyEvent, 0);

    // Take every edge still shown off again.
    sObTrackEdgeLog = nullptr;
    PenNormal();
    PenMode(patXor);
    for (const auto& [a, b] : edges)
        ObTrackLine(a, b);

    if (cancelled) {
        Refresh();
        ResetTool();
    } else if (count > 2) {
        CreateNewDrawObject(vertices, count, SInt32(kObTrackToolPolygon), SString());
    }
}

// ---- one-parameter ranges -------------------------------------------------------------------

bool ObDrawView::Track1DRange(Point start, Point& end, bool vertical, bool annotation)
{
    Rect clip{};
    CalcPortFrameRect(clip);
    TrackingFeedback();
    StClipRgnState clipState;
    clipState.ClipToIntersection(clip);
    PenNormal();
    ObTrackXorPen(true);
    ObRangeMarker::DrawFigure(start, end, clip, vertical, annotation);
    Point last = end;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        pt = PinRectPoint(&clip, pt);
        if (!(pt == last)) {
            ObRangeMarker::DrawFigure(start, last, clip, vertical, annotation);
            ObRangeMarker::DrawFigure(start, pt, clip, vertical, annotation);
            last = pt;
        }
        TrackingFeedback();
    }
    ObRangeMarker::DrawFigure(start, last, clip, vertical, annotation);
    end = last;
    Pattern black;
    GetQDGlobalsBlack(&black);
    PenPat(&black);
    return std::abs(end.h - start.h) <= 1;
}

// ---- finishing a shape ----------------------------------------------------------------------

ObDraw* ObDrawView::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& /*name*/)
{
    MapCoordinateSpace(points, n);
    ObDraw* object = InstantiateDrawObject(type);
    // The tool goes back first: changing it clears the selection.
    ResetTool();
    if (object) {
        InstallVertices(object, points, n);
        AddDrawObject(object);
        SelectDrawObject(object);
    }
    return object;
}

void ObDrawView::InstallVertices(ObDraw* object, Point* points, SInt32 n)
{
    // Objects keep model coordinates: a shape drawn at a magnification
    // other than 1 lands where it was drawn.
    const float m = GetPosMagnification();
    std::vector<Point> model(points, points + n);
    for (Point& q : model)
        q = ObTrackToModel(q, m);
    object->SetVertices(model.data(), n);
}

// ---- handles ---------------------------------------------------------------------------------

void ObDrawView::TrackVertex(const SMouseDownEvent& event, ObDraw* object)
{
    const Point p = ObTrackToModel(event.whereLocal, GetPosMagnification());
    if (!object)
        return;
    const SInt16 h = object->PointToHandleIndex(p);
    if (h < 0 || (h == 0 && !dynamic_cast<ObPolygon*>(object)))
        return;
    PrepareUndoBuffer(kUndoResize, fSelection, 0.0f);
    object->Track(p, this, nullptr, nullptr);
    Refresh();
}

void ObDrawView::TrackResize(ObDraw* object, Point p)
{
    TrackResize(object, p, nullptr);
}

bool ObDrawView::TrackResize(ObDraw* object, Point p, SCaptionValueDisplayer* displayer)
{
    const SInt16 h = object ? object->PointToHandleIndex(p) : SInt16(-1);
    if (h == -1 || h == 5)
        return h == 5;
    Point corner = object->IndexToHandle(h);
    Point anchor = object->IndexToHandle(static_cast<SInt16>(10 - h));

    if (PreferencesService::Get().UseLiveWindowDrags()) {
        LocalToPortPoint(corner);
        LocalToPortPoint(anchor);
        const float aspect = ObTrackAspect(anchor, corner);
        Point last = corner;
        MouseTrackingResult result = kMouseTrackingMouseDown;
        bool slow = false;
        while (result != kMouseTrackingMouseUp && !slow) {
            Point pt;
            UMouseTracking::TrackMouseDown(nullptr, pt, result);
            if (ShiftKeyDown())
                pt.h = static_cast<SInt16>(anchor.h + static_cast<int>((anchor.v - pt.v) * aspect));
            if (pt == last)
                continue;
            object->SetBoundsFromDragResize(ObTrackPortToModelRect(*this, anchor, pt), false);
            last = pt;
            const UInt32 t0 = UEventPump::Ticks();
            DrawWindowNow();
            slow = UEventPump::Ticks() - t0 > ObDrawView::kLiveDragTicks;
        }
        if (result == kMouseTrackingMouseUp)
            return true;
        // The window draws too slowly: the outline takes over from where
        // the hand is.
        corner = last;
        PortToLocalPoint(corner);
        PortToLocalPoint(anchor);
    }
    object->SetBoundsFromDragResize(TrackRect(corner, anchor, displayer, 0), false);
    return true;
}

Rect ObDrawView::TrackRect(Point corner, Point anchor, SCaptionValueDisplayer* displayer, UInt16 constraints)
{
    LocalToPortPoint(corner);
    LocalToPortPoint(anchor);
    Rect clip{};
    CalcPortFrameRect(clip);
    StClipRgnState clipState;
    clipState.ClipToIntersection(clip);
    PenNormal();
    ObTrackXorPen(true);
    Rect shown;
    SetRectFromDiag(shown, anchor, corner);
    FrameRect(&shown);
    const float aspect = ObTrackAspect(anchor, corner);
    Point previous = corner;
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        pt = PinRectPoint(&clip, pt);
        if (constraints & 1)
            pt.v = previous.v;
        if (constraints & 2)
            pt.h = previous.h;
        if ((constraints & 4) || ShiftKeyDown())
            pt.h = static_cast<SInt16>(anchor.h + static_cast<int>((anchor.v - pt.v) * aspect));
        if (pt == previous)
            continue;
        FrameRect(&shown);
        SetRectFromDiag(shown, anchor, pt);
        FrameRect(&shown);
        previous = pt;
        if (displayer)
            displayer->ForceUpdate();
    }
    FrameRect(&shown);
    Pattern black;
    GetQDGlobalsBlack(&black);
    PenPat(&black);
    PenMode(patCopy);
    Point origin{0, 0};
    LocalToPortPoint(origin);
    OffsetRect(&shown, static_cast<SInt16>(-origin.h), static_cast<SInt16>(-origin.v));
    Rect out;
    ScaleRect(shown, 1.0f / GetPosMagnification(), out);
    return out;
}

void ObDrawView::PointToHitObjectList(Point p, TSArray<ObPolygon*>& found, ObPolygon* except)
{
    SelectAllDrawObjects();
    ObDraw* first = fVisibleObjects.FirstHit(p);
    for (ObDraw* o = first; o;) {
        auto* polygon = dynamic_cast<ObPolygon*>(o);
        if (polygon && polygon != except && polygon->PtInDrawObjectHandle(p) == 1)
            found.InsertItem(found.GetCount(), polygon);
        o = fVisibleObjects.NextHit(p, o);
        if (o == first)
            break;
    }
    UnselectAll();
    if (except)
        SelectObject(except);
    for (SInt32 i = 0; i < found.GetCount(); ++i)
        SelectObject(found[i]);
}
