/*
 * Answers a population's mask, count and recomputation by forwarding to the gates' population
 * access. The node stores only a gate bit; the gate itself is looked up on each call through the
 * parent sample's gate manager. A bit of 0 or below means no gate.
 */
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include "Source/Gates/FGateMgr.h"
#include "Source/Gates/GatePopulationAccess.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Sample/FSample.h"

FPopulationNode::FPopulationNode(UInt32 type) : FAnalysisNode(type) {}

FPopulationNode::FPopulationNode(const SString& name) : FAnalysisNode(nullptr, 1, kPopulationNodeType, name, nullptr) {}

FPopulationNode::FPopulationNode(const SString& name, SInt16 gateBit)
    : FAnalysisNode(nullptr, 1, kPopulationNodeType, name, nullptr), fGateBit(gateBit)
{
}

FPopulationNode::~FPopulationNode() = default;

SInt32 FPopulationNode::GetFullMask() { return GatePopulationAccess::Get().GetFullMask(this); }

SInt32 FPopulationNode::Count(bool compute) { return GatePopulationAccess::Get().Count(this, compute); }

void FPopulationNode::RecalculateSelf(bool) { GatePopulationAccess::Get().ComputePopulationGates(this); }

namespace {

FGateMgr* GateMgrOf(FPopulationNode* node)
{
    FSample* sample = node->ParentSample();
    return sample != nullptr ? sample->GetGateMgr() : nullptr;
}

}  // namespace

FGate* FPopulationNode::GetGate()
{
    FGateMgr* mgr = fGateBit > 0 ? GateMgrOf(this) : nullptr;
    return mgr != nullptr ? mgr->GetGate(fGateBit) : nullptr;
}

// The specification held before is deleted here, so pointers obtained earlier from GetGraphSpec
// become invalid.
void FPopulationNode::SetGraphSpec(GraphSpec* spec, bool, SInt32) { fGraphSpec.reset(spec); }

void FPopulationNode::InvalidateDataSelf()
{
    FAnalysisNode::InvalidateDataSelf();
    // Without a gate or a manager there is no stored membership to mark, and only the base class
    // part applies.
    if (FGateMgr* mgr = fGateBit > 0 ? GateMgrOf(this) : nullptr) mgr->SetMemberValid(fGateBit, false);
}
