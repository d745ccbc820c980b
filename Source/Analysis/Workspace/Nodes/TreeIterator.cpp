/*
 * Walks trees in depth-first order without a stack, holding just the current node and finding the
 * way back through parent links. TreeIterator yields an optional path down to its root, then the
 * root's subtree, and reports how each node relates to the one before, from which SNodeList
 * rebuilds the shape. TwistWidgetIterator walks rows, tracking its depth relative to the start,
 * either over all of them or over the visible ones. The current node's links are read on the next
 * step, so it must stay alive and in place between calls.
 */
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Workspace/Nodes/STreeNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

namespace {

// Sample and group nodes end the walk up of fromTop.
constexpr UInt32 kSampleType = 2;
constexpr UInt32 kGroupType = 8;
// Depth falls below 0 when a climbing walk rises above its start; this floor leaves room for that.
constexpr SInt16 kClimbLimit = -30000;

bool IsSampleOrGroup(const STreeNode* node)
{
    return node->GetType() == kSampleType || node->GetType() == kGroupType;
}

TwistListNode* NextVisibleSibling(TwistListNode* row)
{
    for (row = row->Next(0); row != nullptr && !row->IsVisible(); row = row->Next(0)) {}
    return row;
}

TwistListNode* FirstVisibleChild(TwistListNode* row)
{
    TwistListNode* child = row->Child(0);
    if (child != nullptr && !child->IsVisible()) child = NextVisibleSibling(child);
    return child;
}

}  // namespace

TreeIterator::TreeIterator(STreeNode* root, bool fromTop, bool descend)
    : fRoot(root), fFromTop(fromTop ? 1 : 0), fDescend(descend ? 1 : 0)
{
}

bool TreeIterator::Next(STreeNode*& node)
{
    // The current node can also be null once a climb has run off the tree, so the state is needed
    // to tell a fresh walk from a finished one.
    if (fCurrent == nullptr && fState != kFinished) {
        fRelationship = kTreeRelFirst;
        if (fRoot == nullptr) {
            fState = kFinished;
            node = nullptr;
            return false;
        }
        fCurrent = fRoot;
        fState = kAtRoot;
        // A sample or group as root has no path above it to show, so the walk starts at the root
        // itself.
        if (IsSampleOrGroup(fRoot)) fFromTop = 0;
        if (fFromTop) {
            // Stops below the nearest sample or group, which is not part of the walk. For S > A >
            // B > C with S a sample and C the root, the walk starts at A.
            for (STreeNode* up = fRoot->Parent(); up != nullptr && !IsSampleOrGroup(up); up = up->Parent())
                fCurrent = up;
            if (fCurrent != fRoot) fState = kDownPath;
        }
        node = fCurrent;
        return true;
    }

    switch (fState) {
        case kDownPath: {
            fRelationship = kTreeRelChild;
            // The path is not stored, so each step climbs again from the root to the node just
            // below the current one. With A current in A > B > C, step goes from C to B, whose
            // parent is A.
            STreeNode* step = fRoot;
            while (step->Parent() != fCurrent) step = step->Parent();
            fCurrent = step;
            if (fCurrent == fRoot) fState = kAtRoot;
            node = fCurrent;
            return true;
        }
        case kAtRoot:
            if (!fDescend) break;
            fState = kInSubtree;
            [[fallthrough]];
        case kInSubtree: {
            if (STreeNode* child = fCurrent->Child()) {
                fRelationship = kTreeRelChild;
                fCurrent = child;
                node = fCurrent;
                return true;
            }
            fRelationship = kTreeRelSibling;
            // Each level climbed lowers the relationship by one, so the caller knows how far up
            // the next node hangs. The climb ends at the root before looking at its siblings,
            // which keeps the walk inside the subtree.
            while (fCurrent != nullptr && fCurrent != fRoot) {
                if (STreeNode* next = fCurrent->Next()) {
                    fCurrent = next;
                    node = fCurrent;
                    return true;
                }
                fCurrent = fCurrent->Parent();
                --fRelationship;
            }
            break;
        }
        case kFinished:
            // Calling again after a false result is a failed check, so callers must stop at the
            // first false.
            AssertionFailed("false", __FILE__, __LINE__);
        default:
            AssertionFailed("false", __FILE__, __LINE__);
    }
    fState = kFinished;
    node = nullptr;
    return false;
}

