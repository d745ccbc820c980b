#pragma once
// What a sample's export asks of the population it writes (a node of the
// analysis tree): the name its file name ends with and the mask of its
// events. The analysis tree installs its nodes' answers
// (InstallAnalysisServices); without a tree there is no name and no mask.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FPopulationNode;
class SString;

class IExportPopulation {
public:
    virtual ~IExportPopulation() = default;
    // Empty for the whole sample.
    virtual void PopulationName(FPopulationNode* node, SString& out) = 0;
    // A new mask the caller releases; kExportNoMask (-1) for none.
    virtual SInt32 NewPopulationMask(FPopulationNode* node) = 0;
};
using ExportPopulations = ServiceSlot<IExportPopulation>;
