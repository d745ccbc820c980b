// Stand-in for the tethering dialog, which the gate menu's "Tether gate..."
// opens: the gate pane's tethering belongs with the quadrant and tether
// tools, and this definition goes when that one is in.
#include "Source/GraphWindow/GatingLayerSupport/GatePane.h"

void GatePane::TetherGates(ObPolygon*) {}
