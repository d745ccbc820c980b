/*
 * Keeps copies of tree nodes as array entries; each copy points to its master through its alias,
 * and an entry may sit in the middle of a larger copied tree. AddNode walks the masters with
 * TreeIterator and links the copies in the same shape, and CleanUpList later joins entries whose
 * masters belong together. Each list registers itself in a shared vector, through which
 * OriginalNodeDeleting reaches the copies of a dying master. Deleting an entry deletes its whole
 * copied tree, so two entries must not share one.
 */
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <algorithm>
#include <vector>

SNodeList* gScrapNodeList = nullptr;

namespace {

// Every live list, so that a master going away leaves all of them.
std::vector<SNodeList*>& LiveLists()
{
    // Built on the first call, so even a list made during static initialisation finds it ready.
    static std::vector<SNodeList*> lists;
    return lists;
}

STreeNode* TopOf(STreeNode* node)
{
    while (node->Parent() != nullptr) node = node->Parent();
    return node;
}

// The copy of master in the subtree of root; null when none.
STreeNode* FindCopyOf(STreeNode* root, const STreeNode* master)
{
    // The walk covers root and what lies below it, so a caller that means the whole copied tree
    // passes TopOf.
    TreeIterator walk(root, false, true);
    for (STreeNode* node = nullptr; walk.Next(node);)
        if (node->Alias() == master) return node;
    return nullptr;
}

bool IsSelfOrAncestor(const STreeNode* node, const STreeNode* of)
{
    for (const STreeNode* up = of; up != nullptr; up = up->Parent())
        if (up == node) return true;
    return false;
}

}  // namespace

SNodeList::SNodeList(bool descendants, bool ancestors, FWorkspace* workspace)
    : LArray(sizeof(TwistListNode*)),
      fDescendants(descendants ? 1 : 0),
      fAncestors(ancestors ? 1 : 0),
      fWorkspace(workspace)
{
    LiveLists().push_back(this);
}

SNodeList::~SNodeList()
{
    // The list leaves the registry first, so a notice raised while its copies are being deleted no
    // longer reaches it.
    auto& lists = LiveLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    while (GetCount() > 0) RemoveEntry(static_cast<ArrayIndexT>(GetCount()), true);
    if (gScrapNodeList == this) gScrapNodeList = nullptr;
}

void SNodeList::MakeNewScrapList(bool descendants, bool ancestors, FWorkspace* workspace)
{
    PurgeScrapNodeList();
    gScrapNodeList = new SNodeList(descendants, ancestors, workspace);
}

void SNodeList::PurgeScrapNodeList()
{
    SNodeList* list = gScrapNodeList;
    // Cleared before the delete, so code that runs during the deletion sees no clipboard instead
    // of a half-emptied one.
    gScrapNodeList = nullptr;
    delete list;
}

TwistListNode* SNodeList::GetNode(ArrayIndexT index) const
{
    TwistListNode* node = nullptr;
    if (!FetchItemAt(index, &node)) return nullptr;
    return node;
}

void SNodeList::RemoveEntry(ArrayIndexT index, bool deleteCopies)
{
    // Read before the slot goes. With deleteCopies false only the slot is removed, for entries
    // whose copies MergeInto has already moved or deleted.
    TwistListNode* entry = GetNode(index);
    RemoveItemsAt(1, index);
    if (deleteCopies && entry != nullptr) DeleteNodesOf(TopOf(entry));
}

void SNodeList::AddNode(TwistListNode* node)
{
    if (node == nullptr) return;
    TreeIterator walk(node, fAncestors != 0, fDescendants != 0);
    STreeNode* walked = nullptr;
    if (!walk.Next(walked)) AssertionFailed("iterTree.Next(inRootNode)", __FILE__, __LINE__);

    STreeNode* previous = nullptr;
    STreeNode* entry = nullptr;
    do {
        STreeNode* copy = MakeCopy(walked);
        if (previous != nullptr) {
            // The walk reports how each master relates to the one before it, which is enough to
            // place the copy. With A, its child B and then A's sibling C, the step from B to C
            // gives -1: after climbs once from B's copy to A's, and C's copy is linked behind it.
            const SInt32 relationship = walk.Relationship();
            STreeNode* after = previous;
            if (relationship == kTreeRelChild) {
                if (previous->fChild != nullptr) {
                    // The new copy is not linked yet, so deleting the tree of previous would miss
                    // it; both go before the failed check is reported.
                    DeleteNodesOf(copy);
                    DeleteNodesOf(TopOf(previous));
                    AssertionFailed("previousNode->Child() == nil", __FILE__, __LINE__);
                }
                previous->fChild = copy;
                copy->fParent = previous;
            } else if (relationship <= kTreeRelSibling) {
                for (SInt32 k = relationship; k < 0; ++k) after = after->fParent;
                after->fNext = copy;
                copy->fPrev = after;
                copy->fParent = after->fParent;
            } else {
                DeleteNodesOf(copy);
                DeleteNodesOf(TopOf(previous));
                AssertionFailed("false", __FILE__, __LINE__);
            }
        }
        // With ancestors the walk starts above node, so the entry is the copy of node itself and
        // not the top of the copied tree.
        if (walked == node) entry = copy;
        previous = copy;
    } while (walk.Next(walked));

    auto* item = dynamic_cast<TwistListNode*>(entry);
    if (item == nullptr) {
        DeleteNodesOf(TopOf(entry));
        AssertionFailed("entry is an outline node", __FILE__, __LINE__);
    }
    InsertItemsAt(1, arrayIndex_Last, &item);
}

