#pragma once
// A drop of outline nodes as the outline makes it: one 40-byte record per
// node under the flavour given, the node named by its live-object id.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "SClass/PanesAndViews/SDragTask.h"

#include <vector>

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
