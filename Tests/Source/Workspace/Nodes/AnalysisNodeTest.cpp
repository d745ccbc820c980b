// The analysis node: placement of children, recalculation tasks, locking and
// deferred deletion, invalidation, and copying analyses between trees.
#include "Platform/Framework/LException.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A node that records what is done to it.
class ProbeNode : public FAnalysisNode {
public:
    ProbeNode(UInt32 type, const char* name, FWorkspace* workspace, std::vector<std::string>* log = nullptr)
        : FAnalysisNode(nullptr, 1, type, SString(name), workspace), fLog(log)
    {
    }
    void RecalculateSelf(bool) override
    {
        // The name is logged before the hook runs, because the hook may delete this node, after
        // which its name can no longer be read.
        if (fLog) fLog->push_back(Name());
        if (onRecalculate) onRecalculate(this);
    }
    void InvalidateDataSelf() override
    {
        FAnalysisNode::InvalidateDataSelf();
        // Counted before the hook is called, so a hook that leads back to this node would show up
        // as a second count.
        ++invalidated;
        if (onInvalidate) onInvalidate(this);
    }
    void CopyContentSelf(TwistListNode* source) override
    {
        FAnalysisNode::CopyContentSelf(source);
        ++contentCopies;
    }
    std::string Name() const
    {
        SString name;
        GetName(name);
        return std::string(name.Data(), static_cast<size_t>(name.Length()));
    }

    // The two hooks let a test act in the middle of a walk over the tree. They are empty unless a
    // test sets them.
    std::function<void(ProbeNode*)> onRecalculate;
    std::function<void(ProbeNode*)> onInvalidate;
    int invalidated = 0;
    int contentCopies = 0;

private:
    // Not owned, and null for nodes that keep no log.
    std::vector<std::string>* fLog;
};

// A statistic node that reports a fixed kind, percentile and parameter.
class StatProbe : public FAnalysisNode {
public:
    StatProbe(const char* name, EStatType kind, const char* parameter, SInt32 percentile, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace), fKind(kind),
          fParameter(parameter), fPercentile(percentile)
    {
    }
    // Overriding one GetInfo hides the other overloads of that name in this class, so the using
    // line below brings them back for callers that hold a StatProbe.
    void GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain) override
    {
        kind = fKind;
        percentile = fPercentile;
        parameter.Assign(fParameter);
        stain.Clear();
    }
    using FAnalysisNode::GetInfo;

private:
    EStatType fKind;
    // Only the pointer is kept, so the text has to outlive the node; the tests pass string
    // literals.
    const char* fParameter;
    SInt32 fPercentile;
};

// Receives the node broadcasts.
class Listener : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override { heard.emplace_back(message, param); }
    std::vector<std::pair<MessageT, void*>> heard;
};

// Lists the direct children, not their subtrees, parted by commas. Sorting keeps the expectations
// free of where an insert places a node. The order is by bytes, so capitals come first and a child
// C stands before a child a.
std::string Names(FAnalysisNode* parent, bool sorted = true)
{
    std::vector<std::string> names;
    for (FAnalysisNode* c = parent->Child(); c != nullptr; c = c->Next()) {
        SString name;
        c->GetName(name);
        names.emplace_back(name.Data(), static_cast<size_t>(name.Length()));
    }
    if (sorted) std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// The search starts at the first child, so a parent without children has nothing to ask and gives
// null.
FAnalysisNode* ChildNamed(FAnalysisNode* parent, const char* name)
{
    FAnalysisNode* first = parent->Child();
    return first ? dynamic_cast<FAnalysisNode*>(first->FindByName(SString(name))) : nullptr;
}

class AnalysisNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
    }

    // A sample node of this workspace; deleted with the fixture.
    FSampleNode* NewSampleNode(const char* name)
    {
        auto* node = new FSampleNode(new FSample(&workspace), SString(name), &workspace);
        samples.push_back(node);
        return node;
    }
    ProbeNode* Add(FAnalysisNode* parent, UInt32 type, const char* name)
    {
        auto* node = new ProbeNode(type, name, &workspace, &log);
        // Inserted without invalidation, which leaves the counts of the probes at zero until the
        // test itself does something.
        parent->InsertChild(node, false);
        return node;
    }
    void TearDown() override
    {
        // Runs while the workspace, the task manager and the log still exist, since the members
        // are destroyed after TearDown. It does not empty the list, so running it twice without a
        // clear in between would delete the same nodes again.
        for (FSampleNode* node : samples) node->Delete();
    }

    // Declared before the workspace, so it is built first and destroyed last. The tests run its
    // queue by hand with DoTasks, which lets them look at tasks while they wait.
    TaskManager manager;
    FWorkspace workspace;
    std::vector<FSampleNode*> samples;
    std::vector<std::string> log;
};

