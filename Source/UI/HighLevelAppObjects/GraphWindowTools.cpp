// The graph window's commands that open the layout editor's page, the
// reduction tools and the platforms' windows.
#include "Source/UI/HighLevelAppObjects/GraphWindowTools.h"

#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/UI/GraphWindow/UGraphWindowTools.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/PCALDA/LDADialog.h"
#include "Source/UI/PCALDA/PCADialog.h"
#include "Source/UI/Platforms/Cluster/FCluster.h"
#include "Source/UI/Platforms/Comparison/BivCompDialog.h"
#include "Source/UI/TSNE/tSNEDialog.h"

namespace {

// The page of the workspace's layout editor, its window opened when needed.
FLayoutView* GraphWindowLayoutPage(FWorkspace* workspace)
{
    FLayoutEditor* editor = workspace != nullptr ? workspace->GetLayoutEditor() : nullptr;
    if (editor == nullptr)
        return nullptr;
    // The 'Layo' command is sent only while the editor has no view. The view is asked for again
    // afterwards and may still be null, which the caller tests.
    if (editor->GetLayoutView() == nullptr)
        workspace->ObeyCommand('Layo', nullptr);
    return editor->GetLayoutView();
}

// Copy Graph to Layout Editor: this window's graph where the page's next
// graph goes. Copy All: every graph window's, front to back, in one row.
bool GraphWindowCopyToLayout(FGraphNode* node, bool all)
{
    FLayoutView* view = node != nullptr ? GraphWindowLayoutPage(node->GetWorkspace()) : nullptr;
    if (view == nullptr)
        return false;
    // Taken once from the page. Copy All moves only its horizontal part on, so the graphs share
    // one top edge and stand in a row.
    Point where = view->GetNewInsertionPosition();
    if (!all) {
        view->InsertNodeAt(where, node, false);
        return true;
    }
    SWindowIterator windows;
    LWindow* window = nullptr;
    while (windows.Next(window)) {
        auto* graph = dynamic_cast<GParentGraphWindow*>(window);
        FGraphNode* shown = graph != nullptr && !graph->WillBeDeleted() ? graph->GetGraphNode() : nullptr;
        // Skipped are windows that show no graph, those about to be deleted, and graphs of other
        // workspaces, since the page belongs to the workspace of node.
        if (shown == nullptr || shown->GetWorkspace() != node->GetWorkspace())
            continue;
        ObDraw* item = view->InsertNodeAt(where, shown, false);
        if (item == nullptr)
            continue;
        // The next graph goes 10 past this one's width after scaling: with where.h at 50 and a
        // scaled width of 200 the next one starts at 260. An item that was not inserted leaves the
        // position alone.
        Rect r = item->GetDrawBounds();
        ScaleRect(r, view->GetPosMagnification(), r);
        where.h = static_cast<SInt16>(where.h + (r.right - r.left) + 10);
    }
    // True says that there was a page to copy to, not that a graph was put on it.
    return true;
}

class ProgramGraphWindowTools : public IGraphWindowTools {
public:
    bool CopyToLayout(FGraphNode* node, bool all) override { return GraphWindowCopyToLayout(node, all); }
    void OpenTSNE(FAnalysisNode* node) override { tSNEDialog(node); }
    void OpenPCA(FAnalysisNode* node) override { PCADialog::Open(node); }
    void OpenLDA(FAnalysisNode* node) override
    {
        // The array may live in this call's frame because the dialog is modal and done with it
        // when Open returns.
        FAnalysisNode* nodes[1] = {node};
        LDADialog::Open(nodes, 1);
    }
    void OpenCluster(FPopulationNode* population) override { new FCluster(population); }
    void OpenBivariateComparison(FWorkspace* workspace, FAnalysisNode* node) override
    {
        BivCompDialog::Open(workspace, node, nullptr);
    }
};

}  // namespace

void InstallGraphWindowTools()
{
    // The slot keeps the address, so the object has to last as long as the program.
    static ProgramGraphWindowTools sTools;
    GraphWindowTools::Install(&sTools);
}
