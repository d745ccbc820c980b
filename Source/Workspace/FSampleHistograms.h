#pragma once
// Histograms of a sample's populations shown together.
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;

// A new overlay of the population the node depends on, one histogram per
// parameter; 0 without such a population.
SInt32 AllHistograms(FAnalysisNode* node);
