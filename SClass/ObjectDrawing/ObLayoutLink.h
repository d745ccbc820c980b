#pragma once
// What drawing objects ask of the layout that shows their view. Layout views
// and the layout editor belong to the application layer (Source/Documents/LayoutEditor)
// and answer through these; a plain drawing view has no layout
// (ObDrawView::GetLayoutLink answers null).
#include "Platform/PowerPlant/UDragAndDrop.h"

#include <vector>

class FAnalysisNode;
class FWorkspace;
class ObDraw;
class SStringArray;
struct DragInfoRec;

class ObLayoutEditorLink {
public:
    virtual ~ObLayoutEditorLink() = default;
    virtual FWorkspace* GetWorkspace() const = 0;
    // Keeps a node drop record until the editor's CheckForDrops hands it to
    // the object it names.
    virtual void QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record) = 0;
};

class ObLayoutViewLink {
public:
    virtual ~ObLayoutViewLink() = default;
    // The layout editor showing the view; null when it has none.
    virtual ObLayoutEditorLink* GetLayoutEditorLink() = 0;
    // The workspace of the view's editor, or null.
    virtual FWorkspace* GetLayoutWorkspace() = 0;
    // The first node flavour of a drag item the layout takes; 0 when none.
    virtual FlavorType FindGoodNodeFlavor(DragReference drag, ItemReference item) = 0;
    // A layout item for the node added to the view, or null when the node
    // cannot appear in layouts.
    virtual ObDraw* InsertNodeAt(Point& where, FAnalysisNode* node, bool select) = 0;

    // ---- node records a grid takes back from the editor's queue ----
    // The live-node ids of the record's node and its whole subtree, depth
    // first with the node first; empty when the node is gone or belongs to
    // another workspace than the layout's.
    virtual std::vector<UInt32> DroppedNodeTree(const DragInfoRec&) { return {}; }
    // An item for one node, added to the view: a graph node's layout item or
    // a statistic node's text box. Null when the node is gone or makes none.
    virtual ObDraw* MakeItemForNode(UInt32 /*nodeId*/) { return nullptr; }
    // Grid parameter menu: adds the parameter names (counting the new ones)
    // and stain labels of a layout graph item; other objects and null add
    // nothing.
    virtual void AddItemToMenu(SStringArray& /*names*/, SStringArray& /*stains*/, ObDraw* /*item*/,
                               long& /*count*/) {}
};
