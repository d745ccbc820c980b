#pragma once
// What the gate kinds and their computations ask of the analysis tree's
// population nodes: finding populations by path, their masks and counts,
// making their gates computed, their statistics. The analysis tree installs
// the population nodes' own answers (InstallAnalysisServices); without a tree
// the headless default finds nothing and counts -1, as for a null node. Tests
// install their own.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FGate;
class FGateMgr;
class FPopulationNode;
class FSample;
class SString;

class IGatePopulationAccess {
public:
    virtual ~IGatePopulationAccess() = default;
    // FAnalysisNode::FindByPath from the node; null when the path names no
    // population.
    virtual FPopulationNode* FindByPath(FPopulationNode* from, const SString& path,
                                        bool relative) = 0;
    // FAnalysisNode::PopulationPath (empty for the sample node).
    virtual void PopulationPath(FAnalysisNode* node, SString& out) = 0;
    // FAnalysisNode::Path: the sample's name, then "/" and the population path.
    virtual void Path(FPopulationNode* node, SString& out) = 0;
    // False when the gates could not be made (no sample, a failed reload).
    virtual bool ComputePopulationGates(FPopulationNode* node) = 0;
    virtual void ComputeNotGate(FPopulationNode* node) = 0;
    // New masks the caller releases; -1 when there is none.
    virtual SInt32 GetFullMask(FPopulationNode* node) = 0;
    virtual SInt32 GetNotMask(FPopulationNode* node) = 0;
    virtual FPopulationNode* ParentPopulation(FPopulationNode* node) = 0;
    // Negative while unknown.
    virtual SInt32 Count(FPopulationNode* node, bool compute) = 0;
    virtual FSample* ParentSample(FPopulationNode* node) = 0;
    // The node's own results computed again (FAnalysisNode::RecalculateSelf).
    // Stand-ins that know no tree need not answer these three: nothing is
    // computed and no value is enough.
    virtual void RecalculateSelf(FPopulationNode*, bool /*force*/) {}
    // The population's median and percentile of the parameter of that name.
    virtual double Median(FPopulationNode*, const SString& /*parameterName*/, bool& enough)
    {
        enough = false;
        return 0.0;
    }
    virtual double Percentile(FPopulationNode*, const SString& /*parameterName*/, float /*percentile*/,
                              bool& enough)
    {
        enough = false;
        return 0.0;
    }
    // What GateSampleOf and AddGatePopulation (GateNodeCreation.h) do; a
    // stand-in without a tree has no sample and adds nothing.
    virtual FSample* GateSample(FAnalysisNode*, FGateMgr*& mgr)
    {
        mgr = nullptr;
        return nullptr;
    }
    virtual FPopulationNode* AddGatePopulation(FGate*, FAnalysisNode*, const SString& /*name*/) { return nullptr; }
    // FEventNumberGate::CreateIndexedGates: the wells' populations are made
    // in the tree; a stand-in makes none.
    virtual void CreateIndexedGates(FAnalysisNode* /*node*/, bool /*organizeByRow*/) {}
    // The person names a new gate below node (GateNameService, asked of the
    // tree's node); false when cancelled, as a stand-in always answers.
    virtual bool AskNewGateName(FAnalysisNode* /*node*/, SString& /*name*/) { return false; }
};
using GatePopulationAccess = ServiceSlot<IGatePopulationAccess>;
