/*
 * Builds a six-row outline for every test, adds rows to an SNodeList and compares the copies it
 * makes with the rows they came from. A copy leads back to its row, its master, through Alias(),
 * and CopiedTree turns a whole copied tree into strings, so shape and masters are checked
 * together. The tests cover copying, merging, destroyed masters, duplicate marks and row numbers.
 * The clipboard list is the global gScrapNodeList, which outlives a test, so TearDown purges it
 * while the outline still exists and only then deletes the rows.
 */
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"

#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Tests/Source/Workspace/Nodes/TreeNodeTestRow.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace treenodetest;

namespace {

// The copied tree of an entry, from its top, as "name<-master" in walk order.
std::vector<std::string> CopiedTree(TwistListNode* entry)
{
    // The entry may hang below copied ancestors, so climb first; a walk from the entry itself
    // would miss them.
    STreeNode* top = entry;
    while (top->Parent() != nullptr) top = top->Parent();
    std::vector<std::string> out;
    TreeIterator walk(top, false, true);
    for (STreeNode* node = nullptr; walk.Next(node);)
        out.push_back(Name(node) + "<-" + Name(node->Alias()) + (node->Alias() == node ? "(self)" : ""));
    return out;
}

// An outline root passes row counts on to its first row.
class TestRoot : public TestRow {
public:
    TestRoot() : TestRow(kOutlineRootNodeType, "Root") {}
    // With no rows the root answers 0 instead of calling through a null child.
    SInt32 CountVisibleElements(TwistListNode* node) override
    {
        return Child(0) != nullptr ? Child(0)->CountVisibleElements(node) : 0;
    }
};

// Root
//  S (sample)
//   P1
//    P2
//     P3
//     Q
//   R
class NodeListTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The order matters twice: a parent must exist before its children, and P3 goes in before
        // Q because the expected lists name them in that order.
        S = Add(&root, kSample, "S");
        P1 = Add(S, kPopulation, "P1");
        P2 = Add(P1, kPopulation, "P2");
        P3 = Add(P2, kPopulation, "P3");
        Q = Add(P2, kPopulation, "Q");
        R = Add(S, kPopulation, "R");
    }
    void TearDown() override
    {
        // Copies refer to their masters, so the list goes before the rows do. The root is a member
        // of the fixture and loses only its children here.
        SNodeList::PurgeScrapNodeList();
        root.DeleteChildren();
    }

    TestRoot root;
    // The rows belong to the tree under root. A test that deletes a row must not use its pointer
    // afterwards.
    TestRow *S, *P1, *P2, *P3, *Q, *R;
};

TEST_F(NodeListTest, AddNodeCopiesTheAncestorsOrTheDescendants)
{
    SNodeList ancestors(false, true, nullptr);
    ancestors.AddNode(P3);
    // A null node adds no entry, so the count stays at 1.
    ancestors.AddNode(nullptr);
    ASSERT_EQ(ancestors.GetCount(), 1u);
    // GetNode counts from 1, and the entry is the copy of the added node, not the top of its
    // copied tree.
    TwistListNode* entry = ancestors.GetNode(1);
    EXPECT_EQ(entry->Alias(), P3);
    EXPECT_EQ(entry->Parent()->Alias(), P2);
    EXPECT_EQ(entry->Parent()->Parent()->Alias(), P1);
    // The chain ends at P1: the sample S above it gets no copy.
    EXPECT_EQ(entry->Parent()->Parent()->Parent(), nullptr);
    EXPECT_EQ(CopiedTree(entry), (std::vector<std::string>{"P1<-P1", "P2<-P2", "P3<-P3"}));

    SNodeList descendants(true, false, nullptr);
    descendants.AddNode(P1);
    EXPECT_EQ(CopiedTree(descendants.GetNode(1)),
              (std::vector<std::string>{"P1<-P1", "P2<-P2", "P3<-P3", "Q<-Q"}));
    // Copies are linked only among themselves.
    EXPECT_EQ(descendants.GetNode(1)->Parent(), nullptr);
    // The master keeps its own child link; it has not been redirected to a copy.
    EXPECT_EQ(P1->Child(), P2);
}

