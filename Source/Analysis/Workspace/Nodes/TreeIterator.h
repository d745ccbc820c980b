#pragma once
// Walks over node trees. TreeIterator walks a subtree depth first (and, on
// request, the path down to it from the top below its sample or group) and
// says how each node relates to the one before; TwistWidgetIterator walks
// the rows of an outline in display order, all rows or the visible ones.
// Both are values on the stack and allocate nothing.
#include "Platform/Toolbox/MacTypes.h"

class STreeNode;
class TwistListNode;

// How the node just returned relates to the one before: the first node (4),
// a child of the previous node or the next node of the ancestor path (2),
// the previous node's next sibling (0), handed out by NextUnique (3), or -k:
// the next sibling of the previous node's k-th ancestor.
enum : SInt32 {
    kTreeRelFirst = 4,
    kTreeRelUnique = 3,
    kTreeRelChild = 2,
    kTreeRelSibling = 0,
};

class TreeIterator {
public:
    // fromTop: first walk down from the topmost ancestor below the nearest
    // sample or group node (ignored when root is one); descend: then walk
    // root's subtree.
    TreeIterator(STreeNode* root, bool fromTop, bool descend);
    virtual ~TreeIterator() = default;

    // The next node whose alias carries no taken mark; marks that alias.
    virtual bool NextUnique(STreeNode*& node);
    // True and the next node, or false and null at the end. A call after
    // the end is a failed check.
    virtual bool Next(STreeNode*& node);
    virtual SInt32 Relationship() const { return fRelationship; }

private:
    enum : UInt8 { kAtRoot = 0, kDownPath = 1, kInSubtree = 2, kFinished = 3 };

    STreeNode* fCurrent = nullptr;
    STreeNode* fRoot = nullptr;
    UInt8 fFromTop = 0;
    UInt8 fDescend = 0;
    UInt8 fState = kAtRoot;
    SInt32 fRelationship = 0;
};

class TwistWidgetIterator {
public:
    TwistWidgetIterator() = default;
    // siblings: go on with start's following siblings; climb: go on above
    // start (implies siblings).
    TwistWidgetIterator(TwistListNode* start, bool siblings, bool climb);
    virtual ~TwistWidgetIterator() = default;

    virtual void Init(TwistListNode* start, bool siblings, bool climb);
    // Every row in display order, expansion and visibility ignored.
    virtual bool Next(TwistListNode*& row);
    // The rows an outline pane shows.
    virtual bool NextVisible(TwistListNode*& row);

    // Depth of the current row relative to the start row.
    SInt16 Depth() const { return fDepth; }

private:
    TwistListNode* fCurrent = nullptr;
    TwistListNode* fStart = nullptr;
    UInt8 fSiblings = 0;
    UInt8 fClimb = 0;
    SInt16 fDepth = 0;
};
