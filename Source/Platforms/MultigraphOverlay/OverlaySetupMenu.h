#pragma once
// The setup menu of an overlay node's open window, as the node runs one of
// its items (FOverlayNode::SetViewSetup). The windows install it; the
// headless default has no window to run an item in and answers 0.
#include "Platform/Framework/UServices.h"

class FOverlayNode;

class IOverlaySetupMenu {
public:
    virtual ~IOverlaySetupMenu() = default;
    // Runs item of the setup menu of node's window; 0 without a window.
    virtual long RunItem(FOverlayNode& node, long item) = 0;
};
using OverlaySetupMenu = ServiceSlot<IOverlaySetupMenu>;
