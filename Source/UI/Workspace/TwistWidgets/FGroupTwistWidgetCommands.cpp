// The groups pane's context menu, its deletions and the commands that act on
// the current group's samples.
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include <memory>

// Turns menu picks and workspace commands into work on the current group's samples. A context menu
// choice goes to the workspace as a command number; GroupPaneCommandAvailable and
// ObeyGroupPaneCommand then tie workspace commands to the pane's methods. Those methods find their
// group through GetCurrentGroup, which follows the first selected node, so the selection must be
// right before a command runs. Some pass the whole job to the group, while others walk its members
// and act on each sample. Deletion is the exception: it works from the selected nodes and looks up
// the group of each one.
FGroupNode* GroupPaneGroupNodeOf(TwistListNode* node);

namespace {

constexpr SInt16 kGroupPaneAllSamplesDeleteNotice = 16;
constexpr SInt16 kGroupPaneDeleteGroupConfirm = 19;
constexpr SInt16 kGroupPaneUnifyAllConfirm = 5;
constexpr SInt16 kGroupPaneUnifySelectedConfirm = 6;
constexpr SInt32 kGroupPaneUnifyUsageCounter = 52;
constexpr UInt32 kGroupPaneRecalculatePriority = 1800;
constexpr CommandT kGroupPaneCmdRename = 2019;
constexpr CommandT kGroupPaneCmdNewGroup = 6001;

// One row of the context menu. A row's position links caption and command: menu item n is entry n
// - 1, so rows can be added or moved without other changes here. Command 0 marks a row that sends
// nothing.
struct GroupPaneMenuItem {
    const char* text;
    CommandT command;
};
// The context menu; "-" is a separator.
constexpr GroupPaneMenuItem kGroupPaneMenu[] = {
    {"Edit group", kGroupPaneCmdRename},
    {"Rename group", kGroupPaneCmdRename},
    {"Duplicate group without samples", 'DupG'},
    {"Delete group", 'Dele'},
    {"-", 0},
    {"New group", kGroupPaneCmdNewGroup},
};

// The range test relies on the node type constants from kKineticsNode to kOverlayNode being
// consecutive analysis types; a new type placed between them becomes deletable here without
// further code.
bool GroupPaneIsAnalysisType(UInt32 type)
{
    return type == kPopulationNode || type == kGraphNode || type == kStatisticNode ||
           (type >= kKineticsNode && type <= kOverlayNode);
}

// The group's members that the workspace still holds, in member order.
void GroupPaneMembers(FWorkspace* workspace, FGroup* group, TSArray<FSample*>& out)
{
    // Cleared before the null checks, so a caller without a workspace or group gets an empty list
    // and its loops simply do nothing.
    out.Clear();
    if (workspace == nullptr || group == nullptr) return;
    // Membership is kept as sample ids, and an id the workspace cannot resolve is skipped, so the
    // result can be shorter than GetCount().
    for (SInt32 i = 0; i < group->GetCount(); ++i)
        if (FSample* sample = workspace->FindSampleByID(group->GetMember(i))) out.InsertItem(out.GetCount(), sample);
}

}  // namespace

// ---- the context menu -----------------------------------------------------------------------

void FGroupTwistWidget::DoCommandClick(const SMouseDownEvent& event)
{
    SPaneInfo info;
    info.paneID = 'TmpP';
    info.width = 1;
    info.height = 1;
    info.left = event.whereLocal.h;
    info.top = LocalToImageV(event.whereLocal.v);
    info.superView = this;
    auto popup = std::make_unique<SPopupMenu>(info, msg_Nothing, 174, 0, 0, 0);
    popup->RemoveAll();
    for (const GroupPaneMenuItem& item : kGroupPaneMenu) popup->AppendMenu(SString(item.text), item.command != 0);
    const SInt32 count = static_cast<SInt32>(std::size(kGroupPaneMenu));
    popup->SetMinValue(0);
    popup->SetMaxValue(count);
    popup->PokeValue(0);
    // Tracked at the click whether or not the pane is active, so that the
    // menu opens from a held click too.
    Point where = event.whereLocal;
    // PopUpMenuSelect wants global coordinates with the vertical one first, so the click goes from
    // local to port to global.
    LocalToPortPoint(where);
    PortToGlobalPoint(where);
    const SInt32 result = PopUpMenuSelect(popup->GetMacMenuH(), where.v, where.h, 0);
    // The low word of the result is the item number and the high word the menu id; the low word is
    // 0 when nothing was picked. Item 3, for example, reads entry 2 and sends 'DupG'.
    const SInt32 chosen = static_cast<SInt16>(result & 0xFFFF);
    popup->Hide();
    // The popup is destroyed before the command runs, so nothing the command does can meet a
    // half-finished menu in the pane.
    popup.reset();
    Refresh();
    // Guards the table index: 0 means no choice, and the highest valid item equals the number of
    // rows, since items count from 1.
    if (chosen < 1 || chosen > count) return;
    const CommandT command = kGroupPaneMenu[chosen - 1].command;
    if (command != 0 && fWorkspace != nullptr) fWorkspace->ObeyCommand(command, nullptr);
}

