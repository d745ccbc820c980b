// Where a chart item's dependents go and how they follow it, click routing
// and the resize by a handle.
#include "Source/Documents/LayoutEditor/FLayout/FChartItemGeometry.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Preferences/PreferenceLookup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A redraw this slow turns live resizing into an outline.
constexpr UInt32 kChartLiveRedrawTicks = 15;
// The text modes of the feedback and the pen modes of the outline.
constexpr SInt16 kChartSrcXor = 2;
constexpr SInt16 kChartPatCopy = 8;
constexpr SInt16 kChartPatXor = 10;

// Clamped before the cast because converting a float outside the SInt16 range is undefined; a
// corner dragged far out sticks at the coordinate limit instead.
SInt16 ChartClamp16(float v) { return SInt16(std::clamp(v, -32768.0f, 32767.0f)); }

// The rectangle spanned by two points.
Rect ChartSpan(Point a, Point b)
{
    return Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

Rect ChartUnmagnified(const Rect& r, float m)
{
    Rect out;
    ScaleRect(r, 1.0f / m, out);
    return out;
}

// The caller has already set the xor text mode, so drawing the same string at the same spot a
// second time restores the pixels. Text past 255 characters is cut.
void ChartDrawXorText(const SString& text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.Data(), 0, SInt16(std::min<SInt32>(text.Length(), 255)));
}

// The percentages beside the pointer, from the state of one step.
struct ChartFeedback {
    // These are the exact arguments of the last drawing; xor erases only when FeedbackAnnotation
    // is repeated with the same values.
    float x = 0, y = 0;
    Point at{};
    bool shown = false;
};

}  // namespace

// A dependent follows the edge on its own side of the old centre. With old bounds 0 to 100 across
// and a position starting at 106, a new right edge of 150 gives dh 50; a position starting at 50
// or less follows the left edge instead. Top and bottom work the same way.
void ChartDependentShift(const Rect& position, const Rect& oldBounds, const Rect& newBounds, SInt16& dh,
                         SInt16& dv)
{
    const SInt32 centreH = (SInt32(oldBounds.left) + oldBounds.right) / 2;
    const SInt32 centreV = (SInt32(oldBounds.top) + oldBounds.bottom) / 2;
    dh = position.left > centreH ? SInt16(newBounds.right - oldBounds.right) : SInt16(newBounds.left - oldBounds.left);
    dv = position.top > centreV ? SInt16(newBounds.bottom - oldBounds.bottom) : SInt16(newBounds.top - oldBounds.top);
}

// The scale still contains the view's magnification, so it is divided out, cut to whole tenths and
// put back. A scale of 1.5 at magnification 2 is really 0.75, becomes 0.7 and returns as 1.4.
float ChartSnapScale(float scale, float magnification)
{
    if (magnification <= 0)
        return scale;
    return std::trunc(10.0f * scale / magnification) * magnification / 10.0f;
}

// Takes the same magnified scale as ChartSnapScale: 1.5 at magnification 2 reads as 75%.
SString ChartResizePercentText(float scale, float magnification)
{
    SString text;
    text.Assign(double(scale) * 100.0 / double(magnification > 0 ? magnification : 1.0f), 4);
    text.Append("%");
    return text;
}

// The size is laid off from the anchor towards the pointer's side. With the anchor at h 100, the
// pointer at 60 and a width of 50, the corner lands at 50. A pointer level with the anchor counts
// as right of it or below it.
Point ChartSnappedCorner(Point anchor, Point pointer, float width, float height)
{
    Point corner;
    corner.h = ChartClamp16(pointer.h < anchor.h ? anchor.h - width : anchor.h + width);
    corner.v = ChartClamp16(pointer.v < anchor.v ? anchor.v - height : anchor.v + height);
    return corner;
}

// ---- positions of the dependents --------------------------------------------------------------

void FChartItem::InitializeAnnotationPosition()
{
    const Rect b = GetBounds();
    fAnnotationPosition = b;
    fAnnotationPosition.top = SInt16(b.bottom + 2);
    fAnnotationPosition.bottom = SInt16(b.bottom + 52);
}

void FChartItem::InitializeStatTablePosition()
{
    const Rect b = GetBounds();
    fStatTablePosition = b;
    // Starts where the default annotation strip ends, so the two default rectangles meet without
    // overlapping.
    fStatTablePosition.top = SInt16(b.bottom + 52);
    fStatTablePosition.bottom = SInt16(b.bottom + 154);
}

