#pragma once
// The rows the reduction tools compute over: a population's events and the
// sample's parameters chosen by name.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class FSample;
class GParameter;
class SStringArray;

// A population as the reduction tools take it from the analysis tree
// (StReductionPopulations, Source/Analysis/Workspace/Nodes/ReductionPopulations.h):
// its sample (null: none), whether its gates could be made, and a mask of
// its events (-1: all), which the caller holds.
struct ReductionPopulation {
    FSample* sample = nullptr;
    bool gatesMade = false;
    SInt32 mask = -1;
};

// The sample's events that the population's mask selects, in order (all
// events for a mask of -1 or a sample without a gate manager). Empty when
// the sample's gate data are not there.
void PopulationEventIndices(SInt32 mask, FSample* sample, std::vector<SInt32>& out);
// The sample's parameters of the names, loaded; a missing one fails the
// internal check "parms[i]" and answers false.
bool FindSelectedParameters(FSample* sample, const SStringArray& names, std::vector<GParameter*>& out);
