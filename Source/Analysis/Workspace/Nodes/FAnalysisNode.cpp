/*
 * Gives the nodes of the analysis tree their shared behaviour: queued recalculation, invalidation,
 * copying, deletion, group synchronisation and clone status. A change usually enters through
 * invalidation, which blanks a node's values and queues a task; the task later comes back through
 * ExecuteTask and recomputes the node or its subtree. What a node can do depends on its ancestors,
 * since its sample, group and gate owner are looked up through the parent links, so a detached
 * node often does nothing. Visiting a node may delete it, so the walks hold checked references and
 * test them before touching the node again. A locked subtree is not deleted at once but through a
 * cleanup task.
 */
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

const char* const kText_UngatedName = "Ungated";

// Gives the text for the subset a node is computed on, taken from its parent: empty without a
// parent, "Ungated" right under the sample node, otherwise the parent's population path.
SString SubsetTextOf(FAnalysisNode* parent)
{
    SString path;
    if (parent == nullptr) return path;
    if (parent->GetType() == kSampleNode)
        path.Assign(kText_UngatedName);
    else
        parent->PopulationPath(path);
    return path;
}
const char* const kText_NotApplicable = "(n/a)";

namespace {

// Answers without a user, and each answer leaves things unchanged: the refused confirmation makes
// ChangeCloneStatus return false, and 'Canc' falls into the default case of CopyContent, which
// sets kDropCancelled and ends the copy at the first name conflict.
class HeadlessQuestions : public IAnalysisNodeQuestions {
public:
    bool ConfirmButtonNames(SInt16, const char*, const char*) override { return false; }
    OSType AskDupAction() override { return 'Canc'; }
};

// Stands in for the application's executor of deferred deletions.
class CleanupStandIn : public TaskExecutor {
public:
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        // Set before the code is looked at, so a task with another code also counts as done.
        output.result = kTaskDone;
        if (input.code == kDeleteNodeTask) ExecuteDeleteNodeTask(input);
    }
    // A deletion works on no sample data, so the task waits for none to load and lists no samples.
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
    void ExecutorSamples(TaskInput&, TSArray<FSample*>& samples) override { samples.Clear(); }
};

class DefaultCleanup : public INodeCleanupExecutor {
public:
    TaskExecutor* CleanupExecutor() override
    {
        // Static because queued tasks are given this pointer; it has to outlive the call that
        // asked for it.
        static CleanupStandIn executor;
        return &executor;
    }
};

// A walk over a node and its following siblings that survives a node
// deleting itself (or its successor) while it is visited.
class SiblingWalk {
public:
    SiblingWalk(FAnalysisNode* first, bool withSiblings) : fNode(first), fWithSiblings(withSiblings) {}
    FAnalysisNode* Current() const { return fNode; }
    // Call before visiting Current().
    void Remember()
    {
        // Both references are taken before the visit, while the pointers are known to be good. The
        // successor is remembered as well, because a deleted node can no longer be asked for it.
        fRef = TaskExecutorRef(fNode);
        fNext = fWithSiblings ? fNode->Next() : nullptr;
        fNextRef = TaskExecutorRef(fNext);
    }
    // After the visit: whether Current() still lives.
    bool CurrentAlive() const { return fRef.Get() != nullptr; }
    void Advance()
    {
        // A living node that still has a parent is asked for its next sibling afresh, so siblings
        // inserted or removed during the visit are respected. A node that died or was taken out of
        // the tree has no usable link, so the remembered successor is used, provided it still
        // lives; otherwise the walk ends.
        if (!fWithSiblings)
            fNode = nullptr;
        else if (CurrentAlive() && fNode->Parent() != nullptr)
            fNode = fNode->Next();
        else
            fNode = fNextRef.Get() != nullptr ? fNext : nullptr;
    }

private:
    FAnalysisNode* fNode;
    bool fWithSiblings;
    TaskExecutorRef fRef;
    FAnalysisNode* fNext = nullptr;
    TaskExecutorRef fNextRef;
};

class TreeCloneAccess : public ICloneTreeAccess {
public:
    void AllNodes(FAnalysisNode* root, TSArray<FAnalysisNode*>& out) override
    {
        if (root == nullptr) return;
        // The iterator delivers the root first; one Next is spent on it, so the list holds only
        // the nodes below.
        TreeIterator walk(root, false, true);
        STreeNode* node = nullptr;
        walk.Next(node);  // the root itself
        while (walk.Next(node))
            if (auto* analysis = dynamic_cast<FAnalysisNode*>(node)) out.InsertItem(out.GetCount(), analysis);
    }
    void GetName(FAnalysisNode* node, SString& out) override { node->GetName(out); }
    void PopulationPath(FAnalysisNode* node, SString& out) override { node->PopulationPath(out); }
    FAnalysisNode* HasPopulation(FAnalysisNode* root, const SString& path) override
    {
        FAnalysisNode* found = nullptr;
        return root != nullptr && root->HasPopulation(path, found) ? found : nullptr;
    }
    void CopyContent(FAnalysisNode* to, FAnalysisNode* changed) override
    {
        // Content first, then the group: the node ends up belonging to the same group as the one
        // it was copied from.
        to->CopyContentSelf(changed);
        to->SetSource(changed->GetSource(), false);
    }
    FAnalysisNode* TreeRoot(FSampleNode* node) override { return node; }
};

}  // namespace

