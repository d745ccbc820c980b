#pragma once
// The compensation windows as far as they exist: the script editor. Every
// other feature still answers unavailable.
#include "Source/Platforms/Compensation/UCompensationWindows.h"

class ScriptEditorCompensationWindows : public HeadlessCompensationWindows {
public:
    bool IsAvailable(Feature feature) override { return feature == kScriptEditor || feature == kCompensationWizard; }
    void EditScripts(FAutoCompensation* scripts) override;
    // The compensation wizard on the nodes; it deletes itself.
    void OpenCompWizard(FWorkspace* workspace, const std::vector<FSampleNode*>& sampleNodes) override;
};

// Installs the service above (the application does at start-up).
void InstallScriptEditorWindows();
