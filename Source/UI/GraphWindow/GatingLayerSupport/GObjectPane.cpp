/*
 * Lets a person draw, select, reshape, move, grow, name and delete gate shapes on top of a graph.
 * A click enters ClickSelf, which settles the tool from the modifier keys and then opens a menu,
 * changes the shape under the mouse, or passes on to TrackNewShape. New shapes are named and given
 * their axes in CreateNewDrawObject; reshaping, arrow keys and drops end in DrawObjectsChanged,
 * which keeps the populations and their groups in step. The pane works on three lists: the objects
 * it has, the visible ones among them and the selection. FillVisibleList rebuilds the last two and
 * must run again whenever the graph's axes change.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/AppGlobals.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"
#include "Source/Data/HighLevelAppObjects/StatisticsKeeper.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keys the pane acts on.
enum : UInt8 {
    kGObjBackspace = 8,
    // The four arrow codes follow each other without a gap: HandleKeyPress tests for them by the
    // first and the last, and its switch takes the fourth as the default.
    kGObjLeftArrow = 28,
    kGObjRightArrow = 29,
    kGObjUpArrow = 30,
    kGObjDownArrow = 31,
    kGObjDelete = 127,
};
// Pen mode of the rubber bands.
constexpr SInt16 kGObjPatXor = 10;

// Answers for one bit or for a mask; with a mask of several keys, one of them being down is
// enough.
bool GObjHas(EventModifiers mods, EventModifiers key)
{
    return (mods & key) != 0;
}

// Control and Option alone: the automatic gate tool for as long as held.
bool GObjAutoGateKeys(EventModifiers mods)
{
    return GObjHas(mods, controlKey) && GObjHas(mods, optionKey) && !GObjHas(mods, shiftKey) &&
           !GObjHas(mods, cmdKey);
}

// Control and Shift alone: the add-vertex tool.
bool GObjAddVertexKeys(EventModifiers mods)
{
    // Control is shared with the automatic gate keys, but Option is required there and refused
    // here, so the two can't both hold and the order in which EffectiveTool asks doesn't matter.
    return GObjHas(mods, controlKey) && GObjHas(mods, shiftKey) && !GObjHas(mods, optionKey) &&
           !GObjHas(mods, cmdKey);
}

// The preference set of the node's workspace (the application's without one).
GenericPreferences* GObjPrefs(FGraphNode* node)
{
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    return PrefObj(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
}

// Selected polygons, front first.
void GObjSelectedPolygons(ObDrawList& selection, TSArray<ObPolygon*>& out)
{
    // The drawing list counts from 1 and TSArray from 0, so inserting at GetCount() appends:
    // selection item 1 becomes out[0] when the array came in empty. Objects that are not polygons
    // are left out.
    for (ArrayIndexT i = 1; i <= selection.Count(); ++i)
        if (auto* polygon = dynamic_cast<ObPolygon*>(selection.At(i)))
            out.InsertItem(out.GetCount(), polygon);
}

// Compares pointers, not shapes: two polygons with the same vertices are still different entries.
bool GObjContains(TSArray<ObPolygon*>& list, ObPolygon* polygon)
{
    for (SInt32 i = 0; i < list.GetCount(); ++i)
        if (list[i] == polygon) return true;
    return false;
}

// A drop area for the pane: the pane cannot be one itself (the drop
// protocol's names clash with the view's), so it owns one that forwards.
class GObjectPaneDropArea : public LDragAndDrop {
public:
    GObjectPaneDropArea(GObjectPane& pane, LWindow* window)
        : LDragAndDrop(window != nullptr ? WindowPtrOf(window) : nullptr, &pane), fPane(pane)
    {
    }
    // Gate shapes only; whose they are is the pane's question.
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        // Only the result code matters: it tells whether the item carries the gate flavor at all.
        // The flags themselves are not used.
        FlavorFlags flags = 0;
        return GetFlavorFlags(drag, item, kGateDragFlavor, &flags) == noErr;
    }
    void DoDragReceive(DragReference drag) override { fPane.DoDragReceive(drag); }

private:
    // A plain reference is enough, because the pane owns this object and deletes it in its own
    // destructor.
    GObjectPane& fPane;
};

}  // namespace

// Orders one coordinate of two points and leaves the other where it is. Despite their names, x and
// y are the same coordinate of a and b. With vertical false, a.h = 90 and b.h = 20 become 20 and
// 90, while a.v and b.v keep their values.
void NormalizePointOrder(Point& a, Point& b, bool vertical)
{
    SInt16& x = vertical ? a.v : a.h;
    SInt16& y = vertical ? b.v : b.h;
    if (x > y) std::swap(x, y);
}

// ---- life ------------------------------------------------------------------------------------

GObjectPane::GObjectPane(LStream* stream) : GGraphPane(stream)
{
    fTool = kGraphToolArrow;
}

GObjectPane::GObjectPane(const SPaneInfo& pane, const SViewInfo& view) : GGraphPane(pane, view)
{
    fTool = kGraphToolArrow;
}

GObjectPane::~GObjectPane()
{
    // The objects belong to their gates; only the list lets go of them.
    while (fVisibleObjects.Count() > 0) fVisibleObjects.RemoveItemsAt(1, 1);
    if (fAutoGateMaker) DeleteAutoGater(false);
    DeleteAutoPoly();
    delete fDropArea;
}

void GObjectPane::FinishCreateSelf()
{
    GGraphPane::FinishCreateSelf();
    // Both buttons are optional: a window without them, or with another kind of pane under these
    // IDs, leaves null here, and SelectionChanged tests for it.
    if (LWindow* window = GetWindow()) {
        fUpButton = dynamic_cast<LBevelButton*>(window->FindPaneByID('UpBn'));
        fDownButton = dynamic_cast<LBevelButton*>(window->FindPaneByID('DnBn'));
    }
    fQuadrantPoint = Point{-1, -1};
    // Made here rather than in the constructors because it needs the window. The test keeps a
    // second call from making another one and losing the first.
    if (fDropArea == nullptr) fDropArea = new GObjectPaneDropArea(*this, GetWindow());
}

// ---- tools -----------------------------------------------------------------------------------

void GObjectPane::SetTool(UInt32 tool)
{
    if (GetReadOnly()) return;
    // Remembered before the base class overwrites fTool; the window needs the old tool as well as
    // the new one.
    const UInt32 old = fTool;
    ObDrawView::SetTool(tool);
    if (old == tool) return;
    // Tool numbers serve as the pane IDs of the tool buttons too, so a tool's value can't be
    // changed without its button.
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow())) window->ChangeTool(PaneIDT(old), PaneIDT(tool));
    // The automatic gate maker lives only as long as its tool is chosen, so each change to another
    // tool ends it and a change to that tool starts a fresh one.
    if (tool != kGraphToolAutoGate) DeleteAutoGater(true);
    if (tool == kGraphToolAutoGate) CreateAutoGater();
}

// The tool a click on empty space takes while the arrow is chosen, or 0 when it should start no
// shape. A graph of one parameter gives the range tool. Otherwise the preference picks rectangle
// or polygon, and Option without Command turns that choice round: with the rectangle preferred, an
// Option-click draws a polygon.
EGraphTool GObjectPane::AutoChosenTool(EventModifiers mods)
{
    FGraphNode* node = GetTwistNode();
    GenericPreferences* prefs = GObjPrefs(node);
    if (prefs == nullptr) return 0;
    const SInt16 nodeType = node != nullptr ? node->GetType() : 0;
    const bool platform = nodeType >= 9 && nodeType <= 13;
    if (!prefs->AutoSelectGateTool(SInt16(GetGraphType()), platform)) return 0;
    if (!IsTwoParameterGraph()) return kGraphToolRange;
    bool rectangle = prefs->GetPreferenceSource(GW_AutoselectRectangleGate)->GW_AutoselectRectangleGate;
    if (GObjHas(mods, optionKey) && !GObjHas(mods, cmdKey)) rectangle = !rectangle;
    return rectangle ? kGraphToolPoly4 : kGraphToolPolygon;
}

// Only the arrow gives way to held keys; a tool chosen on purpose stays, whatever is pressed.
// Nothing is stored here, so cursor tracking can ask on each mouse move, while ClickSelf puts the
// answer into fTool for the length of the click.
EGraphTool GObjectPane::EffectiveTool(EventModifiers mods)
{
    if (fTool == kGraphToolArrow && IsTwoParameterGraph()) {
        if (GObjAutoGateKeys(mods)) return kGraphToolAutoGate;
        if (GObjAddVertexKeys(mods) && fVisibleObjects.Count() > 0) return kGraphToolAddVertex;
    }
    return fTool;
}

// ---- clicks ----------------------------------------------------------------------------------

void GObjectPane::ClickSelf(const SMouseDownEvent& event)
{
    if (GetReadOnly()) return;
    StPreventAutoSave noAutoSave;
    StGraphPaneBusy busy(*this);
    // Makes the pane the target for keys, so that Delete and the arrows act on what this click
    // selects.
    LCommander::SwitchTarget(this);
    // The loops below follow the mouse in the window's port coordinates.
    StTrackingPort trackingPort(this);

    const EventModifiers mods = event.macEvent.modifiers;
    const bool command = GObjHas(mods, cmdKey), option = GObjHas(mods, optionKey), shift = GObjHas(mods, shiftKey);
    const bool anyKey = command || option || shift || GObjHas(mods, controlKey);
    // With a modifier held, a second quick click counts as a single one: two fast Shift-clicks on
    // a gate toggle it twice instead of running the double-click action.
    const bool doubleClick = ClickCountOf(event.macEvent, this) > 1 && !anyKey;
    const Point p = event.whereLocal;
    // A right click or a Control-click opens the menus at once.
    const EventModifiers held = mods & (controlKey | optionKey | shiftKey | cmdKey);
    const bool contextClick = IsSecondaryClick(event.macEvent) || held == controlKey;

    // Modifier tools, held only for the click.
    if (fTool == kGraphToolArrow && fSelection.Count() > 0 && !contextClick) {
        // Only the first selected item offers its annotation. This comes before the hit test, so
        // an annotation lying over another gate is dragged and that gate is not selected.
        auto* first = dynamic_cast<ObPolygon*>(fSelection.At(1));
        Rect box{};
        if (first != nullptr && first->ShowAnnotation() && first->PointInAnnotation(GetFrameSize(), event.whereLocal, box)) {
            DragAnnotation(first, box, event.whereLocal, option);
            return;
        }
    }

    // The tool changes without touching the selection, and is the arrow
    // again when the click ends.
    const EGraphTool effective = EffectiveTool(mods);
    // Works through its destructor, so that each of the many returns below gives the arrow back. A
    // held value of 0 means that no tool was lent, and a tool changed in the meantime is no longer
    // equal to held and is left alone.
    struct HeldTool {
        UInt32& tool;
        UInt32 held;
        ~HeldTool()
        {
            if (held != 0 && tool == held) tool = kGraphToolArrow;
        }
    } heldTool{fTool, effective != fTool ? effective : 0};
    fTool = effective;
    // Held keys bring this tool in without SetTool, which would have made the maker.
    if (effective == kGraphToolAutoGate && !fAutoGateMaker) CreateAutoGater();
    if (fTool == kGraphToolAddVertex) {
        AddVertex(p);
        return;
    }

    ObDraw* hit = PointToHitObject(p, command && !option);
    // Counted before anything is deselected: the branch for empty space needs to know further down
    // that there was a selection, although it is gone by then.
    const SInt32 selected = NSelected();
    auto* polygon = dynamic_cast<ObPolygon*>(hit);
    // The keyboard's Control key is the Command key here, and a person
    // Control-clicks for a menu: a plain one opens the menus too, except where
    // it picks the object below a selected one.
    const bool menuClick = contextClick || (held == cmdKey && hit == PointToHitObject(p, false));

    if (hit == nullptr && fTool != kGraphToolAutoGate) {
        if (selected > 0) {
            UnselectAll();
            SelectionChanged(true);
        }
        if (!option && fTool == kGraphToolArrow) {
            GenericPreferences* prefs = GObjPrefs(GetTwistNode());
            const long delay = prefs != nullptr ? prefs->GetPreferenceSource(QY_ClickDelayToMenu)->QY_ClickDelayToMenu : 20;
            // A menu click is tested first and so opens the menu without waiting out the delay. If
            // the menu command reports that it did nothing, the click goes on as an ordinary one.
            if ((menuClick || SMouseMonitor::DelayClick(event.macEvent, delay, false)) && DoCmdGraphMenu(event))
                return;
        }
        DrawWindowNow();
        // A click on empty space only deselects.
        if (selected > 0) return;
        if (fTool == kGraphToolArrow) {
            LWindow* window = GetWindow();
            // A click into a window that is not active starts no shape.
            if (window != nullptr && !window->IsActive()) return;
            const EGraphTool chosen = AutoChosenTool(mods);
            if (chosen == 0) return;
            // Calls the drawing view's version directly, past this class's own SetTool: the
            // window's ChangeTool is not called for a tool picked for one click.
            ObDrawView::SetTool(chosen);
        }
    } else if (polygon != nullptr && fTool == kGraphToolArrow) {
        if (doubleClick) {
            DoubleClickSelected(false);
            return;
        }
        if (!option) {
            GenericPreferences* prefs = GObjPrefs(GetTwistNode());
            const long delay = prefs != nullptr ? prefs->GetPreferenceSource(QY_ClickDelayToMenu)->QY_ClickDelayToMenu : 20;
            if (menuClick || SMouseMonitor::DelayClick(event.macEvent, delay, false)) {
                // The menu's items act on the selection: the gate it opened
                // on is in it.
                if (!polygon->GetSelect()) {
                    UnselectAll();
                    SelectObject(polygon);
                    SelectionChanged(true);
                    DrawWindowNow();
                }
                if (DoCmdPolyMenu(event)) return;
            }
        }
        FGate* gate = polygon->GetGate();
        const bool referential = gate != nullptr && gate->IsReferential();
        // The codes as used below: 1 is a handle that can be dragged to reshape the polygon, 5 is
        // the shape as a whole. Other parts fall through to the return without any effect.
        SInt16 part = polygon->PtInDrawObjectHandle(p);
        // The vertices of a referential gate are not set by hand, so its handles count as part of
        // the body. The test before Drag keeps it from being moved as well; it can still be
        // selected.
        if (part == 1 && referential) part = 5;
        const bool isSelected = polygon->GetSelect();
        // A handle reshapes when nothing is selected, when its polygon is the only selected one,
        // or when it is one of several and Option is held. With two gates selected and no Option,
        // pressing on a handle of one therefore goes on to the move and select code.
        const bool mayReshape = selected == 0 || (isSelected && selected == 1) || (isSelected && option);
        if (part == 1 && mayReshape) {
            ObDrawList kept = Selection();
            TSArray<ObPolygon*> linked;
            // With Option, the other shapes found at this point are collected and tracked together
            // with the polygon clicked on.
            if (option) PointToHitObjectList(p, linked, polygon);
            // Must come before Track, which alters the vertices: the undo buffer has to take the
            // shapes as they were.
            PrepareUndoBuffer(kUndoResize, fSelection, 0.0f);
            polygon->PrepareForDrag();
            polygon->Track(p, this, GetCoordinatesCaption(), option ? &linked : nullptr);
            // The clicked polygon goes first and each linked one is added once, so that no shape
            // is processed twice even if the hit list names it again.
            TSArray<ObPolygon*> changed;
            changed.InsertItem(0, polygon);
            for (SInt32 i = 0; i < linked.GetCount(); ++i)
                if (!GObjContains(changed, linked[i])) changed.InsertItem(changed.GetCount(), linked[i]);
            DrawObjectsChanged(changed);
            // Puts back the selection from before the drag, out of the copy in kept. When that was
            // empty, the reshaped polygon becomes the selection.
            UnselectAll();
            for (ArrayIndexT i = kept.Count(); i >= 1; --i) SelectObject(kept.At(i));
            if (kept.Count() == 0) SelectObject(polygon);
            SelectionChanged(true);
            Refresh();
            return;
        }
        if (part == 5 || part == 1) {
            if (shift) {
                if (isSelected)
                    UnselectObject(polygon);
                else
                    SelectObject(polygon);
                SelectionChanged(true);
            } else if (isSelected && !referential && WaitMouseMoved(event.macEvent.where)) {
                // A drag starts only from a gate that was already selected, and only once the
                // mouse has moved. A press released on the spot goes to the selecting branch
                // instead.
                Drag(event);
            } else {
                SelectDrawObject(polygon);
                SelectionChanged(true);
            }
            DrawWindowNow();
        }
        return;
    }

    // A new shape.
    if (fObjects.Count() >= MaximumObjectCount()) {
        // The limit counts all the pane's objects, also those hidden on the present axes, so it
        // can be reached while few gates are to be seen.
        ResetTool();
        return;
    }
    // The pen goes back to its old state when this goes out of scope. In between it draws in
    // exclusive-or mode, where drawing the same rubber band a second time erases it.
    StColorPenState pen;
    PenNormal();
    PenMode(kGObjPatXor);
    TrackNewShape(p);
}

// Lets the person drag a gate's annotation and then tells the gate's population. The rectangles
// and the start point are first brought into port coordinates, in which DragGrayRgn works.
void GObjectPane::DragAnnotation(ObPolygon* polygon, Rect box, Point local, bool option)
{
    Rect limit = polygon->GetBounds();
    // A negative inset makes the rectangle larger: the annotation may go this far beyond the
    // polygon's bounds.
    InsetRect(&limit, -kAnnotationDragMargin, -kAnnotationDragMargin);
    Point topLeft{limit.top, limit.left}, bottomRight{limit.bottom, limit.right};
    LocalToPortPoint(topLeft);
    LocalToPortPoint(bottomRight);
    limit = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    Point corner{box.top, box.left};
    LocalToPortPoint(corner);
    OffsetRect(&box, SInt16(corner.h - box.left), SInt16(corner.v - box.top));
    Point start = local;
    LocalToPortPoint(start);
    RgnHandle outline = NewRgn();
    RectRgn(outline, &box);
    // The limit serves as the slop rectangle too, so letting go outside it gives the outside value
    // and changes nothing. Otherwise the result packs both distances, the horizontal one in the
    // low word and the vertical one in the high word: 0x0003FFF6 is 10 to the left and 3 down. The
    // casts to SInt16 below restore the signs.
    const SInt32 moved = DragGrayRgn(outline, start, &limit, &limit, 0);
    DisposeRgn(outline);
    if (moved == kDragGrayRgnOutside) return;
    // With Option the distance is ignored: the annotation goes back to its default place.
    if (option)
        polygon->ResetAnnotationOffset();
    else
        polygon->MoveAnnotationOffset(GetFrameSize(), SInt16(moved & 0xFFFF), SInt16(moved >> 16));
    // The population of the gate shows its annotation where it now is.
    FSample* sample = GetSample();
    if (sample == nullptr) {
        AssertionFailed("sample", __FILE__, __LINE__);
        return;
    }
    if (sample->GetGateMgr() == nullptr) {
        AssertionFailed("gateMgr", __FILE__, __LINE__);
        return;
    }
    FGate* gate = polygon->GetGate();
    if (gate == nullptr) {
        AssertionFailed("gate", __FILE__, __LINE__);
        return;
    }
    // Looks only at the direct children of the graph's node and takes the first population whose
    // gate bit equals that of the polygon's gate.
    FPopulationNode* population = nullptr;
    if (FGraphNode* node = GetTwistNode())
        for (TwistListNode* child = node->Child(0); child != nullptr && population == nullptr; child = child->Next(0))
            if (auto* p = dynamic_cast<FPopulationNode*>(child); p != nullptr && p->GetGateBit() == gate->GetGateBit())
                population = p;
    if (population == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return;
    }
    population->DefiningGateChanged();
    Refresh();
}

void GObjectPane::TrackNewShape(Point local)
{
    switch (fTool) {
    case kGraphToolPolygon: TrackNewPolygon(local); break;
    case kGraphToolPoly4:
    case kGraphToolRect: TrackNewRectangle(local, false); break;
    case kGraphToolEllipse: TrackNewRectangle(local, true); break;
    case kGraphToolTrueEllipse: TrackNewEllipse(local); break;
    case kGraphToolRange: TrackNewHistogram(local); break;
    case kGraphToolQuadrant:
    case kGraphToolCorrectedQuadrant: CreateNewQuadrant(local); break;
    case kGraphToolBisect: CreateBisectRange(local); break;
    case kGraphToolAutoGate: CreateNewAutogate(local); break;
    // The arrow ends up here too, for instance after a click on a visible object that is not a
    // polygon.
    default: ResetTool(); break;
    }
}

// Tracks a range along the horizontal axis and turns its two ends into a new object.
void GObjectPane::TrackNewHistogram(Point local)
{
    Point start = local;
    LocalToPortPoint(start);
    const UInt32 type = GetGraphType();
    Point end = start;
    // True means that the tracking was given up, and then the tool is dropped as well.
    if (Track1DRange(start, end, false, true)) {
        ResetTool();
        return;
    }
    // Too narrow to be meant as a range: from 100 to 106 makes nothing, from 100 to 107 makes a
    // gate. The tool is kept, so the person can try again at once.
    if (std::abs(end.h - start.h) <= 6) return;
    // A range dragged from right to left gets its ends swapped, so that the first point is the
    // left one.
    NormalizePointOrder(start, end, false);
    Point points[2] = {start, end};
    Refresh();
    CreateNewDrawObject(points, 2, type == kGraphTypeTimeSeries ? SInt32(kGraphObjectTimeSlice) : SInt32(kGraphToolRange),
                        SString());
}

void GObjectPane::TrackingFeedback()
{
    if (SCaptionValueDisplayer* caption = GetCoordinatesCaption()) caption->ForceUpdate();
}

// ---- cursor ----------------------------------------------------------------------------------

void GObjectPane::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle)
{
    if (GetReadOnly()) return;
    Point local = portPt;
    PortToLocalPoint(local);
    Rect frame{};
    CalcLocalFrameRect(frame);
    if (!PtInRect(local, &frame)) {
        // The mouse has left the frame. The quadrant tracking is still told, with a point outside
        // the frame, and an automatic gate offered under the mouse is dropped.
        TrackQuadrant(local);
        DeleteAutoGater(true);
        return;
    }
    const EventModifiers mods = event.modifiers;
    const EGraphTool tool = EffectiveTool(mods);
    if (tool == kGraphToolAutoGate) {
        TrackAutoGate(local);
        return;
    }
    // Another tool is in effect now, for instance because the held keys were released, so the
    // automatic gate maker has to go.
    if (fAutoGateMaker) DeleteAutoGater(fAutoPolygon != nullptr);
    switch (tool) {
    case kGraphToolArrow: AdjustCursorArrowTool(local, mods); break;
    case kGraphToolPolygon: UCursor::Set(kGateCursorPolygon); break;
    case kGraphToolPoly4:
    case kGraphToolRect: UCursor::Set(kGateCursorRectangle); break;
    case kGraphToolQuadrant:
    case kGraphToolCorrectedQuadrant:
        UCursor::Set(kGateCursorRectangle);
        TrackQuadrant(local);
        break;
    case kGraphToolEllipse:
    case kGraphToolTrueEllipse: UCursor::Set(kGateCursorEllipse); break;
    case kGraphToolRange: UCursor::Set(kGateCursorRange); break;
    case kGraphToolBisect: UCursor::Set(kGateCursorBisect); break;
    case kGraphToolAddVertex: UCursor::Set(kGateCursorAddVertex); break;
    // Each tool that can be in effect needs a case here; a newly added one without a cursor ends
    // in this assertion.
    default: AssertionFailed("false", __FILE__, __LINE__); break;
    }
}

// A check for beta versions: a single selected object must take its preferences from the
// application or from its workspace. It is called on mouse moves, so the static flag limits it to
// one message per run; the flag is set before the message, so that nothing the message sets off
// can bring up a second one.
void GObjectPane::DebugVerifyPrefsSource()
{
    static bool sReported = false;
    if (!betaTestVersion || sReported || NSelected() != 1) return;
    ObDraw* selected = fSelection.At(1);
    if (selected == nullptr) return;
    GenericPreferences* source = selected->GetPrefsSource();
    FWorkspace* workspace = fTwistNode != nullptr ? fTwistNode->GetWorkspace() : nullptr;
    if (source == gPrefsMgr || (workspace != nullptr && source == workspace->WorkspacePreferences())) return;
    sReported = true;
    NotifyPlainText(SString("Bad prefs source!"));
}

// Shows beforehand what ClickSelf would do at this point, so the two must be changed together. The
// state from CursorTrack is 1 over a handle, 2 over a shape that can be moved and 0 over empty
// space; 3 is used here for the plain arrow.
void GObjectPane::AdjustCursorArrowTool(Point local, EventModifiers mods)
{
    DebugVerifyPrefsSource();
    const bool option = GObjHas(mods, optionKey);
    SInt16 state = fVisibleObjects.CursorTrack(local);
    if (NSelected() == 1) {
        if (auto* polygon = dynamic_cast<ObPolygon*>(fSelection.At(1))) {
            Rect box{};
            if (polygon->ShowAnnotation() && polygon->PointInAnnotation(GetFrameSize(), local, box)) {
                UCursor::Set(kGateCursorAnnotation);
                return;
            }
            // A referential gate can't be reshaped or moved by hand, so while it is the one
            // selected no cursor promises that.
            if (polygon->GetGate() != nullptr && polygon->GetGate()->IsReferential()) state = 3;
        }
    }
    if (GetReadOnly()) state = 3;
    // The same rule as in ClickSelf: with several gates selected, a handle reshapes only with
    // Option and otherwise moves the shape.
    if (state == 1 && NSelected() > 1 && !option) state = 2;
    switch (state) {
    case 0:
        // The drawing cursor shows only when nothing is selected, because with a selection the
        // click would merely deselect.
        if (NSelected() == 0 && AutoChosenTool(mods) != 0)
            UCursor::Set(kGateCursorPolygon);
        else
            UCursor::SetArrow();
        break;
    case 1: UCursor::Set(option ? kGateCursorMoveVertexOption : kGateCursorVertex); break;
    case 2: UCursor::Set(kGateCursorMoveShape); break;
    case 4:
        if (option)
            UCursor::Set(kGateCursorMoveVertexOption);
        else
            UCursor::SetArrow();
        break;
    default: UCursor::SetArrow(); break;
    }
}

// ---- keys ------------------------------------------------------------------------------------

Boolean GObjectPane::HandleKeyPress(const EventRecord& event)
{
    const UInt8 c = UInt8(event.message & charCodeMask);
    if (c == kGObjBackspace || c == kGObjDelete) {
        StGraphPaneBusy busy(*this);
        DeleteSelectedDrawObjects();
        SelectionChanged(true);
        return true;
    }
    // False leaves the key unhandled for the caller. The test relies on the arrow codes being
    // consecutive.
    if (c < kGObjLeftArrow || c > kGObjDownArrow) return false;
    // Reported as handled although nothing moves, so that the arrows of a read-only pane go no
    // further.
    if (GetReadOnly()) return true;
    const bool option = GObjHas(event.modifiers, optionKey);
    if (option) {
        // Right and Up enlarge by one step, Left and Down shrink by one.
        GrowSelected((c == kGObjRightArrow || c == kGObjUpArrow) ? 1 : -1);
        return true;
    }
    SInt16 dh = 0, dv = 0;
    switch (c) {
    case kGObjLeftArrow: dh = -1; break;
    case kGObjRightArrow: dh = 1; break;
    // Up is +1 and Down -1, the reverse of screen coordinates, where v grows downwards: MoveRaw
    // gets its steps in the direction of the axis.
    case kGObjUpArrow: dv = 1; break;
    default: dv = -1; break;
    }
    TSArray<ObPolygon*> moved;
    GObjSelectedPolygons(fSelection, moved);
    for (SInt32 i = 0; i < moved.GetCount(); ++i) moved[i]->MoveRaw(dh, dv);
    // The whole list goes in one call after all the moves, so each affected population is taken
    // from its group and put back once per key press.
    DrawObjectsChanged(moved);
    Refresh();
    return true;
}

void GObjectPane::GrowSelected(short amount)
{
    TSArray<ObPolygon*> grown;
    GObjSelectedPolygons(fSelection, grown);
    for (SInt32 i = 0; i < grown.GetCount(); ++i) grown[i]->Grow(amount);
    DrawObjectsChanged(grown);
    Refresh();
}

// ---- shapes changed --------------------------------------------------------------------------

void GObjectPane::DrawObjectsChanged(TSArray<ObPolygon*>& changed)
{
    // An empty list is normal here, for instance after an arrow key with nothing selected or a
    // drop that moved nothing.
    if (changed.GetCount() == 0) return;
    StGraphPaneBusy busy(*this);
    // A population and the group it came from, kept while the link between them is cut.
    struct Held {
        FPopulationNode* node;
        FGroup* source;
    };
    std::vector<Held> held;
    // Only direct children of the graph's node whose polygon gate owns one of the changed shapes
    // are collected. The source has to be read now, since the next loop sets it to null.
    if (FGraphNode* node = GetTwistNode()) {
        for (TwistListNode* child = node->Child(0); child != nullptr; child = child->Next(0)) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            auto* gate = population != nullptr ? dynamic_cast<FPolygonGate*>(population->GetGate()) : nullptr;
            if (gate == nullptr || !GObjContains(changed, gate->GetPolygon())) continue;
            held.push_back({population, population->GetSource()});
        }
    }
    // Cut from their groups while their gates change, so that the groups
    // do not copy a half-changed shape.
    for (Held& h : held) {
        h.node->SetSource(nullptr, true);
        h.node->NodeContentChanged();
    }
    // The three loops must stay apart: all the populations are cut loose before the first shape is
    // processed, and none returns until the last one is done. Going by the changed list rather
    // than by held also takes in shapes that have no population yet.
    for (SInt32 i = 0; i < changed.GetCount(); ++i) DrawObjectChanged(changed[i]);
    // A group that keeps its gates in step takes the finished shape back to
    // itself and every member; any other group lets the edited gate go.
    for (Held& h : held) h.node->SetSourceAndSynch(h.source);
}

// ---- new shapes ------------------------------------------------------------------------------

ObDraw* GObjectPane::InstantiateDrawObject(SInt32 type)
{
    ObDraw* object = nullptr;
    if (type == SInt32(kGraphToolRange))
        object = new ObRangeMarker(GetFrameSize(), false);
    else if (type == SInt32(kGraphToolPoly4))
        // The drawing view makes no four-point rectangles of its own.
        object = new ObPoly4;
    else
        object = ObDrawView::InstantiateDrawObject(type);
    // Shapes from all three branches get the preferences of the node's workspace, which is what
    // DebugVerifyPrefsSource checks later.
    if (object != nullptr) object->SetPrefsSource(GObjPrefs(GetTwistNode()));
    return object;
}

// Makes the object, selects it and gives it its name and axes. A blank name brings up the naming
// dialog, a given one skips it. The result is null when the drawing view made nothing or the
// dialog was cancelled, so callers must test it.
ObDraw* GObjectPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    TaskApplicationService::Get().IncrementStatistic(kQYGatesCreated, 1);
    // Cleared for each new object, since only the naming dialog sets them: an object that arrives
    // with a name must not inherit the last answers.
    fOpenAfterCreation = false;
    fOptionAtClose = false;
    const bool named = !name.IsBlank();
    SString objectName = named ? name : SString(kUnnamedGateName);
    // Type 0 stands for the tool in use. TrackNewHistogram passes its type explicitly, because a
    // range on a time series becomes a time slice.
    if (type == 0) type = SInt32(fTool);

    ObDraw* object = ObDrawView::CreateNewDrawObject(points, n, type, objectName);
    if (object == nullptr) return nullptr;
    SelectDrawObject(object);
    object->SetName(objectName);
    object->SetPrefsSource(GObjPrefs(GetTwistNode()));
    SetAxisInfo(object);
    if (!named) {
        bool option = false, openAfter = false;
        SString answer = objectName;
        if (!AskForDrawObjectName(answer, option, openAfter)) {
            // The shape already exists and is selected while the dialog is up, so cancelling has
            // to delete it and report the changed selection.
            DeleteDrawObject(object);
            SelectionChanged(true);
            ResetTool();
            return nullptr;
        }
        fOptionAtClose = option;
        fOpenAfterCreation = openAfter;
        object->SetName(answer);
    }
    // Setting the tool clears the selection: only when it is not back yet.
    if (fTool != kGraphToolArrow) ResetTool();
    return object;
}

// Prepares a polygon before the base class installs its points: the frame size and the scale
// converters must be in place first. Without an X parameter no points are installed at all.
void GObjectPane::InstallVertices(ObDraw* object, Point* points, SInt32 n)
{
    if (auto* polygon = dynamic_cast<ObPolygon*>(object)) {
        GParameter* x = GetXParm();
        if (x == nullptr) {
            AssertionFailed("xParm", __FILE__, __LINE__);
            return;
        }
        polygon->ChangePolyFrameSize(GetFrameSize());
        SString xName, yName;
        x->GetName(xName);
        FScaleConverter* yConverter = nullptr;
        // A graph of one parameter has no Y, and the polygon then gets a null Y converter.
        if (GParameter* y = GetYParm()) {
            y->GetName(yName);
            yConverter = new FScaleConverter(yName, GetSample());
        }
        polygon->SetConverters(new FScaleConverter(xName, GetSample()), yConverter);
    }
    ObDrawView::InstallVertices(object, points, n);
}

// Fills in a suggested name and lets the person change it. On cancel it returns false and leaves
// option and choice untouched, so the caller has to set them beforehand.
bool GObjectPane::AskForDrawObjectName(SString& name, bool& option, bool& choice)
{
    GetDefaultObjectName(name);
    FGraphNode* node = GetTwistNode();
    unsigned char optionHeld = 0, openAfter = 0;
    // The second argument is true when the graph's node is itself a population, that is, when the
    // new gate lies inside another one.
    if (!GetGateName(name, dynamic_cast<FPopulationNode*>(node) != nullptr, optionHeld, openAfter, node, GetWindow()))
        return false;
    option = optionHeld != 0;
    choice = openAfter != 0;
    return true;
}

bool GObjectPane::GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                              TwistListNode* node, LWindow* window)
{
    return GGateNaming::GetGateName(name, gateMode, optionHeld, openAfter, node, window);
}

// Records on the object which parameters it was drawn on. A parameter that is missing leaves the
// object's name for that axis as it was.
void GObjectPane::SetAxisInfo(ObDraw* object)
{
    if (GetTwistNode() == nullptr || object == nullptr) return;
    SString name;
    if (GParameter* x = GetXParm()) {
        x->GetName(name);
        object->SetXAxisName(name);
    }
    if (GParameter* y = GetYParm()) {
        y->GetName(name);
        object->SetYAxisName(name);
    }
}

// ---- selection and lists ---------------------------------------------------------------------

void GObjectPane::SelectionChanged(bool refresh)
{
    // To be called after each change to the selection: it brings the down button, the name caption
    // and the window's gate attributes up to date.
    const SInt32 n = NSelected();
    if (fDownButton != nullptr) {
        if (n > 0)
            fDownButton->Enable();
        else
            fDownButton->Disable();
    }
    SString name;
    // With none or several selected the name stays empty, which blanks the caption.
    if (n == 1) fSelection.At(1)->GetName(name);
    UpdatePolygonInfo(name);
    if (fDownButton != nullptr) fDownButton->Refresh();
    if (refresh) Refresh();
    // Which gate is selected is no part of the analysis: the workspace
    // stays as it was saved.
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow())) window->AdjustGateAttributes();
}

void GObjectPane::UpdatePolygonInfo(SString& name)
{
    LWindow* window = GetWindow();
    LPane* caption = window != nullptr ? window->FindPaneByID('PNam') : nullptr;
    if (caption == nullptr) return;
    Str255 text;
    // A Pascal string holds its length in the first byte and at most 255 characters after it. A
    // name of 300 bytes is cut to 255, which together with the length byte just fills the 256
    // bytes of text.
    const SInt32 length = std::min<SInt32>(name.Length(), 255);
    text[0] = UInt8(length);
    std::memcpy(text + 1, name.Data(), size_t(length));
    caption->SetDescriptor(text);
    caption->Refresh();
}

// Rebuilds the visible list and the selection from fObjects, in the same order. The selection
// comes from each object's own flag: a selected gate that can't be shown on the present axes drops
// out of the list while its flag stays set, so it is selected again when a later rebuild shows it.
void GObjectPane::FillVisibleList()
{
    DeleteAutoGater(true);
    while (fVisibleObjects.Count() > 0) fVisibleObjects.RemoveItemsAt(1, 1);
    while (fSelection.Count() > 0) fSelection.RemoveItemsAt(1, 1);
    GraphSpec* spec = GetTwistNode() != nullptr ? GetGraphSpec() : nullptr;
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i) {
        ObDraw* object = fObjects.At(i);
        auto* polygon = dynamic_cast<ObPolygon*>(object);
        // A shape not yet made a gate shows on the graph it was drawn on.
        if (polygon != nullptr && polygon->GetGate() != nullptr && !polygon->Displayable(spec)) continue;
        fVisibleObjects.InsertItemsAt(1, fVisibleObjects.Count() + 1, &object);
        if (object->GetSelect()) fSelection.InsertItemsAt(1, fSelection.Count() + 1, &object);
    }
    SelectionChanged(true);
    EnDisableCQButton();
}

void GObjectPane::EnDisableCQButton()
{
    LWindow* window = GetWindow();
    // The tool's number is also the ID of its button.
    auto* button = window != nullptr ? dynamic_cast<LBevelButton*>(window->FindPaneByID(kGraphToolCorrectedQuadrant)) : nullptr;
    if (button == nullptr) return;
    // The corrected quadrant tool is offered only if the sample has background information, the
    // graph uses no transformed parameters, and both axes name compensated parameters of the
    // sample. One missing parameter, as on a graph with a single axis, is enough to hide the
    // button.
    bool usable = false;
    FSample* sample = GetTwistNode() != nullptr ? GetSample() : nullptr;
    if (sample != nullptr && sample->HasBackgroundInfo() && !GetGraphSpec()->UsesTransformedParms()) {
        GraphSpec* spec = GetGraphSpec();
        GParameter* x = sample->FindParmByName(spec->GetXAxisName(), false);
        GParameter* y = sample->FindParmByName(spec->GetYAxisName(), false);
        usable = x != nullptr && y != nullptr && x->IsCompensated() && y->IsCompensated();
    }
    if (usable) {
        button->Enable();
        button->Show();
    } else {
        button->Disable();
        button->Hide();
    }
}

void GObjectPane::GraphSpecChanged()
{
    DeleteAutoGater(false);
    GGraphPane::GraphSpecChanged();
    // Comes after the base class has taken in the change, because whether a gate can be displayed
    // is judged by the graph's new spec.
    FillVisibleList();
}

void GObjectPane::Transpose()
{
    GGraphPane::Transpose();
    FillVisibleList();
}

void GObjectPane::InvalidateGraph()
{
    DeleteAutoGater(false);
    GGraphPane::InvalidateGraph();
}

// ---- drawing ---------------------------------------------------------------------------------

void GObjectPane::DrawSelf()
{
    StClipRgnState clip;
    StColorPenState pen;
    GGraphPane::DrawSelf();
    // A read-only pane shows the graph without its gate shapes.
    if (!GetReadOnly()) DrawObDrawItems();
}

// Draws in two passes, first the unselected polygons and then the selected ones, so that the
// selection lies on top. Within a pass it runs from the last item to the first, which puts item 1
// in front. Objects that are not polygons are drawn once, in the first pass.
void GObjectPane::DrawObDrawItems()
{
    GraphSpec* spec = GetTwistNode() != nullptr ? GetGraphSpec() : nullptr;
    SInt16 width = 1;
    RGBColor color = spec != nullptr ? spec->GetDefaultPolygonStyle(width) : RGBColor{0, 0, 0};
    const SDimension16 frame = GetFrameSize();
    for (int pass = 0; pass < 2; ++pass) {
        for (ArrayIndexT i = fVisibleObjects.Count(); i >= 1; --i) {
            auto* polygon = dynamic_cast<ObPolygon*>(fVisibleObjects.At(i));
            if (polygon == nullptr) {
                if (pass == 0 && fVisibleObjects.At(i) != nullptr) fVisibleObjects.At(i)->Draw(nullptr, 1, 0, 0);
                continue;
            }
            // Done for every polygon in the first pass, selected or not, so the second pass finds
            // the size already set.
            if (pass == 0) polygon->ChangePolyFrameSize(frame);
            if (polygon->GetSelect() != (pass == 1)) continue;
            StObDrawViewSetter setter(polygon, this);
            DrawPolyAndAnnotation(polygon, color, width);
        }
    }
    // The automatic gate's outline lies over everything.
    if (fAutoPolygon != nullptr) {
        // One pixel wider than the gates, so that the proposed outline stands out from them.
        StColorPenState pen;
        PenNormal();
        RGBForeColor(&color);
        PenSize(SInt16(width + 1), SInt16(width + 1));
        FramePoly(fAutoPolygon);
    }
}

void GObjectPane::DrawPolyAndAnnotation(ObPolygon* polygon, RGBColor& color, short& penWidth)
{
    if (GetTwistNode() != nullptr) {
        GraphSpec* spec = GetGraphSpec();
        SString x = spec->GetXAxisName(), y = spec->GetYAxisName();
        // Passed on before each drawing, since Transpose or a new graph spec may have changed the
        // axes since the last one.
        polygon->Orient(x, y);
    }
    polygon->Draw(&color, penWidth, 0, 0);
}

// Draws gates in their unselected look, whatever the selection is. The argument is a gate bit or
// one of two special values: -1 draws nothing and -2 draws all visible polygons. With 3, only the
// first polygon whose gate has bit 3 is drawn.
void GObjectPane::DrawOtherPaneItems(short gates)
{
    if (gates == -1) return;
    GraphSpec* spec = GetTwistNode() != nullptr ? GetGraphSpec() : nullptr;
    SInt16 width = 1;
    RGBColor color = spec != nullptr ? spec->GetDefaultPolygonStyle(width) : RGBColor{0, 0, 0};
    Rect frame{};
    CalcLocalFrameRect(frame);
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        auto* polygon = dynamic_cast<ObPolygon*>(fVisibleObjects.At(i));
        if (polygon == nullptr) continue;
        if (gates != -2) {
            FGate* gate = polygon->GetGate();
            if (gate == nullptr || gate->GetGateBit() != gates) continue;
        }
        // Made anew for each polygon, so that the clip to the frame is undone before the next one
        // is drawn.
        StClipRgnState clip;
        clip.ClipToIntersection(frame);
        UpdatePolygonPosition(polygon);
        polygon->ChangePolyFrameSize(GetFrameSize());
        StObDrawViewSetter setter(polygon, this);
        polygon->DrawUnselected(&color, width, 0, 0);
        if (gates != -2) return;
    }
}

// ---- drops -----------------------------------------------------------------------------------

void GObjectPane::DoDragReceive(DragRef drag)
{
    if (fDropArea != nullptr) fDropArea->UnhiliteDropArea(drag);
    // Only shapes dragged inside this same window are moved.
    if (!CheckIfViewIsAlsoSender(drag)) return;
    const UInt32 selfID = SLiveObjects::IdOf(this, SLiveObjects::kSender);
    Point origin{0, 0}, mouse{0, 0};
    GetDragOrigin(drag, &origin);
    GetDragMouse(drag, &mouse, nullptr);
    // One distance for all the dragged shapes: from (h 100, v 80) to (h 112, v 75) moves each of
    // them 12 to the right and 5 up.
    const SInt16 dh = SInt16(mouse.h - origin.h), dv = SInt16(mouse.v - origin.v);
    TSArray<ObPolygon*> moved;
    UInt16 items = 0;
    CountDragItems(drag, &items);
    for (UInt32 k = 1; k <= items; ++k) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, k, &item) != noErr) continue;
        Size size = 0;
        // The size must match exactly, because the bytes are copied straight into the record
        // below.
        if (GetFlavorDataSize(drag, item, kGateDragFlavor, &size) != noErr || size != Size(sizeof(DragInfoRec))) continue;
        DragInfoRec record{};
        if (GetFlavorData(drag, item, kGateDragFlavor, &record, &size, 0) != noErr) continue;
        // IDs first: the record names the sender and the object, and only
        // an object this pane shows now is touched.
        if (record.fSender != selfID || record.fNode == 0) continue;
        ObDraw* object = nullptr;
        for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
            if (fVisibleObjects.At(i) != nullptr && fVisibleObjects.At(i)->GetDragToken() == record.fNode)
                object = fVisibleObjects.At(i);
        auto* polygon = dynamic_cast<ObPolygon*>(object);
        // A drop on the starting point changes nothing, so the shape isn't listed as changed and
        // its population is left alone.
        if (polygon == nullptr || (dh == 0 && dv == 0)) continue;
        polygon->Move(dh, dv);
        moved.InsertItem(moved.GetCount(), polygon);
    }
    // Called once for all the shapes, after the last move, so that the groups see only the
    // finished result.
    DrawObjectsChanged(moved);
    if (moved.GetCount() > 0) Refresh();
}

