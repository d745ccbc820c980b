// The samples pane's drops and deletion: which dragged kinds a row takes,
// carrying out one dragged item, copying an analysis tree onto a node of a
// sample (the one way copies of analyses enter a sample, the group copies
// included), and deleting the selected rows with their questions.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include <vector>

namespace {

// Notices.
constexpr SInt16 kDropNoticeNoTimeParameter = 157;
constexpr SInt16 kDropNoticeUncompensated = 18;
// Notice 19's text with the destination sample's name in its place.
constexpr SInt16 kDropNoticeMissingParametersIn = 213;
constexpr SInt16 kDeleteNoticeSomeFromGroup = 20;
constexpr SInt16 kDeleteNoticeOneFromGroup = 21;
// Confirmations.
constexpr SInt16 kDropConfirmStainMismatch = 7;
constexpr SInt16 kDeleteConfirmSamplesAndNodes = 17;
constexpr SInt16 kDeleteConfirmSamplesFromGroup = 16;
constexpr SInt16 kDeleteConfirmSubsetsWithChildren = 2;
constexpr SInt16 kDeleteConfirmSubsets = 20;
constexpr SInt16 kDeleteConfirmAnalyses = 18;
// An answer to the deletion and stain questions that is never remembered.
constexpr SInt32 kDropDeleteNotRemembered = 'Canc';

bool IsAnalysisChildType(UInt32 type)
{
    return type == kPopulationNode || type == kGraphNode || type == kStatisticNode ||
           (type >= kKineticsNode && type <= kOverlayNode);
}

// The pre-order walk of a node and its subtree (not its siblings), as a list:
// the copy may change the neighbourhood of the nodes walked.
std::vector<FAnalysisNode*> SubtreeOf(FAnalysisNode* top)
{
    std::vector<FAnalysisNode*> out;
    TreeIterator walk(top, false, true);
    STreeNode* each = nullptr;
    while (walk.Next(each))
        if (auto* node = dynamic_cast<FAnalysisNode*>(each)) out.push_back(node);
    return out;
}

// The gate of a population row of the walked tree; null for other rows and
// for a population that has no gate (nothing of it can be checked).
FGate* DropGateOf(FAnalysisNode* node)
{
    if (node->GetType() != kPopulationNode) return nullptr;
    auto* population = dynamic_cast<FPopulationNode*>(node);
    return population != nullptr ? population->GetGate() : nullptr;
}

// Why a copy onto sample cannot be complete.
struct DropPreflight {
    bool incomplete = false;
    bool noTime = false;
    bool bracketed = false;  // the deciding missing name is a compensated one
};

DropPreflight PreflightDrop(FAnalysisNode* source, FSample* sample)
{
    DropPreflight result;
    if (sample == nullptr) return result;
    for (FAnalysisNode* node : SubtreeOf(source)) {
        if (FGate* gate = DropGateOf(node)) {
            SStringArray names;
            gate->GetParmNames(names);
            for (SInt32 i = 0; i < names.GetCount(); ++i) {
                const SString& name = *names[i];
                if (name.IsEmpty() || sample->FindParmByName(name, false) != nullptr) continue;
                result.incomplete = true;
                result.bracketed = name.Data()[0] == '<';
            }
        } else if (node->GetType() == kKineticsNode) {
            if (sample->FindTimeParm(false) == nullptr) {
                result.incomplete = true;
                result.noTime = true;
            } else if (auto* kinetics = dynamic_cast<FKineticsNode*>(node)) {
                // The series plots its y parameter over time: the copy
                // needs both in the destination.
                SString y;
                kinetics->GetYParameter(y);
                if (!y.IsEmpty() && sample->FindParmByName(y, false) == nullptr) {
                    result.incomplete = true;
                    result.bracketed = y.Data()[0] == '<';
                }
            }
        }
        if (result.incomplete) break;
    }
    return result;
}

// The sample as its row in the outline names it.
SString ShownSampleName(FSample* sample)
{
    SString name;
    if (sample == nullptr) return name;
    if (FSampleNode* node = sample->GetNode()) node->GetName(name);
    if (name.IsEmpty()) sample->GetDescriptor(name);
    return name;
}

void ShowIncompleteDropNotices(const DropPreflight& preflight, UInt32& flags, FSample* sample)
{
    if (!preflight.incomplete) return;
    if (preflight.noTime && !TestBits(flags, kDropKineticsNoticeShown)) {
        SetBits(flags, kDropKineticsNoticeShown | kDropMissingParmNoticeShown);
        Notify(kDropNoticeNoTimeParameter, "");
    }
    if (preflight.bracketed && !TestBits(flags, kDropUncompensatedNoticeShown)) {
        SetBits(flags, kDropUncompensatedNoticeShown | kDropMissingParmNoticeShown);
        Notify(kDropNoticeUncompensated, "");
    }
    if (!TestBits(flags, kDropMissingParmNoticeShown)) {
        SetBits(flags, kDropMissingParmNoticeShown);
        // Shown once for the whole operation: it names the first sample
        // that cannot take every gate.
        const SString name = ShownSampleName(sample);
        Notify(kDropNoticeMissingParametersIn, static_cast<const char*>(name));
    }
}

// The stain check: the populations of source whose gate stains differ from
// sample's and that target has no equivalent of yet. Asks confirmation 7 at
// most once per flag word; the answer "Apply" (bit 2) empties the list.
std::vector<FAnalysisNode*> CheckDropStains(FAnalysisNode* source, FAnalysisNode* target, FSample* sample,
                                              UInt32& flags)
{
    std::vector<FAnalysisNode*> undo;
    if (sample == nullptr || TestBits(flags, kDropApplyStainGates)) return undo;
    bool unnamed = false;
    for (FAnalysisNode* node : SubtreeOf(source)) {
        FGate* gate = DropGateOf(node);
        if (gate == nullptr) continue;
        SStringArray names, stains;
        gate->GetParmNames(names);
        gate->GetStainNames(stains);
        bool mismatch = false;
        for (SInt32 i = 0; i < names.GetCount(); ++i) {
            GParameter* parameter = sample->FindParmByName(*names[i], false);
            if (parameter == nullptr) continue;
            SString theirs;
            parameter->GetStain(theirs);
            const SString ours = i < stains.GetCount() ? *stains[i] : SString();
            if (ours.IsEmpty() || theirs.IsEmpty())
                unnamed = true;
            else if (!ours.IsEqual(theirs))
                mismatch = true;
        }
        if (mismatch && target->FindEquivalentChild(node) == nullptr) undo.push_back(node);
    }
    if (unnamed) SetBits(flags, kDropApplyStainGates | kDropStainQuestionAsked);
    if (!undo.empty()) {
        if (!TestBits(flags, kDropStainQuestionAsked)) {
            SetBits(flags, kDropStainQuestionAsked);
            if (ConfirmButtonNames(kDropConfirmStainMismatch, "Apply", "Cancel", kDropDeleteNotRemembered))
                SetBits(flags, kDropApplyStainGates);
            else
                ClearBits(flags, kDropApplyStainGates);
        }
        if (TestBits(flags, kDropApplyStainGates)) undo.clear();
    }
    return undo;
}

// A drop onto a node of a group's tree: the group takes the copy into its
// analysis and gives it to every sample it holds.
void DropOntoGroupTree(FAnalysisNode* source, FAnalysisNode* target, FGroup* group, UInt32& flags)
{
    SetBits(flags, kDropSameNameAsked);
    ClearBits(flags, kDropSameNameRename | kDropSameNameRetain);
    target->ReceiveDrop(source, flags);
    if (TestBits(flags, kDropCancelled)) return;
    SetBits(flags, kDropGroupApplication);
    if (group->ForceMismatch()) SetBits(flags, kDropApplyStainGates | kDropStainQuestionAsked);
    group->AddNodesToAllGroupSamples(source, target, flags);
}

void TellWorkspaceNodesAdded(FWorkspace* workspace)
{
    if (workspace == nullptr) return;
    workspace->NodesAddedToWS();
    workspace->SetModified(true);
}

}  // namespace

