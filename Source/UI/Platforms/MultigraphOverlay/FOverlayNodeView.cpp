// The outline's command that opens an overlay of the selected populations.
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"

#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

namespace {
// The usage counter of overlays made from the outline's selection.
constexpr SInt32 kOverlayUsageCounter = 29;
}  // namespace

// Returns null when there is no pane, when the selection holds no population, or when no overlay
// node could be made.
FOverlayNode* OpenOverlayForSelection(TwistWidget* pane)
{
    if (pane == nullptr) return nullptr;
    TSArray<FAnalysisNode*> selected;
    pane->GetSelectedNodes(selected);
    // The selection can mix in other node types, so each entry is tested for null and by
    // IsPopulation() before the unchecked downcast; the populations keep their order in the
    // selection.
    std::vector<FPopulationNode*> populations;
    for (SInt32 i = 0; i < selected.GetCount(); ++i)
        if (selected[i] != nullptr && selected[i]->IsPopulation())
            populations.push_back(static_cast<FPopulationNode*>(selected[i]));
    if (populations.empty()) return nullptr;
    FOverlayNode* node = FOverlayNode::OpenNewOverlayNode(populations.data(), long(populations.size()), nullptr);
    // Counted only once a node exists, so a failed opening leaves the counter alone.
    if (node != nullptr) TaskApplicationService::Get().AddUsage(kOverlayUsageCounter, 1);
    return node;
}

// The cast is unchecked: a node passed here must have an FMGOView as its view, or none.
FMGOView* OverlayViewOf(const FOverlayNode& node) { return static_cast<FMGOView*>(node.GetView()); }
