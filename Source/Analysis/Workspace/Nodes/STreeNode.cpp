/*
 * Links nodes by first child, next sibling and back links, and keeps those links consistent when
 * nodes are inserted, taken out or deleted. Deletion works from the children up and ends in the
 * task base's DeleteExec, which may wait for a running task, so the deletion loops must not rely
 * on a child vanishing at once. Several queries start from the alias, which lets a copy answer
 * with its master's place in the tree.
 */
#include "Source/Analysis/Workspace/Nodes/STreeNode.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

STreeNode::STreeNode(UInt32 type)
{
    InitTreeNode();
    fType = type;
}

STreeNode::STreeNode(STreeNode* source)
{
    InitTreeNode();
    // Reading through the alias makes a copy of a copy equal to one of the master. The new node
    // stays its own alias until SetAlias is called.
    const STreeNode* master = source->Alias();
    fType = master->fType;
    fFlags = master->fFlags;
}

STreeNode::~STreeNode()
{
    // In a destructor a virtual call on this node resolves to the version of this class, so a
    // subclass's override of TakeOut does not run here.
    TakeOut();
    // Children that outlive the node must not point back at it.
    for (STreeNode* child = fChild; child != nullptr; child = child->fNext) child->fParent = nullptr;
}

void STreeNode::InitTreeNode()
{
    fType = 0;
    fFlags = 0;
    fPendingDelete = 0;
    fDestroying = 0;
    fParent = fChild = fNext = fPrev = nullptr;
    // A node that is no copy is its own alias, so code can follow Alias() without testing for
    // null.
    fAlias = this;
}

STreeNode* STreeNode::CopyNode() { return new STreeNode(this); }

void STreeNode::StreamSelfFromXML(SXMLElement*, FAnalysisReadContext&) {}

void STreeNode::StreamSelfToXML(SXMLElement*, SXMLElement*) {}

void STreeNode::NodeModified() {}

void STreeNode::SetAlias(STreeNode* master)
{
    fAlias = master;
    fType = master->fType;
    if (master->fType == 0) AssertionFailed("fType = alias->fType", __FILE__, __LINE__);
}

void STreeNode::SetChild(STreeNode* node)
{
    NodeModified();
    fChild = node;
}

void STreeNode::SetNext(STreeNode* node)
{
    NodeModified();
    fNext = node;
    if (node != nullptr) node->fPrev = this;
}

void STreeNode::InsertChild(STreeNode* child)
{
    if (child != nullptr) {
        // The child must already be out of any other tree: nothing here unlinks it, and its old
        // neighbours would go on pointing at it.
        if (Child() == nullptr)
            SetChild(child);
        else
            Child()->LastSibling()->SetNext(child);
        child->SetParent(this);
    }
    NodeModified();
}

void STreeNode::TakeOut()
{
    if (fPrev != nullptr) {
        // SetNext also corrects the back link of the following node. SetChild does not, which is
        // why the first-child case below clears it by hand.
        fPrev->SetNext(fNext);
    } else if (fParent != nullptr) {
        fParent->SetChild(fNext);
        if (fNext != nullptr) fNext->fPrev = nullptr;
    } else if (fNext != nullptr) {
        // A node without parent or previous sibling can still head a chain of top-level nodes.
        fNext->fPrev = nullptr;
    }
    fParent = fNext = fPrev = nullptr;
}

STreeNode* STreeNode::LastSibling() const
{
    const STreeNode* node = this;
    while (node->Next() != nullptr) node = node->Next();
    return const_cast<STreeNode*>(node);
}

void STreeNode::DeleteChildren()
{
    NodeModified();
    while (Child() != nullptr) DeleteFirstChild();
}

void STreeNode::DeleteFirstChild()
{
    STreeNode* child = Child();
    // A child deleted after its running task stays linked until then;
    // unlink it so that a deletion loop moves on.
    TaskExecutorRef alive(child);
    child->Delete();
    // The reference is asked before the child is touched, since Delete may have destroyed it. The
    // second test leaves alone a child that is no longer first.
    if (alive.Get() == child && Child() == child) child->TakeOut();
}

void STreeNode::Delete()
{
    NodeModified();
    DeleteChildren();
    // Must stay last, because the node may be destroyed by it.
    DeleteExec();
}

void STreeNode::SetPendingDelete(bool pending)
{
    TreeIterator walk(this, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node)) node->fPendingDelete = pending ? 1 : 0;
}

STreeNode* STreeNode::FindAncestorOfType(UInt32 type) const
{
    for (STreeNode* node = Alias(); node != nullptr; node = node->Parent())
        if (node->GetType() == type) return node;
    return nullptr;
}

SInt32 STreeNode::CountChildren() const
{
    SInt32 n = 0;
    for (STreeNode* child = Alias()->Child(); child != nullptr; child = child->Next()) ++n;
    return n;
}

SInt32 STreeNode::CountDescendants() const
{
    SInt32 n = 0;
    TreeIterator walk(Alias(), false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node)) ++n;
    return n - 1;   // the alias itself
}

SInt32 STreeNode::CountSiblings() const
{
    SInt32 n = 0;
    for (STreeNode* node = fPrev; node != nullptr; node = node->fPrev) ++n;
    for (STreeNode* node = fNext; node != nullptr; node = node->fNext) ++n;
    return n;
}

bool STreeNode::HasAncestor(const STreeNode* node) const
{
    if (node == nullptr) return false;
    const STreeNode* target = node->Alias();
    for (const STreeNode* a = Alias(); a != nullptr; a = a->fParent)
        if (a == target) return true;
    return false;
}

bool STreeNode::NodeIsSibling(const STreeNode* node) const
{
    // A node without a parent has no siblings, not even itself, whereas any other node counts as
    // its own sibling.
    if (node == nullptr || Alias()->Parent() == nullptr) return false;
    const STreeNode* target = node->Alias();
    if (target == Alias()) return true;
    const STreeNode* parent = Parent();
    if (parent == nullptr) return false;
    for (const STreeNode* child = parent->Child(); child != nullptr; child = child->Next())
        if (child == target) return true;
    return false;
}

void STreeNode::MaximumTreeSize(SInt32& depth, SInt32& width)
{
    depth = 1;
    width = 1;
    SInt32 level = 1;
    TreeIterator walk(this, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node)) {
        // Level follows the walk: +1 into a child, unchanged for a sibling, minus the levels
        // climbed otherwise. A root with two children, the first of which has three, reaches level
        // 3 with depth 3 and width 3, then drops by 1 to level 2 for the second child.
        const SInt32 relationship = walk.Relationship();
        if (relationship == kTreeRelChild) {
            ++level;
            // Measured on entering a chain at its first child, where the siblings already give its
            // full length.
            if (node->CountSiblings() + 1 > width) width = node->CountSiblings() + 1;
            if (level > depth) depth = level;
        } else if (relationship < 0) {
            level += relationship;
        }
    }
}
