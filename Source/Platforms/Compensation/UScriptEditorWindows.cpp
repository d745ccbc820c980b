/*
 * Passes each request of the compensation windows on to the script or editor object it concerns,
 * doing nothing when that object is null. InstallScriptEditorWindows must run before these answers
 * are used.
 */
#include "Source/Platforms/Compensation/UScriptEditorWindows.h"

#include "Source/Platforms/Compensation/DeCompensator.h"
#include "Source/Platforms/Compensation/FAutoCompensation.h"

void ScriptEditorCompensationWindows::EditScripts(FAutoCompensation* scripts)
{
    if (scripts != nullptr) scripts->EditScript();
}

SInt32 ScriptEditorCompensationWindows::RunAllScripts(FAutoCompensation* scripts)
{
    return scripts != nullptr ? scripts->RunAllScripts() : 0;
}

// The caller holds the new editor until it gives it to DeleteMatrixEditor. Without a workspace the
// result is null.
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
    // Static because Install receives its address, which must stay valid after this function
    // returns.
    static ScriptEditorCompensationWindows sWindows;
    CompensationWindows::Install(&sWindows);
}
