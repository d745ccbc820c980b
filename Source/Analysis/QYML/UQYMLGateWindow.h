#pragma once
// The window that edits a polygon gate's vertices as QYML text, as the
// workspace and the gate panes reach it. The headless default answers
// unavailable and opens nothing.
#include "Platform/Framework/UServices.h"

class FPopulationNode;
class GatePane;
class ObPolygon;

class IQYMLGateWindow {
public:
    virtual ~IQYMLGateWindow() = default;
    virtual bool IsAvailable() = 0;
    // Opens the window on the population's polygon (no gate pane); nothing
    // when the window refuses the gate.
    virtual void OpenGateVertices(ObPolygon* polygon, FPopulationNode* population) = 0;
    // Opens the window for a gate pane: on its polygon, or on a new gate
    // when polygon is null.
    virtual void OpenForGatePane(GatePane* /*pane*/, ObPolygon* polygon, FPopulationNode* population)
    {
        if (polygon != nullptr) OpenGateVertices(polygon, population);
    }
};
using QYMLGateWindow = ServiceSlot<IQYMLGateWindow>;

class HeadlessQYMLGateWindow : public IQYMLGateWindow {
public:
    bool IsAvailable() override { return false; }
    void OpenGateVertices(ObPolygon*, FPopulationNode*) override {}
};