void FChartItem::InitializeLegendPosition()
{
    const Rect b = GetBounds();
    // The height depends on the legend's text size: size 9 gives 24. Every placement below sets
    // only top and left; the width of 200 and this height are added at the end.
    const SInt16 h = SInt16(2 * fLegendTraits.size + 6);
    Rect r = b;
    const SInt32 where = PreferenceOrFactory(GetPrefsSource(), LE_LegendPosition).LE_LegendPosition;
    switch (where) {
    case 1:
        r.top = SInt16((fAnnotationItem != nullptr ? fAnnotationItem->GetDrawBounds().bottom : b.bottom) + 6);
        r.left = b.left;
        break;
    case 2:
        r.top = SInt16(b.bottom + 6);
        r.left = b.left;
        if (fAnnotationItem != nullptr) {
            // The legend goes between the item and its annotation.
            Rect a = fAnnotationItem->GetBounds();
            // The legend takes the h units starting 6 below the item, so an annotation at its
            // default place, 2 below, ends up h + 20 below and clears the legend by 14.
            OffsetRect(&a, 0, SInt16(h + 18));
            // The qualified call bypasses virtual dispatch, so no override of SetBounds in the
            // annotation's class runs.
            fAnnotationItem->ObDraw::SetBounds(a);
        }
        break;
    case 3:
        if (fAnnotationItem != nullptr) {
            const Rect a = fAnnotationItem->GetDrawBounds();
            r.top = a.top;
            r.left = SInt16(a.right + 6);
        } else {
            r.top = SInt16(b.bottom + 6);
            r.left = b.left;
        }
        break;
    case 4:
        r.top = SInt16(b.top - (h + 6));
        r.left = b.left;
        break;
    default:
        r.top = b.top;
        r.left = SInt16(b.right + 6);
        break;
    }
    r.right = SInt16(r.left + 200);
    r.bottom = SInt16(r.top + h);
    fLegendPosition = r;
}

// ---- following moves and resizes ----------------------------------------------------------------

void FChartItem::Move(SInt16 dh, SInt16 dv)
{
    FNodeListItem::Move(dh, dv);
    MoveDependents(dh, dv);
}

void FChartItem::MoveDependents(SInt16 dh, SInt16 dv)
{
    // While a dependent does not exist, its stored rectangle is moved in its place and so keeps
    // its distance from the item. This comes before the dependency test, so it happens even for an
    // item without dependencies.
    if (fAnnotationItem == nullptr)
        OffsetRect(&fAnnotationPosition, dh, dv);
    if (fLegendItem == nullptr)
        OffsetRect(&fLegendPosition, dh, dv);
    if (fStatTable == nullptr)
        OffsetRect(&fStatTablePosition, dh, dv);
    if (GetDependencyState() == 0)
        return;
    // Selected dependents move with the selection.
    for (ObDraw* dependent : {static_cast<ObDraw*>(fAnnotationItem), static_cast<ObDraw*>(fLegendItem),
                              static_cast<ObDraw*>(fStatTable)})
        if (dependent != nullptr && !dependent->GetSelect() && dependent->GetDependencyState() != 0)
            dependent->Move(dh, dv);
}

void FChartItem::SetBounds(Rect r)
{
    // Read before the base class changes the bounds, since the shifts need both the old and the
    // new rectangle.
    const Rect old = GetBounds();
    FNodeListItem::SetBounds(r);
    struct Kind {
        ObDraw* object;
        Rect* position;
    };
    const Kind kinds[] = {{fAnnotationItem, &fAnnotationPosition},
                          {fLegendItem, &fLegendPosition},
                          {fStatTable, &fStatTablePosition}};
    // All shifts are worked out before anything moves, so moving one dependent cannot influence
    // the shift of the next.
    SInt16 shifts[3][2] = {};
    for (size_t i = 0; i < 3; ++i)
        ChartDependentShift(*kinds[i].position, old, r, shifts[i][0], shifts[i][1]);
    for (size_t i = 0; i < 3; ++i) {
        const Kind& k = kinds[i];
        if (k.object == nullptr)
            OffsetRect(k.position, shifts[i][0], shifts[i][1]);
        else if (GetDependencyState() != 0 && !k.object->GetSelect() && k.object->GetDependencyState() != 0)
            k.object->Move(shifts[i][0], shifts[i][1]);
    }
}