bool FSampleTwistWidget::ItemTypeIsAcceptable(UInt32 draggedType, UInt32 targetType)
{
    if (draggedType == 0) return false;
    if (draggedType == kSampleNode) return true;
    switch (targetType) {
        case kSampleNode:
        case kPopulationNode: return IsAnalysisChildType(draggedType);
        case kGroupNode: return true;
        case kComparisonNode:
        case kOverlayNode: return draggedType == kPopulationNode;
        default: return false;
    }
}

void FSampleTwistWidget::HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& flags)
{
    auto* dragged = dynamic_cast<FAnalysisNode*>(GetDragNode(item));
    if (dragged == nullptr) return;
    if (target != nullptr && target->GetType() == kOverlayNode) {
        // One more population drawn in the overlay.
        if (auto* overlay = dynamic_cast<FOverlayNode*>(target))
            overlay->AddPopulation(dynamic_cast<FPopulationNode*>(dragged));
        return;
    }
    if (target != nullptr && target->GetType() == kComparisonNode) {
        // The dragged population becomes the comparison's control.
        auto* population = dynamic_cast<FPopulationNode*>(dragged);
        auto* comparison = dynamic_cast<FComparisonNode*>(target);
        AssertMsg_(population != nullptr && comparison != nullptr, "popNode != nil and compNode != nil");
        if (population != nullptr && comparison != nullptr) comparison->SetControlPopulation(population, true);
        return;
    }
    if (dragged->GetType() == kSampleNode) {
        FWorkspace* from = GetDragWorkspace(item);
        if (from == fWorkspace || fWorkspace == nullptr) return;
        FSample* sample = dragged->ParentSample();
        AssertMsg_(sample != nullptr, "sample");
        FSampleNode* added = fWorkspace->AddCopyOfSample(sample);
        if (added == nullptr) return;
        // One flag word for the whole sample, so its questions can be asked.
        UInt32 sampleFlags = 0;
        for (FAnalysisNode* child = dragged->Child(); child != nullptr;) {
            FAnalysisNode* next = child->Next();
            if (IsAnalysisChildType(child->GetType())) DropNodeOntoNode(child, added, sampleFlags, nullptr);
            child = next;
        }
        return;
    }
    if (target == nullptr) return;
    UInt32 word = UInt32(flags);
    DropNodeOntoNode(dragged, target, word, nullptr);
    flags = word;
}

