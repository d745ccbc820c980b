#pragma once
// A cell-cycle node on a population. Its model fitting lives elsewhere;
// this node keeps the statistics asked of it as attribute texts (as a
// statistic node writes them), in the order they were asked for.
#include "SClass/Strings/SString.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

#include <vector>

class FPopulationNode;

extern const char* const kCellCycleNodeName;  // "Cell Cycle"

class FCCNode : public FAnalysisNode {
public:
    // Under no population when population is null.
    explicit FCCNode(FPopulationNode* population);

    // Takes one statistic, described by its attribute text; a text it
    // already holds is not taken twice.
    virtual void SetStat(SString attributes);
    const std::vector<SString>& GetStats() const { return fStats; }

private:
    std::vector<SString> fStats;
};
