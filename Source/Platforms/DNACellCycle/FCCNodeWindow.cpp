/*
 * Finds the node's window at index 1 by a checked cast and forwards menu updates to it; without
 * one, nothing happens.
 */
#include "Source/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Platforms/DNACellCycle/GCCWindow.h"

void FCCNode::Open() { Open(static_cast<Rect*>(nullptr)); }

bool FCCNode::Open(Rect*) { return true; }

GCCWindow* FCCNode::GetCCWindow() { return ValidWindow(1) ? dynamic_cast<GCCWindow*>(GetWindow(1)) : nullptr; }

void FCCNode::UpdateDimensionMenuSelf()
{
    if (GCCWindow* window = GetCCWindow()) window->UpdateDimensionMenu();
}