ICloneTreeAccess& AnalysisTreeCloneAccess()
{
    static TreeCloneAccess access;
    return access;
}

template <>
IAnalysisNodeQuestions& ServiceSlot<IAnalysisNodeQuestions>::Default()
{
    static HeadlessQuestions questions;
    return questions;
}

template <>
INodeCleanupExecutor& ServiceSlot<INodeCleanupExecutor>::Default()
{
    static DefaultCleanup cleanup;
    return cleanup;
}

// Runs a deletion that Delete put off. The node is looked up through the task's checked reference,
// and nothing happens when it has gone meanwhile.
void ExecuteDeleteNodeTask(const TaskInput& input)
{
    auto* node = dynamic_cast<FAnalysisNode*>(GetTaskInputObject(input));
    if (node == nullptr) return;
    // The mark must go first, because Delete returns at once for a node still marked. If the
    // subtree is locked again by now, Delete marks it anew and queues another task.
    node->SetPendingDelete(false);
    node->Delete();
}

// ---- construction ----------------------------------------------------------------

// Every tree answers the gates' questions about its nodes.
FAnalysisNode::FAnalysisNode(UInt32 type) : TwistListNode(type) { InstallAnalysisServices(); }

FAnalysisNode::FAnalysisNode(FAnalysisNode* previous, UInt32 indent, UInt32 type, const SString& name,
                             FWorkspace* workspace)
    : TwistListNode(previous, indent, type, name)
{
    InstallAnalysisServices();
    fWorkspace = workspace;
}

FAnalysisNode::FAnalysisNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : TwistListNode(stream, type, workspace)
{
    InstallAnalysisServices();
    fWorkspace = workspace;
}

FAnalysisNode::FAnalysisNode(FAnalysisNode* source) : TwistListNode(source)
{
    // The copy has no place in a tree yet and cannot be registered as a clone, so only the wish is
    // recorded here; AdoptCopiedSubtree acts on it once the copy is inserted.
    InstallAnalysisServices();
    fWorkspace = source->GetWorkspace();
    if (fWorkspace == nullptr) AssertionFailed("fWorkspace", __FILE__, __LINE__);
    fShouldBecomeClone = source->IsClone() ? 1 : 0;
}

FAnalysisNode::~FAnalysisNode()
{
    // Both this and the clone report reach their receivers through the tree, so they come before
    // the base destructor runs.
    NodeModified();
    fDestroying = 1;
    // Copies in node lists have another node as their alias and stay silent; only the original
    // tells the gate owner that a clone has gone.
    if (fAlias == this && IsClone()) {
        if (FGateOwner* owner = GetGateOwner()) owner->CloneDeleted(this);
    }
}

// ---- links ---------------------------------------------------------------------------

namespace {
FAnalysisNode* AnalysisNodeOfLink(STreeNode* node) { return node != nullptr ? node->AsAnalysisNode() : nullptr; }
}  // namespace

FAnalysisNode* FAnalysisNode::Child(short) const { return AnalysisNodeOfLink(fChild); }
FAnalysisNode* FAnalysisNode::Next(short) const { return AnalysisNodeOfLink(fNext); }
FAnalysisNode* FAnalysisNode::Parent(short) const { return AnalysisNodeOfLink(fParent); }
FAnalysisNode* FAnalysisNode::Prev(short) const { return AnalysisNodeOfLink(fPrev); }
FAnalysisNode* FAnalysisNode::Alias(SInt32) const { return AnalysisNodeOfLink(fAlias); }

// ---- tasks ---------------------------------------------------------------------------

void FAnalysisNode::ScheduleTask(UInt32 code, UInt32 priority)
{
    if (code != kRecalculateTreeTask && code != kRecalculateSelfTask && code != kRecalculateSavedTask)
        AssertionFailed("false", __FILE__, __LINE__);
    // A node has at most one recalculation waiting, and the first request wins: a tree request
    // made while a self request is pending queues nothing more.
    if (fTaskPending) return;
    TaskInput input;
    input.code = code;
    // Set before the task is made and taken back when that throws; a flag left standing without a
    // task would make the node refuse later recalculations.
    fTaskPending = 1;
    try {
        NewTask(kRecalculateTaskType, priority, this, input, this, 0);
    } catch (...) {
        fTaskPending = 0;
        throw;
    }
}

void FAnalysisNode::ScheduleRecalculate(bool withChildren)
{
    ScheduleTask(withChildren ? kRecalculateTreeTask : kRecalculateSelfTask, kRecalculatePriority);
}

void FAnalysisNode::ScheduleSavedValueCheck() { ScheduleTask(kRecalculateSavedTask, kRecalculatePriority); }

