// The group's analysis in its member samples: copying the group tree into
// each member and keeping the copies tied to the group, releasing them, and
// the commands a group applies to all its members at once.
#include "Source/Analysis/Groups/FGroup.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/Gates/FGate.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"

#include <cstring>
#include <memory>

namespace {

// Task titles of the progress window.
constexpr SInt16 kGroupExportingDataTitle = 2;
constexpr SInt16 kAddingNodesToAllSamplesTitle = 12;
constexpr SInt16 kAddingGroupNodesTitle = 13;
constexpr SInt16 kOpeningGraphsTitle = 18;

// Confirmations.
constexpr SInt16 kOpenGroupPlotsConfirmation = 10;
constexpr SInt16 kCopyDerivedConfirmation = 27;
constexpr SInt16 kCopyPCAConfirmation = 64;
constexpr SInt16 kCopyLDAConfirmation = 65;
constexpr SInt16 kCopyTSNEConfirmation = 66;
constexpr SInt16 kDeleteDerivedConfirmation = 29;

// A file specification's name holds this many characters.
constexpr SInt32 kExportFileNameLength = 63;

// The group analyses of every group holding the sample but skip go into it
// again.
void ReAddGroupAnalyses(IAnalysisHost* host, FSample* sample, FGroup* skip)
{
    // With no host, or no group manager behind it, nothing happens. A null skip leaves no group
    // out, so the calling group's own analysis is renewed as well.
    if (FGroupMgr* groups = host != nullptr ? host->GroupManager() : nullptr) groups->ReAddAllGroupAnalyses(sample, skip);
}

bool Confirm(SInt16 index, const char* ok, const char* cancel)
{
    return AnalysisNodeQuestions::Get().ConfirmButtonNames(index, ok, cancel);
}

// A null sample gives a null node, and EquivalentIn takes a null node in turn, so callers can
// chain the two and test only the final result.
FSampleNode* NodeOf(FSample* sample) { return sample != nullptr ? sample->GetNode() : nullptr; }

FAnalysisNode* EquivalentIn(FSampleNode* sampleNode, TwistListNode* groupNode)
{
    if (sampleNode == nullptr || groupNode == nullptr) return nullptr;
    // An equivalent that is not an analysis node counts as none, so callers have a single null
    // case to handle.
    return dynamic_cast<FAnalysisNode*>(sampleNode->FindEquivalentChild(groupNode));
}

// Every node of the subtree of top (top included) whose source is group
// becomes the sample's own.
void ReleaseSubtree(FAnalysisNode* top, FGroup* group)
{
    TreeIterator walk(top, false, true);
    STreeNode* each = nullptr;
    while (walk.Next(each)) {
        auto* row = dynamic_cast<TwistListNode*>(each);
        // Nodes in the subtree that belong to another group, or already to the sample itself, keep
        // their source. Only the source changes here, not the tree, so the walk stays valid.
        if (row != nullptr && row->GetSource() == group) row->SetSource(nullptr, true);
    }
}

// Opens node and every ancestor up to its sample node.
void ShowWithAncestors(TwistListNode* node)
{
    // The sublist is opened before the type is tested, so the sample node is opened too, while
    // whatever lies above it is left as it was.
    for (TwistListNode* n = node; n != nullptr; n = n->Parent(0)) {
        n->ShowSublist(true);
        if (n->GetType() == kSampleNode) break;
    }
}

// Copies the tree of source under target on behalf of group through the
// samples pane, the one place where copies of analyses enter a sample (its
// stain check and notices follow the group's flags). Without a pane the
// copy is made directly, with the same stain names.
void DropIntoSample(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, FGroup* group)
{
    // Dropping a node onto itself would copy a tree into itself, so that case ends here together
    // with the missing nodes.
    if (source == nullptr || target == nullptr || source == target) return;
    // A false answer from the host means that the drop was not handled there, and the direct copy
    // below takes over.
    if (IAnalysisHost* host = target->GetHost())
        if (host->DropThroughSamplesPane(source, target, flags, group)) return;
    source->CopyContent(target, false, flags, group);
    target->NewParmInvalidateData(false, nullptr, 0);
    // The stain names are set on the copies under target, each found as the equivalent of a source
    // population. The source gates are only walked, not changed.
    if (TestBits(flags, kDropApplyStainGates)) {
        TreeIterator walk(source, false, true);
        STreeNode* each = nullptr;
        while (walk.Next(each)) {
            auto* population = dynamic_cast<FPopulationNode*>(each);
            if (population == nullptr) continue;
            if (auto* copy = dynamic_cast<FAnalysisNode*>(target->FindEquivalentChild(population)))
                copy->SetGateStainNames();
        }
    }
}

bool StartsWith(const Str31 name, const char* prefix)
{
    // A Str31 keeps its length in byte 0 and its text from byte 1. For a name "PCA-1" and the
    // prefix "PCA", n is 3, the length byte is 5, and the three bytes after it are compared.
    // Testing the length first keeps a shorter name from being compared beyond its end. Case
    // counts.
    const size_t n = std::strlen(prefix);
    return name[0] >= n && std::memcmp(name + 1, prefix, n) == 0;
}

}  // namespace

