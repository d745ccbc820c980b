// Drops on a grid. Drawing objects dragged within the grid's own window go
// into cells at once; analysis nodes dragged from other windows are stamped
// with the grid and its cell and queued with the layout editor, which later
// hands each record back to ProcessDrop. Records name objects and nodes by
// live tokens only, so whatever died in between resolves to nothing.
#include "SClass/ObjectDrawing/ObTable.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

constexpr FlavorType kObTableFirstNodeFlavor = 'Flv1';
constexpr FlavorType kObTableLastNodeFlavor = 'Flv=';
// What the grid takes from its own window, in this order.
constexpr FlavorType kObTableFlavors[] = {'Lout', 'Tyle'};
constexpr RGBColor kObTableDropFrameColor{40000, 0, 40000};

bool ObTableIsNodeFlavor(FlavorType flavor)
{
    return flavor >= kObTableFirstNodeFlavor && flavor <= kObTableLastNodeFlavor;
}

// The 40-byte record of a flavour; false for another size or none.
bool ObTableReadRecord(DragReference drag, ItemReference item, FlavorType flavor, DragInfoRec& record)
{
    Size size = 0;
    if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != Size(sizeof(DragInfoRec))) return false;
    Size got = sizeof record;
    return GetFlavorData(drag, item, flavor, &record, &got, 0) == noErr && got == Size(sizeof record);
}

}  // namespace

// A grid cannot be a drop area itself (the drop protocol and the container
// protocol share names with different answers), so it owns one that
// forwards. Drops are found by window: the area follows its view's.
class ObTable::DropArea : public LDragAndDrop {
public:
    explicit DropArea(ObTable& table) : LDragAndDrop(nullptr, nullptr), fTable(table)
    {
        Attach(table.GetDrawView());
    }
    void Attach(ObDrawView* view)
    {
        mPane = view;
        LWindow* window = view != nullptr ? view->GetWindow() : nullptr;
        mMacWindow = window != nullptr ? WindowPtrOf(window) : nullptr;
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fTable.ItemIsAcceptable(drag, item);
    }
    Boolean PointInDropArea(Point globalPoint) override { return fTable.PointInDropArea(globalPoint); }
    void InsideDropArea(DragReference drag) override { fTable.InsideDropArea(drag); }
    void LeaveDropArea(DragReference drag) override { fTable.LeaveDropArea(drag); }
    void DoDragReceive(DragReference drag) override { fTable.DoDragReceive(drag); }
    // The framed cell is the grid's hilite; the view's frame is left alone.
    void HiliteDropArea(DragReference drag) override { LDropArea::HiliteDropArea(drag); }
    void FrameworkLeave(DragReference drag) { LDragAndDrop::LeaveDropArea(drag); }

private:
    ObTable& fTable;
};

ObTable::DropArea* ObTable::NewDropArea(ObTable* table)
{
    return new DropArea(*table);
}

void ObTable::DropAreaDeleter::operator()(DropArea* area) const
{
    delete area;
}

LDropArea* ObTable::GetDropArea() const
{
    return fDropArea.get();
}

void ObTable::SetDrawView(ObDrawView* view)
{
    ObDraw::SetDrawView(view);
    if (fDropArea) fDropArea->Attach(view);
}

// ---- where a drop goes ----------------------------------------------------------------------

bool ObTable::GlobalPointToCell(Point globalPt, long& row, long& col)
{
    row = col = -1;
    if (fView == nullptr) return false;
    Point p = globalPt;
    fView->GlobalToPortPoint(p);
    fView->PortToLocalPoint(p);
    const float m = PosMagnification();
    p.h = static_cast<SInt16>(p.h / m);
    p.v = static_cast<SInt16>(p.v / m);
    return PointToCell(TablePoint(p), row, col);
}