// A failed check has to arrive as an LException with code 9932. A call that returns normally is a
// failure too, and an exception of another type is not caught here and fails the test through the
// framework.
void ExpectFailedCheck(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
}

// A node put into one of these kinds ends up beside it, under the shared parent, and not below it.
// So P gets the same indent as Leaf, and Leaf stays without children.
TEST_F(AnalysisNodeTest, ChildlessKindsPassInsertedNodesToTheirParent)
{
    for (UInt32 type : {kGraphNode, kStatisticNode, kKineticsNode, kCellCycleNode, kComparisonNode,
                        kProliferationNode, kOverlayNode}) {
        SCOPED_TRACE(type);
        FSampleNode* sample = NewSampleNode("S");
        ProbeNode* leaf = Add(sample, type, "Leaf");
        ProbeNode* population = Add(leaf, kPopulationNode, "P");
        EXPECT_EQ(population->Parent(), sample);
        EXPECT_EQ(leaf->Child(), nullptr);
        EXPECT_EQ(population->GetIndent(), leaf->GetIndent());

        // Without a parent nothing happens: the node stays unlinked.
        ProbeNode loose(type, "Loose", &workspace);
        ProbeNode orphan(kPopulationNode, "Orphan", &workspace);
        loose.InsertChild(&orphan, false);
        EXPECT_EQ(orphan.Parent(), nullptr);
        EXPECT_EQ(loose.Child(), nullptr);
    }
}

TEST_F(AnalysisNodeTest, InsertingWithInvalidateInvalidatesTheInsertedSubtree)
{
    FSampleNode* sample = NewSampleNode("S");
    auto* top = new ProbeNode(kPopulationNode, "Top", &workspace);
    auto* middle = new ProbeNode(kPopulationNode, "Middle", &workspace);
    auto* leaf = new ProbeNode(kPopulationNode, "Leaf", &workspace);
    // The subtree is linked while it is still apart from the sample and without invalidation, so
    // the counts of 1 further down come from the one insert into the sample.
    top->InsertChild(middle, false);
    middle->InsertChild(leaf, false);
    EXPECT_EQ(top->invalidated + middle->invalidated + leaf->invalidated, 0);

    sample->InsertChild(top, true);
    EXPECT_EQ(top->invalidated, 1);
    EXPECT_EQ(middle->invalidated, 1);
    EXPECT_EQ(leaf->invalidated, 1);
    // The insert has to renew the indent of the whole subtree: Top is one level below the sample,
    // Middle two and Leaf three.
    EXPECT_EQ(leaf->GetIndent(), sample->GetIndent() + 3);
}

