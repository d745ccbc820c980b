// A population in its own graph windows and in its parent's: opening on a
// child, selecting a child's outline, the gating windows kept in step with
// the outlines of child populations, and the statistics they show.
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

// Refuses a null child, or one that is not a population, before any window opens, so that refusal
// changes nothing. Otherwise the result tells whether window 1 exists, not whether an outline got
// selected.
bool FPopulationNode::Open(TwistListNode* child)
{
    auto* population = dynamic_cast<FPopulationNode*>(child);
    if (population == nullptr || !population->IsPopulation()) return false;
    Open();
    SelectSubpopulation(population);
    return ValidWindow(1);
}

void FPopulationNode::SelectSubpopulation(FPopulationNode* child)
{
    if (child == nullptr) return;
    // The virtual Open, so a node that opens no windows stays without one.
    if (!ValidWindow(1)) Open();
    // Fetched after Open, which may have made no window; without the null test below, Select would
    // be handed null.
    LWindow* window = GetWindow(1);
    if (window == nullptr) return;
    IGraphWindowService& windows = GraphWindowService::Get();
    windows.Select(window);
    SetGraphSpec(child->GetGateGraphSpec(), false, 1);
    ObPolygon* polygon = child->GetGatePolygon();
    if (polygon != nullptr && windows.IsGatingGraphWindow(window)) {
        windows.SelectPolygon(window, polygon);
        windows.SelectionChanged(window);
    }
}

// Prefers the spec held by the polygon gate and falls back to the one of this node's window 1, so
// a child without a polygon gate can be shown too.
GraphSpec* FPopulationNode::GetGateGraphSpec()
{
    if (auto* gate = dynamic_cast<FPolygonGate*>(GetGate()))
        if (GraphSpec* spec = gate->GetGraphSpec()) return spec;
    return GetGraphSpec(1);
}

ObPolygon* FPopulationNode::GetGatePolygon()
{
    auto* gate = dynamic_cast<FPolygonGate*>(GetGate());
    return gate != nullptr ? gate->GetPolygon() : nullptr;
}

// The next window is found from the current one after tell returns, so tell must not close or
// unlink the window it is given. An owner that is null or not an FGraphNode is skipped silently.
void FPopulationNode::TellGatingWindows(FAnalysisNode* owner,
                                        const std::function<void(IGraphWindowService&, LWindow*)>& tell)
{
    auto* node = dynamic_cast<FGraphNode*>(owner);
    if (node == nullptr) return;
    IGraphWindowService& windows = GraphWindowService::Get();
    for (LWindow* window = node->GetGraphWindow(1); window != nullptr; window = node->NextGraphWindow(window))
        if (windows.IsGatingGraphWindow(window)) tell(windows, window);
}

void FPopulationNode::RemoveOutlineFromParentWindows()
{
    if (GetGateMgr() == nullptr) return;
    ObPolygon* polygon = GetGatePolygon();
    if (polygon == nullptr) return;
    TellGatingWindows(Parent(), [polygon](IGraphWindowService& windows, LWindow* window) {
        windows.RemovePolygon(window, polygon);
    });
}

// Covers this node's gating windows and those of its direct children; deeper descendants are left
// alone.
void FPopulationNode::ResetGraphWindowStatistics()
{
    const auto reset = [](IGraphWindowService& windows, LWindow* window) { windows.ResetStatistics(window); };
    TellGatingWindows(this, reset);
    for (FAnalysisNode* child = Child(); child != nullptr; child = child->Next())
        if (child->GetType() == kPopulationNode || child->GetType() == kGraphNode) TellGatingWindows(child, reset);
}