// An added row joins an entry when its master belongs in that entry's tree, whichever of the two
// came first. P1 and R are only siblings under S, which has no copy in this list, so they stay two
// entries.
TEST_F(NodeListTest, CleanUpListKeepsOneEntryPerCopiedTree)
{
    const struct {
        const char* what;
        // Pointers to fixture members, resolved with this->* when the case is run.
        std::vector<TestRow* NodeListTest::*> added;
        std::vector<std::vector<std::string>> expected;
    } cases[] = {
        {"the same node twice", {&NodeListTest::P3, &NodeListTest::P3}, {{"P3<-P3"}}},
        {"a node, then its child",
         {&NodeListTest::P2, &NodeListTest::P3},
         {{"P2<-P2", "P3<-P3", "Q<-Q"}}},
        {"a child, then its parent",
         {&NodeListTest::Q, &NodeListTest::P2},
         {{"P2<-P2", "P3<-P3", "Q<-Q"}}},
        {"a leaf under a copied parent is attached",
         {&NodeListTest::P1, &NodeListTest::R},
         {{"P1<-P1", "P2<-P2", "P3<-P3", "Q<-Q"}, {"R<-R"}}},
    };
    for (const auto& c : cases) {
        SNodeList list(true, false, nullptr);
        for (auto member : c.added) list.AddNode(this->*member);
        list.CleanUpList();
        // Stops here on a wrong count, because the loop below would otherwise ask for entries that
        // do not exist.
        ASSERT_EQ(list.GetCount(), c.expected.size()) << c.what;
        for (UInt32 i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(CopiedTree(list.GetNode(static_cast<ArrayIndexT>(i + 1))), c.expected[i]) << c.what;
    }

    // Without descendants, a later child joins its parent's copy.
    SNodeList list(false, false, nullptr);
    // Each AddNode copies a single row here. CleanUpList then hangs Q and P3 under P2 in the order
    // they were added, so Q comes before P3, unlike in the outline.
    list.AddNode(P2);
    list.AddNode(Q);
    list.AddNode(P3);
    list.CleanUpList();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(CopiedTree(list.GetNode(1)), (std::vector<std::string>{"P2<-P2", "Q<-Q", "P3<-P3"}));
}

TEST_F(NodeListTest, TheSameMasterMergesTheNodesOnlyTheLaterCopyHas)
{
    SNodeList list(true, false, nullptr);
    list.AddNode(P2);   // P2 P3 Q
    // A second copy of P2 made when P2 had one more child.
    TestRow* extra = Add(P2, kPopulation, "Extra");
    // The list now holds a three-node copy and a four-node copy of the same master. Cleaning up
    // leaves one entry, and Extra is the only node it gains.
    list.AddNode(P2);
    list.CleanUpList();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(CopiedTree(list.GetNode(1)), (std::vector<std::string>{"P2<-P2", "P3<-P3", "Q<-Q", "Extra<-Extra"}));
    extra->Delete();
    EXPECT_EQ(CopiedTree(list.GetNode(1)), (std::vector<std::string>{"P2<-P2", "P3<-P3", "Q<-Q"}));
}

TEST_F(NodeListTest, ADestroyedMasterLeavesEveryListAndEveryCopiedTree)
{
    SNodeList::MakeNewScrapList(true, false, nullptr);
    gScrapNodeList->AddNode(P2);
    gScrapNodeList->AddNode(R);
    // This list copies upwards: its one entry is P3, hanging below copies of P1 and P2.
    SNodeList other(false, true, nullptr);
    other.AddNode(P3);

    // A copy inside an entry's tree: only that copy goes.
    Q->Delete();
    ASSERT_EQ(gScrapNodeList->GetCount(), 2u);
    EXPECT_EQ(CopiedTree(gScrapNodeList->GetNode(1)), (std::vector<std::string>{"P2<-P2", "P3<-P3"}));

    // The entry's own master: the entry and its copies go, others stay.
    R->Delete();
    ASSERT_EQ(gScrapNodeList->GetCount(), 1u);
    EXPECT_EQ(gScrapNodeList->GetNode(1)->Alias(), P2);

    // A copied ancestor's master: the entry hangs below it and goes too.
    P2->TakeOut();
    // P2 was taken out of the outline first, so it survives the deletion of P1 and keeps its entry
    // in the clipboard list. P3 survives too, yet its entry in the other list goes with the copy
    // of P1.
    P1->Delete();
    EXPECT_EQ(other.GetCount(), 0u);
    ASSERT_EQ(gScrapNodeList->GetCount(), 1u);
    // P2 no longer hangs under root, so TearDown would not reach it; it is deleted here.
    P2->Delete();
    EXPECT_EQ(gScrapNodeList->GetCount(), 0u);
}

TEST_F(NodeListTest, TheClipboardList)
{
    SNodeList::PurgeScrapNodeList();
    EXPECT_EQ(gScrapNodeList, nullptr);
    SNodeList::MakeNewScrapList(true, true, nullptr);
    SNodeList* first = gScrapNodeList;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->WithDescendants());
    EXPECT_TRUE(first->WithAncestors());
    first->AddNode(P3);
    // The new list starts empty although the old one held P3. The pointer first is not used after
    // this call.
    SNodeList::MakeNewScrapList(false, false, nullptr);
    EXPECT_NE(gScrapNodeList, nullptr);
    EXPECT_EQ(gScrapNodeList->GetCount(), 0u);
    SNodeList::PurgeScrapNodeList();
    EXPECT_EQ(gScrapNodeList, nullptr);
}

