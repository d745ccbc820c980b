// Drops onto the groups pane: a sample joins a group; an analysis dropped on
// a group (or one of its populations) is copied into every sample of it.
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

// Resolves a dragged item to live objects and applies it to a group and, through the group, to its
// samples. HandleDrop adapts the flag word and passes on to HandleGroupDrop, which treats three
// cases in turn: a comparison as target, a sample as dragged item, and any other analysis. The
// last goes through DropNodeOntoNode, which changes the group's tree first and the samples second.
// The flag word travels along the whole path, so a cancellation raised in the first step stops the
// later ones.
FGroupNode* GroupPaneGroupNodeOf(TwistListNode* node);

namespace {

// The same set of types that the pane's deletion accepts; the two tests should change together.
bool GroupDropIsAnalysisType(UInt32 type)
{
    return type == kPopulationNode || type == kGraphNode || type == kStatisticNode ||
           (type >= kKineticsNode && type <= kOverlayNode);
}

}  // namespace

bool FGroupTwistWidget::ItemTypeIsAcceptable(UInt32 draggedType, UInt32 targetType)
{
    // A zero type is refused before any target is looked at.
    if (draggedType == 0) return false;
    if (targetType == kGroupNode && draggedType == kSampleNode) return true;
    // The sample case has been dealt with above, so groups and populations share one rule here. A
    // graph is accepted by both, while an overlay takes populations only.
    if (targetType == kGroupNode || targetType == kPopulationNode) return GroupDropIsAnalysisType(draggedType);
    if (targetType == kOverlayNode) return draggedType == kPopulationNode;
    return false;
}

void FGroupTwistWidget::DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags)
{
    if (source == nullptr || target == nullptr) return;
    // The same-name question is marked as asked with neither rename nor retain chosen, whatever
    // the caller's word held before.
    SetBits(flags, kDropSameNameAsked);
    ClearBits(flags, kDropSameNameRename | kDropSameNameRetain);
    FGroup* group = dynamic_cast<FGroup*>(target->GetGateOwner());
    // The group's copy first; the samples' copies follow from it.
    if (auto* receiver = dynamic_cast<FGroupPopulationNode*>(target))
        receiver->ReceiveDrop(source, flags, group);
    else
        target->ReceiveDrop(source, flags);
    // Checked before the samples are involved: a drop cancelled at the group's copy reaches no
    // sample.
    if (TestBits(flags, kDropCancelled)) return;
    // Set only after the group's own copy has been made, so that ReceiveDrop above does not see it
    // as part of a group application.
    SetBits(flags, kDropGroupApplication);
    AssertMsg_(group != nullptr, "group");
    if (group->ForceMismatch()) SetBits(flags, kDropApplyStainGates | kDropStainQuestionAsked);
    // The samples pane takes its new size once, after the last member's copy.
    StDeferImageSize deferred(fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr);
    group->AddNodesToAllGroupSamples(source, target, flags);
}

void FGroupTwistWidget::HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& dropFlags)
{
    // The word is 32 bits wide wherever it is kept.
    UInt32 flags = static_cast<UInt32>(dropFlags);
    HandleGroupDrop(item, target, flags);
    dropFlags = flags;
}

