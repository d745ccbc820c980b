#pragma once
// The parameter subsystem's dialogs as the workspace reaches them: the
// derive-parameters dialog and the manual transformation editor. Until they
// exist the headless default answers unavailable and runs nothing.
#include "Platform/Framework/UServices.h"

class FAnalysisNode;
class FSample;
class FWorkspace;

class IParameterDialogs {
public:
    enum Feature { kDeriveParameters, kTransformEditor };
    virtual ~IParameterDialogs() = default;

    virtual bool IsAvailable(Feature feature) = 0;
    // Runs the dialog; its parameters go to the node's samples.
    virtual void RunDeriveParameters(FWorkspace* workspace, FAnalysisNode* node) = 0;
    virtual void RunTransformEditor(FWorkspace* workspace, FSample* sample) = 0;
};
using ParameterDialogs = ServiceSlot<IParameterDialogs>;

class HeadlessParameterDialogs : public IParameterDialogs {
public:
    bool IsAvailable(Feature) override { return false; }
    void RunDeriveParameters(FWorkspace*, FAnalysisNode*) override {}
    void RunTransformEditor(FWorkspace*, FSample*) override {}
};
