// Direct manipulation of gates on the gate pane: moving the common centre
// of a set of quadrants, freeing quadrants as polygons, selecting both
// halves of a bisected range, tethering gates to a reference gate, dragging
// gates with the outlines of those tethered to them, moulding and vertex
// insertion.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <set>

namespace {

constexpr ResIDT kGateQuadsTetherDialog = 555;
constexpr SInt16 kGateQuadsSelectedCycleNotice = 202;
constexpr SInt16 kGateQuadsTargetCycleNotice = 203;
constexpr UInt32 kGateQuadsQuadrantType = 'Tpy4';
constexpr UInt32 kGateQuadsFreePolygonType = 'Tpol';
// The exclusive-or pen mode: the same line drawn twice in the same place restores what was under
// it.
constexpr SInt16 kGateQuadsPatXor = 10;

// Handles 0 to 3 count as corners, and a negative index is a miss. The frame size is set first so
// that the corners are tested at the pane's present size.
bool GateQuadsHasVertexAt(ObPolygon* polygon, Point local, SDimension16 frame)
{
    polygon->ChangePolyFrameSize(frame);
    const SInt16 index = polygon->PointToHandleIndex(local);
    return index >= 0 && index <= 3;
}

// The visible four-point quadrant polygons with a corner under the point.
std::vector<ObPolygon*> GateQuadsAt(ObDrawList& visible, Point local, SDimension16 frame)
{
    std::vector<ObPolygon*> found;
    for (ArrayIndexT i = 1; i <= visible.Count(); ++i) {
        auto* polygon = dynamic_cast<ObPolygon*>(visible.At(i));
        if (polygon == nullptr || polygon->GetType() != kGateQuadsQuadrantType) continue;
        if (GateQuadsHasVertexAt(polygon, local, frame)) found.push_back(polygon);
    }
    return found;
}

// A null object gives an empty name.
SString GateQuadsNameOf(ObDraw* object)
{
    SString name;
    if (object != nullptr) object->GetName(name);
    return name;
}

// The reference name a tethering text begins with (ended by a tab).
SString GateQuadsTetherReference(FGate* gate)
{
    // The text up to the first tab: "Lymph", a tab and more gives "Lymph". A text without a tab is
    // taken whole.
    SString text, first;
    gate->GetTethering(text);
    SInt32 end = 0;
    while (end < text.Length() && text.Data()[end] != '\t') ++end;
    text.Substring(first, 0, end);
    return first;
}

// The tethered reference of a polygon's gate; null when untethered.
ObPolygon* GateQuadsReferenceOf(ObPolygon* polygon)
{
    FGate* gate = polygon != nullptr ? polygon->GetGate() : nullptr;
    return gate != nullptr && gate->IsTethered() ? gate->GetTetheredReference() : nullptr;
}

// Draws each segment with the current pen, adding the offset after the change to port coordinates.
// Under the exclusive-or pen a second call with the same offset erases the outline, so callers
// must pair their calls.
void GateQuadsFrameOutline(TSArray<PointToPoint>& outline, GatePane& pane, Point offset)
{
    for (SInt32 i = 0; i < outline.GetCount(); ++i) {
        Point a = outline[i].from, b = outline[i].to;
        pane.LocalToPortPoint(a);
        pane.LocalToPortPoint(b);
        MoveTo(SInt16(a.h + offset.h), SInt16(a.v + offset.v));
        LineTo(SInt16(b.h + offset.h), SInt16(b.v + offset.v));
    }
}

}  // namespace

// ---- the click -------------------------------------------------------------------------------

