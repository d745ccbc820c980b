#pragma once
// A node of a workspace's analysis tree. Minimal form: the notifications the
// sample sends to its nodes; the tree itself comes with the analysis tree.
#include "Platform/Toolbox/MacTypes.h"

class FSample;
class GParameter;

class FAnalysisNode {
public:
    FAnalysisNode() = default;
    virtual ~FAnalysisNode() = default;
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
};