bool ObTable::PointInDropArea(Point globalPt)
{
    // Only a grid shown in its view takes drops.
    if (fView == nullptr || !fView->VisibleObjects().ExistsInList(this)) return false;
    long row = 0, col = 0;
    return GlobalPointToCell(globalPt, row, col) && GetObjectInCell(row, col, nullptr) == nullptr;
}

bool ObTable::FindGoodFlavor(DragReference drag, UInt32 item, FlavorType& flavor)
{
    flavor = 0;
    FlavorFlags flags = 0;
    const bool sameWindow = CheckIfViewIsAlsoSender(drag);
    // Node records name live nodes of this process, and only a layout makes
    // items of them; a node dragged within the grid's own window is not one
    // of the workspace's.
    if (!sameWindow && DragIsFromThisApplication(drag) && fView != nullptr && fView->GetLayoutLink() != nullptr)
        for (FlavorType f = kObTableFirstNodeFlavor; f <= kObTableLastNodeFlavor; ++f)
            if (GetFlavorFlags(drag, item, f, &flags) == noErr) {
                flavor = f;
                return true;
            }
    if (!sameWindow) return false;
    for (FlavorType f : kObTableFlavors) {
        DragInfoRec record{};
        if (!ObTableReadRecord(drag, item, f, record)) continue;
        ObDraw* dragged = ObDraw::FindByDragToken(record.fNode);
        if (dragged == nullptr || dragged == this || dragged->GetDrawView() != fView) continue;
        flavor = f;
        return true;
    }
    return false;
}

bool ObTable::ItemIsAcceptable(DragReference drag, UInt32 item)
{
    FlavorType flavor = 0;
    return FindGoodFlavor(drag, item, flavor);
}

// ---- the drop frame -------------------------------------------------------------------------

void ObTable::HiliteCell(DragReference, long row, long col, unsigned char on)
{
    fCellHilited = on ? 1 : 0;
    if (row < 0 || row >= fNRows || col < 0 || col >= fNCols) return;
    RGBColor color = kObTableDropFrameColor;
    if (!on) color = fFillColor == gColorOfNoFill ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : fFillColor;
    FrameCell(row, col, color);
}

void ObTable::InsideDropArea(DragReference drag)
{
    Point mouse{};
    GetDragMouse(drag, &mouse, nullptr);
    long row = 0, col = 0;
    bool acceptable = false;
    if (GlobalPointToCell(mouse, row, col)) {
        ObDraw* member = GetObjectInCell(row, col, nullptr);
        ItemReference first = 0;
        acceptable = member == nullptr ||
                     (GetDragItemReferenceNumber(drag, 1, &first) == noErr && member->ItemIsAcceptable(drag, first));
    }
    if (acceptable && fCellHilited && fHiliteRow == row && fHiliteColumn == col) return;
    if (fCellHilited) HiliteCell(drag, fHiliteRow, fHiliteColumn, false);
    fHiliteRow = fHiliteColumn = -1;
    if (!acceptable) return;
    HiliteCell(drag, row, col, true);
    fHiliteRow = static_cast<SInt32>(row);
    fHiliteColumn = static_cast<SInt32>(col);
}

void ObTable::LeaveDropArea(DragReference drag)
{
    if (fDropArea) fDropArea->FrameworkLeave(drag);
    if (fCellHilited) HiliteCell(drag, fHiliteRow, fHiliteColumn, false);
    fHiliteRow = fHiliteColumn = -1;
}

// ---- receiving ------------------------------------------------------------------------------------