void GatePane::ClickSelf(const SMouseDownEvent& event)
{
    if (GetReadOnly()) return;
    Point p = event.whereLocal;
    // Runs before the quadrant test so that both halves of a bisected range are already selected
    // when GObjectPane::ClickSelf takes the click.
    CheckBisectCenterPointHit(p);
    if (!QuadCenterPointHit(p)) {
        GObjectPane::ClickSelf(event);
        return;
    }
    if ((event.macEvent.modifiers & optionKey) != 0) {
        // Freed quadrants no longer have the quadrant type, so the ordinary click that follows
        // meets them as plain polygons.
        ConvertQuadsToSpider(p);
        GObjectPane::ClickSelf(event);
        return;
    }

    // The centre follows the mouse as a cross-hair; the quadrants move once.
    StPreventAutoSave noAutoSave;
    StGraphPaneBusy busy(*this);
    LCommander::SwitchTarget(this);
    StTrackingPort trackingPort(this);
    // The four shares follow the centre while it moves; afterwards the
    // captions are as they were (shown only while a quadrant tool is chosen).
    const bool captions = GetQuadrantCaptions();
    // This also overwrites the pane's own caption setting, which is why that was read beforehand
    // and is put back after tracking.
    SwitchQuadStats(true);
    TrackingFeedback();
    // The point (-1, -1) stands for no cross-hair on the screen; the erase after the loop tests
    // for it.
    fQuadrantPoint = Point{-1, -1};
    TrackQuadrant(p);
    Point last = p;
    // If the button is already up the loop is skipped, last stays at p and MoveQuads gets a move
    // of zero, unless its clamping shifts the point.
    MouseTrackingResult result = Button() ? kMouseTrackingMouseDown : kMouseTrackingMouseUp;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        PortToLocalPoint(pt);
        // A mouse that has not moved costs no redraw and no new statistics.
        if (pt.h == last.h && pt.v == last.v) continue;
        TrackQuadrant(pt);
        TrackingFeedback();
        ForceDrawQuadCaps();
        last = pt;
    }
    // Drawn once more the cross-hair goes (exclusive-or).
    if (fQuadrantPoint.h != -1 || fQuadrantPoint.v != -1) DrawQuadLines(fQuadrantPoint, false);
    fQuadrantPoint = Point{-1, -1};
    SwitchQuadStats(captions ? 1 : 0);
    // The quadrants are still where they were at the press, so p finds them again and last gives
    // the distance.
    MoveQuads(p, last);
    Refresh();
}

// A centre is a point where at least four quadrant corners meet; with three or fewer visible
// objects the search is not worth making.
bool GatePane::QuadCenterPointHit(Point& local)
{
    if (fVisibleObjects.Count() <= 3) return false;
    return GateQuadsAt(fVisibleObjects, local, GetFrameSize()).size() >= 4;
}

// Looks for two range markers that meet at the point, one with its handle 0 there and one with its
// handle 1, and selects both. A single marker under the point leaves the selection alone.
void GatePane::CheckBisectCenterPointHit(Point& local)
{
    ObRangeMarker* left = nullptr;
    ObRangeMarker* right = nullptr;
    bool levelKnown = false;
    SInt16 level = 0;
    const SDimension16 frame = GetFrameSize();
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        auto* marker = dynamic_cast<ObRangeMarker*>(fVisibleObjects.At(i));
        if (marker == nullptr) continue;
        marker->ChangePolyFrameSize(frame);
        const SInt16 end = marker->PointToHandleIndex(local);
        if (end != 0 && end != 1) continue;
        // The first marker hit sets the height for the pair; markers at another height are passed
        // over, so ranges that merely share an end position are not joined.
        if (!levelKnown) {
            levelKnown = true;
            level = marker->GetGateYPosition();
        }
        if (marker->GetGateYPosition() != level) continue;
        if (end == 0 && left == nullptr)
            left = marker;
        else if (end == 1 && right == nullptr)
            right = marker;
        if (left != nullptr && right != nullptr) {
            SelectObject(left);
            SelectObject(right);
            return;
        }
    }
}

// Where more than four quadrants meet, the first four in list order are freed. The type changes on
// the drawn object and on its gate together, to keep the two in agreement.
void GatePane::ConvertQuadsToSpider(Point& local)
{
    std::vector<ObPolygon*> quads = GateQuadsAt(fVisibleObjects, local, GetFrameSize());
    if (quads.size() > 4) quads.resize(4);
    for (ObPolygon* polygon : quads) {
        polygon->SetType(SInt32(kGateQuadsFreePolygonType));
        if (FGate* gate = polygon->GetGate()) gate->SetGateType(SInt32(kGateQuadsFreePolygonType));
    }
}

// Moves the quadrants that meet at from so that they meet at to. The search uses from, so it must
// be called before anything else moves them.
void GatePane::MoveQuads(Point from, Point to)
{
    const SDimension16 frame = GetFrameSize();
    // Keeps the centre at least one pixel inside the frame, so that no quadrant is squeezed to
    // nothing. In a frame 300 wide, to.h of -5 becomes 1 and from.h of 150 then gives dh = -149.
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow.
    to.h = SInt16(std::clamp<SInt32>(to.h, 1, std::max<SInt32>(frame.width - 1, 1)));
    to.v = SInt16(std::clamp<SInt32>(to.v, 1, std::max<SInt32>(frame.height - 1, 1)));
    const SInt16 dh = SInt16(to.h - from.h), dv = SInt16(to.v - from.v);
    TSArray<ObPolygon*> moved;
    for (ObPolygon* polygon : GateQuadsAt(fVisibleObjects, from, frame)) {
        polygon->SetDrawView(this);
        polygon->Move(dh, dv);
        moved.InsertItem(moved.GetCount(), polygon);
    }
    // A centre put back where it was reports no change.
    if (dh != 0 || dv != 0) DrawObjectsChanged(moved);
}

