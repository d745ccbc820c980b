#pragma once
// The steps every gate-making command shares once its gate exists: the
// gate's population node under the parent, with the graph of a new subset,
// added to the tree and left to compute.
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FGate;
class FGateMgr;
class FPopulationNode;
class FSample;
class SString;

// The sample of the node's tree with its gate manager made; null (and mgr
// null) when the node has no sample.
FSample* GateSampleOf(FAnalysisNode* node, FGateMgr*& mgr);

// Makes the population node name for the gate under parent, sets the
// gate's population, adds the node to the sample's tree with its graph
// specification, invalidates it and queues its recalculation. Null (nothing
// added, the gate's bit released) when parent has no sample node.
FPopulationNode* AddGatePopulation(FGate* gate, FAnalysisNode* parent, const SString& name);
