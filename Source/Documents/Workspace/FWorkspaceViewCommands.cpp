// The workspace's commands and notices that its panes and editors carry
// out: each is handed to its views, which do nothing without them.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/PowerPlant/PP_Types.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"

void FWorkspace::LayoutStatisticChanged(FSampleNode* node) { fViews->LayoutStatisticChanged(node); }

void FWorkspace::LayoutCompensationChanged(FSample* sample) { fViews->LayoutCompensationChanged(sample); }

void FWorkspace::LayoutForcePlaceHolders() { fViews->LayoutForcePlaceHolders(); }

void FWorkspace::GroupsChangedForLayouts() { fViews->LayoutGroupChanged(); }

void FWorkspace::NodesAddedToWS() { fViews->LayoutNodesAdded(); }

void FWorkspace::ShowStatistics()
{
    fShowingStats = !fShowingStats;
    fViews->ShowStatisticRows();
}

void FWorkspace::Rename() { fViews->Rename(); }

void FWorkspace::Clone() { fViews->Clone(); }

void FWorkspace::Export() { fViews->Export(); }

void FWorkspace::ScrollWheel(SInt32 delta, bool horizontal) { fViews->ScrollWheel(delta, horizontal); }

bool FWorkspace::DoPrint() { return fViews->DoPrint(); }

void FWorkspace::AddKeywordToList() { fViews->AddKeywordToList(); }

void FWorkspace::CopySamplesAsList() { fViews->CopySamplesAsList(); }

void FWorkspace::CheckForDrops() { fViews->CheckForDrops(); }

void FWorkspace::StartWorkspaceDrag() { fViews->StartWorkspaceDrag(); }

void FWorkspace::ReleaseNodeLists() { fViews->ReleaseNodeLists(); }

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

bool FWorkspace::ObeyNodeClipboardCommand(CommandT command) { return fViews->ObeyNodeClipboardCommand(command); }

void FWorkspace::DetachDropsAndClipboard()
{
    // The copies stand for this workspace's nodes; a later paste finds none.
    if (gScrapNodeList != nullptr && gScrapNodeList->GetWorkspace() == this) SNodeList::PurgeScrapNodeList();
    fViews->ForgetDrops();
}

bool FWorkspace::DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, FGroup* group)
{
    return fViews->DropThroughSamplesPane(source, target, flags, group);
}

bool FWorkspace::DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags)
{
    return fViews->DropThroughGroupsPane(source, target, flags);
}