// ---- tethering -------------------------------------------------------------------------------

void GatePane::TetherCandidates(ObPolygon* target, std::vector<ObPolygon*>& candidates)
{
    // Fills the list with the visible polygons the targets may be tethered to without closing a
    // circle. With a null target the selected objects are the targets.
    candidates.clear();
    std::vector<ObPolygon*> visible;
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
        if (auto* polygon = dynamic_cast<ObPolygon*>(fVisibleObjects.At(i))) visible.push_back(polygon);
    // Targets are compared by name because a tethering text holds its reference as a name, not as
    // a pointer.
    std::vector<SString> targetNames;
    if (target != nullptr)
        targetNames.push_back(GateQuadsNameOf(target));
    else
        for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i) targetNames.push_back(GateQuadsNameOf(fSelection.At(i)));
    auto isTarget = [&targetNames](const SString& name) {
        return std::any_of(targetNames.begin(), targetNames.end(), [&name](const SString& t) { return t.IsEqual(name); });
    };
    // The first visible object of that name, or null; with equal names the earlier in the list
    // counts.
    auto findVisible = [this](const SString& name) -> ObDraw* {
        for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i)
            if (GateQuadsNameOf(fVisibleObjects.At(i)).IsEqual(name)) return fVisibleObjects.At(i);
        return nullptr;
    };
    for (ObPolygon* candidate : visible) {
        // A gate cannot be its own reference, so the targets themselves drop out first.
        if (target != nullptr ? candidate == target : candidate->GetSelect()) continue;
        // The chain must end at an untethered gate without passing a
        // target; a chain that comes back on itself (a stored cycle) never
        // ends and is refused.
        std::set<ObPolygon*> visited;
        bool accepted = false;
        // Follows the references from the candidate upwards. With target T, B tethered to T and A
        // tethered to B, the walk from A passes B, reads T as the next name and refuses A. A gate
        // with no tethering ends the walk at once and is accepted.
        for (ObPolygon* at = candidate; at != nullptr;) {
            FGate* gate = at->GetGate();
            if (gate == nullptr || !gate->IsTethered()) {
                accepted = true;
                break;
            }
            if (!visited.insert(at).second) break;
            const SString reference = GateQuadsTetherReference(gate);
            if (isTarget(reference)) break;
            // A reference that is not visible, or is no polygon, gives null: the loop ends with
            // accepted still false and the candidate is refused.
            at = dynamic_cast<ObPolygon*>(findVisible(reference));
        }
        if (accepted) candidates.push_back(candidate);
    }
}