TEST_F(AnalysisNodeTest, RecalculationIsQueuedOncePerNodeUntilFinishedOrInvalidated)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    Add(a, kPopulationNode, "B");
    Add(sample, kPopulationNode, "Sibling");

    // The first request decides the form of the task. The second, which asks for the node alone,
    // is dropped because one is pending and does not change the queued tree task.
    a->ScheduleRecalculate(true);
    a->ScheduleRecalculate(false);
    ASSERT_EQ(manager.TaskCount(), 1);
    const TaskItem* task = manager.QueuedTasks().front();
    EXPECT_EQ(task->input.code, kRecalculateTreeTask);
    EXPECT_EQ(task->priority, kRecalculatePriority);
    EXPECT_EQ(task->executor, static_cast<TaskExecutor*>(a));
    EXPECT_EQ(task->scheduler, static_cast<TaskScheduler*>(a));

    // Invalidation allows a further task even while one is queued.
    a->InvalidateDataSelf();
    a->ScheduleRecalculate(false);
    EXPECT_EQ(manager.TaskCount(), 2);
    EXPECT_EQ(manager.QueuedTasks().back()->input.code, kRecalculateSelfTask);

    // 'RClc' walks the node and its subtree, not its siblings; 'RSCl' the
    // node alone. Each finished task clears the pending mark.
    manager.DoTasks(false);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_FALSE(a->IsTaskPending());
    a->ScheduleRecalculate(true);
    EXPECT_EQ(manager.TaskCount(), 1);
}

// Copying to a group and deleting a node are real task codes, but they are not recalculations, so
// this way of queuing turns them down like an unknown code. The refusal has to come before
// anything is queued or marked, or the node would wait for a task that never finishes.
TEST_F(AnalysisNodeTest, OnlyRecalculationCodesCanBeScheduled)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    // The plain character constant is cast because the elements of such a list need one common
    // type.
    for (UInt32 code : {kCopyToGroupTask, kDeleteNodeTask, UInt32('XXXX')}) {
        ExpectFailedCheck([&] { a->ScheduleTask(code, 100); });
        EXPECT_EQ(manager.TaskCount(), 0);
        EXPECT_FALSE(a->IsTaskPending());
    }
    TaskOutput unknown;
    unknown.code = 'XXXX';
    ExpectFailedCheck([&] { a->TaskFinished(unknown); });
}

TEST_F(AnalysisNodeTest, RecalculateStepsOverANodeThatDeletesItself)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    ProbeNode* b = Add(sample, kPopulationNode, "B");
    Add(b, kPopulationNode, "B1");
    Add(sample, kPopulationNode, "C");
    // B goes away in the middle of its own recalculation, taking B1 with it. The walk must not
    // touch B afterwards: it goes on to the sibling C, and B1 never appears in the log.
    b->onRecalculate = [](ProbeNode* self) { self->Delete(); };

    // Here the flag takes the following siblings along, unlike the tree task, which stays within
    // the node's own subtree.
    a->Recalculate(true);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Names(sample), "A,C");
}

TEST_F(AnalysisNodeTest, InvalidationReachesTheSubtreeOnceAndBroadcasts)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    ProbeNode* b = Add(a, kPopulationNode, "B");
    ProbeNode* sibling = Add(sample, kPopulationNode, "Z");
    Listener listener;
    // Listens to B, not to A where the call starts, so the message shows that the broadcast is
    // sent by each node reached and names that node.
    b->AddListener(&listener);
    // Reaching the same node again during its own invalidation returns at once.
    b->onInvalidate = [a](ProbeNode*) { a->InvalidateData(false); };

    a->InvalidateData(false);
    EXPECT_EQ(a->invalidated, 1);
    EXPECT_EQ(b->invalidated, 1);
    EXPECT_EQ(sibling->invalidated, 0);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, kNodeDataInvalidatedMessage);
    EXPECT_EQ(listener.heard[0].second, static_cast<void*>(b));

    // The guard is cleared afterwards, and the flag takes the siblings along.
    b->onInvalidate = nullptr;
    // The first call left the sibling at 0; this one takes it along. A count of 2 for A shows that
    // the mark which stopped the inner call did not stay set.
    a->InvalidateData(true);
    EXPECT_EQ(a->invalidated, 2);
    EXPECT_EQ(sibling->invalidated, 1);
}