// Only the first selected node is examined. If it is a group node with a group, that one node is
// opened and the flags are not used; in every other case the base class handles the selection with
// both flags.
void FGroupTwistWidget::OpenSelectedElements(bool separate, bool inParent)
{
    TwistListNode* first = fRoot.FirstSelected();
    auto* groupNode = first != nullptr && first->GetType() == kGroupNode ? dynamic_cast<FGroupNode*>(first) : nullptr;
    if (groupNode == nullptr || groupNode->GetGroup() == nullptr || fWorkspace == nullptr) {
        TwistWidget::OpenSelectedElements(separate, inParent);
        return;
    }
    groupNode->Open();
    Refresh();
}

// ---- deletion -------------------------------------------------------------------------------

bool FGroupTwistWidget::ConfirmGroupAnalysisDeletion(bool& keepInAllSamples, bool& keepInFirstSample)
{
    // Both results start false, which is also what kGroupDeleteEverywhere leaves behind: no sample
    // keeps a copy. At most one of them is true on return.
    keepInAllSamples = false;
    keepInFirstSample = false;
    StDialogHandler handler(kGroupAnalysisDeleteDialog, LCommander::GetTopCommander());
    // Nobody can answer without the dialog: nothing is deleted.
    if (handler.GetDialog() == nullptr) return false;
    static const UInt32 kAnswers[] = {kGroupDeleteCancel, kGroupDeleteEverywhere, kGroupDeleteKeepInSamples,
                                      kGroupDeleteKeepInFirst};
    const MessageT answer = DoHelpDialog(SString("html/groupdelete.html"), &handler, kAnswers,
                                         static_cast<SInt16>(std::size(kAnswers)), nullptr);
    if (answer == kGroupDeleteKeepInSamples) keepInAllSamples = true;
    else if (answer == kGroupDeleteKeepInFirst) keepInFirstSample = true;
    // The three deleting answers are listed one by one, so cancel and any unexpected message both
    // count as a refusal.
    return answer == kGroupDeleteEverywhere || answer == kGroupDeleteKeepInSamples ||
           answer == kGroupDeleteKeepInFirst;
}

