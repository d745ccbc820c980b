#pragma once
// What a plot asks of the graph it draws: the parameters its settings
// name, the events of the population shown, and that population's mask.
// The analysis tree's graph nodes answer.
#include "Platform/Toolbox/MacTypes.h"

class GHistogram;
class GParameter;
class GraphSpec;
template <class T> class StPtrTNoCheck;

class IPlottedGraph {
public:
    virtual ~IPlottedGraph() = default;
    // Parameter index of spec (null when the sample lacks it); load reads
    // its events first.
    virtual GParameter* GetGraphParameter(SInt32 index, bool load, GraphSpec* spec) = 0;
    virtual void GetGraphParms(bool load, GraphSpec* spec, StPtrTNoCheck<GParameter*>& out) = 0;
    // Negative while unknown.
    virtual SInt32 Count(bool compute) = 0;
    // A new mask of the population the graph shows; the caller releases it.
    virtual SInt32 NewPlottedMask() = 0;
    // The graph's own cut of the histogram a plot draws of it; true when
    // the histogram is drawn on the Y limits the graph set for its axis
    // rather than scaled to its own peak.
    virtual bool CutPlottedHistogram(GHistogram&) { return false; }
};
