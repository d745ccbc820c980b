/*
 * Takes population drags and the delete key for the discriminant tool's list and passes both to
 * the dialog, which keeps the classes and rebuilds the rows. A drop runs from DoDragReceive, which
 * picks one flavour per item and reads its record, to AddTree, which walks the node's subtree and
 * calls the dialog's AddNode for each population found. The dialog must have set fDialog first;
 * while it is null no class is added or deleted.
 */
#include "Source/UI/PCALDA/LDANodeList.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/PCALDA/LDADialog.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

namespace {

constexpr const char kLDAManyItemsText[] =
    "You are adding more than 20 items to the list. Do you want to add them all?";

// The flavour an item's node record travels under: 'Flv3' when its data is
// a whole record, else 'Flv2'; 0 when neither is.
FlavorType LDARecordFlavor(DragReference drag, ItemReference item)
{
    // The population flavour is tried first and one flavour answers for the item, so an item
    // offering both is added once.
    for (FlavorType flavor : {FlavorType('Flv3'), FlavorType('Flv2')}) {
        Size size = 0;
        if (GetFlavorDataSize(drag, item, flavor, &size) == noErr && size == Size(sizeof(DragInfoRec))) return flavor;
    }
    return 0;
}

}  // namespace

LDANodeList::LDANodeList(LStream* inStream) : ListTableView(inStream)
{
    mClassID = class_ID;
    SetSelectOnClick(true);
    fAllowDeletion = true;
    AllowMultipleSelect(false);
}

LDANodeList::~LDANodeList() = default;

void LDANodeList::ClickSelf(const SMouseDownEvent& inMouseDown) { ListTableView::ClickSelf(inMouseDown); }

void LDANodeList::DrawSelf() { RowTableView::DrawSelf(); }

// The list's drop area learns its window here, as every list's does: a
// drop area without one is found under no point, and refuses every drag.
void LDANodeList::FinishCreateSelf() { ListTableView::FinishCreateSelf(); }

Boolean LDANodeList::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    if (key == 8 || key == 127) {
        if (fDialog != nullptr) fDialog->DeleteSelectedRows();
        return false;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

Boolean LDANodeList::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // Presence is enough here; the size of the data is tested only on the drop, in
    // LDARecordFlavor.
    for (FlavorType flavor : {FlavorType('Flv2'), FlavorType('Flv3')}) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(inDragRef, inItemRef, flavor, &flags) == noErr) return true;
    }
    return false;
}

void LDANodeList::DoDragReceive(DragReference inDragRef)
{
    const SInt32 rowsBefore = GetNRows();
    ListTableView::DoDragReceive(inDragRef);
    // The records name live objects of this process by registry id; a drag
    // from elsewhere names nothing here.
    if (!DragIsFromThisApplication(inDragRef)) return;
    UInt16 items = 0;
    CountDragItems(inDragRef, &items);
    // The count is of dragged items, not populations: one item with thirty populations below it
    // raises no question. When the call returns true the drop ends here.
    if (items > kLDADropAskAbove && ConfirmButtonNames(kLDAManyItemsText, "Don't Add", "Yes")) return;
    FWorkspace* workspace = nullptr;
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(inDragRef, i, &item);
        const FlavorType flavor = LDARecordFlavor(inDragRef, item);
        // An item without a whole record ends the loop, while one whose data cannot be read is
        // only skipped.
        if (flavor == 0) break;
        DragInfoRec record;
        Size size = sizeof record;
        if (GetFlavorData(inDragRef, item, flavor, &record, &size, 0) != noErr || size != Size(sizeof record))
            continue;
        if (auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record)); node != nullptr && node->GetWorkspace())
            workspace = node->GetWorkspace();
        AddTree(record);
    }
    if (workspace != nullptr) AnalysisHostOf(workspace)->DropNodeLists();
    // Row 0 is the heading, so this holds when the list had no population before: going from 1 row
    // to 3, the first population becomes selected.
    if (rowsBefore <= 1 && GetNRows() > 1) SetRowSelected(1, true, false);
}

void LDANodeList::AddTree(DragInfoRec& record)
{
    if (fDialog == nullptr) return;
    auto* root = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
    if (root == nullptr) return;
    TreeIterator walk(root, false, true);
    STreeNode* each = nullptr;
    while (walk.Next(each)) {
        auto* analysis = dynamic_cast<FAnalysisNode*>(each);
        // A node whose Alias(0) is no population is passed over, but the walk goes on to the rest
        // of the subtree.
        auto* population = analysis != nullptr ? dynamic_cast<FPopulationNode*>(analysis->Alias(0)) : nullptr;
        if (population != nullptr) fDialog->AddNode(population);
    }
}
