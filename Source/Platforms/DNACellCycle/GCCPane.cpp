/*
 * Keeps a histogram pane in step with the node attached to it. CollectRanges fills the pane's
 * object lists from the node's markers, and edits made through the drawing-object overrides are
 * passed back to the node, which owns those markers. A plot task collects the ranges, computes the
 * models and then plots; DrawModels paints boundaries, curves and the statistic overlay on top. A
 * click near a boundary is tracked as a rubber band and ends in the node's SetBoundary. Dropped
 * markers arrive through the drop area, which hands the drag back to the pane.
 */
#include "Source/Platforms/DNACellCycle/GCCPane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Platforms/DNACellCycle/CCModels.h"
#include "Source/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/FWorkspaceUndo.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <cmath>
#include <cstdlib>

namespace {

// The boundary flag: a 7 x 8 pennant from the line's top.
constexpr SInt16 kCCFlagWidth = 7;
// Half of the pennant's height: the outline runs 4 pixels down to the tip and 4 more back to the
// line.
constexpr SInt16 kCCFlagHalfHeight = 4;
// Drags of this many pixels or fewer change nothing.
constexpr SInt16 kCCBoundaryDeadZone = 2;
constexpr SInt16 kCCOverlaySymbolHalfSize = 3;
constexpr UInt8 kCCOverlaySymbolFramedOval = 2;

// A drop's drag record when its item carries the flavour; false otherwise.
bool CCReadDragRecord(DragReference drag, ItemReference item, FlavorType flavor, DragInfoRec& record)
{
    Size size = 0;
    // The size is compared first, so data of another length is refused before anything is copied
    // into the record.
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != Size(sizeof(DragInfoRec))) return false;
    return GetFlavorData(drag, item, flavor, &record, &size, 0) == noErr;
}

// The pane's drop area: the pane judges and receives its own markers.
class GCCPaneDropArea : public LDragAndDrop {
public:
    // The pane is kept as a reference, so it must outlive the drop area. Without a window the base
    // gets a null window pointer.
    GCCPaneDropArea(GCCPane& pane, LWindow* window)
        : LDragAndDrop(window != nullptr ? WindowPtrOf(window) : nullptr, &pane), fPane(pane)
    {
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fPane.ItemIsAcceptable(drag, item);
    }
    void DoDragReceive(DragReference drag) override { fPane.DoDragReceive(drag); }

private:
    GCCPane& fPane;
};

}  // namespace

GCCPane::GCCPane(LStream* stream) : GObjectPane(stream) {}

GCCPane::~GCCPane()
{
    // -1 stands for no mask, so a mask numbered 0 is released too.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
}

void GCCPane::FinishCreateSelf()
{
    GObjectPane::FinishCreateSelf();
    // Whatever drop area is held after the base's part goes first, or the assignment below would
    // leak it; deleting null does nothing.
    delete fDropArea;
    fDropArea = new GCCPaneDropArea(*this, GetWindow());
    CollectRanges();
}

// ---- attaching ---------------------------------------------------------------------------

void GCCPane::SetCCNode(FCCNode* node)
{
    SetTwistNode(node);
    // A pane attached again lets go of the mask it held.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
    // Reset before the returns below, so that a null node or a parent of another type leaves -1
    // and the destructor does not release the old mask twice.
    fMask = -1;
    if (node == nullptr) return;
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) fMask = parent->GetFullMask();
}

// Gives null both without a node and with a node of another type, so callers need one test for
// both.
FCCNode* GCCPane::GetCCNode() { return dynamic_cast<FCCNode*>(GetTwistNode()); }

void GCCPane::SetModified(bool modified)
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) return;
    FWorkspace* workspace = node->GetWorkspace();
    if (workspace == nullptr) {
        AssertionFailed("workspace", __FILE__, __LINE__);
        return;
    }
    workspace->SetModified(modified);
}

void GCCPane::AboutToClose()
{
    if (FCCNode* node = GetCCNode()) node->WindowClosing(this);
}

// ---- ranges as drawing objects ----------------------------------------------------------------