void FAnalysisNode::TaskFinished(TaskOutput& output)
{
    switch (output.code) {
        case kRecalculateTreeTask:
        case kRecalculateSelfTask:
        case kRecalculateSavedTask:
        case kCopyFromGroupTask:
        case kCopyToGroupTask:
            // From here on ScheduleTask accepts a new recalculation for this node.
            fTaskPending = 0;
            break;
        default:
            AssertionFailed("false", __FILE__, __LINE__);
    }
}

namespace {

bool IsRecalculation(UInt32 code)
{
    return code == kRecalculateTreeTask || code == kRecalculateSelfTask || code == kRecalculateSavedTask;
}

// What the workers may measure of the populations below node besides
// their gates: the counts not yet known, and the histograms of the
// statistics without a value.
void AddMeasuresAhead(FAnalysisNode& node, std::vector<GateComputeAhead::Measure>& out)
{
    for (FAnalysisNode* child = node.Child(); child != nullptr; child = child->Next()) {
        if (auto* stat = dynamic_cast<FStatNode*>(child)) {
            stat->AddMeasureAhead(out);
            continue;
        }
        // A stored count is measured even though it has a value, and so is a negative one, which
        // stands for not known. A computed count of 0 is a result and is left out.
        if (child->GetType() == kPopulationNode)
            if (auto* population = dynamic_cast<FPopulationNode*>(child))
                if (population->CountIsStored() || population->Count(false) < 0)
                    GateComputeAhead::AddMeasure(out, StGetFullMask(population));
        AddMeasuresAhead(*child, out);
    }
}

// The samples of the recalculations queued next go to the worker pool, a
// sample per worker, while this one computes here; their tasks then find
// the gates computed. The look stops a few samples past what the pool can
// take, so a long queue costs each task the same.
void PostSamplesAhead(FAnalysisNode& running)
{
    if (gTaskManager == nullptr)
        return;
    // Room falls by one for each sample the pool accepts; at zero there is no reason to look at
    // the queue at all.
    SInt32 room = GateComputeAhead::Room();
    if (room < 1)
        return;
    const FSample* own = running.ParentSample();
    const FSample* last = own;
    // Two limits on the look. With a capacity of 2, it ends after 8 samples or 128 queued tasks,
    // whichever comes first, even if the pool still has room.
    SInt32 samplesLeft = 4 * GateComputeAhead::Capacity();
    SInt32 tasksLeft = 64 * GateComputeAhead::Capacity();
    // The samples of the tasks the last call looked at, sorted by serial (a
    // queued task keeps its node, a node its sample): the queue moves on by
    // a task or so between two calls, and the casts cost more than the look.
    static std::vector<std::pair<UInt32, FSample*>> sLooked;
    // Collects what this call sees and replaces the kept list at the end, so tasks that have left
    // the queue drop out of it. The kept list has no lock, so calls must not overlap.
    std::vector<std::pair<UInt32, FSample*>> looked;
    looked.reserve(sLooked.size() + 1);
    for (const TaskItem* item : gTaskManager->QueuedTasks()) {
        if (room < 1 || samplesLeft < 1 || --tasksLeft < 0)
            break;
        if (!IsRecalculation(item->input.code))
            continue;
        FSample* sample = nullptr;
        // The binary search relies on the kept list being sorted by serial. A hit saves the cast
        // and the walk up to the sample node.
        const auto known = std::lower_bound(sLooked.begin(), sLooked.end(), item->serial,
                                            [](const auto& entry, UInt32 serial) { return entry.first < serial; });
        if (known != sLooked.end() && known->first == item->serial) {
            sample = known->second;
        } else {
            auto* node = dynamic_cast<FAnalysisNode*>(item->executor);
            sample = node != nullptr ? node->ParentSample() : nullptr;
        }
        // Recorded even when no sample was found, so the failed lookup is not repeated on the next
        // call.
        looked.emplace_back(item->serial, sample);
        // Tasks of one sample tend to follow each other; comparing with the last one counts such a
        // run once. The sample computed here is left to this thread.
        if (sample == nullptr || sample == last || sample == own)
            continue;
        last = sample;
        // Counted before the test below, so samples already posted or not loaded use up the limit
        // too and the look stays short.
        --samplesLeft;
        // Posted once: its measures are not gathered again.
        if (!sample->DataLoaded() || GateComputeAhead::IsPosted(sample->GetGateMgr())) continue;
        std::vector<GateComputeAhead::Measure> measures;
        if (FAnalysisNode* root = sample->GetNode()) AddMeasuresAhead(*root, measures);
        if (GateComputeAhead::Post(*sample, measures))
            --room;
    }
    // The queue need not be in order of serial, but the search of the next call needs it.
    std::sort(looked.begin(), looked.end());
    sLooked = std::move(looked);
}

}  // namespace

void FAnalysisNode::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    // Posted before this task starts its own work, so that the pool computes the following samples
    // at the same time.
    if (IsRecalculation(input.code))
        PostSamplesAhead(*this);
    switch (input.code) {
        case kRecalculateTreeTask:
            // Without siblings: this node and its subtree only. The workspace is marked changed
            // afterwards in any case, unlike for the saved-value check below.
            Recalculate(false);
            output.result = 0;
            NodeModified();
            break;
        case kRecalculateSelfTask:
            RecalculateSelf(true);
            output.result = 0;
            NodeModified();
            break;
        case kRecalculateSavedTask:
            // The node marks the workspace changed when the value differs.
            RecalculateSelf(true);
            output.result = 0;
            break;
        case kCopyToGroupTask:
            CopyToOwningGroup();
            output.result = kTaskDone;
            break;
        case kCopyFromGroupTask:
            CopyFromGroup(input);
            output.result = kTaskDone;
            break;
        default:
            AssertionFailed("false", __FILE__, __LINE__);
    }
}

