/*
 * Checks the hidden node at the top of an outline, which holds the list together but is no row
 * itself. Counting and searching calls are expected to go on to its first row and to give zero or
 * null when there is none. Operations that make sense only for a real row must fail a check, and
 * saving must leave no record of the root. Deleting the root empties the list while the root
 * object stays usable, which the last test also requires from inside a row's task.
 */
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Workspace/Nodes/TreeNodeTestRow.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace treenodetest;

namespace {

// The root is a plain member, but its rows are on the heap and there is no TearDown. A test that
// adds rows therefore has to empty the list with root.Delete() itself.
class TwistListRootTest : public ::testing::Test {
protected:
    void SetUp() override { TheFailedCheckDouble().reports.clear(); }
    // Appends a sample through the unsorted overload, so rows stay in the order of the calls.
    TestRow* AddTop(const char* name)
    {
        auto* row = new TestRow(kSample, name);
        root.InsertChild(static_cast<STreeNode*>(row));
        return row;
    }
    TwistListRootNode root;
};

TEST_F(TwistListRootTest, AnInvisibleNamedRootThatPassesListCallsToItsFirstRow)
{
    EXPECT_EQ(root.GetType(), kOutlineRootNodeType);
    EXPECT_EQ(Str(root.OwnName()), "Root");
    EXPECT_FALSE(root.IsVisible());
    // Asking for visibility has no effect: the root stays hidden.
    root.SetVisible(true);
    EXPECT_FALSE(root.IsVisible());
    EXPECT_EQ(root.CountVisibleElements(), 0);
    EXPECT_EQ(root.GetNthVisibleElement(0), nullptr);
    EXPECT_EQ(root.FindByName(SString("a")), nullptr);
    EXPECT_EQ(root.DupSelf(nullptr), nullptr);

    TestRow* a = AddTop("a");
    TestRow* b = AddTop("b");
    EXPECT_EQ(root.CountVisibleElements(), 2);
    // The limit row is included in the count: a and b make 2, and the root adds nothing.
    EXPECT_EQ(root.CountVisibleElements(b), 2);
    EXPECT_EQ(root.GetNthVisibleElement(0), a);
    // Names are matched without regard to case.
    EXPECT_EQ(root.FindByName(SString("B")), b);
    // The copy is a root without the rows, and the caller owns it.
    std::unique_ptr<STreeNode> copy(root.CopyNode());
    EXPECT_EQ(copy->GetType(), kOutlineRootNodeType);
    EXPECT_EQ(copy->Child(), nullptr);
    root.Delete();
}

TEST_F(TwistListRootTest, RefusesSiblingsSelectionAndOpening)
{
    // This row can live on the stack because every call that would link it is refused.
    TestRow other(kSample, "other");
    const std::function<void()> calls[] = {
        [&] { root.InsertSibling(&other); },
        [&] { root.SetNext(&other); },
        [&] { root.SetSelected(0); },
        [&] { root.Open(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no failed check";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
    }
    // Each of the four calls adds one report, on top of the list emptied in SetUp.
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 4u);
    EXPECT_EQ(root.Next(), nullptr);
}

TEST_F(TwistListRootTest, WritesNoRecordOfItsOwn)
{
    AddTop("a");
    CommonHandleStream out;
    root.WriteSelf(out);
    EXPECT_EQ(out.GetLength(), 0);
    root.WriteChildren(out);
    Handle h = out.GetDataHandle();
    ASSERT_NE(h, nullptr);
    // The root's children are preceded by their count as a four-byte big-endian number, here 1.
    // The explicit length is needed because the bytes contain zeros.
    EXPECT_EQ(std::string(*h, 4), std::string("\0\0\0\x01", 4));
    root.Delete();
}

// Deleting the list from inside a task that one of its rows runs: that
// row's deletion waits for its task, and the root goes on with the others.
TEST_F(TwistListRootTest, DeleteEmptiesTheListEvenWhenARowsDeletionWaits)
{
    TheEventPumpDouble().FixTicks(1000);
    auto manager = std::make_unique<TaskManager>();
    bool deleted[3] = {false, false, false};
    TestRow* rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = AddTop(std::to_string(i).c_str());
        rows[i]->deleted = &deleted[i];
    }
    // The first row is the one that has to wait, so the root must get past it to reach the other
    // two.
    rows[0]->task = [&] { root.Delete(); };
    struct Nobody : TaskScheduler {
        void TaskFinished(TaskOutput&) override {}
    } scheduler;
    TaskInput input{'RClc', nullptr};
    scheduler.NewTask(3, 5000, rows[0], input, nullptr, 0);
    manager->DoTasks(false);
    // The waiting row was unlinked too, and its destructor ran before DoTasks() returned.
    EXPECT_EQ(root.Child(), nullptr);
    EXPECT_TRUE(deleted[0] && deleted[1] && deleted[2]);
    TheEventPumpDouble().Reset();
}

}  // namespace
