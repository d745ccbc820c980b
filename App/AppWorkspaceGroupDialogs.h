#pragma once
// The group dialogs of the running program, installed with the workspace
// windows.
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"

class FGroup;

class AppWorkspaceGroupDialogs : public IWorkspaceGroupDialogs {
public:
    // The group definition dialog for a new group; the group is made,
    // takes in the samples its rule names and becomes the current group.
    void RunCreateGroupDialog(FWorkspace* workspace) override;
    // The same dialog on an existing group (All Samples: its style only).
    void RunEditGroupDialog(FWorkspace* workspace, FGroup* group) override;
    MessageT RunGroupSortDialog(SInt32 current, MessageT& buttonOn) override;

private:
    void RunGroupDefinition(FWorkspace* workspace, FGroup* editing);
};
