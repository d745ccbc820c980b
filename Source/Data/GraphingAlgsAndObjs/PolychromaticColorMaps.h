#pragma once
// The colour maps of a polychromatic plot: per colour channel, the
// intensity of each display value, spread by the channel's scaling kind
// over its parameter's distribution in the plot's source population.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SMatrix.h"

class FSample;
class GParameter;
class GraphSpec;

// Scaling kinds of a colour channel (PCPlotParameter::scalingType): odd the
// forward form of a spreading method, even its reverse.
enum : SInt32 {
    kPCScalingUnused = 0,
    kPCScalingPercentile = 1,
    kPCScalingPercentileReversed = 2,
    kPCScalingUniform = 3,
    kPCScalingUniformReversed = 4,
    kPCScalingClustered = 5,
    kPCScalingClusteredReversed = 6
};

// Writes row c (0 red, 1 green, 2 blue) of maps, the intensity 0..65535
// of that component for display values 0..255, for every channel with a
// parameter of the sample and a kind from 1 to 6; other rows are left as
// they are. parms (three entries) receives each channel's parameter, null
// when unused or not in the sample. The spread of the intensities follows
// each parameter's distribution in the settings' source population.
void GeneratePolychromaticColorMaps(GraphSpec* spec, FSample* sample, SMatrix<unsigned short>& maps,
                                    GParameter** parms);
