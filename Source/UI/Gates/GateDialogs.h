#pragma once
// The gate kinds' dialogs, one file each beside this, and the service through
// which the gate commands reach them (InstallGateDialogs, at start-up).
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FPopulationNode;
class GParameter;
class PicList;
class TwistWidget;

void RunBooleanGateDialog(FAnalysisNode* node, bool edit);
void RunBooleanGateArrayDialog(TwistWidget* outline);
void RunDownSampleGateDialog(FAnalysisNode* node, bool edit);
void RunEventNumberGateDialog(FAnalysisNode* node, bool edit);
void RunListValueGateDialog(FAnalysisNode* node);
void RunBackgroundGateDialog(FAnalysisNode* node);
PicList* BackgroundGateHistogram(FPopulationNode* node, GParameter* parameter, RGBColor& colour);

void InstallGateDialogs();
