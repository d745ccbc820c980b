/*
 * Turns the ranges of an analysis node into the pane's drawing objects and carries edits of them
 * back to the node. CollectRanges refills fObjects from the node, and FillVisibleList derives
 * fVisibleObjects and fSelection from fObjects. Added, changed and deleted markers pass through
 * the base pane's handling first and then reach the node. A drop runs from DropArea through
 * DoDragReceive and ReceiveDragItem to MoveDraggedMarker, and ends in DrawObjectChanged like
 * another change of a marker. SetRangeNode pairs the node with its parent's mask, which the
 * destructor or the next SetRangeNode releases.
 */
#pragma once
// The members of TCCRangePane, for the sources that instantiate it.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/UI/Platforms/DNACellCycle/CCRangePane.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <vector>

namespace ccrangepane {

// A drop's drag record when its item carries the flavour; false otherwise.
inline bool ReadDragRecord(DragReference drag, ItemReference item, FlavorType flavor, DragInfoRec& record)
{
    Size size = 0;
    // The size must match exactly, so that the copy below neither overruns the record nor leaves
    // part of it unfilled.
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != Size(sizeof(DragInfoRec))) return false;
    return GetFlavorData(drag, item, flavor, &record, &size, 0) == noErr;
}

// The selected marker whose drag token the drop's record names (never an
// address the drag carries), moved by the drag's offset; null when none.
inline ObRangeMarker* MoveDraggedMarker(DragReference drag, const DragInfoRec& record, ObDrawList& selection)
{
    ObRangeMarker* marker = nullptr;
    // The list counts from 1. A token that matches an object of another kind casts to null, and
    // the search goes on.
    for (ArrayIndexT i = 1; i <= selection.Count() && marker == nullptr; ++i)
        if (selection.At(i) != nullptr && selection.At(i)->GetDragToken() == record.fNode)
            marker = dynamic_cast<ObRangeMarker*>(selection.At(i));
    if (marker == nullptr) return nullptr;
    Point origin{0, 0}, mouse{0, 0};
    GetDragOrigin(drag, &origin);
    GetDragMouse(drag, &mouse, nullptr);
    // Both points are in global coordinates, so their difference is the pane's offset too: an
    // origin of h 100, v 40 and a mouse at h 130, v 45 move the marker by 30 and 5.
    marker->Move(SInt16(mouse.h - origin.h), SInt16(mouse.v - origin.v));
    return marker;
}

// Every item of a drop, handed to receive(item); a failed item lookup is a
// failed check.
template <class Receive>
void ReceiveEveryItem(LDragAndDrop* area, DragReference drag, Receive receive)
{
    if (area != nullptr) area->UnhiliteDropArea(drag);
    UInt16 items = 0;
    CountDragItems(drag, &items);
    // The Drag Manager numbers items from 1. The counter is wider than items, so it cannot wrap at
    // the largest count.
    for (UInt32 k = 1; k <= items; ++k) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(drag, k, &item) != noErr) {
            AssertionFailed("err == noErr", __FILE__, __LINE__);
            continue;
        }
        receive(item);
    }
}

// The pane's drop area: the pane judges and receives its own markers.
template <class Node>
class DropArea : public LDragAndDrop {
public:
    // The area keeps a plain reference to the pane and must not be used after the pane is gone.
    DropArea(TCCRangePane<Node>& pane, LWindow* window)
        : LDragAndDrop(window != nullptr ? WindowPtrOf(window) : nullptr, &pane), fPane(pane)
    {
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fPane.ItemIsAcceptable(drag, item);
    }
    void DoDragReceive(DragReference drag) override { fPane.DoDragReceive(drag); }

private:
    TCCRangePane<Node>& fPane;
};

}  // namespace ccrangepane

template <class Node>
TCCRangePane<Node>::~TCCRangePane()
{
    // -1 means no mask was taken; 0 is a mask number like the others and is released.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
}

template <class Node>
void TCCRangePane<Node>::FinishCreateSelf()
{
    GObjectPane::FinishCreateSelf();
    // Whatever drop area the base call left is replaced, so that drops are judged and received by
    // this pane.
    delete fDropArea;
    fDropArea = new ccrangepane::DropArea<Node>(*this, GetWindow());
    CollectRanges();
}

// ---- attaching ---------------------------------------------------------------------------

template <class Node>
Node* TCCRangePane<Node>::GetRangeNode()
{
    // Null when no node is attached or it is of another class; callers test for that.
    return dynamic_cast<Node*>(GetTwistNode());
}

template <class Node>
void TCCRangePane<Node>::SetRangeNode(Node* node)
{
    SetTwistNode(node);
    // A pane attached again lets go of the mask it held.
    if (fMask >= 0) GMM_ReleaseMask(fMask);
    // Reset before the early return, or the destructor would release the same mask a second time.
    fMask = -1;
    if (node == nullptr) return;
    // Under a parent that is no population no mask is taken, and fMask stays -1.
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) fMask = parent->GetFullMask();
}

template <class Node>
void TCCRangePane<Node>::SetModified(bool modified)
{
    Node* node = GetRangeNode();
    if (node == nullptr) return;
    FWorkspace* workspace = node->GetWorkspace();
    if (workspace == nullptr) {
        AssertionFailed("workspace", __FILE__, __LINE__);
        return;
    }
    // The change is recorded on the node's workspace; the pane keeps no flag of its own here.
    SetWorkspaceModified(*workspace, modified);
}

template <class Node>
void TCCRangePane<Node>::AboutToClose()
{
    if (Node* node = GetRangeNode()) node->WindowClosing(this);
}

// ---- ranges as drawing objects ----------------------------------------------------------------

