/*
 * Asks each non-null node for a mask of its events and gives the masks back through
 * GMM_ReleaseMask, from the destructor or when construction fails part way.
 */
#include "Source/Analysis/Workspace/Nodes/ReductionPopulations.h"

#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

StReductionPopulations::StReductionPopulations(const std::vector<FPopulationNode*>& nodes)
{
    // Room for every record is reserved before the first mask is taken, so push_back never has to
    // reallocate while p holds a mask the list does not know yet.
    fPopulations.reserve(nodes.size());
    try {
        for (FPopulationNode* node : nodes) {
            ReductionPopulation p;
            if (node != nullptr) {
                p.sample = node->ParentSample();
                p.gatesMade = p.sample != nullptr && node->ComputePopulationGates();
                p.mask = node->GetFullMaskOrAll();
            }
            fPopulations.push_back(p);
        }
    } catch (...) {
        // A computation that fails part way keeps none of the masks taken.
        ReleaseMasks();
        // No destructor runs for an object whose constructor threw, hence the release above.
        throw;
    }
}

StReductionPopulations::~StReductionPopulations() { ReleaseMasks(); }

void StReductionPopulations::ReleaseMasks()
{
    for (const ReductionPopulation& p : fPopulations)
        if (p.mask >= 0) GMM_ReleaseMask(p.mask);
    fPopulations.clear();
}
