#pragma once
// A node of a workspace's analysis tree. Minimal form: the notifications the
// sample sends to its nodes, the tree links, and the row state the sample
// manager sets (visibility, selection); the node kinds come with the
// analysis tree.
#include "Platform/Toolbox/MacTypes.h"

class FSample;
class FWorkspace;
class GParameter;
class SXMLElement;

class FAnalysisNode {
public:
    FAnalysisNode() = default;
    // Deletes the children and leaves the parent's list.
    virtual ~FAnalysisNode();
    FAnalysisNode(const FAnalysisNode&) = delete;
    FAnalysisNode& operator=(const FAnalysisNode&) = delete;

    // Invalidates the node and the nodes below it whose results depend on the
    // given parameters (all of them when none are given).
    virtual void NewParmInvalidateData(bool withFollowingSiblings, GParameter** parameters,
                                       SInt16 count);
    // The node and the nodes below it rebuild their parameter menus.
    virtual void UpdateDimensionMenu();
    virtual void InvalidateData(bool withFollowingSiblings);
    virtual FSample* ParentSample() { return nullptr; }
    // The node kind (2 sample, 3 population); 0 for a bare node.
    virtual UInt32 GetType() const { return 0; }

    // ---- tree ----
    // Deletes the node and its subtree.
    virtual void Delete();
    // The first child, the next sibling, the parent (the argument is ignored).
    FAnalysisNode* Child(SInt16 = 0) const { return fChild; }
    FAnalysisNode* Next(SInt16 = 0) const { return fNext; }
    FAnalysisNode* Parent(SInt16 = 0) const { return fParent; }
    // Appends node as the last child.
    virtual void InsertChild(FAnalysisNode* node, bool sorted);
    // Leaves the parent's list of children.
    void TakeOut();
    // Fills element (a new one when null, owned by the caller) with the
    // node's own attributes and its subtree.
    virtual SXMLElement* StreamToXML(SXMLElement* element);
    // Gives the node's gates the stain names of its sample's parameters.
    virtual void SetGateStainNames() {}

    // ---- row state ----
    bool IsVisible() const { return fVisible; }
    virtual void SetVisible(bool visible) { fVisible = visible; }
    bool IsSelected() const { return fSelected; }
    void SetSelected(bool selected) { fSelected = selected; }
    void ClearSelected() { fSelected = false; }
    // Deselects every node below this one.
    void DeselectChildren();

private:
    FAnalysisNode* fParent = nullptr;
    FAnalysisNode* fChild = nullptr;
    FAnalysisNode* fNext = nullptr;
    bool fVisible = true;
    bool fSelected = false;
};
