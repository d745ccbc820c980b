#include "Source/Platforms/Compensation/UScriptEditorWindows.h"

#include "Source/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Platforms/Compensation/FCompWizard.h"

void ScriptEditorCompensationWindows::EditScripts(FAutoCompensation* scripts)
{
    if (scripts != nullptr) scripts->EditScript();
}

void ScriptEditorCompensationWindows::OpenCompWizard(FWorkspace* workspace,
                                                     const std::vector<FSampleNode*>& sampleNodes)
{
    if (workspace == nullptr) return;
    TSArray<FSampleNode*> nodes;
    for (FSampleNode* node : sampleNodes) nodes.InsertItem(nodes.GetCount(), node);
    new FCompWizard(workspace, nodes);
}

void InstallScriptEditorWindows()
{
    static ScriptEditorCompensationWindows sWindows;
    CompensationWindows::Install(&sWindows);
}
