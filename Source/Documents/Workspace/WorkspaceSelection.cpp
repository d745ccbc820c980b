// The selection of one workspace: the summary the command states are
// computed from, the current group and the pane selected in last, and the
// workspace's selection methods, which forward here.
#include "Source/Documents/Workspace/WorkspaceSelection.h"

#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"

#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

namespace {

// Sample rows and gated populations (a group's row is not one).
bool IsPopulation(FAnalysisNode* node)
{
    // The null test comes first, so a missing row counts as no population instead of being read.
    return node != nullptr && (node->GetType() == kSampleNode || node->GetType() == kPopulationNode);
}

// Accepts null: dynamic_cast of null gives null, and the && then stops before node is read.
// Summarize relies on this when it passes a first row that may be missing. The type test comes on
// top of the cast, so a node of a class derived from FPopulationNode that reports another type
// yields no gate.
FGate* GateOf(FAnalysisNode* node)
{
    auto* population = dynamic_cast<FPopulationNode*>(node);
    return population != nullptr && node->GetType() == kPopulationNode ? population->GetGate() : nullptr;
}

}  // namespace

// ---- the summary ----------------------------------------------------------------------------------

void WorkspaceSelection::Summarize()
{
    // Returning here leaves the previous summary as it was; it is not cleared.
    if (fWorkspace.IsClosing()) return;
    IWorkspaceViews& views = fWorkspace.GetViews();
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    // The facts gather in a local that starts from its defaults and replaces fSummary in one
    // assignment at the end, so no flag of an earlier selection lingers.
    WorkspaceSelectionSummary s;
    s.windowActive = service.IsWindowActive(&fWorkspace);
    // Without an active window no pane counts as on duty: both duty flags are false, and no target
    // or first row is taken.
    TwistWidget* onDuty = s.windowActive ? service.OnDutyPane(&fWorkspace) : nullptr;
    TwistWidget* samplesPane = views.SamplesPane();
    TwistWidget* groupsPane = views.GroupsPane();
    s.samplesOnDuty = onDuty != nullptr && onDuty == samplesPane;
    s.groupsOnDuty = onDuty != nullptr && onDuty == groupsPane;

    TSArray<FAnalysisNode*> samplesSelected;
    TSArray<FAnalysisNode*> groupsSelected;
    // Both panes are read whichever is on duty, because samplesHaveSelection and
    // groupsHaveSelection are told for each of them.
    if (samplesPane != nullptr) views.GetSelectedSampleNodes(samplesSelected);
    if (groupsPane != nullptr) views.GetSelectedGroupNodes(groupsSelected);
    TSArray<FAnalysisNode*>* selected = nullptr;
    if (s.samplesOnDuty) {
        s.target = samplesPane;
        selected = &samplesSelected;
    } else if (s.groupsOnDuty) {
        s.target = groupsPane;
        selected = &groupsSelected;
    }
    // second serves as the sign of a multiple selection: singleSelection and severalPopulations
    // below test it against null.
    if (selected != nullptr && selected->GetCount() > 0) {
        s.first = (*selected)[0];
        if (selected->GetCount() > 1) s.second = (*selected)[1];
    }
    s.samplesHaveSelection = samplesSelected.GetCount() > 0;
    s.groupsHaveSelection = groupsSelected.GetCount() > 0;
    s.sampleSelection = s.samplesOnDuty && s.samplesHaveSelection;
    s.groupSelection = s.groupsOnDuty && s.groupsHaveSelection;
    if (s.first != nullptr && selected != nullptr) {
        SInt32 populations = 0;
        // Goes through all selected rows of the pane on duty, not just the first. A sample row and
        // a gated population together give populations = 2, so severalPopulations is true; a
        // sample row with a statistic gives 1, so it stays false, while analysisSelected is set by
        // the statistic.
        for (SInt32 i = 0; i < selected->GetCount(); ++i) {
            FAnalysisNode* node = (*selected)[i];
            if (GateOf(node) != nullptr) s.gateSelected = true;
            const UInt32 type = node->GetType();
            if (type != kSampleNode && type != kGroupNode) s.analysisSelected = true;
            if (IsPopulation(node)) {
                s.populationSelected = true;
                ++populations;
            }
        }
        s.severalPopulations = s.second != nullptr && populations > 1;
    }
    if (s.groupsOnDuty && fWorkspace.GetGroupWidget() != nullptr) {
        // No group shown in the pane counts as the all-samples group.
        FGroup* current = views.GroupsPaneGroup();
        s.allSamplesCurrent = current == nullptr || current->GetID() == kAllSamplesGroupID;
    }
    s.singleSelection = s.second == nullptr;
    if (s.sampleSelection && s.first != nullptr) s.selectedSample = s.first->ParentSample();
    // Row 0 supplied selectedSample, so the comparison starts at row 1 and a single row passes
    // without a turn of the loop. Rows of samples A, A, B stop at i = 2 with oneSample false.
    if (s.sampleSelection) {
        s.oneSample = true;
        for (SInt32 i = 1; i < samplesSelected.GetCount(); ++i)
            if (samplesSelected[i]->ParentSample() != s.selectedSample) {
                s.oneSample = false;
                break;
            }
    }
    if (s.oneSample && s.first != nullptr) {
        const UInt32 type = s.first->GetType();
        // A range test on the node type constants, both ends included: it depends on their numeric
        // order, so a constant placed between these two counts as a platform too.
        s.platformNode = type >= kKineticsNode && type <= kOverlayNode;
    }
    // Renaming needs exactly one row in the pane on duty. While the all-samples group is current,
    // that row must be a population, and of the platform nodes an overlay alone qualifies: a
    // single kinetics row has platformNode true and another type than kOverlayNode, so it is
    // refused.
    s.renameAllowed = (s.sampleSelection || s.groupSelection) && s.singleSelection &&
                      !(s.allSamplesCurrent && !s.populationSelected) &&
                      (!s.platformNode || (s.first != nullptr && s.first->GetType() == kOverlayNode));
    // selectedSample is the first row's sample, so with rows of several samples these facts
    // describe that one alone.
    if (s.selectedSample != nullptr) {
        s.backgroundInfo = s.selectedSample->HasBackgroundInfo();
        DerivedParameterManager parms(*s.selectedSample);
        s.tSNEParms = parms.HasParmOfType(kDPtSNE);
        s.pcaParms = parms.HasParmOfType(kDPPCA);
        s.ldaParms = parms.HasParmOfType(kDPLDA);
    }
    // These flags describe the first row's gate, whereas gateSelected is set by a gate in any
    // selected row.
    if (FGate* gate = GateOf(s.first)) {
        s.eventNumberGate = gate->IsEventGate();
        s.booleanGate = gate->IsBooleanGate();
        s.downSampleGate = gate->IsDownSampleGate();
        s.referentialGate = gate->IsReferential();
        s.polyOrTpy4Gate = gate->GetGateType() == 'Tpy4' || gate->GetGateType() == 'Tpol';
    }
    // Asks the first row itself and not selectedSample, which is set for the samples pane alone.
    if (s.first != nullptr && s.first->ParentSample() != nullptr)
        s.indexSortInfo = FEventNumberGate::SampleHasIndexedInfo(s.first->ParentSample());
    s.computed = true;
    fSummary = s;
}