template <class Node>
void TCCRangePane<Node>::CollectRanges()
{
    // Emptied first, so that markers still in the list are not entered twice. The pointers are to
    // markers the node owns, so this must run again once the node has deleted ranges.
    fObjects.RemoveAllItemsAfter(0);
    if (Node* node = GetRangeNode()) node->AddAllPolys(fObjects);
    FillVisibleList();
}

template <class Node>
void TCCRangePane<Node>::FillVisibleList()
{
    fVisibleObjects.RemoveAllItemsAfter(0);
    fSelection.RemoveAllItemsAfter(0);
    // No object is filtered out but null ones. The selection is rebuilt from the objects' own
    // select flags, so it survives a refill for markers that keep theirs.
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i) {
        ObDraw* object = fObjects.At(i);
        if (object == nullptr) continue;
        fVisibleObjects.Append(object);
        if (object->GetSelect()) fSelection.Append(object);
    }
}

template <class Node>
void TCCRangePane<Node>::AddDrawObject(ObDraw* object)
{
    GObjectPane::AddDrawObject(object);
    auto* marker = dynamic_cast<ObRangeMarker*>(object);
    Node* node = GetRangeNode();
    // Other kinds of drawing object stay with the base pane and are not told to the node.
    if (marker == nullptr || node == nullptr) return;
    node->AddRange(marker);
    marker->SetAnnotatable(false);
}

template <class Node>
void TCCRangePane<Node>::DrawObjectChanged(ObDraw* object)
{
    GObjectPane::DrawObjectChanged(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (Node* node = GetRangeNode()) node->RangeChanged(marker);
}

template <class Node>
void TCCRangePane<Node>::DeleteDrawObject(ObDraw* object)
{
    // The pane lets go of the object before the node does, while the cast below still needs it
    // alive.
    RemoveDrawObject(object);
    if (auto* marker = dynamic_cast<ObRangeMarker*>(object))
        if (Node* node = GetRangeNode()) node->DeleteRangeFromList(marker);
}

template <class Node>
void TCCRangePane<Node>::DeleteSelectedDrawObjects()
{
    ClearUndoBuffer();
    Node* node = GetRangeNode();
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
    // DeleteRange stands left of the || so that it runs for each name; the other way round, the
    // first success would skip the rest.
    for (const SString& name : names) deleted = node->DeleteRange(name) || deleted;
    if (deleted) {
        // The lists may still point at markers that went with their ranges, so they are refilled
        // before the graph is drawn again.
        CollectRanges();
        InvalidateGraph();
    }
}

template <class Node>
void TCCRangePane<Node>::GetDefaultObjectName(SString& name)
{
    // Without a node the default name is returned unchecked. With one, the loop ends at the first
    // name for which the node finds no marker.
    name = DefaultRangeName();
    Node* node = GetRangeNode();
    if (node == nullptr) return;
    while (node->FindMarkerByName(name, nullptr) != nullptr) name.IncrementName();
}

// ---- plotting ----------------------------------------------------------------------------------

template <class Node>
void TCCRangePane<Node>::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kGraphPlotTask) return;
    // Set before the plot is tried, so a task that ends in the error graph also counts as done.
    output.result = kTaskDone;
    try {
        PreparePlot();
        Plot();
    } catch (...) {
        // The error graph stands in for a fit or plot that failed.
        PlotErrorGraph();
    }
}

template <class Node>
void TCCRangePane<Node>::TaskFinished(TaskOutput& output)
{
    GGraphPane::TaskFinished(output);
    if (output.code != kGraphPlotTask) return;
    // A window about to be deleted is not told that its graph is ready.
    if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow()); window != nullptr && !window->WillBeDeleted())
        window->GraphReady();
}

template <class Node>
void TCCRangePane<Node>::DrawSelf()
{
    GObjectPane::DrawSelf();
    // While a new plot is queued the fits are left out, since they would be drawn over the old
    // one. False draws what the plot task computed.
    if (GetPlotState() != kGraphPlotQueued) DrawModels(false);
}

template <class Node>
void TCCRangePane<Node>::DrawOtherPaneItems(short gates)
{
    GObjectPane::DrawOtherPaneItems(gates);
    DrawModels(true);
}

// ---- drag and drop --------------------------------------------------------------------------------

template <class Node>
bool TCCRangePane<Node>::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    const FlavorType flavor = GetCustomFlavor();
    FlavorFlags flags = 0;
    // The flags themselves are not used; the call only shows whether the item carries the flavour.
    if (flavor == 0 || GetFlavorFlags(drag, item, flavor, &flags) != noErr) return false;
    // Only markers dragged inside this very pane move.
    DragInfoRec record{};
    return ccrangepane::ReadDragRecord(drag, item, flavor, record) &&
           record.fSender == SLiveObjects::IdOf(this, SLiveObjects::kSender);
}

template <class Node>
void TCCRangePane<Node>::ReceiveDragItem(DragReference drag, ItemReference item, UInt32, Rect&)
{
    DragInfoRec record{};
    // DoDragReceive hands over items without asking first, so foreign ones are turned away here.
    if (!ItemIsAcceptable(drag, item) || !ccrangepane::ReadDragRecord(drag, item, GetCustomFlavor(), record))
        return;
    // Each item moves the marker it carries, once.
    if (ObRangeMarker* marker = ccrangepane::MoveDraggedMarker(drag, record, fSelection)) DrawObjectChanged(marker);
}

template <class Node>
void TCCRangePane<Node>::DoDragReceive(DragRef drag)
{
    // The size of 0 and the empty bounds are placeholders that ReceiveDragItem ignores; an
    // override cannot rely on them.
    ccrangepane::ReceiveEveryItem(fDropArea, drag, [&](ItemReference item) {
        Rect bounds{};
        ReceiveDragItem(drag, item, 0, bounds);
    });
    Refresh();
}
