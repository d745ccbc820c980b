/*
 * Checks how outline nodes are linked, walked, copied and deleted, using small trees of named
 * rows. The fixture builds one sample with a branching population tree, and most tests compare
 * walks, counts or links with values worked out from that shape. Copies point to a master through
 * their alias, and several queries and marks are expected to act on the master instead of the
 * copy. Failed checks are recorded in a shared double and also thrown, so it is cleared before a
 * test counts its reports. The last test stands apart from the fixture and runs a real task
 * manager, to delete a row while that row's own task is running.
 */
#include "Source/Analysis/Workspace/Nodes/STreeNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Workspace/Nodes/TreeNodeTestRow.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace treenodetest;

namespace {

using TreeWalk = std::vector<std::pair<std::string, SInt32>>;

// Records each node's name with the relationship the iterator reports right after the step that
// reached it. Relationship() describes the latest step, so it has to be read before Next() is
// called again.
TreeWalk WalkOf(STreeNode* root, bool fromTop, bool descend)
{
    TreeWalk out;
    TreeIterator walk(root, fromTop, descend);
    for (STreeNode* node = nullptr; walk.Next(node);) out.emplace_back(Name(node), walk.Relationship());
    return out;
}

// Passes when the call throws an LException carrying the failed-check code. An exception of
// another type is not caught here and fails the test through the framework.
void ExpectAssertion(const std::function<void()>& call)
{
    try {
        call();
        // Reached when the call returns normally. The failure is non-fatal, so the rest of the
        // calling test still runs.
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
}

// Root
//  S (sample)
//   A
//    B
//     C
//      D
//      E
//       F
//     H
//    X
class TreeNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reports are shared by all tests in the process. Without this, a report left by an
        // earlier test would upset the count of exactly one expected further down.
        TheFailedCheckDouble().reports.clear();
        root.reset(new TestRow(kOutlineRootNodeType, "Root"));
        S = Add(root.get(), kSample, "S");
        A = Add(S, kPopulation, "A");
        B = Add(A, kPopulation, "B");
        C = Add(B, kPopulation, "C");
        D = Add(C, kPopulation, "D");
        E = Add(C, kPopulation, "E");
        F = Add(E, kPopulation, "F");
        H = Add(B, kPopulation, "H");
        X = Add(A, kPopulation, "X");
    }
    void TearDown() override
    {
        // Destroying a node unlinks its children but does not free them, so the rows must be
        // deleted before the unique_ptr releases the root.
        root->DeleteChildren();
    }

    // Finds a fixture row by name for the table-driven walks. The root and rows added later by a
    // test are not searched, and an unknown name gives nullptr.
    TestRow* Node(const char* name)
    {
        for (TestRow* n : {S, A, B, C, D, E, F, H, X})
            if (Name(n) == name) return n;
        return nullptr;
    }

    std::unique_ptr<TestRow> root;
    TestRow *S, *A, *B, *C, *D, *E, *F, *H, *X;
};

TEST_F(TreeNodeTest, TreeIteratorWalksAndRelationships)
{
    // The number tells how a node was reached: 4 for the first one handed out, 2 for a child of
    // the previous node, 0 for its next sibling, and -k for the sibling found after climbing k
    // levels. After F the walk climbs past E to C and moves on to H, which gives -2; from H it
    // climbs to B and moves on to X, which gives -1.
    const struct {
        const char* what;
        const char* start;
        bool fromTop, descend;
        TreeWalk expected;
    } cases[] = {
        {"subtree only; the root's siblings never", "C", false, true,
         {{"C", 4}, {"D", 2}, {"E", 0}, {"F", 2}}},
        {"path from the top below the sample, then the subtree", "C", true, true,
         {{"A", 4}, {"B", 2}, {"C", 2}, {"D", 2}, {"E", 0}, {"F", 2}}},
        {"path only", "C", true, false, {{"A", 4}, {"B", 2}, {"C", 2}}},
        {"a sample ignores fromTop; climbs give -k", "S", true, true,
         {{"S", 4}, {"A", 2}, {"B", 2}, {"C", 2}, {"D", 2}, {"E", 0}, {"F", 2}, {"H", -2}, {"X", -1}}},
        {"a leaf", "F", false, true, {{"F", 4}}},
        {"a leaf from the top", "F", true, true, {{"A", 4}, {"B", 2}, {"C", 2}, {"E", 2}, {"F", 2}}},
        {"no descent", "B", false, false, {{"B", 4}}},
    };
    for (const auto& c : cases) EXPECT_EQ(WalkOf(Node(c.start), c.fromTop, c.descend), c.expected) << c.what;
}