SInt32 FAnalysisNode::SampleLoaded(TaskInput&)
{
    // Lets the task wait for its sample's data; a node outside a sample's tree has nothing to wait
    // for.
    FSample* sample = ParentSample();
    return sample != nullptr ? sample->DataStatus() : kTaskNeedsNoEvents;
}

void FAnalysisNode::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
    samples.InsertItem(0, ParentSample());
}

// ---- copies --------------------------------------------------------------------------

STreeNode* FAnalysisNode::CopyNode() { return new FAnalysisNode(this); }

TwistListNode* FAnalysisNode::DupSelf(FGateOwner*) { return new FAnalysisNode(this); }

// Deletes a chain of siblings that was never inserted, each with its subtree. The links are read
// first and then cut, so that each node is deleted alone and cannot reach its relatives.
void FAnalysisNode::DiscardDetached(TwistListNode* node)
{
    while (node != nullptr) {
        TwistListNode* next = node->Next(short(0));
        DiscardDetached(node->Child(short(0)));
        node->SetChild(nullptr);
        node->SetParent(nullptr);
        node->SetNextAndPrevious(nullptr, nullptr);
        delete node;
        node = next;
    }
}

// Copies this node, its subtree and, on request, the siblings after it. The copy points to its new
// parent, but the parent does not list it yet; the caller has to insert it.
TwistListNode* FAnalysisNode::DeepDup(FGateOwner* gateOwner, TwistListNode* parent, bool withSiblings)
{
    TwistListNode* copy = DupSelf(gateOwner);
    // Set before the children are copied, so each deeper copy can already look up through its
    // ancestors.
    copy->SetParent(parent);
    try {
        if (FAnalysisNode* child = Child()) copy->SetChild(child->DeepDup(gateOwner, copy, true));
        if (withSiblings && Next() != nullptr) copy->SetNext(Next()->DeepDup(gateOwner, parent, true));
    } catch (...) {
        // Whatever was finished below the copy is freed with it. A nested call that threw has
        // already discarded its own part, so nothing is deleted twice.
        copy->SetNextAndPrevious(nullptr, nullptr);
        DiscardDetached(copy);
        throw;
    }
    return copy;
}

namespace {

// What every node of a freshly inserted copy takes on.
void AdoptCopiedSubtree(FAnalysisNode* top, FGroup* group)
{
    TreeIterator walk(top, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node)) {
        auto* analysis = dynamic_cast<FAnalysisNode*>(node);
        if (analysis == nullptr) continue;
        // The source comes from the group given, not from the node copied; a null group leaves the
        // copies without one.
        analysis->SetSource(group, false);
        // CloneAndPropagate does nothing when no gate owner can be reached, so this step belongs
        // after the copy has its place in the tree.
        if (analysis->ShouldBecomeClone()) analysis->CloneAndPropagate();
        // A population's duplicate gate took its sample's converters in
        // DupSelf.
    }
}

// Kind, parameter and percentile decide; the stain is fetched only because GetInfo delivers it and
// plays no part in the comparison.
bool HasSameStatistic(FAnalysisNode* destParent, FAnalysisNode* statistic)
{
    EStatType kind{};
    SInt32 percentile = 0;
    SString parameter, stain;
    statistic->GetInfo(kind, percentile, parameter, stain);
    return destParent->HasStatNode(kind, parameter, percentile) != nullptr;
}

FAnalysisNode* DuplicateUnder(FAnalysisNode* node, FGateOwner* gateOwner, FAnalysisNode* destParent)
{
    auto* duplicate = static_cast<FAnalysisNode*>(node->DeepDup(gateOwner, destParent, false));
    return duplicate;
}

}  // namespace

