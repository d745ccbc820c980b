#pragma once
// The compensation windows: the script editor and runner, the matrix editor
// and the wizard (the set-up window is layered over this service).
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"

class ScriptEditorCompensationWindows : public HeadlessCompensationWindows {
public:
    void EditScripts(FAutoCompensation* scripts) override;
    // The compensation wizard on the nodes; it deletes itself.
    void OpenCompWizard(FWorkspace* workspace, const std::vector<FSampleNode*>& sampleNodes) override;
    bool IsAvailable(Feature feature) override
    {
        return feature == kScriptEditor || feature == kScriptRunner || feature == kMatrixEditor ||
               feature == kCompensationWizard;
    }
    SInt32 RunAllScripts(FAutoCompensation* scripts) override;
    DeCompensator* NewMatrixEditor(FWorkspace* workspace, FSample* sample) override;
    void RunMatrixEditor(DeCompensator* editor) override;
    void ActivateMatrixEditor(DeCompensator* editor) override;
    void DeleteMatrixEditor(DeCompensator* editor) override;
};

// Installs the service above (the application does at start-up).
void InstallScriptEditorWindows();