TEST_F(TreeNodeTest, TreeIteratorEndsOnceAndAStepAfterTheEndIsAFailedCheck)
{
    // F is a leaf, so one step uses up the walk. The second step reports the end and nulls the
    // node, and the third is the misuse that must raise exactly one report.
    TreeIterator walk(F, false, true);
    STreeNode* node = nullptr;
    ASSERT_TRUE(walk.Next(node));
    EXPECT_FALSE(walk.Next(node));
    EXPECT_EQ(node, nullptr);
    ExpectAssertion([&] { walk.Next(node); });
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);

    // A walk over no tree ends on its first step without a failed check, even with both options
    // on.
    TreeIterator none(nullptr, true, true);
    EXPECT_FALSE(none.Next(node));
}

TEST_F(TreeNodeTest, FromTopStopsBelowTheNearestGroupNode)
{
    // A group bounds the upward path just as a sample does: from Q the path begins with P, not G.
    // Started on the group itself, the walk ignores fromTop and begins there.
    TestRow* group = Add(root.get(), kGroup, "G");
    TestRow* p = Add(group, kPopulation, "P");
    TestRow* q = Add(p, kPopulation, "Q");
    EXPECT_EQ(WalkOf(q, true, false), (TreeWalk{{"P", 4}, {"Q", 2}}));
    EXPECT_EQ(WalkOf(group, true, true), (TreeWalk{{"G", 4}, {"P", 2}, {"Q", 2}}));
}

TEST_F(TreeNodeTest, NextUniqueHandsOutEachMasterOnceUntilTheMarksAreCleared)
{
    // Two copies of C under one holder, as two node lists would hold them.
    std::unique_ptr<TestRow> holder(new TestRow(kPopulation, "holder"));
    // Both copies share C as master, so marking C as taken through the first also hides the
    // second.
    TestRow* first = CopyOf(C);
    TestRow* second = CopyOf(C);
    // The cast picks the overload that appends without sorting, which makes first the copy that
    // the walk meets first.
    holder->InsertChild(static_cast<STreeNode*>(first));
    holder->InsertChild(static_cast<STreeNode*>(second));

    auto unique = [&] {
        std::vector<STreeNode*> out;
        TreeIterator walk(holder.get(), false, true);
        for (STreeNode* node = nullptr; walk.NextUnique(node);) {
            EXPECT_EQ(walk.Relationship(), kTreeRelUnique);
            out.push_back(node);
        }
        return out;
    };
    // The walk hands out the copy it met, not the master behind it, while the taken mark lands on
    // C. The holder has no alias and is marked itself.
    EXPECT_EQ(unique(), (std::vector<STreeNode*>{holder.get(), first}));
    EXPECT_TRUE(C->GetFlags() & kTreeNodeTakenFlag);
    // The marks outlive the iterator, so a new walk over the same nodes finds nothing until they
    // are reset.
    EXPECT_EQ(unique(), std::vector<STreeNode*>{});
    // Both marks must go: C's to free the copies again, and the holder's because it was handed out
    // too.
    C->SetFlags(0);
    holder->SetFlags(0);
    EXPECT_EQ(unique(), (std::vector<STreeNode*>{holder.get(), first}));
    C->SetFlags(0);
    // The holder's destructor would leave the two copies allocated, so they are deleted first.
    holder->DeleteChildren();
}

