#pragma once
// The graph types, options and flags of a GraphSpec, for files
// that test or pass them without the class itself.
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
    kGraphTypeParameterColorized = 5526,   // polychromatic plot
    kGraphTypePolyChromatic = 5526,
    kGraphTypeHistogram = 5531,
    kGraphTypeCDF = 5532,
    kGraphTypeTimeSeries = 5533,
    kGraphTypeCellCycle = 5534,
    kGraphTypeComparison = 5535,
    kGraphTypeProliferation = 5536
};

// Graph options are command numbers too; 'PCPl' stands for the channel
// controls of a polychromatic plot.
enum : UInt32 {
    kGraphOptionSmoothing = 5551,
    kGraphOptionHighResolution = 5552,
    kGraphOptionOutliers = 5553,
    kGraphOption20Levels = 5554,
    kGraphOption10Levels = 5555,
    kGraphOption50Levels = 5556,
    kGraphOptionLogLevels = 5557,
    kGraphOptionPCPlot = 'PCPl'
};

// Bits of the flags word.
enum : UInt32 {
    kGraphFlagOutliers = 1u << 0,
    kGraphFlagSmoothing = 1u << 1,
    kGraphFlagHighResolution = 1u << 2,
    kGraphFlagGrayscale = 1u << 4,
    kGraphFlagZebra = 1u << 5,
    kGraphFlagShowOptions = 1u << 6,        // option group 1 open
    kGraphFlagShowGateInfo = 1u << 7,       // option group 2 open
    kGraphFlagHideXTicks = 1u << 8,
    kGraphFlagHideXNumbers = 1u << 9,
    kGraphFlagHideXLabel = 1u << 10,
    kGraphFlagHideYTicks = 1u << 11,
    kGraphFlagHideYNumbers = 1u << 12,
    kGraphFlagHideYLabel = 1u << 13,
    kGraphFlagShowStatistics = 1u << 14,    // option group 3 open
    kGraphFlagDrawGrid = 1u << 15,
    kGraphFlagIgnorePrefsGrid = 1u << 16,   // the grid bit is the graph's own
    kGraphFlagDrawAllEvents = 1u << 17
};

// Where styles and colours come from.
enum GraphPrefsSpecification : UInt8 {
    kGraphPrefsOwnValues = 0,
    kGraphPrefsGraphPreferences = 1,
    kGraphPrefsLayoutPreferences = 2
};