void FGroup::SelectedMemberNodes(TSArray<TwistListNode*>& out) const
{
    // The list is emptied before the node is tested, so a group without a node gives an empty
    // result and not the caller's old content.
    out.Clear();
    if (fNode == nullptr) return;
    if (fNode->TestSelected()) out.InsertItem(out.GetCount(), fNode);
    for (TwistListNode* n = fNode->FirstSelected(); n != nullptr; n = n->NextSelected(true)) {
        // The group node was already entered above when selected; skipping it here keeps it from
        // being listed twice, which would make ExportData write its files twice.
        if (n == fNode) continue;
        if (n->GetType() == kGroupNode || n->GetType() == kPopulationNode) out.InsertItem(out.GetCount(), n);
    }
}

FAnalysisNode* FGroup::MemberNodeFor(FSample* sample, TwistListNode* selected)
{
    FSampleNode* sampleNode = NodeOf(sample);
    if (selected == nullptr) return nullptr;
    // The group node stands for the whole sample, so it maps to the sample node itself; other
    // nodes are looked up below that. The result is null when the sample has no node or no
    // equivalent.
    return selected->GetType() == kGroupNode ? sampleNode : EquivalentIn(sampleNode, selected);
}

// ---- the group analysis in the members ------------------------------------------------------

void FGroup::AddTreeToSample(FSample* sample, FAnalysisNode* groupChild, UInt32& flags)
{
    FSampleNode* sampleNode = NodeOf(sample);
    if (sampleNode == nullptr || groupChild == nullptr) return;
    PropagateCloneChanges();
    // This group goes along as the source of the drop. DeassignSampleNodeOwnership and
    // ReleaseSubtree later tell a group's copies from other nodes by comparing their source with
    // the group.
    DropIntoSample(groupChild, sampleNode, flags, this);
}

// Each branch directly below the group node is dropped into the sample separately, all with one
// flags word prepared so that the questions and notices count as already dealt with. The early
// return for a group without children also keeps n above zero in the progress fractions.
void FGroup::AddAnalysesToSample(FSample* sample)
{
    if (fNode == nullptr || fNode->Child() == nullptr) return;
    FSampleNode* sampleNode = NodeOf(sample);
    if (sampleNode == nullptr) return;
    UInt32 flags = 0;
    // The defaults must come first, since the single bits set and cleared below are changes to
    // them.
    SetDefaultDropControlFlags(flags);
    SetBits(flags, kDropSameNameAsked | kDropGroupApplication);
    ClearBits(flags, kDropSameNameRename);
    SetBits(flags, kDropMissingParmNoticeShown | kDropUncompensatedNoticeShown);
    if (ForceMismatch())
        SetBits(flags, kDropApplyStainGates);
    else
        ClearBits(flags, kDropApplyStainGates);
    // The stain question counts as asked because the group's stainMismatch attribute has just
    // answered it through ForceMismatch.
    SetBits(flags, kDropStainQuestionAsked);

    sampleNode->ClearSelected();
    SInt32 n = 0;
    for (FAnalysisNode* c = fNode->Child(); c != nullptr; c = c->Next()) ++n;
    SAnimationCursor cursor(0, 0, 0, kAddingGroupNodesTitle);
    SInt32 i = 0;
    for (FAnalysisNode* child = fNode->Child(); child != nullptr; ++i) {
        // The next sibling is read before the drop, so the walk does not depend on the child's
        // links afterwards.
        FAnalysisNode* next = child->Next();
        // Progress is the share of branches done: with four branches, the third (i = 2) starts at
        // 0.5 and covers 0.25.
        cursor.DoTick(float(i) / float(n), 1.0f / float(n));
        AddTreeToSample(sample, child, flags);
        child = next;
    }
}