void GCCPane::CollectRanges()
{
    // Items count from 1, so removing what follows item 0 empties the list. It is refilled after
    // ranges are deleted, or it would keep pointers to markers that are gone.
    fObjects.RemoveAllItemsAfter(0);
    if (FCCNode* node = GetCCNode()) node->AddAllPolys(fObjects);
    FillVisibleList();
}

// Rebuilds both lists from fObjects. The selection is read back from the objects' own select
// flags, so it survives the rebuild.
void GCCPane::FillVisibleList()
{
    fVisibleObjects.RemoveAllItemsAfter(0);
    fSelection.RemoveAllItemsAfter(0);
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i) {
        ObDraw* object = fObjects.At(i);
        if (object == nullptr) continue;
        fVisibleObjects.Append(object);
        if (object->GetSelect()) fSelection.Append(object);
    }
}

// The base takes the object first; a range marker is then registered with the node as well. Other
// objects, or a pane without a node, stop after the base's part.
void GCCPane::AddDrawObject(ObDraw* object)
{
    GObjectPane::AddDrawObject(object);
    auto* marker = dynamic_cast<ObRangeMarker*>(object);
    FCCNode* node = GetCCNode();
    if (marker == nullptr || node == nullptr) return;
    node->AddRange(marker);
    marker->SetAnnotatable(false);
}

void GCCPane::DrawObjectChanged(ObDraw* object)
{
    GObjectPane::DrawObjectChanged(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (FCCNode* node = GetCCNode()) node->RangeChanged(marker);
}

// The pane drops the object before the node deletes the range, since the marker may go with it and
// must not be touched afterwards.
void GCCPane::DeleteDrawObject(ObDraw* object)
{
    RemoveDrawObject(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (FCCNode* node = GetCCNode()) node->DeleteRangeFromList(marker);
}

void GCCPane::DeleteSelectedDrawObjects()
{
    ClearUndoBuffer();
    FCCNode* node = GetCCNode();
    if (node == nullptr) return;
    // The node owns the markers: names are taken first, since a deleted
    // range's marker goes with it.
    std::vector<SString> names;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) {
        SString name;
        if (ObDraw* object = fSelection.At(i)) {
            object->GetName(name);
            names.push_back(name);
        }
    }
    bool deleted = false;
    // DeleteRange stands first in the expression so that it runs for each name; with the operands
    // swapped, the first success would skip the rest.
    for (const SString& name : names) deleted = node->DeleteRange(name) || deleted;
    if (deleted) {
        CollectRanges();
        InvalidateGraph();
    }
}

void GCCPane::GetDefaultObjectName(SString& name)
{
    name = kCCRangeDefaultName;
    FCCNode* node = GetCCNode();
    if (node == nullptr) return;
    while (node->FindMarkerByName(name, nullptr) != nullptr) name.IncrementName();
}

ObDraw* GCCPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    return GObjectPane::CreateNewDrawObject(points, n, type, name);
}

// ---- plotting ----------------------------------------------------------------------------------

void GCCPane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kGraphPlotTask) return;
    // Set before the work starts, so a failed fit or plot also counts as done and the error graph
    // is its answer.
    output.result = kTaskDone;
    try {
        CollectRanges();
        // DrawSelf draws with recompute off, so it shows the results computed here.
        if (FCCNode* node = GetCCNode()) node->CalcModels();
        Plot();
    } catch (...) {
        // The error graph stands in for a fit or plot that failed.
        if (GetTwistNode() == nullptr) return;
        SaveGraphSpec();
        GetGraphSpec()->SetType(kGraphTypeError);
        // A failure of the error plot itself is swallowed, so it does not leave the task as an
        // exception.
        try {
            Plot();
        } catch (...) {
        }
    }
}

void GCCPane::TaskFinished(TaskOutput& output)
{
    GGraphPane::TaskFinished(output);
    if (output.code != kGraphPlotTask) return;
    // A window already on its way to deletion is not told that the graph is ready.
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow()); window != nullptr && !window->WillBeDeleted())
        window->GraphReady();
}

void GCCPane::DrawSelf()
{
    GObjectPane::DrawSelf();
    // While a plot is queued the models are still to be computed by ExecuteTask, so none are drawn
    // over the graph.
    if (GetPlotState() != kGraphPlotQueued) DrawModels(false);
}

void GCCPane::DrawOtherPaneItems(short gates)
{
    GObjectPane::DrawOtherPaneItems(gates);
    DrawModels(true);
}

