#pragma once
// A drop of outline nodes as the outline makes it: one 40-byte record per
// node under the flavour given, the node named by its live-object id.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/PanesAndViews/SDragTask.h"

#include <vector>

class FWorkspace;
class TwistListNode;

inline void DropNodeRecords(LDropArea& area, const std::vector<TwistListNode*>& nodes, FlavorType flavor)
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    ItemReference ref = 1;
    for (TwistListNode* node : nodes) {
        DragInfoRec record{};
        InitDragInfoRec(record);
        record.fKind = flavor;
        SetDragNode(record, node);
        AddDragItemFlavor(drag, ref++, flavor, &record, sizeof record, 0);
    }
    area.DoDragReceive(drag);
    DisposeDrag(drag);
}

// A drag of nodes as the outline of workspace makes it (each record names
// the workspace as well as the node); the caller disposes of it.
inline DragRef NewWorkspaceNodesDrag(const std::vector<TwistListNode*>& nodes, FWorkspace* workspace,
                                     FlavorType flavor = 'Flv3')
{
    DragRef drag = nullptr;
    NewDrag(&drag);
    ItemReference ref = 1;
    for (TwistListNode* node : nodes) {
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = flavor;
        SetDragWorkspace(record, workspace);
        SetDragNode(record, node);
        AddDragItemFlavor(drag, ref++, flavor, &record, sizeof record, 0);
    }
    return drag;
}

// One node dropped as the outline of workspace drags it.
inline void DropWorkspaceNode(LDropArea& area, TwistListNode* node, FWorkspace* workspace, FlavorType flavor = 'Flv3')
{
    DragRef drag = NewWorkspaceNodesDrag({node}, workspace, flavor);
    area.DoDragReceive(drag);
    DisposeDrag(drag);
}
