// The workspace's group commands: making groups, choosing the current group,
// finding groups and ordering the groups pane.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/Documents/Workspace/WorkspaceSelection.h"

namespace {

// Makes groups, keeps track of which one is current, and sorts them. A new group comes from the
// group manager, and its node, if it has one, is then inserted into the views. Choosing a group
// passes it to the views, records it as current and narrows the sample view to its list. A group
// about to be deleted must first go through GroupDying, so that the selection and the manager let
// go of it. Dialogs are reached through a replaceable service, and the command table at the end
// connects menu commands to these methods.
constexpr SInt32 kNewGroupUsageCounter = 22;
// A group made from samples is blue, bold and italic.
constexpr RGBColor kSampleListGroupColor = {0, 0, 50000};
constexpr SInt16 kSampleListGroupStyle = 3;

// Dialogs for running without a person: creating does nothing, and sorting answers cancel, so
// SortGroups returns before it touches the order or marks the workspace modified.
class HeadlessGroupDialogs : public IWorkspaceGroupDialogs {
public:
    void RunCreateGroupDialog(FWorkspace*) override {}
    MessageT RunGroupSortDialog(SInt32, MessageT& buttonOn) override
    {
        buttonOn = 0;
        return kGroupSortCancel;
    }
};

}  // namespace

template <>
IWorkspaceGroupDialogs& ServiceSlot<IWorkspaceGroupDialogs>::Default()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static HeadlessGroupDialogs sDefault;
    return sDefault;
}

// ---- making groups ------------------------------------------------------------------------

void FWorkspace::CreateGroup()
{
    if (fSampleWidget == nullptr || fViews->SampleRows() == nullptr) return;
    WorkspaceGroupDialogs::Get().RunCreateGroupDialog(this);
}

FGroup* FWorkspace::CreateNewGroup(SString& name)
{
    // Counted before the check below, so a call that returns null for want of a samples pane still
    // adds to the counter.
    TaskApplicationService::Get().AddUsage(kNewGroupUsageCounter, 1);
    if (fSampleWidget == nullptr || fViews->SampleRows() == nullptr) return nullptr;
    FGroup* group = fGroupMgr->CreateNewGroup(name, this);
    AssertMsg_(group != nullptr, "newGroup");
    // A group without a node is still returned, but nothing is inserted for it.
    if (FGroupNode* node = group->GetNode()) fViews->InsertNode(node, nullptr, true);
    return group;
}

// Creates the group first and fills it last. The result is null only when the person was asked for
// a name and declined; an empty sample list still gives a group, with no samples in it.
FGroup* FWorkspace::CreateGroupFromSampleList(FSampleList& samples, SString& name, bool askName)
{
    FGroup* group = fGroupMgr->CreateNewGroup(name, this);
    AssertMsg_(group != nullptr, "newGroup");
    group->SetColor(kSampleListGroupColor);
    group->SetStyle(kSampleListGroupStyle);
    FGroupNode* node = group->GetNode();
    // Asked before samples are added and before the node is inserted, so backing out only has to
    // undo the creation. With no node there is nothing to rename and the given name stands.
    if (askName && node != nullptr && !node->RenameOrCreate(true)) {
        // The selection and the manager must drop the pointer while the group still exists, hence
        // before the node is deleted.
        GroupDying(group);
        // The node owns the group: both go.
        node->Delete();
        return nullptr;
    }
    // The list counts from 1, and null entries are passed over.
    for (SInt32 i = 1; i <= static_cast<SInt32>(samples.GetCount()); ++i)
        if (FSample* sample = samples.Get(i)) group->Add(sample->GetSampleID());
    if (node != nullptr) fViews->InsertNode(node, nullptr, true);
    SetModified(true);
    return group;
}

// Collects the samples behind the selected rows and offers a dated name for the person to change.
void FWorkspace::MakeGroupFromSamples()
{
    FSampleList samples;
    TwistListNode* head = fViews->SampleRows();
    // A row counts through its parent sample, so selecting a row beneath a sample brings in that
    // sample. Rows that are not analysis nodes, or that have no sample, add nothing.
    for (TwistListNode* row = head->FirstSelected(); row != nullptr; row = row->NextSelected(true))
        if (auto* node = dynamic_cast<FAnalysisNode*>(row))
            if (FSample* sample = node->ParentSample()) samples.Add(sample);
    // With no sample found, no group is made and no name is asked for.
    if (samples.GetCount() == 0) return;
    SString name;
    GetNumericDateStr(name);
    name.Append(" Group");
    CreateGroupFromSampleList(samples, name, true);
}

// ---- the current group --------------------------------------------------------------------

