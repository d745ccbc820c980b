/*
 * Keeps the analysis tree as singly linked child lists, in which destroying a node destroys its
 * subtree and taking it out leaves it to the caller.
 */
#include "Source/Workspace/Nodes/FAnalysisNode.h"

#include "SClass/Strings/SXMLElement.h"

FAnalysisNode::~FAnalysisNode()
{
    while (fChild != nullptr) delete fChild;   // each child unlinks itself
    TakeOut();
}

void FAnalysisNode::NewParmInvalidateData(bool, GParameter**, SInt16) {}

void FAnalysisNode::UpdateDimensionMenu() {}

void FAnalysisNode::InvalidateData(bool) {}

void FAnalysisNode::Delete() { delete this; }

void FAnalysisNode::InsertChild(FAnalysisNode* node, bool)
{
    if (node == nullptr) return;
    // Leaving the old list also clears fNext, so node can end the new one.
    node->TakeOut();
    node->fParent = this;
    FAnalysisNode** link = &fChild;
    while (*link != nullptr) link = &(*link)->fNext;
    *link = node;
}

void FAnalysisNode::TakeOut()
{
    if (fParent == nullptr) return;
    // Following the links' addresses treats the first child like the others: taking B from A, B, C
    // sets A's fNext to C.
    FAnalysisNode** link = &fParent->fChild;
    while (*link != nullptr && *link != this) link = &(*link)->fNext;
    if (*link == this) *link = fNext;
    fParent = nullptr;
    fNext = nullptr;
}

SXMLElement* FAnalysisNode::StreamToXML(SXMLElement* element)
{
    // The node kinds' elements come with the analysis tree.
    return element;
}

void FAnalysisNode::DeselectChildren()
{
    for (FAnalysisNode* c = fChild; c != nullptr; c = c->fNext) {
        c->fSelected = false;
        c->DeselectChildren();
    }
}