// Copies this node, and on request its following siblings, under destParent, and merges into
// children of the same name. The flags travel by reference through siblings and recursion, so one
// answer about equal names, or one cancellation, holds for the whole copy.
void FAnalysisNode::CopyContent(FAnalysisNode* destParent, bool withSiblings, UInt32& flags, FGroup* group)
{
    if (destParent == nullptr) AssertionFailed("destParent", __FILE__, __LINE__);
    FGateOwner* gateOwner = destParent->GetGateOwner();
    FAnalysisNode* node = this;
    while (node != nullptr) {
        // Fetched first: the copy may change this node's neighbourhood.
        FAnalysisNode* nextSibling = withSiblings ? node->Next() : nullptr;
        SString name;
        node->GetName(name);
        // A statistic already present is passed over without a question, before names are
        // compared.
        if (node->GetType() == kStatisticNode && HasSameStatistic(destParent, node)) {
            node = nextSibling;
            continue;
        }
        FAnalysisNode* existing = nullptr;
        if (FAnalysisNode* first = destParent->Child())
            existing = dynamic_cast<FAnalysisNode*>(first->FindByName(name));
        // A node found to be its own namesake means it is being copied onto the parent it already
        // has, which callers must not ask for.
        if (existing == node) AssertionFailed("false", __FILE__, __LINE__);

        // Without a namesake the node comes with its whole subtree, even under
        // kDropWithoutChildren; that flag only governs the merging further down.
        if (existing == nullptr) {
            FAnalysisNode* duplicate = DuplicateUnder(node, gateOwner, destParent);
            destParent->InsertChild(duplicate, true);
            if (!destParent->TestShowSublist()) destParent->ShowSublist(true);
            AdoptCopiedSubtree(duplicate, group);
            node = nextSibling;
            continue;
        }

        // Asked at the first conflict only. Replace clears both choices, retain sets its own, and
        // rename may leave an old retain bit standing, which does no harm because rename is tested
        // first.
        if (!TestBits(flags, kDropSameNameAsked)) {
            const OSType answer = AnalysisNodeQuestions::Get().AskDupAction();
            SetBits(flags, kDropSameNameAsked);
            switch (answer) {
                case 'Repl': ClearBits(flags, kDropSameNameRename | kDropSameNameRetain); break;
                case 'Reta':
                    ClearBits(flags, kDropSameNameRename);
                    SetBits(flags, kDropSameNameRetain);
                    break;
                case 'Rena': SetBits(flags, kDropSameNameRename); break;
                default: SetBits(flags, kDropCancelled); break;
            }
        }
        // Cancelling stops here and in the calls above; copies inserted before the question stay.
        if (TestBits(flags, kDropCancelled)) return;

        if (TestBits(flags, kDropSameNameRename)) {
            FAnalysisNode* duplicate = DuplicateUnder(node, gateOwner, destParent);
            SString unique(name);
            // The name is settled before the insertion, so two children of the same name never
            // stand side by side under destParent.
            duplicate->EnsureUniqueName(unique);
            duplicate->SetName(unique);
            destParent->InsertChild(duplicate, true);
            AdoptCopiedSubtree(duplicate, group);
            node = nextSibling;
            continue;
        }

        // When a group is applied, only nodes already belonging to that group are overwritten; one
        // with no source or another group's is kept. Otherwise the user's answer decides. Skipping
        // spares only the node itself, as its children are still merged below.
        const bool skip = TestBits(flags, kDropGroupApplication) ? existing->GetSource() != group
                                                                 : TestBits(flags, kDropSameNameRetain);
        if (!skip) {
            existing->CopyContentSelf(node);
            existing->SetSource(group, false);
        }
        if (!TestBits(flags, kDropWithoutChildren)) {
            if (FAnalysisNode* child = node->Child()) child->CopyContent(existing, true, flags, group);
        }
        // The recursion may have met the first conflict and been cancelled there.
        if (TestBits(flags, kDropCancelled)) return;
        node = nextSibling;
    }
}

void FAnalysisNode::CopyContentSelf(TwistListNode* source)
{
    InvalidateDataSelf();
    auto* analysis = dynamic_cast<FAnalysisNode*>(source);
    // Becoming a clone comes before the change is announced, so that NodeContentChanged finds the
    // node already registered with the gate owner.
    if (analysis != nullptr && analysis->IsClone()) CloneAndPropagate();
    NodeContentChanged();
}

// ---- changes -------------------------------------------------------------------------

void FAnalysisNode::NodeModified()
{
    if (IAnalysisHost* host = GetHost()) host->MarkModified();
}

void FAnalysisNode::NodeContentChanged()
{
    if (FGateOwner* owner = GetGateOwner()) owner->UpdateClones(this);
}

void FAnalysisNode::ListenToMessage(MessageT, void*) {}

bool FAnalysisNode::SubtreeLocked()
{
    // The walk starts with this node, so its own lock counts as well.
    TreeIterator walk(this, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node))
        if (node->IsLocked()) return true;
    return false;
}

void FAnalysisNode::Delete()
{
    // A second request while the cleanup task waits changes nothing, so only one task is queued.
    if (fPendingDelete) return;
    // The path is read from the tree, so this has to happen while the node is still in it. It also
    // happens when the deletion is put off: the results go at once, the node later.
    if (FSample* sample = ParentSample()) {
        SString path;
        PopulationPath(path);
        sample->InvalidatePopulation(path);
    }
    // A lock, such as one held by StNodeLocker, means that someone is still working with a node in
    // there. Deleting now would leave them with a dangling pointer, so the locked case goes on to
    // queue a task.
    if (!SubtreeLocked()) {
        TwistListNode::Delete();
        return;
    }
    if (gTaskManager == nullptr) AssertionFailed("gTaskManager", __FILE__, __LINE__);
    Notify(kDeferredDeletionNotice, "");
    SetPendingDelete(true);
    // A checked reference: the node may be gone when the task runs.
    TaskInput input;
    input.code = kDeleteNodeTask;
    try {
        SetTaskInputObject(input, this);
        gTaskManager->AddTask(kCleanupTaskType, kDeleteNodePriority,
                              NodeCleanupExecutorService::Get().CleanupExecutor(), input, nullptr, 0);
    } catch (...) {
        // Without its task the subtree must not stay marked for ever.
        if (input.data != nullptr) DisposeHandle(input.data);
        SetPendingDelete(false);
        throw;
    }
}