void FGroup::AddAnalysesToAllSamples()
{
    TSArray<FSample*> samples;
    // The samples are collected once before the loop, so it runs over a fixed list even if the
    // membership changes while analyses are being added.
    MemberSamples(samples);
    SAnimationCursor cursor(0, 0, 0, kAddingNodesToAllSamplesTitle);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        cursor.DoTick(float(i) / float(samples.GetCount()), 1.0f / float(samples.GetCount()));
        AddAnalysesToSample(samples[i]);
    }
}

// The node must already be in the group tree when this is called: the copy for the members is
// taken from its namesake there, not from added itself.
void FGroup::AddNodesToAllGroupSamples(FAnalysisNode* added, FAnalysisNode* groupTree, UInt32& flags)
{
    if (added == nullptr || groupTree == nullptr) return;
    if (groupTree->Child() == nullptr) AssertionFailed("destTree->Child()", __FILE__, __LINE__);
    // The added node's namesake in the group tree, at any depth.
    SString name;
    added->GetName(name);
    FAnalysisNode* srcEquiv = nullptr;
    for (FAnalysisNode* top = groupTree->Child(); top != nullptr && srcEquiv == nullptr; top = top->Next()) {
        TreeIterator walk(top, false, true);
        STreeNode* each = nullptr;
        // srcEquiv is tested before the iterator moves on, and again in the outer loop, so the
        // first node with the name in walking order wins and the search stops there.
        while (srcEquiv == nullptr && walk.Next(each)) {
            auto* candidate = dynamic_cast<FAnalysisNode*>(each);
            SString other;
            if (candidate != nullptr) candidate->GetName(other);
            if (candidate != nullptr && other.IsEqual(name)) srcEquiv = candidate;
        }
    }
    if (srcEquiv == nullptr) AssertionFailed("srcEquiv", __FILE__, __LINE__);
    // Its topmost ancestor below the group node (also when the drop went
    // onto a subset: the branch is copied from the top, so the new node
    // lands under the member's own copy of that subset).
    FAnalysisNode* top = srcEquiv;
    while (top->Parent() != nullptr && top->Parent()->GetType() != kGroupNode) top = top->Parent();

    TSArray<FSample*> samples;
    MemberSamples(samples);
    {
        SAnimationCursor cursor(0, 0, 0, kAddingNodesToAllSamplesTitle);
        for (SInt32 i = 0; i < samples.GetCount(); ++i) {
            cursor.DoTick(float(i) / float(samples.GetCount()), 1.0f / float(samples.GetCount()));
            // If the group tree holds Lymphocytes with CD4 below it and CD4 is the new node,
            // srcEquiv is CD4 but top is Lymphocytes, and that whole branch is dropped into each
            // member. One flags word serves all members, so a bit set during one drop still holds
            // for the next.
            AddTreeToSample(samples[i], top, flags);
            // A cancelled drop ends the loop for the remaining members; what earlier members
            // received stays.
            if (TestBits(flags, kDropCancelled)) break;
        }
    }
    // This waits until the loop is over, so that within this call no member is copied from a gate
    // whose stain names are already blank.
    if (TestBits(flags, kDropApplyStainGates)) {
        // The group gates no longer name stains.
        TreeIterator walk(added, false, true);
        STreeNode* each = nullptr;
        while (walk.Next(each)) {
            auto* population = dynamic_cast<FPopulationNode*>(each);
            if (population == nullptr) continue;
            // Added may lie outside the group tree, so each of its populations is matched to its
            // equivalent there, and that gate is the one blanked.
            auto* equivalent = dynamic_cast<FPopulationNode*>(groupTree->FindEquivalentChild(population));
            if (equivalent == nullptr) continue;
            if (FGate* gate = equivalent->GetGate()) gate->SetStainNamesBlank();
        }
    }
}