// A lock deep in the tree holds back the deletion of everything above it up to the node to be
// deleted. Only C is locked, but deleting A would destroy C, so A, B and C are all marked and stay
// until the task runs.
TEST_F(AnalysisNodeTest, LockedSubtreeDefersItsDeletionToOneCleanupTask)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    ProbeNode* b = Add(a, kPopulationNode, "B");
    ProbeNode* c = Add(b, kPopulationNode, "C");
    // These references turn to null when their node is gone, which allows the check after the
    // deletion without touching freed memory.
    TaskExecutorRef aRef(a), cRef(c);
    {
        StNodeLocker outer(c);
        {
            StNodeLocker inner(c);   // locks nest
        }
        // The inner lock has ended by now. Had its end released the node completely, the deletion
        // below would go through while the outer lock still counts on the node.
        EXPECT_TRUE(c->IsLocked());

        a->Delete();
        EXPECT_NE(aRef.Get(), nullptr);
        EXPECT_TRUE(a->IsPendingDelete());
        EXPECT_TRUE(b->IsPendingDelete());
        EXPECT_TRUE(c->IsPendingDelete());
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("as soon as the current calculations"),
                  std::string::npos);
        // One task stands for the whole subtree, since deleting A takes the others with it.
        ASSERT_EQ(manager.TaskCount(), 1);
        EXPECT_EQ(manager.QueuedTasks().front()->input.code, kDeleteNodeTask);
        EXPECT_EQ(manager.QueuedTasks().front()->priority, kDeleteNodePriority);

        // A second deletion before the task runs does nothing.
        a->Delete();
        EXPECT_EQ(manager.TaskCount(), 1);
        EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    }
    EXPECT_FALSE(c->IsLocked());

    // Run after both locks have ended, so the nodes can now really be deleted.
    manager.DoTasks(false);
    EXPECT_EQ(aRef.Get(), nullptr);
    EXPECT_EQ(cRef.Get(), nullptr);
    EXPECT_EQ(sample->Child(), nullptr);
}

TEST_F(AnalysisNodeTest, CleanupTaskOfAVanishedNodeDoesNothing)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    {
        StNodeLocker lock(a);
        a->Delete();
    }
    // The node goes another way before its task runs.
    a->SetPendingDelete(false);
    a->Delete();
    ASSERT_EQ(manager.TaskCount(), 1);
    manager.DoTasks(false);
    EXPECT_EQ(sample->Child(), nullptr);
}

TEST_F(AnalysisNodeTest, DeepDupCopiesTheSubtreeAndOptionallyTheSiblings)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    Add(a, kPopulationNode, "A1");
    Add(a, kPopulationNode, "A2");
    Add(sample, kPopulationNode, "B");

    for (bool withSiblings : {false, true}) {
        FAnalysisNode* copy = static_cast<FAnalysisNode*>(a->DeepDup(nullptr, sample, withSiblings));
        EXPECT_EQ(copy->Parent(), sample);
        EXPECT_EQ(Names(copy), "A1,A2");
        EXPECT_EQ(copy->Child()->Parent(), copy);
        // Both directions of the sibling links are checked, because a copy with wrong back links
        // would still look right when its children are listed forwards.
        EXPECT_EQ(copy->Child()->Next()->Prev(), copy->Child());
        EXPECT_EQ(copy->Next() != nullptr, withSiblings);
        if (withSiblings) {
            EXPECT_EQ(copy->Next()->Prev(), copy);
        }
        // The copy must have children of its own; shared ones would be deleted twice.
        EXPECT_NE(copy->Child(), a->Child());
        FAnalysisNode::DiscardDetached(copy);
    }
}

// Source tree: A (B, D), C; destination: A (B, X).
class CopyContentTest : public AnalysisNodeTest {
protected:
    void SetUp() override
    {
        AnalysisNodeTest::SetUp();
        source = NewSampleNode("From");
        dest = NewSampleNode("To");
        srcA = Add(source, kPopulationNode, "A");
        Add(srcA, kPopulationNode, "B");
        Add(srcA, kPopulationNode, "D");
        Add(source, kPopulationNode, "C");
        destA = Add(dest, kPopulationNode, "a");   // names meet caselessly
        destB = Add(destA, kPopulationNode, "B");
        Add(destA, kPopulationNode, "X");
    }
    // Filled anew by each SetUp, and so valid only until the next TearDown.
    FSampleNode* source = nullptr;
    FSampleNode* dest = nullptr;
    ProbeNode* srcA = nullptr;
    ProbeNode* destA = nullptr;
    ProbeNode* destB = nullptr;
};

