#pragma once
// The invisible root of one outline list (the sample list or the group
// list): type -1, named "Root", no workspace, not visible. Its first child
// is the first top-level row; list-wide calls are passed on to it.
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

extern const char* const kRootName;   // "Root"

class TwistListRootNode : public FAnalysisNode {
public:
    TwistListRootNode();
    ~TwistListRootNode() override;

    // A new empty root.
    STreeNode* CopyNode() override;
    // Deletes every top-level node with a progress cursor; a node whose
    // deletion waits for a running computation is unlinked at once.
    void Delete() override;

    // Refused: a root has no siblings, no selection and opens nothing.
    virtual void InsertSibling(TwistListNode* node);
    void SetNext(STreeNode* node) override;
    void SetSelected(SInt32 row) override;
    void Open() override;

    // Passed on to the first child (0 / nothing without one).
    TwistListNode* GetNthVisibleElement(SInt32 n) override;
    SInt32 CountVisibleElements() override;
    SInt32 CountVisibleElements(TwistListNode* node) override;
    TwistListNode* FindByName(const SString& name) override;
    TwistListNode* DeepDup(FGateOwner* gateOwner, TwistListNode* parent, bool withSiblings) override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;
    // Every top-level node.
    void Recalculate(bool withSiblings) override;
    void InvalidateData(bool withSiblings) override;

    // Nothing: the root has no record and no computation and stays hidden.
    void WriteSelf(SCommonStreamIO& stream) override;
    void RecalculateSelf(bool force) override;
    void SetVisible(bool visible) override;

private:
    // The first top-level row, whatever kind of row it is.
    TwistListNode* First() const { return static_cast<TwistListNode*>(fChild); }
};
