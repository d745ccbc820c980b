#pragma once
// The compensation subsystem's windows as the workspace reaches them: the
// compensation window of a sample, the compensation wizard, the matrix
// editor and the automatic-compensation scripts' editor and runner. Until
// those windows exist the headless default has none: each feature answers
// unavailable (the workspace disables its command) and asking for it does
// nothing.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class DeCompensator;
class FAnalysisNode;
class FAutoCompensation;
class FSample;
class FSampleNode;
class FWorkspace;
class LWindow;
class SString;
class TwistWidget;

class ICompensationWindows {
public:
    enum Feature { kCompensationWindow, kCompensationWizard, kMatrixEditor, kScriptEditor, kScriptRunner };
    virtual ~ICompensationWindows() = default;

    virtual bool IsAvailable(Feature feature) = 0;
    // A new compensation window of the workspace holding the sample; null
    // when none was made.
    virtual LWindow* NewCompWindow(FWorkspace* workspace, FSample* sample) = 0;
    // The wizard on the sample nodes, in order; it owns itself.
    virtual void OpenCompWizard(FWorkspace* workspace, const std::vector<FSampleNode*>& sampleNodes) = 0;
    // The matrix editor: made for a sample, run modally, brought forward
    // while it runs, and destroyed by the caller's request.
    virtual DeCompensator* NewMatrixEditor(FWorkspace* workspace, FSample* sample) = 0;
    virtual void RunMatrixEditor(DeCompensator* editor) = 0;
    virtual void ActivateMatrixEditor(DeCompensator* editor) = 0;
    virtual void DeleteMatrixEditor(DeCompensator* editor) = 0;
    // Every stored script run on the workspace's samples; its result.
    virtual SInt32 RunAllScripts(FAutoCompensation* scripts) = 0;
    virtual void EditScripts(FAutoCompensation* scripts) = 0;
};
using CompensationWindows = ServiceSlot<ICompensationWindows>;

// A matrix command of the compensation menu carried out through the samples'
// outline pane (FCalcDimMgr::ObeyCompCommand). Without the pane's answer
// installed no widget takes it: false.
class ICompMatrixCommand {
public:
    virtual ~ICompMatrixCommand() = default;
    // Applies matrix id (its stored text) through the widget to the node's
    // sample, or without a node to the selected samples, then marks the
    // workspace modified; false when the widget is no samples' pane.
    virtual bool Apply(FWorkspace* workspace, TwistWidget* widget, SInt32 id, const SString& text,
                       FAnalysisNode* node) = 0;
};
using CompMatrixCommand = ServiceSlot<ICompMatrixCommand>;

class HeadlessCompensationWindows : public ICompensationWindows {
public:
    bool IsAvailable(Feature) override { return false; }
    LWindow* NewCompWindow(FWorkspace*, FSample*) override { return nullptr; }
    void OpenCompWizard(FWorkspace*, const std::vector<FSampleNode*>&) override {}
    DeCompensator* NewMatrixEditor(FWorkspace*, FSample*) override { return nullptr; }
    void RunMatrixEditor(DeCompensator*) override {}
    void ActivateMatrixEditor(DeCompensator*) override {}
    void DeleteMatrixEditor(DeCompensator*) override {}
    SInt32 RunAllScripts(FAutoCompensation*) override { return 0; }
    void EditScripts(FAutoCompensation*) override {}
};