// Tethers the given polygon, or each selected polygon when target is null, to a reference chosen
// in a dialog, or releases them. The gates change only after the dialog has ended with something
// other than cancel.
void GatePane::TetherGates(ObPolygon* target)
{
    std::vector<ObPolygon*> targets;
    if (target != nullptr)
        targets.push_back(target);
    else
        for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
            if (auto* polygon = dynamic_cast<ObPolygon*>(fSelection.At(i))) targets.push_back(polygon);
    if (targets.empty()) return;
    // One tethered target is enough to offer the untether button.
    const bool anyTethered = std::any_of(targets.begin(), targets.end(), [](ObPolygon* t) {
        return t->GetGate() != nullptr && t->GetGate()->IsTethered();
    });
    std::vector<ObPolygon*> candidates;
    TetherCandidates(target, candidates);
    if (candidates.empty()) {
        // With nothing to tether to the dialog would be useless, so a notice is given instead, a
        // different one for a selection than for a single target.
        Notify(target == nullptr ? kGateQuadsSelectedCycleNotice : kGateQuadsTargetCycleNotice, "");
        return;
    }

    StDialogHandler handler(kGateQuadsTetherDialog, this);
    LWindow* dialog = handler.GetDialog();
    auto* gates = dialog != nullptr ? dynamic_cast<LStdPopupMenu*>(dialog->FindPaneByID('TGat')) : nullptr;
    LPane* create = dialog != nullptr ? dialog->FindPaneByID('Cre8') : nullptr;
    LPane* untether = dialog != nullptr ? dialog->FindPaneByID('Unth') : nullptr;
    if (gates == nullptr) AssertionFailed("gates", __FILE__, __LINE__);
    if (create == nullptr) AssertionFailed("create", __FILE__, __LINE__);
    if (untether == nullptr) AssertionFailed("untetherButton", __FILE__, __LINE__);
    if (gates == nullptr || create == nullptr || untether == nullptr) return;
    for (ObPolygon* candidate : candidates) {
        const SString name = GateQuadsNameOf(candidate);
        gates->AppendMenuItem(std::string(name.Data(), size_t(name.Length())));
    }
    // The menu's range is set after the candidates are appended, so that it covers them.
    gates->SetPopupMinMaxValues();
    if (anyTethered)
        untether->Show();
    else
        untether->Hide();
    dialog->Show();

    MessageT ending = msg_Nothing;
    // Each turn sets the create button from the menu's value and then waits for one message.
    // Values up to 1 keep it disabled.
    while (ending == msg_Nothing) {
        if (gates->GetValue() > 1)
            create->Enable();
        else
            create->Disable();
        const MessageT message = handler.DoDialog();
        // A button's message counts only while that button is on offer; a 'Cre8' that arrives with
        // the button disabled just starts another turn.
        if (message == 'Cncl' || (message == 'Unth' && untether->IsVisible()) ||
            (message == 'Cre8' && create->IsEnabled()))
            ending = message;
    }
    if (ending == 'Cncl') return;

    // Stays null for 'Unth', and CreateTethering then receives null for each target.
    ObPolygon* reference = nullptr;
    if (ending == 'Cre8') {
        // The menu hands back only text, so the candidate is found again by its name; among equal
        // names the last one is taken.
        const std::string chosen = gates->GetMenuItemText(SInt16(gates->GetValue()));
        for (ObPolygon* candidate : candidates) {
            const SString name = GateQuadsNameOf(candidate);
            if (std::string(name.Data(), size_t(name.Length())) == chosen) reference = candidate;
        }
        if (reference == nullptr) {
            AssertionFailed("refPoly", __FILE__, __LINE__);
            return;
        }
    }
    for (ObPolygon* polygon : targets) {
        FGate* gate = polygon->GetGate();
        if (gate == nullptr) continue;
        gate->CreateTethering(reference);
        if (FPopulationNode* population = gate->GetPopulation()) {
            population->SetSource(nullptr, false);
            population->AssignNodeListeners(false);
        }
        gate->UpdateTethering();
    }
    SetModified(true);
    Refresh();
}

// ---- dragging --------------------------------------------------------------------------------

