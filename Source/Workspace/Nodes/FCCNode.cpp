/*
 * Builds a cell-cycle node one indent level below its population and collects the statistic texts
 * asked of it.
 */
#include "Source/Workspace/Nodes/FCCNode.h"

#include "Source/Workspace/Nodes/FPopulationNode.h"

const char* const kCellCycleNodeName = "Cell Cycle";

FCCNode::FCCNode(FPopulationNode* population)
    : FAnalysisNode(nullptr, population != nullptr ? population->GetIndent() + 1 : 0, kCellCycleNode,
                    SString(kCellCycleNodeName), population != nullptr ? population->GetWorkspace() : nullptr)
{
}

void FCCNode::SetStat(SString attributes)
{
    // The linear search leaves the order of requests intact, which a sorted set would lose.
    for (const SString& held : fStats)
        if (held.IsEqual(attributes)) return;
    fStats.push_back(attributes);
}
