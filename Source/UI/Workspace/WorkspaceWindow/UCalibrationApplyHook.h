#pragma once
// How a calibration standard chosen from the derived-parameters menu reaches
// the samples of an outline pane. The workspace window installs it once.
#include "Platform/Toolbox/MacTypes.h"

class FCalibrationMgr;
class FAnalysisNode;
class TwistWidget;

// Installs ApplyCalibrationStandardToOutline as the calibration manager's
// apply hook (idempotent).
void InstallWorkspaceCalibrationHook();

// Gives the calibrated parameter of standard standardIndex (1-based) to the
// sample of node, or, without a node, to the sample of every selected node
// of widget (each sample once); marks the workspace modified when a sample
// was visited. Null widget and node: nothing.
void ApplyCalibrationStandardToOutline(FCalibrationMgr& manager, SInt32 standardIndex, TwistWidget* widget,
                                       FAnalysisNode* node);
