#pragma once
// The proliferation node's statistics as the window's table shows them.
#include "Platform/Toolbox/MacTypes.h"

class FProlifNode;
class SString;
struct RGBColor;

// out receives the statistics text of the node's fit, lines ended by CR,
// numbers in the significant figures now in force; false (out empty) when
// the fit has no peaks.
bool ProlifStatisticsText(FProlifNode& node, SString& out);

// The generation numbers of the node's fit along the top of a graph width
// pixels wide, centred on their peaks over a band painted in back (no band
// when back is the no-fill colour).
void ProlifDrawGenerationLabels(FProlifNode& node, SInt32 width, const RGBColor& back);
