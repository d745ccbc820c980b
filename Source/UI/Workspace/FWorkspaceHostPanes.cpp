// The workspace as host of its analysis tree: what the tree asks of the
// outline panes.
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Workspace/FWorkspace.h"

bool FWorkspace::DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, FGroup* group)
{
    FSampleTwistWidget* pane = GetSampleWidget();
    if (pane == nullptr) return false;
    pane->DropNodeOntoNode(source, target, flags, group);
    return true;
}

bool FWorkspace::DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags)
{
    FGroupTwistWidget* pane = GetGroupWidget();
    if (pane == nullptr) return false;
    pane->DropNodeOntoNode(source, target, flags);
    return true;
}