TEST_F(TreeNodeTest, TakeOutKeepsLinksConsistent)
{
    // C D E: take out the middle, the first, then the only one.
    TestRow* parent = Add(X, kPopulation, "P");
    TestRow* c1 = Add(parent, kPopulation, "1");
    TestRow* c2 = Add(parent, kPopulation, "2");
    TestRow* c3 = Add(parent, kPopulation, "3");

    // Taking out the middle row joins its neighbours in both directions and clears all three links
    // of the removed row.
    c2->TakeOut();
    EXPECT_EQ(parent->Child(), c1);
    EXPECT_EQ(c1->Next(), c3);
    EXPECT_EQ(c3->Prev(), c1);
    EXPECT_EQ(c2->Parent(), nullptr);
    EXPECT_EQ(c2->Next(), nullptr);
    EXPECT_EQ(c2->Prev(), nullptr);

    c1->TakeOut();
    EXPECT_EQ(parent->Child(), c3);
    EXPECT_EQ(c3->Prev(), nullptr);

    // The triangle stays while one child is left and goes with the last one.
    EXPECT_TRUE(parent->TestHasTwistDown());
    c3->TakeOut();
    EXPECT_EQ(parent->Child(), nullptr);
    EXPECT_FALSE(parent->TestHasTwistDown());
    // A row that was taken out no longer belongs to the tree, so the test has to free it.
    delete c1;
    delete c2;
    delete c3;

    // Children still attached when their parent is destroyed lose the link.
    TestRow* lone = Add(nullptr, kPopulation, "lone");
    TestRow* orphan = Add(lone, kPopulation, "orphan");
    delete lone;
    EXPECT_EQ(orphan->Parent(), nullptr);
    delete orphan;

    // A node keeps its own children when it leaves.
    B->TakeOut();
    EXPECT_EQ(A->Child(), X);
    EXPECT_EQ(B->Child(), C);
    EXPECT_EQ(C->Parent(), B);
    // Puts the branch back so that TearDown reaches it. It is appended, so B now follows X.
    A->InsertChild(static_cast<STreeNode*>(B));
}

TEST_F(TreeNodeTest, QueriesOfACopyAnswerForItsMaster)
{
    // The copy has no parent or children of its own, so the counts of 2 (D, E) and 3 (D, E, F) can
    // only come from C.
    std::unique_ptr<TestRow> copy(CopyOf(C));
    EXPECT_EQ(copy->GetType(), kPopulation);
    EXPECT_EQ(copy->CountChildren(), 2);
    EXPECT_EQ(copy->CountDescendants(), 3);
    EXPECT_EQ(copy->FindAncestorOfType(kSample), S);
    // The search begins with the node itself, so a population looking for a population finds C and
    // not B. HasAncestor likewise accepts the node itself.
    EXPECT_EQ(copy->FindAncestorOfType(kPopulation), C);
    EXPECT_EQ(copy->FindAncestorOfType(kGroup), nullptr);
    EXPECT_TRUE(copy->HasAncestor(A));
    EXPECT_TRUE(copy->HasAncestor(C));
    EXPECT_FALSE(copy->HasAncestor(D));
    EXPECT_FALSE(copy->HasAncestor(nullptr));
    // The copy itself is unlinked: its own sibling count.
    EXPECT_EQ(copy->CountSiblings(), 0);
    EXPECT_EQ(C->CountSiblings(), 1);

    EXPECT_TRUE(C->NodeIsSibling(H));
    // A node counts as its own sibling here, although CountSiblings leaves it out. Without a
    // parent even that fails, as the root shows.
    EXPECT_TRUE(C->NodeIsSibling(C));
    EXPECT_FALSE(C->NodeIsSibling(D));
    EXPECT_FALSE(C->NodeIsSibling(nullptr));
    EXPECT_FALSE(root->NodeIsSibling(root.get()));
}