// The answer given for A also holds for B below it. With Repl the contents of both are copied,
// which makes 2; with Reta neither is, yet the missing D is still added. X exists only in the
// destination and survives each answer. Canc stops the whole copy, so even C, which has no
// namesake, does not arrive.
TEST_F(CopyContentTest, TheDuplicateActionIsAskedOnceAndDecidesEveryNamesake)
{
    struct Case {
        OSType answer;
        const char* topLevel;    // the destination's children afterwards
        const char* underA;      // the existing a's children afterwards
        int contentCopies;       // of a and of its B
        UInt32 bitsSet;
    };
    const Case cases[] = {
        {'Repl', "C,a", "B,D,X", 2, kDropSameNameAsked},
        {'Reta', "C,a", "B,D,X", 0, kDropSameNameAsked | kDropSameNameRetain},
        // Rename adds a numbered copy beside it and goes on with the next sibling.
        {'Rena', "A-1,C,a", "B,X", 0, kDropSameNameAsked | kDropSameNameRename},
        {'Canc', "a", "B,X", 0, kDropSameNameAsked | kDropCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.answer), 4));
        TearDown();
        // Needed between the two calls: TearDown has deleted the nodes but left their pointers in
        // the list, and the next TearDown would delete them a second time.
        samples.clear();
        SetUp();
        TheAnalysisNodeQuestionsDouble().Reset();   // each case counts its own question
        // Just one answer is prepared, although both A and B meet a namesake.
        TheAnalysisNodeQuestionsDouble().dupActions.Push(c.answer);
        UInt32 flags = kDefaultDropControlFlags;

        // The flag argument takes the siblings of A along, which is how C gets there. The control
        // flags are passed by reference and come back with the answer in them, so that one set of
        // flags carries the decision through the whole copy.
        srcA->CopyContent(dest, true, flags, nullptr);
        EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 1);
        EXPECT_EQ(Names(dest), c.topLevel);
        EXPECT_EQ(Names(destA), c.underA);
        EXPECT_EQ(destA->contentCopies + destB->contentCopies, c.contentCopies);
        EXPECT_TRUE(TestBits(flags, c.bitsSet));
        if (c.answer == 'Rena') {
            // The numbered copy brings the source's own children and does not mix with those of
            // the existing node, which keeps B and X.
            EXPECT_EQ(Names(ChildNamed(dest, "A-1")), "B,D");
        }
    }
}

TEST_F(CopyContentTest, ChildrenAreLeftBehindWhenAskedAndGroupApplicationReplacesOnlyItsOwn)
{
    // Setting the asked bit beforehand without retain or rename means replace, and no question
    // comes up. The bit for leaving children behind keeps D from being added, so A's content is
    // copied once and the list below it stays the same.
    UInt32 flags = kDefaultDropControlFlags | kDropSameNameAsked | kDropWithoutChildren;
    srcA->CopyContent(dest, false, flags, nullptr);
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 0);
    EXPECT_EQ(destA->contentCopies, 1);
    EXPECT_EQ(Names(destA), "B,X");
    EXPECT_EQ(Names(dest), "a");   // no siblings without the flag

    // Group application: the existing node belongs to no group, so it is kept.
    flags = kDefaultDropControlFlags | kDropSameNameAsked | kDropGroupApplication | kDropWithoutChildren;
    srcA->CopyContent(dest, false, flags, nullptr);
    EXPECT_EQ(destA->contentCopies, 2);   // same group (none) as the one applied
}

