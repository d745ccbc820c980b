#pragma once
// The compensation windows as far as they exist: the script editor and
// runner and the matrix editor. Every other feature still answers
// unavailable.
#include "Source/Platforms/Compensation/UCompensationWindows.h"

class ScriptEditorCompensationWindows : public HeadlessCompensationWindows {
public:
    bool IsAvailable(Feature feature) override
    {
        return feature == kScriptEditor || feature == kScriptRunner || feature == kMatrixEditor;
    }
    void EditScripts(FAutoCompensation* scripts) override;
    SInt32 RunAllScripts(FAutoCompensation* scripts) override;
    DeCompensator* NewMatrixEditor(FWorkspace* workspace, FSample* sample) override;
    void RunMatrixEditor(DeCompensator* editor) override;
    void ActivateMatrixEditor(DeCompensator* editor) override;
    void DeleteMatrixEditor(DeCompensator* editor) override;
};

// Installs the service above (the application does at start-up).
void InstallScriptEditorWindows();