TwistWidget* WorkspaceSelection::AimAtPaneOnDuty()
{
    // Rewrites just the two duty flags and the target; the other facts stay as Summarize last left
    // them.
    IWorkspaceViews& views = fWorkspace.GetViews();
    TwistWidget* onDuty = WorkspaceCommandService::Get().OnDutyPane(&fWorkspace);
    TwistWidget* samplesPane = views.SamplesPane();
    TwistWidget* groupsPane = views.GroupsPane();
    fSummary.samplesOnDuty = onDuty != nullptr && onDuty == samplesPane;
    fSummary.groupsOnDuty = onDuty != nullptr && onDuty == groupsPane;
    // With neither pane on duty the target is still the samples pane, where Summarize would set
    // none.
    fSummary.target = fSummary.groupsOnDuty ? groupsPane : samplesPane;
    return fSummary.target;
}

// ---- the current group ----------------------------------------------------------------------------

FGroup* WorkspaceSelection::GetCurrentGroup() const
{
    // The fallback is looked up on each call and not stored, so fCurrentGroup stays null until a
    // group is set. Without a group manager the answer is null.
    if (fCurrentGroup != nullptr) return fCurrentGroup;
    FGroupMgr* groups = fWorkspace.GetGroupMgr();
    return groups != nullptr ? groups->AllSamplesGroup() : nullptr;
}