void FGroupTwistWidget::HandleGroupDrop(const DragInfoRec& item, FAnalysisNode* target, UInt32& flags)
{
    if (target == nullptr) return;
    // Ids, not addresses: whatever died since the drag began resolves to
    // nothing and the drop is refused.
    FWorkspace* from = GetDragWorkspace(item);
    auto* dragged = dynamic_cast<FAnalysisNode*>(GetDragNode(item));
    if (from == nullptr || dragged == nullptr || fWorkspace == nullptr) return;
    AssertMsg_(from->GetGroupMgr() != nullptr, "groupMgr");
    FAnalysisNode* targetNode = target;
    const bool sameWorkspace = from == fWorkspace;

    // Tested before the dragged type, so anything dropped on a comparison ends in this branch, and
    // only a population gets past the casts.
    if (target->GetType() == kComparisonNode) {
        // The dragged population becomes the control, and the changed
        // comparison goes to every sample of the group.
        auto* comparison = dynamic_cast<FComparisonNode*>(target);
        auto* population = dynamic_cast<FPopulationNode*>(dragged);
        AssertMsg_(comparison != nullptr && population != nullptr, "compNode != nil and popNode != nil");
        if (comparison == nullptr || population == nullptr) return;
        comparison->SetControlPopulation(population, true);
        // A fresh word is used for the group's samples; the caller's flags are left as they came.
        UInt32 groupFlags = 0;
        SetDefaultDropControlFlags(groupFlags, fWorkspace);
        SetBits(groupFlags, kDropSameNameAsked | kDropGroupApplication);
        ClearBits(groupFlags, kDropSameNameRename | kDropSameNameRetain);
        FGroup* group = target->ParentGroup();
        AssertMsg_(group != nullptr, "group");
        StDeferImageSize deferred(fWorkspace->GetSampleWidget());
        // The comparison itself is now the thing handed out, so it is passed as the source and its
        // parent as the place it belongs under.
        if (group != nullptr) group->AddNodesToAllGroupSamples(target, target->Parent(), groupFlags);
        return;
    }

    if (dragged->GetType() == kSampleNode) {
        auto* sampleNode = dynamic_cast<FSampleNode*>(dragged);
        FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
        if (sample == nullptr) return;
        if (sameWorkspace) {
            if (auto* groupNode = dynamic_cast<FGroupNode*>(targetNode)) {
                const UInt32 groupID = groupNode->GetGroupID();
                // Leaves before the refresh, since a drop on All Samples changes no membership.
                if (groupID == kAllSamplesGroupID) return;
                fWorkspace->GetGroupMgr()->AddSampleToGroup(sample->GetSampleID(), groupID);
            }
            fWorkspace->Refresh();
            fWorkspace->GroupsChangedForLayouts();
        } else {
            FGroup* group = targetNode->ParentGroup();
            AssertMsg_(group != nullptr, "group");
            // For a sample from another workspace, the target's group is made current before the
            // copy is added.
            fWorkspace->SetGroup(group->GetID(), true);
            fWorkspace->AddCopyOfSample(sample);
        }
        return;
    }

    DropNodeOntoNode(dragged, targetNode, flags);
    fWorkspace->Refresh();
    // What follows concerns only a node of this workspace whose sample is a member of the group; a
    // foreign node keeps its source.
    if (TestBits(flags, kDropCancelled) || !sameWorkspace) return;
    FGroup* group = targetNode->ParentGroup();
    FSampleNode* sampleNode = dragged->ParentSampleNode();
    FSample* sample = sampleNode != nullptr ? sampleNode->GetSample() : nullptr;
    if (group == nullptr || sample == nullptr || !group->ContainsSample(sample)) return;
    // The sample's own analysis becomes the group's when it now stands where
    // the group's copy does.
    TwistListNode* alias = dragged->Alias(0);
    TwistListNode* parent = alias != nullptr ? alias->Parent(0) : nullptr;
    const bool onGroupNode = targetNode == group->GetNode();
    bool adopt = false;
    // A gate directly under its sample is adopted when dropped on the group's node, but not when
    // dropped on a group population. A gate under the sample's Lymphocytes is adopted when dropped
    // on the group's Lymphocytes, because the equivalent of the target is then the gate's own
    // parent.
    if (parent == sampleNode) adopt = onGroupNode;
    else if (!onGroupNode) adopt = sampleNode->FindEquivalentChild(targetNode) == parent;
    if (!adopt) return;
    TreeIterator walk(dragged, false, true);
    STreeNode* each = nullptr;
    // The walk starts at the dragged node, and each TwistListNode it yields gets the group as its
    // source, so the analyses below change hands with it.
    while (walk.Next(each))
        if (auto* node = dynamic_cast<TwistListNode*>(each)) node->SetSource(group, false);
    fWorkspace->Refresh();
}
