#pragma once
// What the gate kinds and their computations ask of the analysis tree's
// population nodes: finding populations by path, their masks and counts,
// making their gates computed. The default asks the population nodes
// themselves (a null node finds nothing and counts -1); tests install their
// own.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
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
};
using GatePopulationAccess = ServiceSlot<IGatePopulationAccess>;
// The default: the population nodes' own answers. Population nodes defer to
// any other access installed in its place (stand-ins of tests and benchmarks).
IGatePopulationAccess& TreePopulationAccess();
// The installed access when it is not the tree's own; null otherwise.
IGatePopulationAccess* ReplacedPopulationAccess();
