/*
 * Forwards each call to one method of the workspace and keeps no state of its own. The functions
 * that take a pointer test it first, while the one that sets the modified flag takes a reference
 * and needs a workspace.
 */
#include "Source/UI/Workspace/WorkspaceAccess.h"

#include "Source/Documents/Workspace/FWorkspace.h"

GenericPreferences* WorkspacePrefsOf(const FWorkspace* workspace)
{
    return workspace != nullptr ? workspace->WorkspacePreferences() : nullptr;
}

FSampleTwistWidget* SampleWidgetOf(const FWorkspace* workspace)
{
    return workspace != nullptr ? workspace->GetSampleWidget() : nullptr;
}

FSplitViewCMgr* ColumnBarOf(const FWorkspace* workspace) { return workspace != nullptr ? workspace->GetCMgr() : nullptr; }

VavArer* NotebookOf(const FWorkspace* workspace) { return workspace != nullptr ? workspace->GetVavArer() : nullptr; }

bool WorkspaceIsModified(FWorkspace* workspace) { return workspace != nullptr && workspace->IsModified(); }

void SetWorkspaceModified(FWorkspace& workspace, bool modified) { workspace.SetModified(modified); }

void SaveWorkspaceUndoStep(FWorkspace* workspace, const char* undoKey, const char* redoKey)
{
    // Without a workspace no step is saved, and the caller isn't told.
    if (workspace != nullptr) workspace->SaveUndoStep(undoKey, redoKey);
}