void SNodeList::DeleteNodesOf(STreeNode* node)
{
    if (node == nullptr) return;
    // Nodes are gathered before any is deleted, because the walk reads the links of the node it
    // stands on.
    std::vector<STreeNode*> nodes;
    TreeIterator walk(node, false, true);
    for (STreeNode* n = nullptr; walk.Next(n);) nodes.push_back(n);
    // Reversed depth-first order: every node after its descendants.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->DeleteExec();
}

void SNodeList::OriginalNodeDeleting(STreeNode* master)
{
    // Iterates over a snapshot, so a change to the registry during the deletions cannot invalidate
    // the loop's iterators.
    const std::vector<SNodeList*> lists = LiveLists();
    for (SNodeList* list : lists) list->ForgetMaster(master);
}

void SNodeList::ForgetMaster(STreeNode* master)
{
    // Counts down because RemoveEntry shifts the entries behind the removed one.
    for (ArrayIndexT i = static_cast<ArrayIndexT>(GetCount()); i >= 1; --i) {
        TwistListNode* entry = GetNode(i);
        STreeNode* top = TopOf(entry);
        while (STreeNode* copy = FindCopyOf(top, master)) {
            // In a copied tree A > B > C whose entry is B, losing the master of A or B removes the
            // entry with all three copies, while losing the master of C removes only C's copy.
            if (IsSelfOrAncestor(copy, entry)) {
                RemoveEntry(i, true);
                break;
            }
            // Unlinked first, since a deletion that waits for a running task would leave the copy
            // in the tree and FindCopyOf would find it again without end.
            copy->TakeOut();
            DeleteNodesOf(copy);
        }
    }
}

void SNodeList::RecomputeRowNumbers()
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        TreeIterator walk(GetNode(i), true, true);
        STreeNode* first = nullptr;
        if (!walk.Next(first)) continue;
        auto* master = static_cast<TwistListNode*>(first->Alias());
        auto* root = static_cast<TwistListNode*>(master->FindAncestorOfType(kOutlineRootNodeType));
        // Masters outside an outline have no row to follow.
        if (root == nullptr) continue;
        // Only the top master's row is counted afresh; the masters below it shift by the same
        // amount. If the count is 6 and the stored row 3, the difference is 6 - 1 - 3 = 2, and a
        // descendant at row 4 moves to 6.
        const SInt32 difference = (root->CountVisibleElements(master) - 1) - static_cast<SInt32>(master->GetRow());
        // Also the result when an earlier entry with the same top has already shifted these
        // masters, so they do not move twice.
        if (difference == 0) continue;
        STreeNode* node = first;
        do {
            auto* m = static_cast<TwistListNode*>(node->Alias());
            m->SetRowNumber(static_cast<UInt32>(static_cast<SInt32>(m->GetRow()) + difference));
        } while (walk.Next(node));
    }
}

