#pragma once
// What a parameter asks of the histograms and gates above it: a statistic of
// its events in a population, the release of the histogram kept for it, and
// the grid of a linear axis. The histograms answer in the default
// (Source/Data/GraphingAlgsAndObjs/ParameterStatistics.cpp), which sits above
// this folder.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/StatisticTypes.h"

class FGateMgr;
class GParameter;

class IParameterPopulationWork {
public:
    virtual ~IParameterPopulationWork() = default;
    // kind over the gate's events first .. end - 1 (end -1: all); valid says
    // whether enough events were counted. percent serves the percentiles.
    virtual double Statistic(GParameter& parameter, EStatType kind, FGateMgr* gates, SInt32 gateMask, float percent,
                             SInt32 first, SInt32 end, bool& valid) = 0;
    virtual void ReleaseHistogram(GParameter& parameter) = 0;
    virtual void LinearGridValues(double bottom, double top, float* values, SInt32 capacity, SInt32& count) = 0;
};
using ParameterPopulationWork = ServiceSlot<IParameterPopulationWork>;
// Declared here so that a unity batch holding an asker before the answerer
// does not instantiate the primary template first.
template <>
IParameterPopulationWork& ServiceSlot<IParameterPopulationWork>::Default();
