// The workspace's side of drags, drops and the node clipboard: its two
// outline panes carry out their waiting drops in order, drop their node
// lists together, and take Copy and Paste for the pane selected last.
#include "Source/Workspace/FWorkspace.h"

#include "Platform/PowerPlant/PP_Types.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Workspace/Nodes/SNodeList.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

void FWorkspace::CheckForDrops()
{
    // The table editor will run its own after the layout editor's.
    if (fGroupWidget != nullptr) fGroupWidget->CheckForDrops();
    if (fSampleWidget != nullptr) fSampleWidget->CheckForDrops();
    if (fLayoutEditor != nullptr) fLayoutEditor->CheckForDrops();
}

void FWorkspace::StartWorkspaceDrag()
{
    if (fGroupWidget != nullptr) fGroupWidget->SetBeenInside(false);
}

void FWorkspace::ReleaseNodeLists()
{
    if (fGroupWidget != nullptr) fGroupWidget->ReleaseNodeList();
    if (fSampleWidget != nullptr) fSampleWidget->ReleaseNodeList();
}

bool FWorkspace::IsNodeClipboardCommand(CommandT command)
{
    switch (command) {
    case cmd_Copy:
    case 'CpyC':
    case 'CpyA':
    case 'CpyF':
    case cmd_Paste:
        return true;
    default:
        return false;
    }
}

bool FWorkspace::NodeClipboardCommandAvailable(CommandT command)
{
    if (command == cmd_Paste) return gScrapNodeList != nullptr && gScrapNodeList->GetCount() > 0;
    return IsNodeClipboardCommand(command);
}

bool FWorkspace::ObeyNodeClipboardCommand(CommandT command)
{
    TwistWidget* pane = fLastSelectedWidget;
    if (pane != static_cast<TwistWidget*>(fGroupWidget) && pane != static_cast<TwistWidget*>(fSampleWidget))
        pane = fSampleWidget;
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

void FWorkspace::DetachDropsAndClipboard()
{
    // The copies stand for this workspace's nodes; a later paste finds none.
    if (gScrapNodeList != nullptr && gScrapNodeList->GetWorkspace() == this) SNodeList::PurgeScrapNodeList();
    if (fGroupWidget != nullptr) {
        fGroupWidget->ReleaseNodeList();
        fGroupWidget->ForgetDrops();
    }
    if (fSampleWidget != nullptr) {
        fSampleWidget->ReleaseNodeList();
        fSampleWidget->ForgetDrops();
    }
}