void GatePane::Drag(const SMouseDownEvent& event)
{
    // Prepared before anything moves, while the selection still has its old positions.
    PrepareUndoBuffer(kUndoMove, fSelection, 0.0f);
    std::vector<ObPolygon*> dragged;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (auto* polygon = dynamic_cast<ObPolygon*>(fSelection.At(i))) dragged.push_back(polygon);
    // Entries before this index are the selected polygons and those from it on are followers; the
    // two are moved differently on release.
    const size_t selectedCount = dragged.size();
    // The gates tethered to the dragged ones, directly or through others,
    // in the order they follow.
    for (bool added = true; added;) {
        added = false;
        for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
            auto* polygon = dynamic_cast<ObPolygon*>(fVisibleObjects.At(i));
            if (polygon == nullptr || std::find(dragged.begin(), dragged.end(), polygon) != dragged.end()) continue;
            ObPolygon* reference = GateQuadsReferenceOf(polygon);
            if (reference == nullptr || std::find(dragged.begin(), dragged.end(), reference) == dragged.end()) continue;
            dragged.push_back(polygon);
            added = true;
        }
    }
    TSArray<PointToPoint> outline;
    const SDimension16 frameSize = GetFrameSize();
    // Selected gates and followers share one outline, so they travel together on the screen.
    for (ObPolygon* polygon : dragged) {
        polygon->SetDrawView(this);
        polygon->ChangePolyFrameSize(frameSize);
        polygon->PrepareForDrag();
        polygon->GetDrawingList(outline);
    }

    StTrackingPort trackingPort(this);
    StColorPenState pen;
    PenNormal();
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    PenSize(2, 2);
    PenMode(kGateQuadsPatXor);
    Rect portFrame{};
    CalcPortFrameRect(portFrame);
    StClipRgnState clip;
    // Keeps the outline from being drawn outside the pane when a gate is dragged over its edge.
    clip.ClipToIntersection(portFrame);
    Rect localFrame{};
    CalcLocalFrameRect(localFrame);

    const Point start = event.whereLocal;
    Point offset{0, 0}, last = start;
    // The first drawing, at offset zero; from here on the outline is on the screen until it is
    // drawn again at the same offset.
    GateQuadsFrameOutline(outline, *this, offset);
    MouseTrackingResult result = Button() ? kMouseTrackingMouseDown : kMouseTrackingMouseUp;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        PortToLocalPoint(pt);
        // Outside the pane the outline waits at its last place inside, and a release out there
        // drops the gates at that place.
        if (!PtInRect(pt, &localFrame)) continue;
        if (pt.h == last.h && pt.v == last.v) continue;
        // Erase with the old offset, change it, then draw with the new one; in another order a
        // stale outline would stay behind.
        GateQuadsFrameOutline(outline, *this, offset);
        // Vertical part first. From h 40, v 30 to h 55, v 20 the offset is h 15, v -10, measured
        // from the press and not from the last step, so rounding or skipped points cannot add up.
        offset = Point{SInt16(pt.v - start.v), SInt16(pt.h - start.h)};
        GateQuadsFrameOutline(outline, *this, offset);
        last = pt;
    }
    // Takes the last outline away before the gates themselves are redrawn.
    GateQuadsFrameOutline(outline, *this, offset);

    // A press without movement, or a return to the starting point, moves no gate.
    if (offset.h != 0 || offset.v != 0) {
        TSArray<ObPolygon*> moved;
        // Only the selected gates are moved by the offset. A follower gets its place from its
        // reference through UpdateTethering, so the references have to be moved first.
        for (size_t i = 0; i < selectedCount; ++i) {
            dragged[i]->Move(offset.h, offset.v);
            moved.InsertItem(moved.GetCount(), dragged[i]);
        }
        DrawObjectsChanged(moved);
        // The tethered gates follow, each after its reference.
        TSArray<ObPolygon*> followers;
        for (size_t i = selectedCount; i < dragged.size(); ++i) {
            FGate* gate = dragged[i]->GetGate();
            if (gate == nullptr || dragged[i]->GetSelect()) continue;
            // The order of the list matters here: in a chain from A to B to C, B must be brought
            // up to date before C is worked out from it.
            gate->UpdateTethering();
            followers.InsertItem(followers.GetCount(), dragged[i]);
        }
        DrawObjectsChanged(followers);
    }
    Refresh();
}

// ---- moulding and vertices -------------------------------------------------------------------

void GatePane::MoldGates()
{
    TSArray<ObPolygon*> changed;
    // The selection does the moulding and lists the polygons it changed, which are then reported
    // together.
    fSelection.MoldPolygons(changed);
    DrawObjectsChanged(changed);
    Refresh();
}

// Adds a vertex to each visible polygon with an edge under the point, not just the first, so
// neighbours sharing an edge both get it. Range markers are left out although they are polygons by
// class.
void GatePane::AddVertex(Point local)
{
    TSArray<ObPolygon*> changed;
    const SDimension16 frame = GetFrameSize();
    for (ArrayIndexT i = 1; i <= fVisibleObjects.Count(); ++i) {
        auto* polygon = dynamic_cast<ObPolygon*>(fVisibleObjects.At(i));
        if (polygon == nullptr || dynamic_cast<ObRangeMarker*>(polygon) != nullptr) continue;
        polygon->ChangePolyFrameSize(frame);
        const SInt32 segment = polygon->FindPointOnSegment(local);
        // A negative segment means that no edge of this polygon is under the point.
        if (segment < 0) continue;
        // A quadrant has four points, so one that gains a fifth becomes a free polygon, on the
        // object and on its gate alike. From then on the centre search no longer finds it.
        if (polygon->GetType() == kGateQuadsQuadrantType) {
            polygon->SetType(SInt32(kGateQuadsFreePolygonType));
            if (FGate* gate = polygon->GetGate()) gate->SetGateType(SInt32(kGateQuadsFreePolygonType));
        }
        polygon->CreateVertex(segment, local);
        SelectObject(polygon);
        changed.InsertItem(changed.GetCount(), polygon);
    }
    DrawObjectsChanged(changed);
    // Announced once after the loop, and not at all when the point met no edge.
    if (changed.GetCount() > 0) SelectionChanged(true);
}