void ObTable::DoDragReceive(DragReference drag)
{
    if (fDropArea) fDropArea->UnhiliteDropArea(drag);
    SInt16 modifiers = 0;
    GetDragModifiers(drag, &modifiers, nullptr, nullptr);
    UInt16 count = 0;
    if (CountDragItems(drag, &count) != noErr || count == 0 || fView == nullptr) return;
    Point mouse{};
    GetDragMouse(drag, &mouse, nullptr);
    long row = 0, col = 0;
    // A drop point outside every cell is ignored.
    if (!GlobalPointToCell(mouse, row, col)) return;
    UnselectAll();

    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        FlavorType flavor = 0;
        if (GetDragItemReferenceNumber(drag, i, &item) != noErr || !FindGoodFlavor(drag, item, flavor)) continue;
        // Past the row limit the item is left out, audibly.
        if (!GetNextEmptyCell(row, col, true)) {
            SysBeep(1);
            continue;
        }
        DragInfoRec record{};
        if (!ObTableIsNodeFlavor(flavor)) {
            if (!ObTableReadRecord(drag, item, flavor, record)) continue;
            ObDraw* dragged = ObDraw::FindByDragToken(record.fNode);
            if (dragged == nullptr || dragged == this || dragged->GetDrawView() != fView) continue;
            dragged->Unselect();
            fView->RemoveDrawObject(dragged);
            dragged->Select(false);
            if (AssignItemToTable(dragged, row, col) != 0) {
                fView->AddDrawObject(dragged);
                AssertMsg_(false, "AssignItemToTable(item, row, col) == 0");
            }
            SelectCell(row, col);
            continue;
        }
        ObLayoutViewLink* layout = fView->GetLayoutLink();
        AssertMsg_(layout != nullptr, "view");
        const FlavorType nodeFlavor = layout->FindGoodNodeFlavor(drag, item);
        if (nodeFlavor == 0 || !ObTableReadRecord(drag, item, nodeFlavor, record)) continue;
        SetObjectID(std::max<UInt32>(UEventPump::Ticks(), 1));
        record.fTargetID = GetObjectID();
        record.fReserved = 0;
        record.fRow = static_cast<SInt32>(row);
        record.fColumn = static_cast<SInt32>(col);
        record.fModifiers = static_cast<SInt32>(modifiers);
        ObLayoutEditorLink* editor = layout->GetLayoutEditorLink();
        AssertMsg_(editor != nullptr, "layoutEditor");
        editor->QueueDragInfoRec(nodeFlavor, record);
    }
    // Selecting the grid in the view must not lose the cells just filled.
    const std::vector<SelectedCell> cells = fSelectedCells;
    fView->UnselectAll();
    fView->SelectObject(this);
    for (const SelectedCell& s : cells) SelectCell(s.row, s.col);
    fView->Refresh();
}

// ---- queued node records ----------------------------------------------------------------------

void ObTable::ProcessDrop(DragInfoRec& record, SInt32 index)
{
    ObLayoutViewLink* layout = fView != nullptr ? fView->GetLayoutLink() : nullptr;
    if (layout == nullptr) return;
    // Nothing when the node died or belongs to another workspace.
    const std::vector<UInt32> nodes = layout->DroppedNodeTree(record);
    if (nodes.empty()) return;
    long row = record.fRow, col = record.fColumn;
    // The grid may have lost that cell since the drop.
    if (row < 0 || row >= fNRows || col < 0 || col >= fNCols) return;
    UnselectAll();
    ObDraw* occupant = GetObjectInCell(row, col, nullptr);
    // The first record of a batch decides for the batch whether nodes fill
    // empty cells or go to the item already in the drop cell.
    if (index == 1) fDropIntoEmptyCells = occupant == nullptr ? 1 : 0;
    if (!fDropIntoEmptyCells && occupant != nullptr) {
        // The item takes the record once, whole subtree included.
        occupant->ProcessDrop(record, 1);
        return;
    }
    for (UInt32 node : nodes) {
        ObDraw* item = layout->MakeItemForNode(node);
        if (item == nullptr) continue;
        fView->RemoveDrawObject(item);
        item->Select(false);
        if (!GetNextEmptyCell(row, col, true)) {
            SysBeep(1);
            item->DeleteDependents();
            item->DeleteExec();
            continue;
        }
        if (AssignItemToTable(item, row, col) != 0) {
            fView->AddDrawObject(item);
            AssertMsg_(false, "AssignItemToTable(item, row, col) == 0");
        }
    }
    Refresh();
}
