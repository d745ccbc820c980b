#pragma once
// The gate commands that ask a person. Each gate kind's dialog lives with the
// windows (Source/UI/Gates), which install their answers at start-up; without
// them (a tool, the model tested alone) the commands do nothing.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FPopulationNode;
class GParameter;
class PicList;
class TwistWidget;

class IGateDialogs {
public:
    virtual ~IGateDialogs() = default;
    virtual void EditBooleanGate(FAnalysisNode* node, bool edit) = 0;
    virtual void CombineBooleanGates(TwistWidget* outline) = 0;
    virtual void EditDownSampleGate(FAnalysisNode* node, bool edit) = 0;
    virtual void EditEventNumberGate(FAnalysisNode* node, bool edit) = 0;
    virtual void AskForListValueGate(FAnalysisNode* node) = 0;
    virtual void CreateBackgroundGates(FAnalysisNode* node) = 0;
    // The picture the background dialog shows; the caller's.
    virtual PicList* BackgroundHistogram(FPopulationNode* node, GParameter* parameter, RGBColor& colour) = 0;
};
using GateDialogs = ServiceSlot<IGateDialogs>;
