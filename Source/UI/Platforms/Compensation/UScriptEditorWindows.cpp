/*
 * Connects the compensation window service to the actual editor, runner and wizard classes. Calls
 * with a null script set, workspace or editor do nothing, or return 0 or null.
 */
#include "Source/UI/Platforms/Compensation/UScriptEditorWindows.h"

#include "Source/UI/Platforms/Compensation/DeCompensator.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

void ScriptEditorCompensationWindows::EditScripts(FAutoCompensation* scripts)
{
    if (scripts != nullptr) scripts->EditScript();
}

void ScriptEditorCompensationWindows::OpenCompWizard(FWorkspace* workspace,
                                                     const std::vector<FSampleNode*>& sampleNodes)
{
    if (workspace == nullptr) return;
    TSArray<FSampleNode*> nodes;
    // Copies the nodes in order into the array type that the wizard takes.
    for (FSampleNode* node : sampleNodes) nodes.InsertItem(nodes.GetCount(), node);
    new FCompWizard(workspace, nodes);
}

SInt32 ScriptEditorCompensationWindows::RunAllScripts(FAutoCompensation* scripts)
{
    return scripts != nullptr ? scripts->RunAllScripts() : 0;
}

// The sample is passed on unchecked; only the workspace is required. The caller holds the editor
// until it gives it back through DeleteMatrixEditor.
DeCompensator* ScriptEditorCompensationWindows::NewMatrixEditor(FWorkspace* workspace, FSample* sample)
{
    return workspace != nullptr ? new DeCompensator(workspace, sample) : nullptr;
}

void ScriptEditorCompensationWindows::RunMatrixEditor(DeCompensator* editor)
{
    if (editor != nullptr) editor->DoDialog();
}

void ScriptEditorCompensationWindows::ActivateMatrixEditor(DeCompensator* editor)
{
    if (editor != nullptr) editor->Activate();
}

void ScriptEditorCompensationWindows::DeleteMatrixEditor(DeCompensator* editor) { delete editor; }

void InstallScriptEditorWindows()
{
    // Static, since the installed pointer is used after this function returns.
    static ScriptEditorCompensationWindows sWindows;
    CompensationWindows::Install(&sWindows);
}