void FAnalysisNode::GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown, bool& showSublist,
                            UInt32& adornment, SInt32& badge)
{
    TwistListNode::GetInfo(name, indent, type, hasTwistDown, showSublist, adornment, badge);
    badge = IsClone() ? 84 : 0;
}

// Blanks all four outputs, so a caller asking a node that is no statistic does not read leftovers
// of an earlier call.
void FAnalysisNode::GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain)
{
    kind = EStatType{};
    percentile = 0;
    parameter.Clear();
    stain.Clear();
}

// The last test takes in all types from kKineticsNode to kOverlayNode, both included, so it
// depends on the numeric order of the type constants. A new type numbered between them takes no
// children.
bool FAnalysisNode::TakesChildren() const
{
    const UInt32 type = GetType();
    return !(type == kGraphNode || type == kStatisticNode || (type >= kKineticsNode && type <= kOverlayNode));
}

void FAnalysisNode::InsertChild(TwistListNode* node, bool invalidate)
{
    if (node == nullptr) return;
    // The request climbs until an ancestor takes children, so a drop on a statistic lands beside
    // it. If none does, nothing is inserted.
    if (!TakesChildren()) {
        if (FAnalysisNode* parent = Parent()) parent->InsertChild(node, invalidate);
        return;
    }
    // Inserted before it is invalidated: only through its new parent does the node find the sample
    // and host that queuing its recalculation requires.
    TwistListNode::InsertChild(node, invalidate);
    if (invalidate) {
        if (auto* analysis = dynamic_cast<FAnalysisNode*>(node)) analysis->InvalidateData(false);
    }
}

void FAnalysisNode::Open() { AssertionFailed("false", __FILE__, __LINE__); }

bool FAnalysisNode::ReceiveDrop(FAnalysisNode*, UInt32&) { AssertionFailed("false", __FILE__, __LINE__); }

SXMLElement* FAnalysisNode::GetTableColumnsXML(FGroup*, SInt32, SInt32)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

// ---- computation ---------------------------------------------------------------------

void FAnalysisNode::Recalculate(bool withSiblings)
{
    FSample* sample = ParentSample();
    // Held for the whole walk; the calls for the children lock the same sample again for their own
    // duration.
    StObjectLocker lock(sample);
    for (SiblingWalk walk(this, withSiblings); walk.Current() != nullptr; walk.Advance()) {
        // Looked at between nodes, so a node once begun is finished. The calls further up meet the
        // same request at their next step, and the remaining nodes stay uncomputed.
        if (gTaskManager != nullptr && gTaskManager->CancelRequested()) break;
        FAnalysisNode* node = walk.Current();
        walk.Remember();
        node->RecalculateSelf(true);
        // The order matters: the node may be asked about its pending deletion only after it is
        // known to live.
        if (!walk.CurrentAlive() || node->IsPendingDelete()) continue;
        if (FAnalysisNode* child = node->Child()) child->Recalculate(true);
    }
}

void FAnalysisNode::RecalculateSelf(bool) {}

void FAnalysisNode::InvalidateData(bool withSiblings)
{
    // Stops a second round when invalidating a node leads back to the same one, for instance
    // through a receiver of its message.
    if (fInvalidating) return;
    fInvalidating = 1;
    // This node may be deleted during its own walk. The flag is a member, so it is reset only
    // while the reference still finds the node.
    TaskExecutorRef self(this);
    try {
        for (SiblingWalk walk(this, withSiblings); walk.Current() != nullptr; walk.Advance()) {
            FAnalysisNode* node = walk.Current();
            walk.Remember();
            node->InvalidateDataSelf();
            if (!walk.CurrentAlive()) continue;
            // A population whose count was already blank (a fresh copy)
            // returns before the base; it is queued here all the same.
            node->ScheduleRecalculationOfBlankedValue();
            if (FAnalysisNode* child = node->Child()) child->InvalidateData(true);
        }
    } catch (...) {
        if (self.Get() != nullptr) fInvalidating = 0;
        throw;
    }
    if (self.Get() != nullptr) fInvalidating = 0;
}

void FAnalysisNode::InvalidateDataSelf()
{
    // The value is blank again, so an earlier request no longer counts and a new one can be queued
    // below.
    fTaskPending = 0;
    BroadcastMessage(kNodeDataInvalidatedMessage, this);
    GHistogram::ReleasePersistentHistogram();
    ScheduleRecalculationOfBlankedValue();
}

