#pragma once
// The windows of the nodes that study one population in a window of their
// own (TFitNode, Source/Analysis/Workspace/Nodes/TFitNode.h): the service through
// which the nodes reach them (Source/Analysis/Workspace/Nodes/UFitNodeWindows.h),
// each family's part of it, and bringing the open one forward.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"

// The node's open window comes forward; bounds, when given, first become its
// graph's size. The graph window moves itself.
template <class Window>
void RaiseFitNodeWindow(FGraphNode& node, Window* window, const Rect* bounds)
{
    if (bounds != nullptr) {
        if (GraphSpec* spec = node.GetGraphSpec(1)) spec->SetGraphSizesInfo(*bounds);
        bool moveWindow = true;
        window->ObeyGraphCommand(kGraphSpecChangedCommand, &moveWindow, 0);
    }
    window->Select();
}

// The same for a window that is told through the graph window service.
inline void RaiseFitNodeWindowThroughService(FGraphNode& node, LWindow* window, const Rect* bounds)
{
    IGraphWindowService& windows = GraphWindowService::Get();
    if (bounds != nullptr) {
        if (GraphSpec* spec = node.GetGraphSpec(1)) spec->SetGraphSizesInfo(*bounds);
        windows.ObeyCommand(window, kGraphSpecChangedCommand, nullptr);
    }
    windows.Select(window);
}

// Stands window beside the window of node's workspace, when it has one.
void PlaceBesideWorkspace(FGraphNode& node, LWindow* window);

// A new window of the node takes the size its graph kept (or bounds) when
// keep accepts that rectangle, else it stands beside the workspace's window.
template <class Keep>
void PlaceNewFitNodeWindow(FGraphNode& node, LWindow* window, const Rect* bounds, Keep keep)
{
    GraphSpec* spec = node.GetGraphSpec(1);
    const Rect place = bounds != nullptr ? *bounds : spec != nullptr ? spec->GetGraphSizesInfo() : Rect{};
    if (spec != nullptr && keep(place)) {
        spec->SetGraphSizesInfo(place);
        node.SetGraphSpec(spec, true, 1);
    } else {
        PlaceBesideWorkspace(node, window);
    }
}

// The node's open window (index 1) as its own class; null when none is open.
template <class Window>
Window* FitNodeWindowOf(FGraphNode* node)
{
    return node != nullptr && node->ValidWindow(1) ? dynamic_cast<Window*>(node->GetWindow(1)) : nullptr;
}

// Each family's part of the service, beside its window.
bool OpenCCNodeWindow(FCCNode& node, Rect* bounds);
void TellCCNodeWindow(FCCNode& node, FitWindowNews news);
bool OpenProlifNodeWindow(FProlifNode& node, Rect* bounds);
void TellProlifNodeWindow(FProlifNode& node, FitWindowNews news);
bool OpenComparisonNodeWindow(FComparisonNode& node, Rect* bounds);
void TellComparisonNodeWindow(FComparisonNode& node, FitWindowNews news);
bool OpenKineticsNodeWindow(FKineticsNode& node, Rect* bounds);
// What the layout shows of each fit beside its graph (with the workspace's
// LE_AddPlatformTables, a table right of rect).
void AddCellCycleLayoutTables(FCCNode& node, FLayoutView* view, Rect& rect);
void AddProliferationLayoutTables(FProlifNode& node, FLayoutView* view, Rect& rect);
void AddComparisonLayoutTables(FComparisonNode& node, FLayoutView* view, Rect& rect);
void AddKineticsLayoutTables(FKineticsNode& node, FLayoutView* view, Rect& rect);

// Installs the service; at start-up, with the other windows' services.
void InstallFitNodeWindows();