TEST_F(NodeListTest, DuplicateMarksAreClearedOnTheMasters)
{
    SNodeList list(true, true, nullptr);
    list.AddNode(P2);
    // The walk reports P1 first although it is given the copy of P2.
    TreeIterator walk(list.GetNode(1), true, true);
    std::vector<STreeNode*> unique;
    for (STreeNode* node = nullptr; walk.NextUnique(node);) unique.push_back(node->Alias());
    EXPECT_EQ(unique, (std::vector<STreeNode*>{P1, P2, P3, Q}));
    // The mark sits on the master rather than on the copy, so it outlasts the walk until
    // ClearDuplicateFlags removes it.
    EXPECT_TRUE(P3->GetFlags() & kTreeNodeTakenFlag);
    list.ClearDuplicateFlags();
    for (TestRow* n : {P1, P2, P3, Q}) EXPECT_EQ(n->GetFlags() & kTreeNodeTakenFlag, 0u) << Name(n);
}

TEST_F(NodeListTest, RowNumbersFollowTheOutline)
{
    // Visible rows below the root: S 0, P1 1, P2 2, P3 3, Q 4, R 5.
    for (TestRow* n : {S, P1, P2}) n->ShowSublist(true);
    SNodeList list(true, false, nullptr);
    list.AddNode(P2);
    // Numbers that do not fit the outline, so that the recomputation has something to correct.
    // They are set on the masters and read back from them.
    P2->SetRowNumber(7);
    P3->SetRowNumber(8);
    Q->SetRowNumber(9);
    list.RecomputeRowNumbers();
    EXPECT_EQ(P2->GetRow(), 2u);
    EXPECT_EQ(P3->GetRow(), 3u);
    EXPECT_EQ(Q->GetRow(), 4u);

    // CleanUpList numbers onwards from the entry's own row instead of asking the outline: 12 gives
    // 13 and 14, where the outline would say 3 and 4.
    P2->SetRowNumber(12);
    list.CleanUpList();
    EXPECT_EQ(P2->GetRow(), 12u);
    EXPECT_EQ(P3->GetRow(), 13u);
    EXPECT_EQ(Q->GetRow(), 14u);
}

}  // namespace