// Statistics are compared by what they measure, not by name: kind, parameter and percentile must
// all agree. "Existing" is a mean of FL1 with percentile 0, so it stands in for "Mean FL1", while
// a search with percentile 5 does not find it.
TEST_F(CopyContentTest, AStatisticTheDestinationHasIsNotCopied)
{
    auto* mean = new StatProbe("Mean FL1", kStat_Mean, "FL1", 0, &workspace);
    auto* other = new StatProbe("Mean FL2", kStat_Mean, "FL2", 0, &workspace);
    source->InsertChild(mean, false);
    source->InsertChild(other, false);
    dest->InsertChild(new StatProbe("Existing", kStat_Mean, "FL1", 0, &workspace), false);
    EXPECT_EQ(dest->HasStatNode(kStat_Mean, SString("FL1"), 0), ChildNamed(dest, "Existing"));
    EXPECT_EQ(dest->HasStatNode(kStat_Mean, SString("FL1"), 5), nullptr);

    UInt32 flags = kDefaultDropControlFlags;
    TheAnalysisNodeQuestionsDouble().dupActions.Push(OSType('Canc'));   // the duplicate A
    source->Child()->CopyContent(dest, true, flags, nullptr);
    // Mean FL1 is skipped although no node of its name exists there.
    EXPECT_EQ(Names(dest).find("Mean FL1"), std::string::npos);
    // Canc for A also stops the siblings that follow it, so FL2 can only be here because the walk
    // reaches the statistics before A.
    EXPECT_NE(Names(dest).find("Mean FL2"), std::string::npos);
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().dupAsked, 1);   // for A only
}

TEST_F(AnalysisNodeTest, MisuseIsReportedAsAFailedCheck)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    UInt32 flags = 0;
    ExpectFailedCheck([&] { a->CopyContent(nullptr, false, flags, nullptr); });
    // The qualified name calls the base version directly, whatever a derived class may put in its
    // place.
    ExpectFailedCheck([&] { a->FAnalysisNode::Open(); });
    ExpectFailedCheck([&] { a->ReceiveDrop(a, flags); });
    FAnalysisNode noWorkspace(kPopulationNode);
    // The copy is expected to throw, so the delete is not reached. If it did return, the node
    // would be freed and the missing exception reported.
    ExpectFailedCheck([&] { delete noWorkspace.CopyNode(); });
}

TEST_F(AnalysisNodeTest, CloneConfirmationCancelsTheChange)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    // The user says no. The change must then report false and leave the node as it was.
    TheAnalysisNodeQuestionsDouble().confirms.Push(false);
    EXPECT_FALSE(a->ChangeCloneStatus(true, true));
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed, std::vector<SInt16>{kCloneConfirmation});
    EXPECT_FALSE(a->IsClone());
    // Unasked, or asked for an unclone, there is no question.
    EXPECT_TRUE(a->ChangeCloneStatus(false, true));
    EXPECT_EQ(TheAnalysisNodeQuestionsDouble().confirmed.size(), 1u);
}

TEST_F(AnalysisNodeTest, TaskExecutorAnswersForTheParentSample)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    TaskInput input;
    TSArray<FSample*> list;
    a->ExecutorSamples(input, list);
    // Asserted because the first element is read next.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0], sample->GetSample());
    EXPECT_EQ(a->SampleLoaded(input), sample->GetSample()->DataStatus());
    EXPECT_EQ(a->ParentSample(), sample->GetSample());
    EXPECT_EQ(a->GetGateOwner(), static_cast<FGateOwner*>(sample->GetSample()));

    // Without a sample above it a node has nobody to ask, so the answers are null and false and no
    // check fails.
    ProbeNode loose(kPopulationNode, "Loose", &workspace);
    EXPECT_EQ(loose.ParentSample(), nullptr);
    EXPECT_EQ(loose.GetGateOwner(), nullptr);
    EXPECT_FALSE(loose.IsClone());
}

}  // namespace