// Paints in layers: the debris flags, the model curves, then the statistic line with its symbols.
// Each later layer has stricter conditions, so a missing or invalid fit still leaves the flags
// visible.
void GCCPane::DrawModels(bool recompute)
{
    Rect plot, frame;
    GetPlotRects(plot, frame);
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("ccNode", __FILE__, __LINE__);
        return;
    }
    const UInt32 flags = node->GetFeatureFlags();
    // With neither components nor sum switched on nothing is painted, the debris flags included.
    if ((flags & (kCCDrawComponents | kCCDrawSum)) == 0) return;
    if (recompute) node->CalcModels();
    CCModelsInfo* info = node->GetModelsInfo();
    const SInt16 width = SInt16(plot.right - plot.left), height = SInt16(plot.bottom - plot.top);

    if ((flags & kCCFilterDebris) != 0) {
        float low = 0, high = 0;
        node->GetBoundary(low, high);
        GParameter* x = node->GetXParameter(true);
        // A missing parameter or a range of 0 counts as 1, which keeps the division in mark
        // defined.
        const float range = x != nullptr && x->GetDataRange(false) > 0 ? float(x->GetDataRange(false)) : 1.0f;
        auto mark = [&](float boundary, SInt16 flagDirection) {
            if (boundary == 0) return;
            // A width of 512, a boundary of 256 and a range of 1024 give h = 128.
            const SInt16 h = SInt16(float(width) * boundary / range);
            sPicGraph.MoveTo(h, height);
            sPicGraph.LineTo(h, 0);
            sPicGraph.Line(SInt16(flagDirection * kCCFlagWidth), kCCFlagHalfHeight);
            sPicGraph.Line(SInt16(-flagDirection * kCCFlagWidth), kCCFlagHalfHeight);
        };
        // The low flag points right and the high one left, so with low below high they point
        // towards the span between them.
        mark(low, 1);
        mark(high, -1);
    }
    if (info == nullptr || info->nModels == 0 || !info->valid || info->histogram == nullptr) return;
    float yLow = 0, yHigh = 0;
    GetYAxisLimits(yLow, yHigh);
    const SDimension16 size = GetFrameSize();
    bool anyValid = false;
    for (SInt32 i = 0; i < info->nModels && i < kCCMaxModels; ++i) {
        CCModel* model = info->models[i];
        if (model == nullptr) continue;
        model->Draw(size, 0.0f, float(info->nBuckets), yLow, yHigh, info->histogram, (flags & kCCDrawComponents) != 0,
                    (flags & kCCDrawSum) != 0, (flags & kCCFillModels) != 0);
        // Invalid models are handed to Draw as well, but the overlay below needs at least one
        // valid model.
        anyValid = anyValid || model->IsValid();
    }
    if ((flags & kCCOverlayStats) == 0 || !anyValid || node->GetStat().IsEmpty()) return;

    StColorPenState pen;
    sPicGraph.RGBForeColor(&kCCOverlayLineColor);
    SInt16 count = 0;
    // Preset to nothing, so a call that fills in no points leads to the return below.
    FloatPoint* points = nullptr;
    double minimum = 0, span = 0;
    node->GetPhaseStats(count, points, minimum, span);
    if (points == nullptr || count <= 0) return;
    if (count > kCCMaxPhasePoints) count = kCCMaxPhasePoints;
    // The node keeps the span non-zero; a zero one still places no point at infinity.
    if (span == 0) span = 1;
    // Turns a phase point into pane pixels: x is a fraction of the width, and y is flipped because
    // v grows downwards. With height 200, minimum 10, span 40 and y 20, v is 200 - 0.25 * 200 =
    // 150.
    auto place = [&](const FloatPoint& p) {
        return Point{SInt16(double(size.height) - (double(p.y) - minimum) / span * double(size.height)),
                     SInt16(double(size.width) * double(p.x))};
    };
    for (SInt16 i = 0; i < count; ++i) {
        const Point at = place(points[i]);
        i == 0 ? sPicGraph.MoveTo(at.h, at.v) : sPicGraph.LineTo(at.h, at.v);
    }
    const SymbolInfoRec symbol{kCCOverlaySymbolFramedOval, kCCOverlaySymbolHalfSize, 0, kCCOverlaySymbolColor};
    // The symbols need a second pass so that they lie on top of the line.
    for (SInt16 i = 0; i < count; ++i) FGraphMaker::DrawSymbolAt(place(points[i]), symbol);
}

