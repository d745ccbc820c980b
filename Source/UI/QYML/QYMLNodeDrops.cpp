/*
 * Finds the node record in a drag item, reads it and turns it into an analysis node.
 * QYMLReceiveNodeDrop does this for each item: flavour, then record, then node. An item that fails
 * at one step is skipped while the rest go on.
 */
#include "Source/UI/QYML/QYMLNodeDrops.h"

#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

FlavorType QYMLFindNodeFlavor(DragReference inDragRef, ItemReference inItem)
{
    // Asking for the flags is the test for presence. The last characters run from '1' (0x31) to
    // '=' (0x3D), so up to 13 flavours are tried, lowest first.
    for (FlavorType flavor = kQYMLFirstNodeFlavor; flavor <= kQYMLLastNodeFlavor; ++flavor) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(inDragRef, inItem, flavor, &flags) == noErr) return flavor;
    }
    return 0;
}

bool QYMLReadNodeRecord(DragReference inDragRef, ItemReference inItem, DragInfoRec& outRecord)
{
    if (!DragIsFromThisApplication(inDragRef)) return false;
    const FlavorType flavor = QYMLFindNodeFlavor(inDragRef, inItem);
    if (flavor == 0) return false;
    Size size = 0;
    if (GetFlavorDataSize(inDragRef, inItem, flavor, &size) != noErr || size != Size(sizeof outRecord)) return false;
    size = sizeof outRecord;
    // The size is checked again because GetFlavorData sets it to what it delivered.
    return GetFlavorData(inDragRef, inItem, flavor, &outRecord, &size, 0) == noErr && size == Size(sizeof outRecord);
}

FAnalysisNode* QYMLDraggedAnalysisNode(const DragInfoRec& inRecord)
{
    TwistListNode* entry = GetDragNode(inRecord);
    if (entry == nullptr) return nullptr;
    // An alias stands for another tree entry, and that entry is the node wanted.
    STreeNode* master = entry->Alias() != nullptr ? entry->Alias() : entry;
    return dynamic_cast<FAnalysisNode*>(master);
}

void QYMLReceiveNodeDrop(DragReference inDragRef, const std::function<void(FAnalysisNode*)>& inVisit)
{
    UInt16 count = 0;
    if (CountDragItems(inDragRef, &count) != noErr) return;
    FWorkspace* workspace = nullptr;
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        DragInfoRec record;
        if (GetDragItemReferenceNumber(inDragRef, i, &item) != noErr || !QYMLReadNodeRecord(inDragRef, item, record))
            continue;
        FAnalysisNode* node = QYMLDraggedAnalysisNode(record);
        if (node == nullptr) continue;
        // The last workspace seen wins; its lists go once, after the visits.
        if (FWorkspace* own = node->GetWorkspace()) workspace = own;
        inVisit(node);
    }
    if (workspace != nullptr) AnalysisHostOf(workspace)->DropNodeLists();
}