namespace {

// Clone status lives in the sample's gate owner, reached through the tree.
class CloneTest : public AnalysisNodeTest {
protected:
    void SetUp() override
    {
        AnalysisNodeTest::SetUp();
        // Installing returns the access that was in place before; it is kept so that TearDown can
        // put it back.
        fSaved = CloneTreeAccess::Install(&AnalysisTreeCloneAccess());
    }
    void TearDown() override
    {
        // The nodes are deleted first, while the tree access is still installed, because deleting
        // a clone has to look for remaining nodes of its name. Only then does the former access
        // return.
        AnalysisNodeTest::TearDown();
        CloneTreeAccess::Install(fSaved);
    }

private:
    ICloneTreeAccess* fSaved = nullptr;
};

SInt32 Badge(FAnalysisNode* node)
{
    SString name;
    UInt32 indent = 0, type = 0, adornment = 0;
    bool twist = false, shown = false;
    // Preset to a value no test expects, so a GetInfo that leaves the badge unset is noticed.
    SInt32 badge = -1;
    node->GetInfo(name, indent, type, twist, shown, adornment, badge);
    return badge;
}

TEST_F(CloneTest, ClonesAreMarkedFollowTheirNamesakesAndEndWithTheLastOne)
{
    FSampleNode* sample = NewSampleNode("S");
    ProbeNode* a = Add(sample, kPopulationNode, "A");
    ProbeNode* b = Add(sample, kPopulationNode, "B");
    // Sits below B and is written in lower case: clones are found anywhere in the sample's tree,
    // and their names are compared without regard to case.
    ProbeNode* namesake = Add(b, kPopulationNode, "a");
    EXPECT_EQ(Badge(a), 0);

    TheAnalysisNodeQuestionsDouble().confirms.Push(true);
    EXPECT_TRUE(a->ChangeCloneStatus(true, true));
    EXPECT_TRUE(a->IsClone());
    EXPECT_TRUE(namesake->IsClone());
    EXPECT_TRUE(a->CloneExistsWithName(SString("A")));
    EXPECT_EQ(Badge(a), 84);

    // Cloning makes the namesakes identical, and so does each later change,
    // by the owner's task.
    manager.DoTasks(false);
    EXPECT_EQ(namesake->contentCopies, 1);
    a->NodeContentChanged();
    manager.DoTasks(false);
    EXPECT_EQ(namesake->contentCopies, 2);
    // Content flows from the changed node to its namesakes. A was the origin both times and must
    // not be written to itself.
    EXPECT_EQ(a->contentCopies, 0);

    // The name stays a clone while a node of that name is left.
    a->Delete();
    EXPECT_TRUE(namesake->IsClone());
    namesake->Delete();
    // No node of that name is left to ask, so the question goes to the sample, which holds the
    // status by name.
    EXPECT_FALSE(sample->GetSample()->IsClone(SString("A")));
}

// Code that knows only the workspace's name reaches it as host and as the
// samples' workspace; a wrong or missing turn would lose every answer.
TEST(WorkspaceFacesTest, AWorkspacePointerTurnsIntoItsOwnFacesAndNullStaysNull)
{
    TaskManager manager;
    FWorkspace workspace;
    // A class with several bases holds each of them at its own address, so turning the workspace
    // into one of its faces may shift the pointer. The comparison with a static_cast shows that
    // the function makes the same shift and does not merely relabel the address.
    EXPECT_EQ(AnalysisHostOf(&workspace), static_cast<IAnalysisHost*>(&workspace));
    const SampleWorkspaceRef ref = SampleWorkspaceOf(&workspace);
    EXPECT_EQ(ref.document, &workspace);
    EXPECT_EQ(ref.host, static_cast<ISampleWorkspace*>(&workspace));
    // Null has to stay null; a shift applied to it would give a pointer that looks valid and
    // passes later null checks.
    EXPECT_EQ(AnalysisHostOf(nullptr), nullptr);
    const SampleWorkspaceRef none = SampleWorkspaceOf(nullptr);
    EXPECT_EQ(none.document, nullptr);
    EXPECT_EQ(none.host, nullptr);
}

}  // namespace
