#pragma once
// Histograms of a sample's populations shown together.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/SampleTypes.h"

class FAnalysisNode;
class FSample;
class GParameter;

// Pictures of the sample's parameters' histograms over the population at or
// above node (a compensated sample leaves out its uncompensated
// fluorescence parameters unless allParameters).
HistogramArray BuildHistogramArray(FSample& sample, FAnalysisNode* node, SInt16 width, SInt16 height,
                                   bool isControl, bool allParameters, bool stainOnly);
void AddToHistogramArray(FSample& sample, HistogramArray& array, FAnalysisNode* node, GParameter* parameter,
                         SInt16 width, SInt16 height, bool isControl, bool stainOnly);

// A new overlay of the population the node depends on, one histogram per
// parameter; 0 without such a population.
SInt32 AllHistograms(FAnalysisNode* node);
