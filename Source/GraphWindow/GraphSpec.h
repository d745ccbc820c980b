#pragma once
// What a graph shows: so far only the graph-type codes and the option bits
// of the flags word, which stored settings name.
#include "Platform/Toolbox/MacTypes.h"

// Graph types are the numbers of the graph-type commands.
enum : UInt32 {
    kGraphTypeError = 5518,
    kGraphTypeBlank = 5519,
    kGraphTypeUndefined = 5520,
    kGraphTypeDotPlot = 5521,
    kGraphTypeDensity = 5522,
    kGraphTypeContour = 5523,
    kGraphTypePseudocolor = 5524,
    kGraphTypeZebra = 5525,
    kGraphTypeParameterColorized = 5526,
    kGraphTypeHistogram = 5531,
    kGraphTypeCDF = 5532
};

// Bits of the flags word.
enum : UInt32 {
    kGraphFlagOutliers = 1u << 0,
    kGraphFlagSmoothing = 1u << 1,
    kGraphFlagHighResolution = 1u << 2,
    kGraphFlagGrayscale = 1u << 4,
    kGraphFlagZebra = 1u << 5,
    kGraphFlagShowOptions = 1u << 6,
    kGraphFlagShowGateInfo = 1u << 7,
    kGraphFlagHideXTicks = 1u << 8,
    kGraphFlagHideXNumbers = 1u << 9,
    kGraphFlagHideXLabel = 1u << 10,
    kGraphFlagHideYTicks = 1u << 11,
    kGraphFlagHideYNumbers = 1u << 12,
    kGraphFlagHideYLabel = 1u << 13,
    kGraphFlagShowStatistics = 1u << 14,
    kGraphFlagDrawGrid = 1u << 15,
    kGraphFlagIgnorePrefsGrid = 1u << 16
};