// Drops the single group node again at the place of the member's node, so the drop meets a node of
// the same name there.
void FGroup::UnifyAnalysis(TwistListNode* groupNode, TwistListNode* sampleNode)
{
    auto* source = dynamic_cast<FAnalysisNode*>(groupNode);
    if (source == nullptr || sampleNode == nullptr) return;
    // The target is the parent, because a dropped node becomes a child of its target; dropping
    // onto sampleNode would put the copy one level too deep.
    auto* target = dynamic_cast<FAnalysisNode*>(sampleNode->Parent(0));
    if (target == nullptr) return;
    UInt32 flags = 0;
    SetDefaultDropControlFlags(flags);
    SetBits(flags, kDropSameNameAsked);
    // The same-name question counts as asked, with neither renaming nor retaining chosen. Unlike
    // in AddAnalysesToSample, the group application bit is off.
    ClearBits(flags, kDropGroupApplication | kDropSameNameRename | kDropSameNameRetain);
    SetBits(flags, kDropMissingParmNoticeShown);
    if (ForceMismatch())
        SetBits(flags, kDropApplyStainGates);
    else
        ClearBits(flags, kDropApplyStainGates);
    // Without its children, only the node itself is brought into line; the populations below the
    // group's node are not copied along.
    SetBits(flags, kDropUncompensatedNoticeShown | kDropWithoutChildren | kDropFromClipboard);
    DropIntoSample(source, target, flags, this);
}

void FGroup::UnifyAnalyses(TwistListNode* groupNode)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    SAnimationCursor cursor(0, 0, 0, kAddingGroupNodesTitle);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        cursor.DoTick(float(i) / float(samples.GetCount()), 1.0f / float(samples.GetCount()));
        // Members without an equivalent are passed over: this aligns existing copies and does not
        // add the node where it is absent.
        if (FAnalysisNode* equivalent = EquivalentIn(NodeOf(samples[i]), groupNode))
            UnifyAnalysis(groupNode, equivalent);
    }
}

void FGroup::DeassignSampleNodeOwnership(TwistListNode* groupNode)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FAnalysisNode* equivalent = EquivalentIn(NodeOf(samples[i]), groupNode);
        // Only this one node is released, not its subtree, and only if its source is this group; a
        // node tied to another group stays tied.
        if (equivalent != nullptr && equivalent->GetSource() == this) equivalent->SetSource(nullptr, true);
    }
}

// Handles the members one by one: a kept copy has its whole subtree untied from the group, any
// other copy is deleted. keepAll takes precedence over keepFirst.
void FGroup::DeleteNodes(TwistListNode* groupNode, bool keepAll, bool keepFirst)
{
    // The first member in samples-pane order.
    bool haveFirst = false;
    UInt32 firstID = 0;
    // The first sample comes from the pane-ordered list, but the loop below runs in member order,
    // so it is remembered by number and not by index. If members joined as 12, 5, 9 and the pane
    // shows 5 on top, firstID is 5 and the second pass keeps its copy. haveFirst keeps the initial
    // 0 from being taken for a sample number.
    if (keepFirst) {
        if (FSample* first = GetSampleList()->GetFirst()) {
            haveFirst = true;
            firstID = first->GetSampleID().sampleID;
        }
    }
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        FAnalysisNode* equivalent = EquivalentIn(NodeOf(sample), groupNode);
        if (equivalent != nullptr) {
            if (keepAll || (haveFirst && sample->GetSampleID().sampleID == firstID)) {
                ReleaseSubtree(equivalent, this);
            } else {
                equivalent->Delete();
                // Other groups holding the sample may supply nodes that went with the deleted
                // copy, so their analyses are put in again. This group is skipped, or it could
                // bring back what was just deleted.
                ReAddGroupAnalyses(GetHost(), sample, this);
            }
        }
        if (gTaskManager != nullptr) gTaskManager->DoTasks(false);
    }
    if (IAnalysisHost* host = GetHost()) host->RedrawWindow();
}

// ---- selection and windows ------------------------------------------------------------------

void FGroup::SelectGroupSamples()
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i)
        if (FSampleNode* node = NodeOf(samples[i])) node->SetSelected(true);
}

void FGroup::SelectEquivalentNodes(TwistListNode* node)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSampleNode* sampleNode = NodeOf(samples[i]);
        FAnalysisNode* equivalent = EquivalentIn(sampleNode, node);
        // A member without the population is left untouched, so its row is not opened needlessly.
        if (equivalent == nullptr) continue;
        sampleNode->ShowSublist(true);
        // Opening starts at the parent: that makes the node's row visible without unfolding the
        // node's own children.
        if (equivalent->Parent() != nullptr) ShowWithAncestors(equivalent->Parent());
        equivalent->SetSelected(true);
    }
}

