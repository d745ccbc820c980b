#pragma once
// Node drags from the workspace outline into the QYML editors: the flavour
// an item offers ('Flv1' to 'Flv=', the node type as the last character),
// and the analysis node its record names. Records carry ids of live
// objects: a node that went since the drag began resolves to nothing.
#include "Platform/PowerPlant/UDragAndDrop.h"

#include <functional>

class FAnalysisNode;
struct DragInfoRec;

constexpr FlavorType kQYMLFirstNodeFlavor = 'Flv1';
constexpr FlavorType kQYMLLastNodeFlavor = 'Flv=';

// The first node flavour the item offers, 0 when none.
FlavorType QYMLFindNodeFlavor(DragReference inDragRef, ItemReference inItem);
// The item's 40-byte node record under its node flavour; false when it has
// none of that exact size or the drag began in another process.
bool QYMLReadNodeRecord(DragReference inDragRef, ItemReference inItem, DragInfoRec& outRecord);
// The analysis node the record's tree entry stands for, or null.
FAnalysisNode* QYMLDraggedAnalysisNode(const DragInfoRec& inRecord);
// Hands the analysis node of every item with a node record to visit, in
// item order, then lets the workspace of the nodes release the node lists
// it made for the drag.
void QYMLReceiveNodeDrop(DragReference inDragRef, const std::function<void(FAnalysisNode*)>& inVisit);
