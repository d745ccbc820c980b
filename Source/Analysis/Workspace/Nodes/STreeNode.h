#pragma once
// The plain tree node under every outline row and every analysis node: a
// first-child/next-sibling tree with back links, a type code, a flag word
// and an alias. A copy kept in a node list names the node it stands for as
// its alias and answers the tree queries with that master's position.
// Every node is a task executor, so its deletion can wait for its task.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class SXMLElement;
struct FAnalysisReadContext;
class FAnalysisNode;
class FPopulationNode;
class TwistListNode;

// The type code of the invisible root of an outline list (-1).
constexpr UInt32 kOutlineRootNodeType = 0xFFFFFFFFu;
// Bit 0 of the flag word: the node was handed out by TreeIterator::NextUnique.
constexpr UInt32 kTreeNodeTakenFlag = 1;

class STreeNode : public TaskExecutor {
public:
    explicit STreeNode(UInt32 type);
    // Type and flags of the source's alias; no links; its own alias.
    explicit STreeNode(STreeNode* source);
    // Unlinks the node; children still attached lose their parent link.
    ~STreeNode() override;
    STreeNode(const STreeNode&) = delete;
    STreeNode& operator=(const STreeNode&) = delete;

    // A new node like this one (node kinds copy their own content).
    virtual STreeNode* CopyNode();
    // Nothing at this level.
    virtual void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context);
    virtual void StreamSelfToXML(SXMLElement* element, SXMLElement* parent);
    virtual void NodeModified();

    // Appends child as the last child (null adds nothing).
    virtual void InsertChild(STreeNode* child);
    // Deletes the children, then the node (after its running task).
    virtual void Delete();
    // Leaves the parent's list of children; the node's children stay.
    virtual void TakeOut();
    virtual void SetChild(STreeNode* node);
    // Also makes node's previous link point here.
    virtual void SetNext(STreeNode* node);

    virtual STreeNode* Child() const { return fChild; }
    virtual STreeNode* Parent() const { return fParent; }
    virtual STreeNode* Next() const { return fNext; }
    virtual STreeNode* Prev() const { return fPrev; }
    // The last node of this node's sibling chain (from here onwards).
    virtual STreeNode* LastSibling() const;
    virtual UInt32 GetType() const { return fType; }
    virtual STreeNode* Alias() const { return fAlias; }
    virtual bool IsLocked() const { return false; }
    // The node as a row, an analysis node or a population node, or null:
    // what dynamic_cast answers, without its search of the class graph
    // (walks over every node of a workspace ask this of each node).
    virtual TwistListNode* AsTwistListNode() { return nullptr; }
    virtual FAnalysisNode* AsAnalysisNode() { return nullptr; }
    virtual FPopulationNode* AsPopulationNode() { return nullptr; }

    // Plain stores, no modification notice.
    void SetParent(STreeNode* node) { fParent = node; }
    void SetNextAndPrevious(STreeNode* next, STreeNode* previous)
    {
        fNext = next;
        fPrev = previous;
    }
    // The node becomes a copy of master and takes its type; a master of
    // type 0 is a failed check (after both are set).
    void SetAlias(STreeNode* master);
    void SetType(UInt32 type) { fType = type; }

    UInt32 GetFlags() const { return fFlags; }
    void SetFlags(UInt32 flags) { fFlags = flags; }
    bool IsPendingDelete() const { return fPendingDelete != 0; }
    // On this node and every descendant.
    void SetPendingDelete(bool pending);
    bool IsDestroying() const { return fDestroying != 0; }
    void SetDestroying(bool destroying) { fDestroying = destroying ? 1 : 0; }

    // Deletes every child. A child whose deletion waits for a running task
    // is unlinked at once, so the loop always ends.
    void DeleteChildren();

    // ---- queries (through the alias unless said) ----
    // The nearest node from the alias upwards (itself included) of the type.
    STreeNode* FindAncestorOfType(UInt32 type) const;
    SInt32 CountChildren() const;
    SInt32 CountDescendants() const;
    // Other nodes of this node's own sibling chain, both directions.
    SInt32 CountSiblings() const;
    // node's alias is this node's alias or one of its ancestors.
    bool HasAncestor(const STreeNode* node) const;
    bool NodeIsSibling(const STreeNode* node) const;
    // Depth and widest sibling chain of the subtree (both at least 1).
    void MaximumTreeSize(SInt32& depth, SInt32& width);

protected:
    // Node lists link their copies without modification notices.
    friend class SNodeList;

    // Deletes the first child (there must be one); a child whose deletion
    // waits for its task is unlinked at once.
    void DeleteFirstChild();

    // Fresh state: no links, type and flags zero, its own alias.
    void InitTreeNode();

    UInt32 fType = 0;
    UInt32 fFlags = 0;
    UInt8 fPendingDelete = 0;
    UInt8 fDestroying = 0;
    STreeNode* fParent = nullptr;
    STreeNode* fChild = nullptr;
    STreeNode* fNext = nullptr;
    STreeNode* fPrev = nullptr;
    STreeNode* fAlias = nullptr;
};