void FGroup::OpenGroupPlots(GraphSpec* spec, TwistListNode* node, bool noAsk)
{
    if (node == nullptr) return;
    // Refusing returns before any window opens; noAsk skips the question entirely.
    if (!noAsk && !Confirm(kOpenGroupPlotsConfirmation, "Open", "Cancel")) return;
    TSArray<FSample*> samples;
    MemberSamples(samples);
    SAnimationCursor cursor(0, 0, 0, kOpeningGraphsTitle);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        // A true answer from the tick stops the loop; graphs opened so far stay open.
        if (cursor.DoTick(float(i) / float(samples.GetCount()), 1.0f / float(samples.GetCount()))) break;
        FSampleNode* sampleNode = NodeOf(samples[i]);
        // Here the node may be a sample node, which then stands for each member's own sample node.
        // Any other node is looked up by equivalence.
        FAnalysisNode* target = node->GetType() == kSampleNode ? sampleNode : EquivalentIn(sampleNode, node);
        // The cast covers two cases at once: a member without the node, and a node that cannot
        // show a graph.
        auto* graph = dynamic_cast<FGraphNode*>(target);
        if (graph == nullptr) continue;
        ShowWithAncestors(graph);
        graph->Open(spec, false, false, false);
    }
}

// ---- commands on every member ---------------------------------------------------------------

void FGroup::RecalculateAll(bool invalidate)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSampleNode* node = NodeOf(samples[i]);
        if (node == nullptr) continue;
        // Invalidation comes before scheduling, so the task finds the data already marked as out
        // of date. Without invalidate, the recalculation is only scheduled.
        if (invalidate) node->InvalidateData(false);
        node->ScheduleTask(kRecalculateTreeTask, 1800);
    }
}

void FGroup::DoCompensation(SInt32 matrix, SString& name)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    bool tell = true;
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        // tell stays true until a call reports true. If the first member returns false and the
        // second true, both are called with true and the third onward with false.
        if (sample->AddCompensationParms(matrix, name, tell)) tell = false;
        if (FSampleNode* node = NodeOf(sample)) node->UpdateDimensionMenu();
        sample->NewCompInvalidate();
        // The group analyses come last, after the new parameters and the invalidation, so they
        // enter a sample that already has its compensation. The null skip includes this group.
        ReAddGroupAnalyses(GetHost(), sample, nullptr);
    }
}

void FGroup::ApplySampleDefinedComps()
{
    // Each member's own keyword-defined matrix; the compensation subsystem
    // applies it when it comes, so only the members' analyses are renewed.
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        // Members without a matrix of their own are left out entirely, so their results are not
        // discarded for nothing.
        if (!sample->HasKeywordDefinedCompMatrix(nullptr, nullptr)) continue;
        if (FSampleNode* node = NodeOf(sample)) node->UpdateDimensionMenu();
        sample->NewCompInvalidate();
        ReAddGroupAnalyses(GetHost(), sample, nullptr);
    }
}

void FGroup::AddCalibratedParameter(SInt32 table)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        // The parameter is added before the group analyses go in again, so that they meet a sample
        // that already has it.
        DerivedParameterManager(*sample).AddCalibratedParameter(table);
        if (FSampleNode* node = NodeOf(sample)) node->UpdateDimensionMenu();
        ReAddGroupAnalyses(GetHost(), sample, nullptr);
    }
}

void FGroup::CopyDerivedParameters(FSample* source, DPType type)
{
    if (source == nullptr) return;
    SInt16 question = 0;
    const char* prefix = nullptr;
    switch (type) {
        // No prefix is set for this choice, so the name test below lets every record through; PCA,
        // LDA and t-SNE each restrict the copy to names starting with their prefix.
        case kDPAll: question = kCopyDerivedConfirmation; break;
        case kDPPCA: question = kCopyPCAConfirmation; prefix = "PCA"; break;
        case kDPLDA: question = kCopyLDAConfirmation; prefix = "LDA"; break;
        // Only what the person agreed to copy: the t-SNE specifications.
        case kDPtSNE: question = kCopyTSNEConfirmation; prefix = "tSNE"; break;
        default: break;
    }
    if (question != 0 && !Confirm(question, "Add Parameters", "Cancel")) return;

    DerivedParameterManager from(*source);
    TSArray<FSample*> samples;
    MemberSamples(samples);
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* member = samples[i];
        // The source is usually a member itself; copying its own records into it would double
        // them.
        if (member == source) continue;
        DerivedParameterManager to(*member);
        // Specifications are numbered from 1 and their end is marked by a null record, so no count
        // is needed. They are fetched afresh for each member.
        for (SInt16 k = 1;; ++k) {
            char* record = from.CopyDerivedParmSpec(k);
            if (record == nullptr) break;
            const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
            // The record belongs to this loop, whether it was added or passed over by the prefix
            // test. It is released on the normal path below and, if adding throws, before the
            // exception goes on.
            try {
                if (prefix == nullptr || StartsWith(common->name, prefix)) to.AddNewDerivedParm(record);
            } catch (...) {
                DisposeDPRecord(record);
                throw;
            }
            DisposeDPRecord(record);
        }
    }
}

