// Analysis nodes dropped on a layout: the flavours the layout takes, the
// items it makes for nodes, and the node records grids take back from the
// editor's queue. Records name nodes by live-node id, so a node that died
// since the drag resolves to nothing.
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Workspace/Nodes/FGraphNode.h"
#include "Source/Workspace/Nodes/FStatNode.h"
#include "Source/Workspace/Nodes/TreeIterator.h"

namespace {

// Chooses which dragged data a layout page takes and turns analysis nodes into page items.
// FindGoodNodeFlavor picks the flavor, DroppedNodeTree lists the ids met on a walk from the
// dropped node, and MakeItemForNode makes a graph item or a text from one such id. Ids, not
// pointers, pass between the last two, so a node is looked up again just before it is used.
constexpr FlavorType kLvDropFirstNodeFlavor = 'Flv1';
// Only the last character differs, from 0x31 to 0x3D, so the loop over this range tries 13
// consecutive codes, both ends included.
constexpr FlavorType kLvDropLastNodeFlavor = 'Flv=';
constexpr FlavorType kLvDropOtherFlavors[] = {'LOut', 'Tyle', 'TEXT', 'PICT', 'hfs '};
// A new layout graph item's size before the layout sizes it.
constexpr SInt16 kLvDropItemWidth = 160;
constexpr SInt16 kLvDropItemHeight = 120;

}  // namespace

// The first flavor found wins, node flavors before the others, and 0 means none. The flags
// themselves are not used: noErr alone shows that the item has the flavor.
FlavorType FLayoutView::FindGoodNodeFlavor(DragReference drag, ItemReference item)
{
    FlavorFlags flags = 0;
    for (FlavorType f = kLvDropFirstNodeFlavor; f <= kLvDropLastNodeFlavor; ++f)
        if (GetFlavorFlags(drag, item, f, &flags) == noErr) return f;
    for (FlavorType f : kLvDropOtherFlavors)
        if (GetFlavorFlags(drag, item, f, &flags) == noErr) return f;
    return 0;
}

ObDraw* FLayoutView::InsertNodeAt(Point& where, FAnalysisNode* node, bool select)
{
    auto* graph = dynamic_cast<FGraphNode*>(node);
    // A null node fails the cast as well, so it ends here with no item made.
    if (graph == nullptr || !graph->AllowInLayoutEditor()) return nullptr;
    auto* item = new FLayoutItem(this, GetWorkspace());
    item->SetNode(graph);
    // The point is the top left corner: v 20 and h 30 give {20, 30, 140, 190}.
    item->SetBounds(Rect{where.v, where.h, static_cast<SInt16>(where.v + kLvDropItemHeight),
                         static_cast<SInt16>(where.h + kLvDropItemWidth)});
    AddDrawObject(item);
    if (select) SelectObject(item);
    return item;
}

std::vector<UInt32> FLayoutView::DroppedNodeTree(const DragInfoRec& record)
{
    std::vector<UInt32> ids;
    auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
    FWorkspace* workspace = GetWorkspace();
    // A node of another workspace gives the same empty list as a node that has died.
    if (node == nullptr || workspace == nullptr || node->GetWorkspace() != workspace) return ids;
    TreeIterator walk(node, false, true);
    STreeNode* at = nullptr;
    // Nodes that are not TwistListNodes are passed over, so the list can be shorter than the walk.
    while (walk.Next(at))
        if (auto* twist = dynamic_cast<TwistListNode*>(at)) ids.push_back(SLiveObjects::IdOf(twist, SLiveObjects::kNode));
    return ids;
}

ObDraw* FLayoutView::MakeItemForNode(UInt32 nodeId)
{
    // An id whose node has died gives null, which fails both casts below and ends at the last
    // return.
    auto* twist = static_cast<TwistListNode*>(SLiveObjects::Find(nodeId, SLiveObjects::kNode));
    if (auto* graph = dynamic_cast<FGraphNode*>(twist)) {
        // InsertNodeAt takes its point by reference, so it needs a named variable.
        Point origin{0, 0};
        return InsertNodeAt(origin, graph, true);
    }
    if (auto* statistic = dynamic_cast<FStatNode*>(twist)) {
        SString text;
        statistic->GetQYMLStatText(SString(), SString(), text, true);
        if (text.IsEmpty()) return nullptr;
        return AddTextAtLocalPoint(Point{0, 0}, text, -1);
    }
    return nullptr;
}

// Unhooks the view from its editor however the scope is left, unless the editor names another view
// by then.
FLayoutView::DropEditorGuard::~DropEditorGuard()
{
    auto* editor = dynamic_cast<FLayoutEditor*>(view->fLayoutEditor);
    if (editor != nullptr && editor->GetLayoutView() == view) editor->SetLayoutView(nullptr);
}