void FGroupTwistWidget::DeleteSelection(bool confirm)
{
    TwistListNode* first = fRoot.FirstSelected();
    if (first == nullptr) return;
    // These values hold unless the analysis dialog runs, which overwrites both. Deleting without
    // confirmation, or with a group node first in the selection, therefore passes true for both to
    // DeleteNodes.
    bool keepAll = true;
    bool keepFirst = true;
    // One question covers the whole selection, and the first selected node decides which. All
    // Samples in first place ends the command before anything is touched.
    if (confirm && first->GetType() == kGroupNode) {
        auto* groupNode = dynamic_cast<FGroupNode*>(first);
        if (groupNode != nullptr && groupNode->GetGroupID() == kAllSamplesGroupID) {
            Notify(kGroupPaneAllSamplesDeleteNotice, "");
            return;
        }
        if (!ConfirmButtonNames(kGroupPaneDeleteGroupConfirm, "Delete Group", "Cancel", 'Canc')) return;
    } else if (confirm) {
        if (!ConfirmGroupAnalysisDeletion(keepAll, keepFirst)) return;
    }

    TwistListNode* node = first;
    while (node != nullptr) {
        // Taken before the node goes.
        TwistListNode* next = node->NextSelected(false);
        // The type is read again for each node, because the question above looked only at the
        // first one.
        const UInt32 type = node->GetType();
        if (GroupPaneIsAnalysisType(type)) {
            auto* analysis = dynamic_cast<FAnalysisNode*>(node);
            FGroup* group = analysis != nullptr ? analysis->ParentGroup() : nullptr;
            if (group != nullptr) {
                // The group goes first because it is handed the pane's node to work from; the node
                // must still exist at that point and is deleted only afterwards.
                group->DeleteNodes(node, keepAll, keepFirst);
                node->Delete();
                // Selecting the group's own node keeps this group current. With nothing selected,
                // the current group would fall back to All Samples.
                if (FGroupNode* groupNode = group->GetNode()) groupNode->SetSelected(RowOfNode(groupNode));
                SelectionChanged();
            }
        } else if (type == kGroupNode) {
            auto* groupNode = dynamic_cast<FGroupNode*>(node);
            FGroup* group = groupNode != nullptr ? groupNode->GetGroup() : nullptr;
            AssertMsg_(group != nullptr && fWorkspace != nullptr, "false");
            // Tested again here because the check above covers only the first node of a confirmed
            // deletion. All Samples is refused, but the loop goes on with the remaining nodes.
            if (group->GetID() == kAllSamplesGroupID) {
                Notify(kGroupPaneAllSamplesDeleteNotice, "");
            } else {
                // The order matters: the samples leave while the group is intact, the workspace is
                // told while the pointer is still good, and the node goes last. Neither group nor
                // node is used after that.
                group->TakeOutAllSamples();
                fWorkspace->GroupDying(group);
                node->Delete();
                fWorkspace->AllSamples();
            }
        }
        node = next;
    }
    // Done once after the loop, when the final number of rows is known.
    AdjustImageSize();
    if (fWorkspace != nullptr) {
        fWorkspace->Refresh();
        fWorkspace->SetModified(true);
    }
}

// ---- group commands -------------------------------------------------------------------------