void FGroup::DeleteDerivedParms(DPType type)
{
    TSArray<FSample*> samples;
    MemberSamples(samples);
    bool asked = false;
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        if (!sample->HasDerivedParameters()) continue;
        // The question is put only when the first member with derived parameters turns up, so a
        // group without them asks nothing. It is put once, before the first deletion, so refusing
        // leaves all members unchanged.
        if (!asked) {
            if (!Confirm(kDeleteDerivedConfirmation, "Remove", "Cancel")) return;
            asked = true;
        }
        DerivedParameterManager(*sample).DeleteDerivedParms(type);
    }
    if (IAnalysisHost* host = GetHost()) host->RedrawWindow();
}

void FGroup::ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter, char* lineEnd,
                        unsigned char format, SInt32 eventCount, bool keepUncompensated, SStringArray& nameParts)
{
    TSArray<TwistListNode*> selected;
    SelectedMemberNodes(selected);
    // With nothing selected, the method ends before the export folder is made.
    if (selected.GetCount() == 0) return;
    SString folderName = GetName();
    FSSpec folder;
    if (FSample::MakeExportFolder(folderName, folder) == 0) return;

    TSArray<FSample*> samples;
    MemberSamples(samples);
    // One step is one pair of member and selected node. With 3 selected nodes and 4 members there
    // are 12 steps, and the second node of the third member is step 7. Skipped pairs count too,
    // since the step advances in the loop header.
    const float steps = float(selected.GetCount()) * float(samples.GetCount());
    SAnimationCursor cursor(0, 0, 0, kGroupExportingDataTitle);
    SInt32 step = 0;
    for (SInt32 i = 0; i < samples.GetCount(); ++i) {
        FSample* sample = samples[i];
        for (SInt32 j = 0; j < selected.GetCount(); ++j, ++step) {
            // Stopping leaves the files written so far in the folder.
            if (cursor.DoTick(float(step) / steps, 1.0f / steps)) return;
            auto* population = dynamic_cast<FPopulationNode*>(MemberNodeFor(sample, selected[j]));
            if (population == nullptr) continue;
            // The mask object must live until the file is written, since WriteTheFile reads the
            // mask through it; it ends with this pass of the loop.
            StGetFullMask mask(population);
            SString name;
            sample->MakeExportFilename(name, population, format, nameParts);
            if (name.Length() > kExportFileNameLength) name.Delete(kExportFileNameLength, name.Length());
            std::string safe;
            const std::string folderPath = FSSpecPath(folder);
            // The conversion and the folder check come after the shortening, so they judge the
            // name that is really used. A name that fails either one skips this file only, and the
            // export goes on.
            if (!MakeSafeFileNameMacRoman(name, safe) || !SafeNameStaysInFolder(folderPath, safe)) continue;
            FSSpec file;
            FSPathMakeFSSpec(folderPath + "/" + safe, &file);
            sample->WriteTheFile(file, parameters, headerRow, keywords, delimiter, lineEnd, eventCount,
                                 mask.Get(), format, keepUncompensated);
        }
    }
}

// ---- copying a group ------------------------------------------------------------------------

void FGroup::DuplicateFrom(FGroup* source)
{
    if (source == nullptr) return;
    // The rules are taken over before the tree, and this also offers the samples to the group. It
    // happens even when one of the groups has no node, in which case only rules, colour and style
    // follow.
    CopyAttributes(source->GetAttributes());
    fColor = source->fColor;
    fStyle = source->fStyle;
    fBusy = source->fBusy;
    if (fNode == nullptr || source->fNode == nullptr) return;
    UInt32 flags = 0;
    SetDefaultDropControlFlags(flags);
    SetBits(flags, kDropSameNameAsked | kDropGroupApplication);
    ClearBits(flags, kDropSameNameRename);
    SetBits(flags, kDropMissingParmNoticeShown | kDropUncompensatedNoticeShown);
    for (FAnalysisNode* child = source->fNode->Child(); child != nullptr;) {
        FAnalysisNode* next = child->Next();
        // The branches are dropped onto this group's own node, not into samples, with this group
        // named as the source.
        fNode->ReceiveDrop(child, flags, this);
        child = next;
    }
}
