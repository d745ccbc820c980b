#pragma once
// Populations of the tree handed to the reduction tools (PCA and LDA,
// Source/Data/PCALDA): each one's sample, its gates made, and a mask of its
// events, held until the holder goes.
#include "Source/Data/PCALDA/PopulationEvents.h"

#include <vector>

class FPopulationNode;

class StReductionPopulations {
public:
    explicit StReductionPopulations(const std::vector<FPopulationNode*>& nodes);
    ~StReductionPopulations();
    StReductionPopulations(const StReductionPopulations&) = delete;
    StReductionPopulations& operator=(const StReductionPopulations&) = delete;

    // One record per node, in order.
    const std::vector<ReductionPopulation>& Get() const { return fPopulations; }

private:
    void ReleaseMasks();

    std::vector<ReductionPopulation> fPopulations;
};
