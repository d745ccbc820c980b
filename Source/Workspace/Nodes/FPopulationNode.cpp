#include "Source/Workspace/Nodes/FPopulationNode.h"

#include "Source/Gates/GatePopulationAccess.h"

FPopulationNode::FPopulationNode(const SString& name) : fName(name) {}

FPopulationNode::~FPopulationNode() = default;

FSample* FPopulationNode::ParentSample()
{
    FAnalysisNode* parent = Parent();
    return parent != nullptr ? parent->ParentSample() : nullptr;
}

SInt32 FPopulationNode::GetFullMask() { return GatePopulationAccess::Get().GetFullMask(this); }

SInt32 FPopulationNode::Count(bool compute) { return GatePopulationAccess::Get().Count(this, compute); }

void FPopulationNode::RecalculateSelf(bool) { GatePopulationAccess::Get().ComputePopulationGates(this); }
