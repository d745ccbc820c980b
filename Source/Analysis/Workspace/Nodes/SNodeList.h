#pragma once
// A node list: copies of analysis nodes, each standing for its master
// through its alias, optionally with copies of the master's descendants and
// of its ancestors up to its sample or group. The list owns its copies; a
// copy never owns its master, and copies whose master is destroyed leave
// every list. gScrapNodeList is the application's node clipboard.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacTypes.h"

class FWorkspace;
class STreeNode;
class TwistListNode;

class SNodeList : public LArray {
public:
    SNodeList(bool descendants, bool ancestors, FWorkspace* workspace);
    // Deletes the copies of every entry.
    ~SNodeList() override;
    SNodeList(const SNodeList&) = delete;
    SNodeList& operator=(const SNodeList&) = delete;

    // Replaces the clipboard list by a new empty one.
    static void MakeNewScrapList(bool descendants, bool ancestors, FWorkspace* workspace);
    // Deletes the clipboard list, if any.
    static void PurgeScrapNodeList();

    // Appends a copy of node (nothing for null), with copies of its
    // ancestors above it and of its descendants below it as the list says.
    void AddNode(TwistListNode* node);
    // Deletes node and its subtree, children before parents.
    static void DeleteNodesOf(STreeNode* node);
    // master is being destroyed: in every live list, an entry standing for
    // it (or for one of its copied ancestors) leaves the list with its
    // copies, and any other copy of it is unlinked and deleted with its
    // copied subtree.
    static void OriginalNodeDeleting(STreeNode* master);

    // Brings the masters' row numbers in line with their outline.
    void RecomputeRowNumbers();
    // One entry per separate copied tree, no master twice, rows in order.
    void CleanUpList();
    // Clears the taken marks on the masters of every entry's tree.
    void ClearDuplicateFlags();

    // The copy at a 1-based index; null outside the list.
    TwistListNode* GetNode(ArrayIndexT index) const;
    bool WithDescendants() const { return fDescendants != 0; }
    bool WithAncestors() const { return fAncestors != 0; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }

private:
    void RemoveEntry(ArrayIndexT index, bool deleteCopies);
    // Removes every copy of master from this list's trees.
    void ForgetMaster(STreeNode* master);
    // Merges entry from into entry into's tree; false when they are apart.
    bool MergeInto(ArrayIndexT into, ArrayIndexT from);
    static void LinkAsLastChild(STreeNode* parent, STreeNode* child);
    // An unlinked copy standing for master.
    static STreeNode* MakeCopy(STreeNode* master);

    UInt8 fDescendants;
    UInt8 fAncestors;
    FWorkspace* fWorkspace;
};

// The node clipboard; null when it holds no nodes.
extern SNodeList* gScrapNodeList;
