/*
 * Forwards both steps to the installed population access, so that gate code needs no knowledge of
 * the tree's node classes.
 */
#include "Source/Data/Gates/GateNodeCreation.h"

#include "Source/Data/Gates/GatePopulationAccess.h"

FSample* GateSampleOf(FAnalysisNode* node, FGateMgr*& mgr)
{
    return GatePopulationAccess::Get().GateSample(node, mgr);
}

FPopulationNode* AddGatePopulation(FGate* gate, FAnalysisNode* parent, const SString& name)
{
    return GatePopulationAccess::Get().AddGatePopulation(gate, parent, name);
}