void FSampleTwistWidget::DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, FGroup* group)
{
    if (source == nullptr || target == nullptr || source == target) return;
    FSample* sample = target->ParentSample();
    if (sample == nullptr) {
        // A node of a group's tree (its row may well be selected, as the
        // current group): the group hands the copy to its samples.
        FGroup* owner = group != nullptr ? group : target->ParentGroup();
        const bool ownBranch = target->HasAncestor(source) || target == source->Alias(0)->Parent();
        if (owner != nullptr && group == nullptr && !ownBranch) {
            {
                // Every member's copy comes through this pane: it takes its
                // new size once, after the last.
                StDeferImageSize deferred(this);
                DropOntoGroupTree(source, target, owner, flags);
            }
            TellWorkspaceNodesAdded(fWorkspace);
            AdjustImageSize();
            Refresh();
        }
        return;
    }
    // A sample read without gates has no gate manager yet; the copied gates
    // need one.
    sample->MakeGateMgr();
    if (!TestBits(flags, kDropFromClipboard) && !TestBits(flags, kDropGroupApplication)) {
        if (target->HasAncestor(source)) return;
        FAnalysisNode* master = source->Alias(0);
        if (master != nullptr && target == master->Parent()) return;
        if (target->IsSelected() && master != nullptr && target->Alias(0) != nullptr &&
            target->Alias(0)->GetWorkspace() == master->GetWorkspace())
            return;
    }

    ShowIncompleteDropNotices(PreflightDrop(source, sample), flags, sample);
    const std::vector<FAnalysisNode*> undo = CheckDropStains(source, target, sample, flags);

    if (auto* population = dynamic_cast<FPopulationNode*>(target))
        population->ReceiveDrop(source, flags, group);
    else if (group != nullptr)
        source->CopyContent(target, false, flags, group);
    else
        target->ReceiveDrop(source, flags);
    target->NewParmInvalidateData(false, nullptr, 0);

    // The mismatched gates the person declined go again, with what is
    // under them; gates that were there before stay.
    for (FAnalysisNode* population : undo)
        if (TwistListNode* copy = target->FindEquivalentChild(population)) copy->Delete();

    const std::vector<FAnalysisNode*> walked = SubtreeOf(source);
    if (TestBits(flags, kDropApplyStainGates)) {
        for (FAnalysisNode* node : walked) {
            if (node->GetType() != kPopulationNode) continue;
            if (auto* copy = dynamic_cast<FAnalysisNode*>(target->FindEquivalentChild(node))) copy->SetGateStainNames();
        }
    }
    for (FAnalysisNode* node : walked) {
        if (node->GetType() != kStatisticNode) continue;
        if (auto* copy = dynamic_cast<FStatNode*>(target->FindEquivalentChild(node))) copy->SetNewStainName();
    }

    TellWorkspaceNodesAdded(fWorkspace != nullptr ? fWorkspace : target->GetWorkspace());
    if (FSampleNode* sampleNode = sample->GetNode()) sampleNode->TellAboutNewNode(target);
    AdjustImageSize();
    Refresh();
}

