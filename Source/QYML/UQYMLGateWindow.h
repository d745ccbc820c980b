#pragma once
// The window that edits a polygon gate's vertices as QYML text, as the
// workspace reaches it. Until it exists the headless default answers
// unavailable and opens nothing.
#include "Platform/Framework/UServices.h"

class FPopulationNode;
class ObPolygon;

class IQYMLGateWindow {
public:
    virtual ~IQYMLGateWindow() = default;
    virtual bool IsAvailable() = 0;
    // Opens the window on the population's polygon (no gate pane); nothing
    // when the window refuses the gate.
    virtual void OpenGateVertices(ObPolygon* polygon, FPopulationNode* population) = 0;
};
using QYMLGateWindow = ServiceSlot<IQYMLGateWindow>;

class HeadlessQYMLGateWindow : public IQYMLGateWindow {
public:
    bool IsAvailable() override { return false; }
    void OpenGateVertices(ObPolygon*, FPopulationNode*) override {}
};