void GCCPane::MakeAxesPic()
{
    if (GetTwistNode() == nullptr) return;
    GraphSpec* spec = GetGraphSpec();
    spec->SetFlags(spec->GetFlags() | kGraphFlagHideXLabel);
    Rect plot, frame;
    GetPlotRects(plot, frame);
    FMultiPlot plotter(spec->GetPrefsSource());
    // Both pictures are deleted and nulled before the node is checked, so the early return below
    // leaves no pointer to a deleted picture.
    delete fAxesPic;
    fAxesPic = nullptr;
    delete fInvalAxesPic;
    fInvalAxesPic = nullptr;
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("ccNode", __FILE__, __LINE__);
        return;
    }
    const bool overlay = node->OverlayLineGraph();
    if (overlay) {
        double minimum = 0, maximum = 0;
        SString label;
        node->GetAltYInfo(minimum, maximum, label);
        plotter.SetAlternateYAxis(minimum, maximum, label);
    }
    fAxesPic = plotter.DrawAxes(node, spec, plot, frame, true, true, overlay, nullptr);
}

// ---- boundaries ----------------------------------------------------------------------------------

float GCCPane::GetScaler()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) return 0.0f;
    GParameter* x = node->GetXParameter(false);
    const UInt32 range = x != nullptr ? x->GetDataRange(false) : 0;
    // 0 tells MouseInBoundaryFlags that nothing can be grabbed, and it guards the division here
    // and the one in ClickSelf.
    if (range == 0) return 0.0f;
    Rect plot, frame;
    GetPlotRects(plot, frame);
    // A plot 512 pixels wide over a range of 1024 gives 0.5, so a boundary at 300 lies at pixel
    // 150.
    return float(plot.right - plot.left) / float(range);
}

SInt16 GCCPane::MouseInBoundaryFlags(Point where, float scale)
{
    FCCNode* node = GetCCNode();
    // Without a scale there is no boundary to grab.
    if (node == nullptr || scale <= 0 || where.v >= kCCBoundaryBand) return 0;
    float low = 0, high = 0;
    node->GetBoundary(low, high);
    const SInt32 xHigh = SInt32(scale * high), xLow = SInt32(scale * low);
    SInt16 which = 0;
    // The high boundary is tested first and wins where both are within reach. With a scale of 0.5
    // and a high boundary of 300, h from 145 to 155 hits it.
    if (std::abs(where.h - xHigh) <= kCCBoundarySlop)
        which = 1;
    else if (std::abs(where.h - xLow) <= kCCBoundarySlop)
        which = -1;
    if (which != 0) UCursor::Set(kCCBoundaryCursor);
    return which;
}

void GCCPane::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region)
{
    Point local = portPt;
    PortToLocalPoint(local);
    // The test has already set the boundary cursor, so the base must not run and replace it.
    if (MouseInBoundaryFlags(local, GetScaler()) != 0) return;
    GObjectPane::AdjustMouseSelf(portPt, event, region);
}

void GCCPane::ClickSelf(const SMouseDownEvent& event)
{
    // The same scale finds the boundary and converts the drag back to data units, so the boundary
    // lands where the line was dropped.
    const float scale = GetScaler();
    const SInt16 which = MouseInBoundaryFlags(event.whereLocal, scale);
    if (which == 0) {
        GObjectPane::ClickSelf(event);
        return;
    }
    // Lives to the end of the function, so it covers the tracking as well as the change of the
    // node.
    StPreventAutoSave noAutoSave;
    SwitchTarget(this);
    SInt16 delta = 0;
    if (!TrackBoundaryChanges(event, delta)) return;
    FCCNode* node = GetCCNode();
    if (node == nullptr) return;
    float low = 0, high = 0;
    // The boundaries are read and written as a pair, so the one not dragged keeps its value. A
    // drag of 40 pixels at a scale of 0.5 adds 80 units.
    node->GetBoundary(low, high);
    (which == 1 ? high : low) += float(delta) / scale;
    node->SetBoundary(low, high);
    if (auto* window = dynamic_cast<GCCWindow*>(GetWindow())) window->ModelChanged();
}