bool TreeIterator::NextUnique(STreeNode*& node)
{
    while (Next(node)) {
        STreeNode* master = node->Alias();
        if ((master->GetFlags() & kTreeNodeTakenFlag) == 0) {
            // The mark is set on the master, so of several copies only the first is handed out. It
            // outlasts this iterator and affects later walks until someone clears it, as
            // SNodeList::ClearDuplicateFlags does.
            master->SetFlags(master->GetFlags() | kTreeNodeTakenFlag);
            // Nodes may have been skipped, so the relationship to the last one returned is no
            // longer known.
            fRelationship = kTreeRelUnique;
            return true;
        }
    }
    return false;
}

TwistWidgetIterator::TwistWidgetIterator(TwistListNode* start, bool siblings, bool climb)
{
    Init(start, siblings, climb);
}

void TwistWidgetIterator::Init(TwistListNode* start, bool siblings, bool climb)
{
    fClimb = climb ? 1 : 0;
    // Climbing implies siblings, since a walk that rises above its start goes on with the siblings
    // found there.
    fSiblings = (siblings || climb) ? 1 : 0;
    fDepth = 0;
    fCurrent = nullptr;
    fStart = start;
}

bool TwistWidgetIterator::Next(TwistListNode*& row)
{
    if (fCurrent == nullptr) {
        Assert_(fStart != nullptr);
        fCurrent = fStart;
        row = fCurrent;
        return true;
    }
    TwistListNode* found = fCurrent->Child(0);
    if (found != nullptr) {
        ++fDepth;
    } else {
        if (fDepth > 0 || fSiblings) found = fCurrent->Next(0);
        // Without climbing the loop ends at depth 0, the level of the start row.
        const SInt16 bound = fClimb ? kClimbLimit : 0;
        for (TwistListNode* up = fCurrent; found == nullptr && fDepth > bound;) {
            up = up->Parent(0);
            if (up == nullptr) break;
            found = up->Next(0);
            --fDepth;
        }
        // Climbing from depth 1 looks at the start row's next sibling, which lies outside a walk
        // without siblings and is dropped.
        if (!fSiblings && fDepth == 0) found = nullptr;
    }
    row = found;
    if (found == nullptr) return false;
    fCurrent = found;
    return true;
}

bool TwistWidgetIterator::NextVisible(TwistListNode*& row)
{
    if (fCurrent == nullptr) {
        // A hidden start is replaced by the first visible row found by going to the next sibling
        // or, at the end of a chain, to the parent. A null start returns false here, while Next
        // treats it as a failed check.
        TwistListNode* first = fStart;
        while (first != nullptr && !first->IsVisible())
            first = first->Next(0) != nullptr ? first->Next(0) : first->Parent(0);
        fCurrent = first;
        row = first;
        return first != nullptr;
    }
    TwistListNode* found = nullptr;
    // Rows under a parent that does not show its sublist are passed over, even if they are visible
    // themselves.
    if (fCurrent->TestShowSublist()) found = FirstVisibleChild(fCurrent);
    if (found != nullptr) {
        ++fDepth;
    } else {
        if (fDepth > 0 || fSiblings) found = NextVisibleSibling(fCurrent);
        const SInt16 bound = fClimb ? kClimbLimit : 0;
        // The same climb as in Next, except that hidden siblings are skipped at every level.
        for (TwistListNode* up = fCurrent; found == nullptr && fDepth > bound;) {
            up = up->Parent(0);
            if (up == nullptr) break;
            found = NextVisibleSibling(up);
            --fDepth;
        }
    }
    row = found;
    if (found == nullptr) return false;
    fCurrent = found;
    return true;
}
