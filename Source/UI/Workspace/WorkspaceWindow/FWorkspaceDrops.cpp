// The workspace's side of drags, drops and the node clipboard: its two
// outline panes carry out their waiting drops in order, drop their node
// lists together, and take Copy and Paste for the pane selected last.
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include "Platform/PowerPlant/PP_Types.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "SClass/SRecListWindow/SRecListDocument.h"

void WorkspaceWindowWork::CheckForDrops(FWorkspace& workspace)
{
    // The table editor will run its own after the layout editor's.
    if (FGroupTwistWidget* groups = workspace.GetGroupWidget()) groups->CheckForDrops();
    if (FSampleTwistWidget* samples = workspace.GetSampleWidget()) samples->CheckForDrops();
    if (SRecListDocument* layouts = workspace.GetViews().LayoutDocument()) layouts->PostCheckForDrops();
}

void WorkspaceWindowWork::StartWorkspaceDrag(FWorkspace& workspace)
{
    if (FGroupTwistWidget* groups = workspace.GetGroupWidget()) groups->SetBeenInside(false);
}

void WorkspaceWindowWork::ReleaseNodeLists(FWorkspace& workspace)
{
    if (FGroupTwistWidget* groups = workspace.GetGroupWidget()) groups->ReleaseNodeList();
    if (FSampleTwistWidget* samples = workspace.GetSampleWidget()) samples->ReleaseNodeList();
}

bool WorkspaceWindowWork::ObeyNodeClipboardCommand(FWorkspace& workspace, CommandT command)
{
    TwistWidget* samples = workspace.GetSampleWidget();
    TwistWidget* pane = workspace.GetLastSelectedWidget();
    if (pane != static_cast<TwistWidget*>(workspace.GetGroupWidget()) && pane != samples) pane = samples;
    if (pane == nullptr) return false;
    switch (command) {
    case cmd_Copy: pane->CopyToScrap(false, false); return true;
    case 'CpyC': pane->CopyToScrap(true, false); return true;
    case 'CpyA': pane->CopyToScrap(false, true); return true;
    case 'CpyF': pane->CopyToScrap(true, true); return true;
    case cmd_Paste: pane->PasteFromScrap(); return true;
    default: return false;
    }
}

void WorkspaceWindowWork::ForgetDrops(FWorkspace& workspace)
{
    if (FGroupTwistWidget* groups = workspace.GetGroupWidget()) {
        groups->ReleaseNodeList();
        groups->ForgetDrops();
    }
    if (FSampleTwistWidget* samples = workspace.GetSampleWidget()) {
        samples->ReleaseNodeList();
        samples->ForgetDrops();
    }
}