void SNodeList::CleanUpList()
{
    // Rows of every copied tree, counted from its top master.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        TwistListNode* entry = GetNode(i);
        TreeIterator walk(entry, true, true);
        STreeNode* node = nullptr;
        if (!walk.Next(node)) continue;
        auto* top = static_cast<TwistListNode*>(node->Alias());
        // Works back from the entry's row to the top's: an entry at row 7 that is counted as the
        // third visible element gives 7 - (3 - 1) = 5, and a row counted as fourth then gets 5 + 4
        // - 1 = 8.
        const SInt32 base = static_cast<SInt32>(entry->GetRow()) - (top->CountVisibleElements(entry) - 1);
        top->SetRowNumber(static_cast<UInt32>(base));
        while (walk.Next(node)) {
            auto* row = static_cast<TwistListNode*>(node);
            row->SetRowNumber(static_cast<UInt32>(base + top->CountVisibleElements(row) - 1));
        }
    }

    if (fAncestors)
        for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
            // From here each entry is the top of its copied tree, so MergeInto compares and moves
            // whole trees. Without ancestors the entry is already the top.
            auto* top = static_cast<TwistListNode*>(TopOf(GetNode(i)));
            SetItemAt(i, &top);
        }

    // Merges later into earlier entries, or an earlier one into a later
    // entry's tree when it belongs there; then starts over.
    for (bool merged = true; merged;) {
        // A merge removes a slot and shifts the indexes, so both loops stop. Each round that
        // merges leaves one entry fewer, which bounds the repetition.
        merged = false;
        for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()) && !merged; ++i)
            for (ArrayIndexT j = i + 1; j <= static_cast<ArrayIndexT>(GetCount()) && !merged; ++j) {
                if (MergeInto(i, j)) {
                    // The slot alone goes: MergeInto has linked the copies into the other tree or
                    // deleted them.
                    RemoveEntry(j, false);
                    merged = true;
                } else if (MergeInto(j, i)) {
                    RemoveEntry(i, false);
                    merged = true;
                }
            }
    }
    ClearDuplicateFlags();
}

bool SNodeList::MergeInto(ArrayIndexT into, ArrayIndexT from)
{
    TwistListNode* e1 = GetNode(into);
    TwistListNode* e2 = GetNode(from);
    STreeNode* master2 = e2->Alias();
    if (e1->Alias() == master2) {
        // Same master: e1's tree takes the nodes only e2's tree has.
        TreeIterator walk(e2, false, true);
        STreeNode* node = nullptr;
        // Steps over e2 itself, whose master e1 already stands for.
        walk.Next(node);
        while (walk.Next(node)) {
            STreeNode* master = node->Alias();
            if (FindCopyOf(e1, master) != nullptr) continue;
            // Parents come before their children in the walk, so a parent added in an earlier step
            // is found here. If e1 holds A > B and e2 holds A > B > C > D, C goes under B first
            // and then D under C.
            STreeNode* parentCopy = FindCopyOf(e1, master->Parent());
            if (parentCopy == nullptr) continue;
            // A fresh copy is linked instead of e2's own node, which leaves the tree being walked
            // intact until it is deleted as a whole.
            LinkAsLastChild(parentCopy, MakeCopy(master));
        }
        DeleteNodesOf(e2);
        return true;
    }
    STreeNode* parentMaster = master2->Parent();
    if (parentMaster == nullptr) return false;
    STreeNode* holder = FindCopyOf(TopOf(e1), parentMaster);
    if (holder == nullptr) return false;
    // If the master already has a copy under holder, linking e2 as well would give it two.
    for (STreeNode* child = holder->fChild; child != nullptr; child = child->fNext)
        if (child->Alias() == master2) {
            DeleteNodesOf(e2);
            return true;
        }
    // Here e2 moves with its subtree and is not copied, so it must stay alive when the caller
    // drops its slot.
    LinkAsLastChild(holder, e2);
    return true;
}

STreeNode* SNodeList::MakeCopy(STreeNode* master)
{
    STreeNode* copy = master->CopyNode();
    // Links are cleared whatever CopyNode has set, because the callers place the copy themselves.
    // SetAlias comes last and also gives the copy its master's type.
    copy->fChild = nullptr;
    copy->fParent = nullptr;
    copy->SetNextAndPrevious(nullptr, nullptr);
    copy->SetAlias(master);
    return copy;
}

void SNodeList::LinkAsLastChild(STreeNode* parent, STreeNode* child)
{
    child->fParent = parent;
    child->fNext = nullptr;
    if (parent->fChild == nullptr) {
        parent->fChild = child;
        // A null previous link together with a parent is how TakeOut recognises a first child.
        child->fPrev = nullptr;
        return;
    }
    STreeNode* last = parent->fChild;
    while (last->fNext != nullptr) last = last->fNext;
    last->fNext = child;
    child->fPrev = last;
}

void SNodeList::ClearDuplicateFlags()
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        TreeIterator walk(GetNode(i), true, true);
        for (STreeNode* node = nullptr; walk.Next(node);) {
            STreeNode* master = node->Alias();
            // TreeIterator::NextUnique skips masters that carry this bit, so one left set would
            // hide its master from the next such walk. The other flag bits are kept.
            master->SetFlags(master->GetFlags() & ~kTreeNodeTakenFlag);
        }
    }
}