void FAnalysisNode::ScheduleRecalculationOfBlankedValue()
{
    // Counts, frequencies and statistics; graphs re-plot through their
    // windows and platform nodes compute when they are looked at. Copies in
    // node lists never compute; a group's own tree has no events; a
    // workspace being read or closed computes nothing now.
    const UInt32 type = GetType();
    if (type != kSampleNode && type != kPopulationNode && type != kStatisticNode) return;
    // When InvalidateDataSelf has just queued the node, the pending flag turns the second call
    // from InvalidateData into nothing.
    if (fDestroying || fPendingDelete || Alias(SInt32(0)) != this || fTaskPending) return;
    if (gTaskManager == nullptr || ParentSample() == nullptr) return;
    IAnalysisHost* host = GetHost();
    if (host == nullptr || host->IsBeingRead() || host->IsBeingClosed()) return;
    ScheduleTask(kRecalculateSelfTask, kRecalculatePriority);
}

void FAnalysisNode::NewParmInvalidateData(bool withSiblings, GParameter** parameters, SInt16 count)
{
    for (SiblingWalk walk(this, withSiblings); walk.Current() != nullptr; walk.Advance()) {
        FAnalysisNode* node = walk.Current();
        walk.Remember();
        // True means the node has dealt with its branch and the walk does not descend. The base
        // version returns false, so by default the whole subtree is visited.
        if (node->NewParmInvalidateDataSelf(parameters, count) || !walk.CurrentAlive()) continue;
        if (FAnalysisNode* child = node->Child()) child->NewParmInvalidateData(true, parameters, count);
    }
}

bool FAnalysisNode::NewParmInvalidateDataSelf(GParameter**, SInt16) { return false; }

void FAnalysisNode::UpdateDimensionMenu()
{
    for (SiblingWalk walk(this, true); walk.Current() != nullptr; walk.Advance()) {
        FAnalysisNode* node = walk.Current();
        walk.Remember();
        node->UpdateDimensionMenuSelf();
        if (!walk.CurrentAlive()) continue;
        if (FAnalysisNode* child = node->Child()) child->UpdateDimensionMenu();
    }
}

void FAnalysisNode::PutReagentsIntoGroup(FGroup* group, SString* reagents, const SString& nameFilter)
{
    for (SiblingWalk walk(this, true); walk.Current() != nullptr; walk.Advance()) {
        // Needed for nodes that are passed over too, as Advance reads what is stored here. The
        // walk stays on this level and does not look at children.
        walk.Remember();
        if (auto* sampleNode = dynamic_cast<FSampleNode*>(walk.Current()))
            sampleNode->PutReagentsIntoGroupSelf(group, reagents, nameFilter);
    }
}

// ---- relatives -----------------------------------------------------------------------

FSampleNode* FAnalysisNode::ParentSampleNode() const
{
    return dynamic_cast<FSampleNode*>(FindAncestorOfType(kSampleNode));
}

FSample* FAnalysisNode::ParentSample()
{
    FSampleNode* node = ParentSampleNode();
    return node != nullptr ? node->GetSample() : nullptr;
}

FGroup* FAnalysisNode::ParentGroup()
{
    auto* node = dynamic_cast<FGroupNode*>(FindAncestorOfType(kGroupNode));
    return node != nullptr ? node->GetGroup() : nullptr;
}

// The sample comes first, so a node in a sample's tree answers with the sample and one in a
// group's own tree with the group. A node with neither above it yields null, which callers have to
// expect.
FGateOwner* FAnalysisNode::GetGateOwner()
{
    if (FSample* sample = ParentSample()) return sample;
    return ParentGroup();
}

FPopulationNode* FAnalysisNode::FindDependentGateNode()
{
    // Starts with this node, so a population is its own answer.
    for (FAnalysisNode* node = this; node != nullptr; node = node->Parent())
        if (node->IsPopulation()) return dynamic_cast<FPopulationNode*>(node);
    return nullptr;
}

FGroupMgr* FAnalysisNode::GetGroupMgr()
{
    IAnalysisHost* host = GetHost();
    return host != nullptr ? host->GroupManager() : nullptr;
}

void FAnalysisNode::SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }

void FAnalysisNode::SetSource(FGroup* group, bool flag)
{
    FGroup* current = GetSource();
    if (current == group) return;
    // The current group is read only when the new one is null, and since the two differ, it cannot
    // be null there. Past this test the one case left is a node leaving a group whose gates are
    // synchronised.
    if (group != nullptr || flag || !current->GatesAreSynched()) {
        TwistListNode::SetSource(group, flag);
        return;
    }
    // The node stays the group's: the group and its members take its change.
    FAnalysisNode* alias = Alias(SInt32(0));
    TaskInput input;
    input.code = kCopyToGroupTask;
    alias->NewTask(kRecalculateTaskType, kGroupSourceTaskPriority, this, input, alias, 0);
}

void FAnalysisNode::SetSourceAndSynch(FGroup* group)
{
    if (GetSource() == group) return;
    // Only a synchronised group hands its change on; for the others the node simply ends up
    // without a source.
    if (group == nullptr || !group->GatesAreSynched()) {
        TwistListNode::SetSource(nullptr, false);
        return;
    }
    // By the group's ID (four bytes, most significant first, as the ID tasks
    // of windows): a group deleted before the task runs is not found.
    TaskInput input = MakeWindowIDTaskInput(kCopyFromGroupTask, group->GetID());
    // The source is not changed yet. CopyFromGroup sets it when the task runs, and until then
    // GetSource gives the old group.
    NewTask(kRecalculateTaskType, kGroupSourceTaskPriority, this, input, this, 0);
}