void FSampleTwistWidget::DeleteSelection(bool confirm)
{
    if (fWorkspace == nullptr) return;
    FGroup* current = nullptr;
    if (FGroupTwistWidget* groups = fWorkspace->GetGroupWidget()) current = groups->GetCurrentGroup();
    if (current == nullptr) current = fWorkspace->GetCurrentGroup();
    const bool allSamples = current == nullptr || current->GetID() == kAllSamplesGroupID;
    TwistListNode* first = fRoot.Child(0) != nullptr ? fRoot.Child(0)->FirstSelected() : nullptr;
    if (first == nullptr) return;

    if (confirm) {
        bool samples = false, populations = false, children = false, others = false;
        for (TwistListNode* n = first; n != nullptr; n = n->NextSelected(false)) {
            const UInt32 type = n->GetType();
            if (type == kSampleNode)
                samples = true;
            else if (type == kPopulationNode)
                populations = true;
            else
                others = true;
            if (n->Child(0) != nullptr) children = true;
        }
        const bool sa = samples && !allSamples;
        SInt16 question = 0;
        SInt32 notRemembered = kDropDeleteNotRemembered;
        if (sa && (populations || others))
            question = kDeleteConfirmSamplesAndNodes;
        else if (sa)
            question = kDeleteConfirmSamplesFromGroup;
        else if (populations && children)
            question = kDeleteConfirmSubsetsWithChildren;
        else if (populations)
            question = kDeleteConfirmSubsets;
        else if (others)
            question = kDeleteConfirmAnalyses;
        if (question != 0 && !ConfirmButtonNames(question, "Delete", "Cancel", notRemembered)) return;
    }

    UInt32 deleteFlags = 0;
    SetDefaultDeleteControlFlags(deleteFlags);
    SetBits(deleteFlags, kDeleteKeepGroupHidden);
    FSample* lastSample = nullptr;
    // Taken before the first change only: a deletion that stops at once
    // leaves nothing to undo.
    bool undoSaved = false;
    auto saveUndo = [this, &undoSaved]() {
        if (undoSaved) return;
        undoSaved = true;
        fWorkspace->SaveUndoStep("Undo Deletion", "Redo Deletion");
    };
    TwistListNode* next = nullptr;
    for (TwistListNode* n = first; n != nullptr; n = next) {
        // Taken first: the node's tree may go.
        next = n->NextSelected(false);
        const UInt32 type = n->GetType();
        auto* node = dynamic_cast<FAnalysisNode*>(n);
        if (node == nullptr) continue;
        if (type == kSampleNode) {
            FSample* sample = node->ParentSample();
            if (sample == nullptr) continue;
            saveUndo();
            fWorkspace->RemoveSampleFromActiveGroups(sample->GetSampleID(), deleteFlags);
            if (TestBits(deleteFlags, kDeleteCancelled)) break;
            continue;
        }
        if (!IsAnalysisChildType(type)) continue;
        if (node->GetSource() != nullptr) {
            if (!TestBits(deleteFlags, kDeleteGroupNoticeShown)) {
                Notify(next != nullptr ? kDeleteNoticeSomeFromGroup : kDeleteNoticeOneFromGroup, "");
                SetBits(deleteFlags, kDeleteGroupNoticeShown);
            }
            break;
        }
        FSample* sample = node->ParentSample();
        saveUndo();
        node->Delete();
        if (sample != nullptr && fWorkspace->GetGroupMgr() != nullptr)
            fWorkspace->GetGroupMgr()->ReAddAllGroupAnalyses(sample, nullptr);
        if (sample != lastSample && gTaskManager != nullptr) gTaskManager->DoTasks(false);
        lastSample = sample;
    }

    fWorkspace->SetGroup(current != nullptr ? current->GetID() : kAllSamplesGroupID, true);
    AdjustImageSize();
    fWorkspace->Refresh();
    fWorkspace->SetModified(true);
}