void FGroupTwistWidget::Recalculate(bool invalidate)
{
    // The selected nodes belong to the group, so each is matched to its equivalent in every member
    // sample and the task is scheduled there. Two selected analyses and three samples give at most
    // six tasks; a sample without an equivalent is passed over.
    FGroup* group = GetCurrentGroup();
    if (group == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    TSArray<FSample*> samples;
    GroupPaneMembers(fWorkspace, group, samples);
    for (SInt32 s = 0; s < samples.GetCount(); ++s) {
        FSampleNode* sampleNode = samples[s]->GetNode();
        if (sampleNode == nullptr) continue;
        for (SInt32 i = 0; i < selected.GetCount(); ++i) {
            auto* equivalent = dynamic_cast<FAnalysisNode*>(sampleNode->FindEquivalentChild(selected[i]));
            if (equivalent == nullptr) continue;
            // Invalidation comes before scheduling, so the task cannot be queued against results
            // that are about to be discarded.
            if (invalidate) equivalent->InvalidateData(false);
            equivalent->ScheduleTask(kRecalculateTreeTask, kGroupPaneRecalculatePriority);
        }
    }
}

void FGroupTwistWidget::RecalculateAll(bool invalidate)
{
    if (FGroup* group = GetCurrentGroup()) group->RecalculateAll(invalidate);
}

void FGroupTwistWidget::UnifyAnalyses()
{
    // Counted on entry, so a cancelled question or an empty selection is counted too.
    TaskApplicationService::Get().AddUsage(kGroupPaneUnifyUsageCounter, 1);
    FGroup* group = GetCurrentGroup();
    TwistListNode* first = fRoot.FirstSelected();
    if (group == nullptr || first == nullptr) return;
    // With the group's own node first in the selection, the whole tree is unified and the rest of
    // the selection is ignored; otherwise only the selected nodes are.
    if (first == group->GetNode()) {
        if (!ConfirmButtonNames(kGroupPaneUnifyAllConfirm, "Make Identical", "Cancel", 'Canc')) return;
        // The group node and every node of its tree.
        std::vector<TwistListNode*> tree;
        tree.push_back(first);
        // The list grows while it is walked, so size() is read on each pass and nodes are reached
        // by index, since push_back may move the storage. Parents come before their children: a
        // group holding A and B, with A1 under A, gives group, A, B, A1.
        for (size_t i = 0; i < tree.size(); ++i)
            for (TwistListNode* c = tree[i]->Child(0); c != nullptr; c = c->Next(0)) tree.push_back(c);
        for (TwistListNode* node : tree) group->UnifyAnalyses(node);
    } else {
        if (!ConfirmButtonNames(kGroupPaneUnifySelectedConfirm, "Make Identical", "Cancel", 'Canc')) return;
        TSArray<FAnalysisNode*> selected;
        GetSelectedNodes(selected);
        for (SInt32 i = 0; i < selected.GetCount(); ++i) group->UnifyAnalyses(selected[i]);
    }
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

void FGroupTwistWidget::SelectEquivalentNodes()
{
    FSampleTwistWidget* samples = fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr;
    FGroup* group = GetCurrentGroup();
    if (samples == nullptr || group == nullptr) return;
    // The old selection in the samples pane is dropped first, so that only equivalents remain
    // selected at the end.
    samples->GetListHead()->SelectNone();
    TSArray<FAnalysisNode*> selected;
    GetSelectedNodes(selected);
    for (SInt32 i = 0; i < selected.GetCount(); ++i)
        if (selected[i] != group->GetNode()) group->SelectEquivalentNodes(selected[i]);
    // The row numbers are brought up to date once, after all nodes have been marked, and before
    // the pane is resized and redrawn.
    samples->SetSelectedRowNumbers();
    samples->AdjustImageSize();
    samples->Refresh();
    fWorkspace->Refresh();
}

// The source is taken from the samples pane, not from this one: the sample of its first selected
// node supplies the derived parameters that the group copies. With nothing selected there, nothing
// happens.
void FGroupTwistWidget::DeriveParameters(DPType type)
{
    FGroup* group = GetCurrentGroup();
    FSampleTwistWidget* samples = fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr;
    if (group == nullptr || samples == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    samples->GetSelectedNodes(selected);
    if (selected.GetCount() == 0) return;
    if (FSample* sample = selected[0]->ParentSample()) group->CopyDerivedParameters(sample, type);
}

void FGroupTwistWidget::DeleteDerivedParms(TwistListNode*, DPType type)
{
    if (FGroup* group = GetCurrentGroup()) group->DeleteDerivedParms(type);
}

void FGroupTwistWidget::AddCalibratedParameter(SInt32 table, TwistListNode*)
{
    if (FGroup* group = GetCurrentGroup()) group->AddCalibratedParameter(table);
}

void FGroupTwistWidget::DoCompensation(SInt32 matrix, SString& name, TwistListNode*, bool)
{
    if (FGroup* group = GetCurrentGroup()) group->DoCompensation(matrix, name);
}

void FGroupTwistWidget::ApplySampleDefinedComps(TwistListNode*)
{
    if (FGroup* group = GetCurrentGroup()) group->ApplySampleDefinedComps();
}

void FGroupTwistWidget::LoadCompensator(FCalcDimMgr* manager, TwistListNode*)
{
    SString contents;
    if (!FSampleTwistWidget::ReadMatrixFile(contents)) return;
    // A manager passed in wins; the workspace's own is the fallback for a null one.
    FCalcDimMgr* matrices = manager != nullptr ? manager : (fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr);
    if (matrices == nullptr) return;
    bool existed = false;
    const SInt32 id = matrices->Add(contents, existed);
    // Only a positive id is applied. The existed result is not consulted, so a matrix reported as
    // already present is applied in the same way.
    if (id > 0) DoCompensation(id, contents, nullptr, true);
}

void FGroupTwistWidget::RemoveCompensation(TwistListNode*)
{
    TSArray<FSample*> samples;
    GroupPaneMembers(fWorkspace, GetCurrentGroup(), samples);
    // Each sample is invalidated last, once its compensation parameters are gone and its
    // compensator id is 0, so that nothing is recomputed from the old state.
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        samples[i]->RemoveCompensationParms();
        samples[i]->SetCompensatorID(0);
        samples[i]->NewCompInvalidate();
    }
    if (fWorkspace != nullptr) fWorkspace->Refresh();
}

void FGroupTwistWidget::BuildDBTables()
{
    FGroup* group = GetCurrentGroup();
    // A group is required here, unlike in the commands that quietly return without one.
    // GetCurrentGroup gives null only when there is no group manager.
    AssertMsg_(group != nullptr, "group");
    group->BuildDBTables();
}

void FGroupTwistWidget::GetDimensionList(SStringArray& names, SStringArray& labels)
{
    // names and labels run in parallel, entry i of one belonging to entry i of the other, so both
    // are cleared and extended together.
    names.Clear();
    labels.Clear();
    TSArray<FSample*> samples;
    GroupPaneMembers(fWorkspace, GetCurrentGroup(), samples);
    // Each parameter name once, labelled by its stain (or its name).
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        for (SInt16 k = 0; k < samples[i]->GetNParms(); ++k) {
            GParameter* parameter = samples[i]->GetParmNoLoad(k);
            if (parameter == nullptr) continue;
            SString name, label;
            parameter->GetName(name);
            parameter->GetStain(label);
            // The first sample in member order to carry a name decides its label. If sample 1 has
            // FL1 stained CD4 and sample 2 has FL1 stained CD8, the list holds FL1 once, labelled
            // CD4; an FL2 without a stain is labelled FL2.
            if (names.FindIndexOf(name) >= 0) continue;
            *names[SStringArray::NextNewElement] = name;
            *labels[SStringArray::NextNewElement] = label.IsEmpty() ? name : label;
        }
    }
}

void FGroupTwistWidget::ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter,
                                   char* lineEnd, unsigned char format, SInt32 eventCount, bool keepUncompensated,
                                   SStringArray& extra)
{
    if (FGroup* group = GetCurrentGroup())
        group->ExportData(parameters, headerRow, keywords, delimiter, lineEnd, format, eventCount, keepUncompensated,
                          extra);
}

