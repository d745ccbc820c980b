#pragma once
// The dialogs that define a calibration: choosing the parameter and the way
// (1200), typing known points (1201) and entering the calibrated values of
// a population's peaks over its histogram (1202). Each runs modally and
// ends, when the person finishes, in a named standard and the sample's
// calibrated parameter.
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FSample;

constexpr ResIDT kCalibrationChoiceDialog = 1200;
constexpr ResIDT kCalibrationManualDialog = 1201;
constexpr ResIDT kCalibrationPeaksDialog = 1202;

// Asks for the parameter and the way, then runs the chosen dialog.
void DefineCalibration(FSample& sample, FAnalysisNode* node);
// From the peaks of node's population (node or its first population
// ancestor); true when a standard was stored.
bool DefineNodeCalibration(FSample& sample, FAnalysisNode* node, SInt16 parameterIndex);
// From typed known points; true when a standard was stored.
bool DefineManualCalibration(FSample& sample, SInt16 parameterIndex);

// Installs these dialogs as the workspace's way to define calibrations.
void InstallCalibrationDialogs();