void FWorkspace::SetGroup(UInt32 groupID, bool exclusive)
{
    // A null group is not an error here: it is passed on as the current group, and the sample view
    // then falls back to showing everything.
    FGroup* group = fGroupMgr->FindByID(groupID);
    fViews->EnsureGroupSelected(group);
    SetCurrentGroup(group);
    FSampleList* list = group != nullptr ? group->GetSampleList() : nullptr;
    if (fSampleMgr != nullptr) {
        if (list != nullptr) {
            fSampleMgr->PutInSampleView(list, exclusive);
            // Has to follow the change of view, because which samples are invisible depends on the
            // list just put in.
            fSampleMgr->UnselectInvisibleSamples();
        } else {
            // Without a group to show, every sample is shown.
            fSampleMgr->PutAllInSampleView(true);
        }
    }
    // The panes are adjusted after the sample view has its new contents, so that they are laid out
    // for those.
    fViews->AdjustSamplesPane();
    fViews->LayoutGroupChanged();
    Refresh();
}

void FWorkspace::AllSamples() { SetGroup(kAllSamplesGroupID, true); }

FGroup* FWorkspace::GetGroupByName(SString& name) { return fGroupMgr->FindByName(name); }

FGroup* FWorkspace::GetAllSamplesGroup() { return fGroupMgr->AllSamplesGroup(); }

// Only detaches the group and frees nothing; the caller deletes it afterwards, as
// CreateGroupFromSampleList does through the node.
void FWorkspace::GroupDying(FGroup* group)
{
    AssertMsg_(fGroupMgr != nullptr, "fGroupMgr");
    fSelection->GroupDying(group);
    fGroupMgr->TakeOut(group);
}

void FWorkspace::OpenGroupPlots(GraphSpec* spec, TwistListNode* node, bool noAsk)
{
    AssertMsg_(fGroupWidget != nullptr, "fGroupWidget");
    // Without a current group the request is dropped silently.
    if (FGroup* group = GetCurrentGroup()) group->OpenGroupPlots(spec, node, noAsk);
}

void FWorkspace::RemoveSampleFromActiveGroups(SampleIDT id, UInt32& outCount)
{
    fViews->RemoveSampleFromActiveGroups(id, outCount);
    Refresh();
}

// ---- the order of the groups pane -----------------------------------------------------------

void FWorkspace::SortGroups()
{
    MessageT on = 0;
    // Two answers come back: the result tells how the dialog was closed, and the second argument
    // tells which sort button was on.
    const MessageT hit = WorkspaceGroupDialogs::Get().RunGroupSortDialog(fGroupMgr->GetSortOrder(), on);
    if (hit != kGroupSortOkay) return;
    // Sorting by name is the fallback, so a button value of 0 or one not tested below also gives
    // name order.
    SInt32 order = kGroupSortByName;
    if (on == kGroupSortByNumberButton)
        order = kGroupSortBySampleCount;
    else if (on == kGroupSortByStyleButton)
        order = kGroupSortByTextStyle;
    fGroupMgr->SetSortOrder(order);
    Refresh();
    SetModified(true);
}

// ---- the group commands ---------------------------------------------------------------------------

void RegisterWorkspaceGroupCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    constexpr CommandT kGroupOnly = 2020;
    constexpr CommandT kCreateGroup = 6001;
    constexpr CommandT kGroupFromSamples = 6008;
    // Recalculation by the groups pane; clearing first with the option key
    // and for 'CRcl'.
    constexpr WorkspaceCommandAction recalculate = [](Call& c) {
        // 'CRcl' clears every time, while 'Rcal' and 'RClc' clear only with the option key held.
        bool clearFirst = c.option || c.command == 'CRcl';
        // The flag is passed by address and is a local, so the pointer is good only during this
        // call.
        return c.Other(c.GroupsPane(), &clearFirst);
    };
    table.Add(kCreateGroup, [](Status& c) { return c.Enable(c.HasTarget()); }, [](Call& c) {
        c.workspace.CreateGroup();
        return true;
    });
    table.Add(kGroupFromSamples, [](Status& c) { return c.Enable(c.s.sampleSelection); }, [](Call& c) {
        c.workspace.MakeGroupFromSamples();
        return true;
    });
    table.Add('DupG', Status::Always, [](Call& c) {
        if (FGroupMgr* groups = c.workspace.GetGroupMgr()) groups->DuplicateCurrentGroup();
        return true;
    });
    table.Add('GSrt', [](Status& c) { return c.Enable(c.HasTarget()); }, [](Call& c) {
        c.workspace.SortGroups();
        return true;
    });
    // Has a status rule but no action of its own; the rule depends on a group being selected.
    table.Add(kGroupOnly, [](Status& c) { return c.OffUnless(c.s.groupSelection); }, nullptr);
    table.Add('RClc', nullptr, recalculate);
    table.Add({'Rcal', 'CRcl'}, Status::WhileThere, recalculate);
}