// Depth counts the nodes on the longest path, both ends included. Width is the largest number of
// children under a single node, with 1 as the result for a leaf. After three rows are added under
// D, their level holds four nodes together with F, yet the width is 3.
TEST_F(TreeNodeTest, MaximumTreeSize)
{
    SInt32 depth = 0, width = 0;
    F->MaximumTreeSize(depth, width);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(width, 1);
    A->MaximumTreeSize(depth, width);
    EXPECT_EQ(depth, 5);   // A B C E F
    EXPECT_EQ(width, 2);
    TestRow* wide = Add(D, kPopulation, "w1");
    Add(D, kPopulation, "w2");
    Add(D, kPopulation, "w3");
    // The same variables are passed again: each call replaces the earlier results.
    A->MaximumTreeSize(depth, width);
    EXPECT_EQ(depth, 5);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(wide->CountSiblings(), 2);
}

TEST_F(TreeNodeTest, CopiesTakeTypeAndFlagsOfTheAliasAndAnUntypedMasterIsAFailedCheck)
{
    C->SetFlags(6);
    std::unique_ptr<TestRow> copy(CopyOf(C));
    EXPECT_EQ(copy->GetFlags(), 6u);
    EXPECT_EQ(copy->Alias(), C);
    C->SetFlags(0);

    // Type 0 stands for no type, which a master must not have. It is declared before other, so it
    // outlives the node that keeps a pointer to it.
    std::unique_ptr<TestRow> untyped(new TestRow(0, "untyped"));
    std::unique_ptr<TestRow> other(new TestRow(kPopulation, "other"));
    ExpectAssertion([&] { other->SetAlias(untyped.get()); });
    // Both fields were set before the report.
    EXPECT_EQ(other->Alias(), untyped.get());
    EXPECT_EQ(other->GetType(), 0u);
}

TEST_F(TreeNodeTest, SetPendingDeleteMarksTheWholeSubtree)
{
    B->SetPendingDelete(true);
    for (TestRow* n : {B, C, D, E, F, H}) EXPECT_TRUE(n->IsPendingDelete()) << Name(n);
    for (TestRow* n : {A, X, S}) EXPECT_FALSE(n->IsPendingDelete()) << Name(n);
    // Clearing the mark reaches down the subtree in the same way; F is the deepest row below B.
    B->SetPendingDelete(false);
    EXPECT_FALSE(F->IsPendingDelete());
}

// Deleting the children of a node from inside a task that one of them runs:
// that child's deletion waits for its task, and the loop must go on.
TEST(TreeNodeDeletion, DeleteChildrenUnlinksAChildWhoseDeletionWaitsForItsTask)
{
    TheFailedCheckDouble().reports.clear();
    TheEventPumpDouble().FixTicks(1000);
    auto manager = std::make_unique<TaskManager>();

    std::unique_ptr<TestRow> parent(new TestRow(kPopulation, "parent"));
    bool deleted[3] = {false, false, false};
    TestRow* kids[3];
    for (int i = 0; i < 3; ++i) {
        kids[i] = Add(parent.get(), kPopulation, std::to_string(i).c_str());
        // The row's destructor sets this flag, so the test can tell when a row is really gone
        // without touching its memory.
        kids[i]->deleted = &deleted[i];
    }
    Add(kids[1], kPopulation, "grandchild");
    bool sawItself = false;
    // This function is stored in kids[1] itself, so destroying that row at once would destroy the
    // function while it runs. The flag still being false after DeleteChildren() shows that the row
    // was kept.
    kids[1]->task = [&] {
        parent->DeleteChildren();
        sawItself = !deleted[1];
    };
    struct Nobody : TaskScheduler {
        void TaskFinished(TaskOutput&) override {}
    } scheduler;
    TaskInput input{'RClc', nullptr};
    scheduler.NewTask(3, 5000, kids[1], input, nullptr, 0);
    // Runs the task. By the time this returns, the postponed deletion must have happened as well,
    // since deleted[1] is checked next.
    manager->DoTasks(false);

    EXPECT_TRUE(sawItself);
    EXPECT_EQ(parent->Child(), nullptr);
    EXPECT_TRUE(deleted[0]);
    EXPECT_TRUE(deleted[1]);
    EXPECT_TRUE(deleted[2]);
    // The pump double is shared, so the fixed tick count must not carry over into other tests.
    TheEventPumpDouble().Reset();
}

}  // namespace
