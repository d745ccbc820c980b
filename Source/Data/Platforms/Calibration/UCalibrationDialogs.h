#pragma once
// Defining a calibration from the workspace: the dialog that picks the
// parameter and the way (peaks of a population or typed known points). The
// application installs the dialogs; without a screen there are none and the
// workspace's command stays disabled.
#include "Platform/Framework/UServices.h"

class FAnalysisNode;
class FSample;

class ICalibrationDialogs {
public:
    virtual ~ICalibrationDialogs() = default;
    virtual bool IsAvailable() = 0;
    // Asks for the parameter and the way, then runs it on sample; node is
    // the selected analysis node whose population gives the peaks.
    virtual void DefineCalibration(FSample& sample, FAnalysisNode* node) = 0;
};
using CalibrationDialogs = ServiceSlot<ICalibrationDialogs>;

class HeadlessCalibrationDialogs : public ICalibrationDialogs {
public:
    bool IsAvailable() override { return false; }
    void DefineCalibration(FSample&, FAnalysisNode*) override {}
};