// ---- the workspace's commands on this pane --------------------------------------------------

bool GroupPaneCommandAvailable(FWorkspace* workspace, CommandT command, TwistWidget* onDuty)
{
    // The cases below must match those of ObeyGroupPaneCommand: a command added to one switch and
    // not the other is either offered and not carried out, or carried out without being offered.
    FGroupTwistWidget* pane = workspace != nullptr ? workspace->GetGroupWidget() : nullptr;
    if (pane == nullptr) return false;
    switch (command) {
    // Always the groups pane's, whichever pane is on duty.
    case 16:
    case 'RClc':
    case 'Rcal':
    case 'CRcl':
        return true;
    case kGroupPaneCmdRename:
    case 'Dele':
    case 15:
    case 2017:
    case 2025:
    case 2029:
    case 2030:
    case 2032:
    case 'RemC':
        return onDuty == pane;
    default:
        return false;
    }
}

bool ObeyGroupPaneCommand(FWorkspace* workspace, CommandT command, TwistWidget* target, void* param)
{
    FGroupTwistWidget* pane = workspace != nullptr ? workspace->GetGroupWidget() : nullptr;
    if (pane == nullptr) return false;
    const bool onDuty = target == pane;
    switch (command) {
    case 16:
        pane->SelectGroupSamples();
        return true;
    case 'RClc':
    case 'Rcal':
        // param is read as a pointer to bool when it is not null, so callers of these commands
        // must pass nothing else; null means no invalidation.
        pane->RecalculateAll(param != nullptr && *static_cast<bool*>(param));
        return true;
    case 'CRcl':
        pane->RecalculateAll(true);
        return true;
    default:
        break;
    }
    // Everything below acts on this pane's selection, so it needs the pane as target. Returning
    // false tells the caller that the command was not handled here.
    if (!onDuty) return false;
    switch (command) {
    case kGroupPaneCmdRename:
        WorkspaceWindowWork::RenameSelectedRow(*workspace, pane);
        return true;
    case 'Dele':
        pane->DeleteSelection(true);
        return true;
    case 15:
        // The same deletion as 'Dele' but without a question, so the keep flags stay at their
        // starting values.
        pane->DeleteSelection(false);
        return true;
    case 2017:
        pane->LoadCompensator(workspace->GetCalcDimMgr(), nullptr);
        return true;
    case 2025:
        pane->Recalculate(param != nullptr && *static_cast<bool*>(param));
        return true;
    case 2029:
        pane->Recalculate(true);
        return true;
    case 2030:
        pane->UnifyAnalyses();
        return true;
    case 2032:
        pane->SelectEquivalentNodes();
        return true;
    case 'RemC':
        pane->RemoveCompensation(nullptr);
        return true;
    default:
        return false;
    }
}
