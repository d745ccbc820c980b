// Analysis nodes dropped on a grid of a layout: the node records the grid
// takes back from the editor's queue and the items it makes for them.
// Records name nodes by live-node id, so a node that died since the drag
// resolves to nothing.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

std::vector<UInt32> FLayoutView::DroppedNodeTree(const DragInfoRec& record)
{
    std::vector<UInt32> ids;
    auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
    FWorkspace* workspace = GetWorkspace();
    if (node == nullptr || workspace == nullptr || node->GetWorkspace() != workspace) return ids;
    TreeIterator walk(node, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at))
        if (auto* twist = dynamic_cast<TwistListNode*>(at)) ids.push_back(SLiveObjects::IdOf(twist, SLiveObjects::kNode));
    return ids;
}

ObDraw* FLayoutView::MakeItemForNode(UInt32 nodeId)
{
    auto* twist = static_cast<TwistListNode*>(SLiveObjects::Find(nodeId, SLiveObjects::kNode));
    if (auto* graph = dynamic_cast<FGraphNode*>(twist)) {
        // The grid puts the item into its cell: where it starts does not matter.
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

FLayoutView::DropEditorGuard::~DropEditorGuard()
{
    auto* editor = dynamic_cast<FLayoutEditor*>(view->fLayoutEditor);
    if (editor != nullptr && editor->GetLayoutView() == view) editor->SetLayoutView(nullptr);
}