namespace {

// Where node's equivalent stands in group's tree: the group's node for a
// node right under its sample node, else the group's equivalent of node's
// parent; null when the group's tree has none.
FAnalysisNode* GroupDropTarget(FAnalysisNode* node, FGroup* group)
{
    FGroupNode* groupNode = group->GetNode();
    // The place is read from the original, since a copy in a node list or a detached one has no
    // useful parent of its own.
    FAnalysisNode* parent = node->Alias(SInt32(0))->Parent();
    if (groupNode == nullptr || parent == nullptr) return nullptr;
    if (parent->GetType() == kSampleNode) return groupNode;
    return dynamic_cast<FAnalysisNode*>(groupNode->FindEquivalentChild(parent));
}

// Drops node on target through the groups pane: the group takes it into its
// tree and gives it to every member.
void DropOnGroupTree(FAnalysisNode* node, FAnalysisNode* target)
{
    IAnalysisHost* host = target->GetHost();
    if (host == nullptr) return;
    UInt32 flags = GroupApplicationDropFlags();
    host->DropThroughGroupsPane(node, target, flags);
}

}  // namespace

void FAnalysisNode::CopyToOwningGroup()
{
    FGroup* group = GetSource();
    // A node of the group's own tree has no member copy to hand on.
    if (group == nullptr || ParentSampleNode() == nullptr) return;
    if (FAnalysisNode* target = GroupDropTarget(this, group)) DropOnGroupTree(this, target);
}

void FAnalysisNode::CopyFromGroup(const TaskInput& input)
{
    UInt32 id = 0;
    FGroupMgr* groups = GetGroupMgr();
    // Null when there is no manager, when the task data cannot be read, or when no group has this
    // ID any more; the three cases end alike below.
    FGroup* group = groups != nullptr && ReadWindowIDTaskInput(input, kCopyFromGroupTask, id) ? groups->FindByID(id)
                                                                                            : nullptr;
    FSample* sample = ParentSample();
    // A sample that left the group meanwhile keeps its own change.
    if (group == nullptr || sample == nullptr || !group->ContainsSample(sample)) return;
    TwistListNode::SetSource(group, false);
    FAnalysisNode* target = GroupDropTarget(this, group);
    if (target == nullptr) return;
    // This node alone, without its subtree: the members keep their children.
    auto* copy = dynamic_cast<FAnalysisNode*>(CopyNode());
    if (copy == nullptr) return;
    // The copy belongs to this method and is deleted on each way out, also when the drop throws.
    // Receivers of the drop therefore must not keep it.
    struct Discard {
        FAnalysisNode* node;
        ~Discard() { node->DeleteExec(); }
    } discard{copy};
    // The copy has no parent, so its alias tells where it stands in the tree. It also marks it as
    // no original: its destructor reports no deleted clone and it queues no recalculation.
    copy->SetAlias(this);
    DropOnGroupTree(copy, target);
}

// ---- clones --------------------------------------------------------------------------

bool FAnalysisNode::IsClone()
{
    FGateOwner* owner = GetGateOwner();
    return owner != nullptr && owner->IsClone(this);
}

bool FAnalysisNode::CloneExistsWithName(const SString& name)
{
    FGateOwner* owner = GetGateOwner();
    return owner != nullptr && owner->IsClone(name);
}

bool FAnalysisNode::Clone() { return ChangeCloneStatus(true, false); }

// Differs from ChangeCloneStatus in passing true to the gate owner, and in not first checking
// whether the node is a clone already.
void FAnalysisNode::CloneAndPropagate()
{
    if (FGateOwner* owner = GetGateOwner()) owner->Clone(this, true);
}

// Returns false only when the user declines; a node that already has the wanted status, or has no
// gate owner, gives true with nothing done. Undoing a clone is never asked about.
bool FAnalysisNode::ChangeCloneStatus(bool clone, bool ask)
{
    if (ask && clone && !AnalysisNodeQuestions::Get().ConfirmButtonNames(kCloneConfirmation, "Clone", "Cancel"))
        return false;
    if (IsClone() == clone) return true;
    FGateOwner* owner = GetGateOwner();
    if (owner == nullptr) return true;
    if (clone)
        owner->Clone(this, false);
    else
        owner->Unclone(this);
    return true;
}

// ---- locker --------------------------------------------------------------------------

StNodeLocker::StNodeLocker(FAnalysisNode* node) : fNode(node), fWasLocked(node != nullptr ? node->fLocked : 0)
{
    // The earlier state is kept so that lockers can nest. If the outer one found 0 and the inner
    // one 1, the end of the inner leaves 1 and only the end of the outer restores 0.
    if (fNode != nullptr) fNode->fLocked = 1;
}

StNodeLocker::~StNodeLocker()
{
    // Writes through a plain pointer, so the node must outlive the locker; Delete respects this by
    // putting off the deletion of a locked subtree.
    if (fNode != nullptr) fNode->fLocked = fWasLocked;
}
