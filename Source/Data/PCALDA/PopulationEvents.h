#pragma once
// The rows the reduction tools compute over: a population's events and the
// sample's parameters chosen by name.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class FPopulationNode;
class FSample;
class GParameter;
class SStringArray;

// The sample's events that belong to the population, in order (all events
// when its mask covers them). Empty when the sample's gate data are not
// there.
void PopulationEventIndices(FPopulationNode* population, FSample* sample, std::vector<SInt32>& out);
// The sample's parameters of the names, loaded; a missing one fails the
// internal check "parms[i]" and answers false.
bool FindSelectedParameters(FSample* sample, const SStringArray& names, std::vector<GParameter*>& out);