// ---- clicks -------------------------------------------------------------------------------------

bool FChartItem::ClickSelf(const SMouseDownEvent& event, bool)
{
    const EventModifiers mods = event.macEvent.modifiers;
    if ((mods & optionKey) && (mods & cmdKey)) {
        OpenCurrentNode();
        return true;
    }
    const SInt32 delay = PreferenceOrFactory(GetPrefsSource(), QY_ClickDelayToMenu).QY_ClickDelayToMenu;
    if (!SMouseMonitor::DelayClick(event.macEvent, delay, false))
        return false;
    const float m = fView != nullptr ? fView->GetMagnification() : 1.0f;
    // The click is brought back to unmagnified units and then made relative to the item's top
    // left. At magnification 2, a click at h 300 on an item whose left is 100 gives 50. Point is
    // initialised with v first.
    Point p{SInt16(event.whereLocal.v / m - GetBounds().top), SInt16(event.whereLocal.h / m - GetBounds().left)};
    const SInt16 area = ClickArea(p);
    if (area <= 0)
        return false;
    if (area == 1)
        DoAxisMenu(event, false);
    else if (area == 2)
        DoAxisMenu(event, true);
    else
        DoGraphMenu(event);
    return true;
}

// In this class no area is ever hit, so ClickSelf reaches the menus only in a subclass that
// overrides ClickArea.
SInt16 FChartItem::ClickArea(Point) { return 0; }
void FChartItem::DoAxisMenu(const SMouseDownEvent&, bool) {}
void FChartItem::DoGraphMenu(const SMouseDownEvent&) {}

// ---- resizing by a handle -------------------------------------------------------------------------

