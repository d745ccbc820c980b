// The workspace as the host of its analysis tree: each answer is the
// workspace's own.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"

// Forwards the analysis tree's requests to the workspace methods that do the work, so the tree can
// depend on this set of calls while the state stays with the workspace. Group editing goes to the
// dialog service, and the two pane calls go to the views, which may be absent.
GenericPreferences* FWorkspace::AnalysisPreferences() const { return WorkspacePreferences(); }
FSampleMgr* FWorkspace::SampleManager() const { return GetSampleMgr(); }
FGroupMgr* FWorkspace::GroupManager() const { return GetGroupMgr(); }
FKeywordList& FWorkspace::Keywords() { return GetKeywordList(); }
FSample* FWorkspace::SampleByID(SampleIDT id) const { return FindSampleByID(id); }
FGroup* FWorkspace::CurrentGroup() const { return GetCurrentGroup(); }
void FWorkspace::ChangeCurrentGroup(FGroup* group) { SetCurrentGroup(group); }
UInt32 FWorkspace::CreationStamp() const { return GetCreationTime(); }
bool FWorkspace::IsBeingRead() const { return IsReading(); }
bool FWorkspace::IsBeingClosed() const { return IsClosing(); }
// Works one way: a node can mark the workspace modified through this call but cannot clear the
// mark.
void FWorkspace::MarkModified() { SetModified(true); }
void FWorkspace::RedrawWindow() { Refresh(); }
void FWorkspace::NoteReadingPlace(const char* part, SInt32 number) { NoteReadPlace(part, number); }
void FWorkspace::NoteReadingName(const SString& name) { NoteReadPlaceName(name); }
void FWorkspace::NoteReadingDetail(const char* detail) { NoteReadPlaceDetail(detail); }
void FWorkspace::ShowNode(FAnalysisNode* node, FAnalysisNode* parent, bool groupsPane)
{
    AddNodeElement(node, parent, groupsPane);
}
void FWorkspace::DropNodeLists() { ReleaseNodeLists(); }
void FWorkspace::EditGroup(FGroup* group) { WorkspaceGroupDialogs::Get().RunEditGroupDialog(this, group); }
// Null when there are no views, so callers have to test the result before walking the rows, as
// SamplesInPaneOrder does.
TwistListRootNode* FWorkspace::SamplesPaneRoot() { return fViews != nullptr ? fViews->SampleRows() : nullptr; }
void FWorkspace::AdjustPaneImage(bool groupsPane)
{
    // Nodes may ask for this while no views exist; the request is then simply ignored.
    if (fViews == nullptr) return;
    if (groupsPane)
        fViews->AdjustGroupsPane();
    else
        fViews->AdjustSamplesPane();
}