void WorkspaceSelection::SelectOneGroup()
{
    FGroup* all = fWorkspace.GetGroupMgr()->FindByID(kAllSamplesGroupID);
    if (all != nullptr && all->GetNode() != nullptr) all->GetNode()->SetSelected(SInt32(0));
}

void WorkspaceSelection::GroupDying(FGroup* group)
{
    // Compares addresses only and does not touch the group. Afterwards GetCurrentGroup falls back
    // to the all-samples group; the death of another group changes nothing.
    if (fCurrentGroup == group) fCurrentGroup = nullptr;
}

void WorkspaceSelection::PanesDeleted()
{
    // Both are plain pointers that own nothing, so they must be dropped here or later calls would
    // hand out deleted objects.
    fLastSelectedWidget = nullptr;
    fCurrentGroup = nullptr;
}

// ---- the panes' selected rows ---------------------------------------------------------------------

bool WorkspaceSelection::LastSelectedWidgetIsGroup() const
{
    // The null test matters when there is no groups pane: null would equal null, and a workspace
    // nobody has selected in would answer true.
    return fLastSelectedWidget != nullptr && fLastSelectedWidget == fWorkspace.GetViews().GroupsPane();
}

FSampleNode* WorkspaceSelection::FirstSampleNode() const
{
    if (fWorkspace.GetSampleWidget() == nullptr) return nullptr;
    // The cast turns a first row of another kind into null.
    return dynamic_cast<FSampleNode*>(fWorkspace.GetViews().SampleRows()->Child(short(0)));
}

TwistListNode* WorkspaceSelection::FirstSelectedRow(bool groupsPane) const
{
    IWorkspaceViews& views = fWorkspace.GetViews();
    TSArray<FAnalysisNode*> selected;
    if (groupsPane) {
        // The pane is checked before its selection is asked for, as in Summarize; no pane and no
        // selected row both give null.
        if (views.GroupsPane() == nullptr) return nullptr;
        views.GetSelectedGroupNodes(selected);
    } else {
        if (views.SamplesPane() == nullptr) return nullptr;
        views.GetSelectedSampleNodes(selected);
    }
    return selected.GetCount() > 0 ? selected[0] : nullptr;
}

TwistListNode* WorkspaceSelection::FirstSelectedPopulation(bool preferGroups) const
{
    // Both conditions must hold: with preferGroups true but the last selection made in the samples
    // pane, the samples pane answers. Once the groups pane is chosen, an empty selection there
    // gives null and the samples pane is not tried.
    return FirstSelectedRow(preferGroups && LastSelectedWidgetIsGroup());
}

FSample* WorkspaceSelection::FirstSelectedWSSample() const
{
    // FirstSelectedRow returns the general row type, so the cast recovers the analysis node; a
    // null row passes through it as null.
    auto* node = dynamic_cast<FAnalysisNode*>(FirstSelectedRow(false));
    return node != nullptr ? node->ParentSample() : nullptr;
}

// ---- the workspace's selection methods ------------------------------------------------------------

void FWorkspace::PreProcessMenuOptions() { fSelection->Summarize(); }
// The reference is to the stored summary itself, which the next PreProcessMenuOptions overwrites;
// copy it to keep the facts of one moment.
const WorkspaceSelectionSummary& FWorkspace::GetSelectionSummary() const { return fSelection->Summary(); }
FGroup* FWorkspace::GetCurrentGroup() const { return fSelection->GetCurrentGroup(); }
// Passing null makes the all-samples group current again.
void FWorkspace::SetCurrentGroup(FGroup* group) { fSelection->SetCurrentGroup(group); }
void FWorkspace::SelectOneGroup() { fSelection->SelectOneGroup(); }
void FWorkspace::SetLastSelectedWidget(TwistWidget* pane) { fSelection->SetLastSelectedWidget(pane); }
TwistWidget* FWorkspace::GetLastSelectedWidget() const { return fSelection->GetLastSelectedWidget(); }
bool FWorkspace::LastSelectedWidgetIsGroup() const { return fSelection->LastSelectedWidgetIsGroup(); }
FSampleNode* FWorkspace::FirstSampleNode() const { return fSelection->FirstSampleNode(); }
TwistListNode* FWorkspace::FirstSelectedPopulation(bool preferGroups) const
{
    return fSelection->FirstSelectedPopulation(preferGroups);
}
FSample* FWorkspace::FirstSelectedWSSample() const { return fSelection->FirstSelectedWSSample(); }
