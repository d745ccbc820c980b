#pragma once
// The windows of the nodes that study one population in a window of their
// own (TFitNode, Source/Workspace/Nodes/TFitNode.h): bringing the open one
// forward and placing a new one.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGraphNode.h"
#include "Source/Workspace/Nodes/UGraphWindowService.h"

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
    } else if (FWorkspace* workspace = node.GetWorkspace()) {
        workspace->ShoulderToShoulder(window, false);
    }
}
