/*
 * Turns a drag from the workspace outline into rows of a population list. DoDragReceive hands the
 * drop to ReceiveNodeListDrop, which reads each record and calls back into AddTree; from there
 * each node of the subtree goes through AddPopulation to AddPopulationPath, which refuses or
 * writes the row. The free functions hold no state of their own, while the view's flags and column
 * indices decide what is accepted and where it is stored.
 */
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/Documents/LayoutEditor/StatTables/StatTableListCells.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

namespace {

constexpr SInt16 kNodeListItalic = 2;

}  // namespace

bool NodeListItemOffers(DragReference inDragRef, ItemReference inItem, FlavorType inLast)
{
    // The codes are consecutive numbers, so ++ steps the last character: up to 'Flv3' it tries two
    // flavours, up to 'Flv=' twelve, from '2' through '9' and then ':', ';', '<' and '='.
    for (FlavorType flavor = kNodeListSampleFlavor; flavor <= inLast; ++flavor) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(inDragRef, inItem, flavor, &flags) == noErr)
            return true;
    }
    return false;
}

void ReceiveNodeListDrop(LPane* inPane, DragReference inDragRef, FlavorType inLast, bool inFirstOnly,
                         const std::function<void(const DragInfoRec&)>& inAdd)
{
    UInt16 count = 0;
    if (CountDragItems(inDragRef, &count) != noErr)
        return;
    FWorkspace* workspace = nullptr;
    for (UInt32 i = 1; i <= count; ++i) {
        ItemReference item = 0;
        if (GetDragItemReferenceNumber(inDragRef, i, &item) != noErr)
            continue;
        for (FlavorType flavor = kNodeListSampleFlavor; flavor <= inLast; ++flavor) {
            Size size = 0;
            if (GetFlavorDataSize(inDragRef, item, flavor, &size) != noErr || size != Size(sizeof(DragInfoRec)))
                continue;
            DragInfoRec record{};
            if (ReadNodeListDragRecord(inDragRef, item, flavor, record)) {
                inAdd(record);
                if (TwistListNode* node = GetDragNode(record))
                    if (FWorkspace* own = node->GetWorkspace())
                        workspace = own;
            }
            // The stop does not depend on the read: the first flavour of the right size ends the
            // item even when its record could not be read.
            if (inFirstOnly)
                break;
        }
    }
    if (workspace != nullptr)
        AnalysisHostOf(workspace)->DropNodeLists();
    if (LWindow* window = GetParentLWindow(inPane))
        window->Select();
}

bool ReadNodeListDragRecord(DragReference inDragRef, ItemReference inItem, FlavorType inFlavor,
                            DragInfoRec& outRecord)
{
    // Records name live objects by id; one from another process names nothing here.
    if (!DragIsFromThisApplication(inDragRef))
        return false;
    Size size = 0;
    if (GetFlavorDataSize(inDragRef, inItem, inFlavor, &size) != noErr || size != Size(sizeof outRecord))
        return false;
    size = sizeof outRecord;
    // GetFlavorData writes the number of bytes it delivered back into size, so a short copy is
    // refused here even though the earlier test passed.
    return GetFlavorData(inDragRef, inItem, inFlavor, &outRecord, &size, 0) == noErr &&
           size == Size(sizeof outRecord);
}

SNodeListView::SNodeListView(LStream* inStream) : ListTableView(inStream) {}

SNodeListView::SNodeListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : ListTableView(inPaneInfo, inViewInfo)
{
}

FlavorType SNodeListView::LastAcceptedFlavor() const
{
    return acceptAllNodeKinds ? kNodeListLastNodeFlavor : kNodeListPopulationFlavor;
}

Boolean SNodeListView::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    return NodeListItemOffers(inDragRef, inItemRef, LastAcceptedFlavor());
}

void SNodeListView::DoDragReceive(DragReference inDragRef)
{
    ListTableView::DoDragReceive(inDragRef);
    // Every accepted flavour of an item is read in turn.
    ReceiveNodeListDrop(this, inDragRef, LastAcceptedFlavor(), false,
                        [this](const DragInfoRec& record) { AddTree(record); });
}

bool SNodeListView::AddTree(const DragInfoRec& inRecord)
{
    TwistListNode* top = GetDragNode(inRecord);
    if (top == nullptr)
        return false;
    bool added = false;
    TreeIterator walk(top, false, true);
    STreeNode* node = nullptr;
    // AddPopulation stands first because || would skip the call once added is true, and the rest
    // of the subtree would never be listed.
    while (walk.Next(node))
        added = AddPopulation(node) || added;
    if (added)
        RowsChanged();
    return added;
}

bool SNodeListView::AddPopulation(STreeNode* inNode)
{
    if (inNode == nullptr)
        return false;
    // An alias is replaced by the node it stands for before the cast, so path and sample come from
    // that node.
    STreeNode* master = inNode->Alias() != nullptr ? inNode->Alias() : inNode;
    auto* node = dynamic_cast<FAnalysisNode*>(master);
    if (node == nullptr)
        return false;
    SString path;
    node->PopulationPath(path);
    return AddPopulationPath(path, node->ParentSample());
}

bool SNodeListView::AddPopulationPath(const SString& inPath, FSample* inSample)
{
    SString path(inPath);
    // A whole sample keeps its empty path in a list of samples, as the rows
    // the window empties when it switches to samples: one sample, one row.
    if (samplesOnly && !path.IsEmpty())
        return false;
    // The name is put in before the comparison below, so a whole sample is matched against the
    // text its earlier row holds.
    if (!samplesOnly && path.IsEmpty())
        path.Assign(kText_UngatedName);
    SString idText;
    if (inSample != nullptr)
        inSample->GetSampleID().ConvertToString(idText);
    // A null sample is matched by path alone; otherwise the sample ID cell must agree too, so one
    // path in two samples gives two rows.
    for (SInt32 r = 0, n = GetNRows(); r < n; ++r)
        if (StatListCell(*this, r, pathColumn).IsEqual(path) &&
            (inSample == nullptr || StatListCell(*this, r, sampleColumn).IsEqual(idText)))
            return false;
    const SInt32 row = GetNRows();
    SetStatListCell(*this, row, pathColumn, path);
    if (inSample != nullptr && sampleNameColumn >= 0) {
        SetStatListCell(*this, row, sampleColumn, idText);
        SString name;
        inSample->GetDescriptor(name);
        SetStatListCell(*this, row, sampleNameColumn, name);
    }
    DimensionsChanged();
    SetItalic(row, false);
    SizeWidthsToText(0);
    return true;
}

void SNodeListView::SetItalic(SInt32 inRow, bool inOn)
{
    TextTraitsRecord traits = GetRowTextTraits(inRow);
    traits.style = inOn ? kNodeListItalic : 0;
    SetRowTextTraits(inRow, traits);
    Refresh();
}

bool SNodeListView::IsItalicized(SInt32 inRow) const { return GetRowTextTraits(inRow).style == kNodeListItalic; }

void SNodeListView::SizeWidthsToText(UInt32 inFirstRow)
{
    // The base call comes first, since it would give the ID column a width again. The ID stays in
    // its cells at width 0, where AddPopulationPath compares it.
    ListTableView::SizeWidthsToText(inFirstRow);
    if (sampleColumn >= 0 && sampleColumn < CountColWidths())
        SetColWidth(sampleColumn, 0);
}

void SNodeListView::ShowSampleName()
{
    // Cells already filled are not moved: a path stored in column 0 would be read as a sample ID,
    // so call this before the first row is added.
    sampleColumn = 0;
    sampleNameColumn = 1;
    pathColumn = 2;
}