bool GCCPane::TrackBoundaryChanges(const SMouseDownEvent& event, SInt16& delta)
{
    Rect frame;
    CalcPortFrameRect(frame);
    // The local click is shifted by the frame's left edge into port coordinates, to be compared
    // with the pinned mouse points.
    const SInt16 start = SInt16(frame.left + event.whereLocal.h);
    // The rubber band is drawn over the window, in its port coordinates.
    StTrackingPort port(this);
    TrackingFeedback();
    // Saves the clip region before it is narrowed to the frame and puts it back on return.
    StClipRgnState clip;
    ClipRect(&frame);
    Pattern grey;
    GetQDGlobalsGray(&grey);
    // In XOR mode a second drawing of the same line restores the pixels, so a line once drawn must
    // be drawn again at the same place to vanish.
    PenMode(patXor);
    PenPat(&grey);
    PenSize(2, 2);
    auto line = [&](SInt16 h) {
        MoveTo(h, frame.bottom);
        LineTo(h, frame.top);
    };
    SInt16 last = start;
    line(last);
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point mouse;
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        const Point pinned = PinRectPoint(&frame, mouse);
        if (pinned.h != last) {
            // Erases the old line, which has to happen before last changes.
            line(last);
            last = pinned.h;
            line(last);
        }
        TrackingFeedback();
    }
    line(last);
    PenNormal();
    delta = SInt16(last - start);
    // A movement of 2 pixels either way gives false and one of 3 gives true; delta is set in both
    // cases.
    return std::abs(delta) > kCCBoundaryDeadZone;
}

// ---- drag and drop --------------------------------------------------------------------------------

bool GCCPane::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    const FlavorType flavor = GetCustomFlavor();
    FlavorFlags flags = 0;
    // Asking for the flags shows whether the item carries the flavour; their value is not used.
    if (flavor == 0 || GetFlavorFlags(drag, item, flavor, &flags) != noErr) return false;
    // Only markers dragged inside this very pane move.
    DragInfoRec record{};
    return CCReadDragRecord(drag, item, flavor, record) &&
           record.fSender == SLiveObjects::IdOf(static_cast<ObDrawView*>(this), SLiveObjects::kSender);
}

void GCCPane::ReceiveDragItem(DragReference drag, ItemReference item, UInt32, Rect&)
{
    DragInfoRec record{};
    // The item is judged again here, because DoDragReceive passes items on unchecked.
    if (!ItemIsAcceptable(drag, item) || !CCReadDragRecord(drag, item, GetCustomFlavor(), record)) return;
    Point origin{0, 0}, mouse{0, 0};
    GetDragOrigin(drag, &origin);
    GetDragMouse(drag, &mouse, nullptr);
    // Each item moves the marker it carries, once.
    ObRangeMarker* marker = nullptr;
    for (ArrayIndexT i = 1; i <= fSelection.Count() && marker == nullptr; ++i)
        if (fSelection.At(i) != nullptr && fSelection.At(i)->GetDragToken() == record.fNode)
            marker = dynamic_cast<ObRangeMarker*>(fSelection.At(i));
    if (marker == nullptr) return;
    // Both points are global, so their difference needs no conversion: a drag from h 100, v 50 to
    // h 130, v 45 moves the marker 30 right and 5 up.
    marker->Move(SInt16(mouse.h - origin.h), SInt16(mouse.v - origin.v));
    DrawObjectChanged(marker);
}

void GCCPane::DoDragReceive(DragRef drag)
{
    if (fDropArea != nullptr) fDropArea->UnhiliteDropArea(drag);
    UInt16 items = 0;
    CountDragItems(drag, &items);
    // Drag items count from 1, so the count itself is included. An item that fails is reported and
    // the rest still get their turn.
    for (UInt16 k = 1; k <= items; ++k) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, k, &item) != noErr) {
            AssertionFailed("err == noErr", __FILE__, __LINE__);
            continue;
        }
        Rect bounds{};
        ReceiveDragItem(drag, item, 0, bounds);
    }
    Refresh();
}