void FChartItem::Track(Point p, ObDrawView* view, SCaptionValueDisplayer*, TSArray<ObPolygon*>*)
{
    if (view == nullptr)
        view = fView;
    if (view == nullptr)
        return;
    // The first layer's node supplies the natural size that counts as 100%: the original node if
    // there is one, else the current one.
    FGraphNode* node = OriginalGraphNode(1);
    if (node == nullptr)
        node = CurrentGraphNode(1);
    if (node == nullptr)
        return;
    Rect natural{};
    GetLayoutRect(node, natural);
    const float W = float(natural.right - natural.left);
    const float H = float(natural.bottom - natural.top);
    // A node without a size has no percentages to show.
    if (W <= 0 || H <= 0)
        return;
    float ratio = W / H;

    const SInt16 handle = PointToHandleIndex(p);
    if (handle == -1 || handle == 5)
        return;
    Point corner = IndexToHandle(handle);
    // Opposite handles add up to 10, so dragging 1 anchors 9. Handle 5 would be its own opposite,
    // which is why it is refused above.
    Point anchor = IndexToHandle(SInt16(10 - handle));
    view->LocalToPortPoint(corner);
    view->LocalToPortPoint(anchor);
    // The sign makes the proportional step below move away from the anchor on the right side. For
    // a handle right of and below the anchor, a ratio of 1.5 becomes -1.5, and a pointer 100 below
    // gives h 150 to the right.
    if ((corner.h > anchor.h && corner.v > anchor.v) || (corner.h < anchor.h && corner.v < anchor.v))
        ratio = -ratio;
    const float m = view->GetMagnification() > 0 ? view->GetMagnification() : 1.0f;

    Rect frame{};
    view->CalcPortFrameRect(frame);
    StColorPenState pen;
    StClipRgnState clip;
    clip.ClipToIntersection(frame);

    Point origin{0, 0};
    view->LocalToPortPoint(origin);
    // Turns a port rectangle back into item units: the view's origin is subtracted, then the
    // magnification divided out. A result of 2 units or less either way is ignored and the item
    // keeps its last bounds. SetBounds also takes the dependents along.
    auto apply = [&](Point at) {
        Rect r = ChartSpan(anchor, at);
        OffsetRect(&r, SInt16(-origin.h), SInt16(-origin.v));
        r = ChartUnmagnified(r, m);
        if (r.right - r.left > 2 && r.bottom - r.top > 2)
            SetBounds(r);
    };
    auto proportional = [&](Point& at) { at.h = ChartClamp16(anchor.h + (anchor.v - at.v) * ratio); };

    // Which side of the anchor the dragged handle is on.
    const UInt8 below = corner.v > anchor.v;
    const UInt8 left = corner.h < anchor.h;
    Point last = corner;
    if (PreferencesService::Get().UseLiveWindowDrags()) {
        ChartFeedback shown;
        MouseTrackingResult result = kMouseTrackingMouseDown;
        bool slow = false;
        bool option = OptionKeyIsDown();
        while (result != kMouseTrackingMouseUp && !slow) {
            Point pt;
            UMouseTracking::TrackMouseDown(nullptr, pt, result);
            const bool optionNow = OptionKeyIsDown();
            // A step with no change is skipped, but the release always goes through so that the
            // final point is applied.
            if (pt == last && optionNow == option && result != kMouseTrackingMouseUp)
                continue;
            option = optionNow;
            if (ShiftKeyIsDown())
                proportional(pt);
            // The old percentages must go before the bounds change and the window is redrawn.
            if (shown.shown)
                FeedbackAnnotation(shown.x, shown.y, below, left, shown.at);
            // Port distance over natural size, so the magnification is still included: 300 across
            // for a natural width of 100 at magnification 2 gives 3, shown as 150%.
            float x = std::fabs(float(pt.h - anchor.h)) / W;
            float y = std::fabs(float(pt.v - anchor.v)) / H;
            if (optionNow) {
                x = ChartSnapScale(x, m);
                y = ChartSnapScale(y, m);
                pt = ChartSnappedCorner(anchor, pt, W * x, H * y);
            }
            apply(pt);
            last = pt;
            const UInt32 t0 = UEventPump::Ticks();
            view->DrawWindowNow();
            // A slow redraw ends this loop with the button still down, and the drag continues as
            // an outline from the last point.
            slow = UEventPump::Ticks() - t0 >= kChartLiveRedrawTicks;
            FeedbackAnnotation(x, y, below, left, pt);
            shown = ChartFeedback{x, y, pt, true};
        }
        if (shown.shown)
            FeedbackAnnotation(shown.x, shown.y, below, left, shown.at);
        if (result == kMouseTrackingMouseUp)
            return;
    }

    // Outline mode from where the pointer is.
    Pattern grey;
    GetQDGlobalsGray(&grey);
    PenSize(1, 1);
    PenPat(&grey);
    PenMode(kChartPatXor);
    Rect outline = ChartSpan(anchor, last);
    // Drawn once before the loop, because each step starts by xoring the previous outline away.
    FrameRect(&outline);
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        pt = PinRectPoint(&frame, pt);
        if (ShiftKeyIsDown())
            proportional(pt);
        if (pt == last)
            continue;
        FrameRect(&outline);
        outline = ChartSpan(anchor, pt);
        FrameRect(&outline);
        last = pt;
    }
    // Removes the last outline before the bounds are set, which in this mode happens once, at the
    // release.
    FrameRect(&outline);
    Pattern black;
    GetQDGlobalsBlack(&black);
    PenPat(&black);
    PenMode(kChartPatCopy);
    apply(last);
}

void FChartItem::FeedbackAnnotation(float xScale, float yScale, UInt8 below, UInt8 left, Point pt)
{
    // The two texts go to opposite sides of the pointer, both outside the rectangle. For a lower
    // right corner the width is written right and above, the height left and below. The hints come
    // with the second call, so they are drawn once per feedback.
    DrawPercent(xScale, !left, below != 0, pt, false);
    DrawPercent(yScale, left != 0, !below, pt, true);
}

void FChartItem::DrawPercent(float scale, bool right, bool up, Point pt, bool hints)
{
    const float m = fView != nullptr && fView->GetMagnification() > 0 ? fView->GetMagnification() : 1.0f;
    const SString text = ChartResizePercentText(scale, m);
    const SInt16 width = TextWidth(text.Data(), 0, SInt16(std::min<SInt32>(text.Length(), 255)));
    // On the left the text's own width is subtracted as well, so that it ends 5 before the
    // pointer.
    const SInt16 h = right ? SInt16(pt.h + 5) : SInt16(pt.h - (width + 5));
    const SInt16 v = up ? SInt16(pt.v - 5) : SInt16(pt.v + 17);
    TextMode(kChartSrcXor);
    ChartDrawXorText(text, h, v);
    if (hints) {
        ChartDrawXorText(SString("Hold shift to make square"), SInt16(pt.h + 15), SInt16(pt.v + 11));
        ChartDrawXorText(SString("Hold option to force to nearest 10%"), SInt16(pt.h + 15), SInt16(pt.v + 23));
    }
}
