#pragma once
// The proliferation node's statistics as the window's table shows them.
class FProlifNode;
class SString;

// out receives the statistics text of the node's fit, lines ended by CR,
// numbers in the significant figures now in force; false (out empty) when
// the fit has no peaks.
bool ProlifStatisticsText(FProlifNode& node, SString& out);
