/*
 * Exercises SDropBox by handing it drag records built in memory and checking what it accepts,
 * announces and later gives back. The fixture makes two workspaces, each with one sample and its
 * node, and a box that accepts drags from the first. A test builds a drag, passes it straight to
 * the box's receive method and then reads the results from the listener log, the workspaces'
 * release counters and the notification double.
 */
#include "SClass/PanesAndViews/SDropBox.h"

#include "Platform/Framework/LListener.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A workspace that counts how often it was told a drag is over.
struct DropCountingWorkspace : FWorkspace {
    int released = 0;
    // Replaces the base version without calling it, so a drop only raises the counter here.
    void ReleaseNodeLists() override { ++released; }
};

struct DropLog : LListener {
    std::vector<std::pair<MessageT, intptr_t>> told;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        // The parameter is kept as an integer because the drop message carries the box's pane ID
        // in it, not an address to read from.
        told.emplace_back(inMessage, reinterpret_cast<intptr_t>(ioParam));
    }
};

class DropBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Both workspaces get the same setup, so a drag from mOther is well formed and differs
        // from an accepted one only in where it comes from.
        for (DropCountingWorkspace* ws : {&mWorkspace, &mOther}) {
            auto* s = new FSample(ws);
            s->SetFCSHeader(new FFCSHeader);
            s->SetNRows(10);
            auto* node = new FSampleNode(s, SString(ws == &mWorkspace ? "Tube" : "Other"), ws);
            ws->GetSampleMgr()->Add(s);
            mNodes.push_back(node);
        }
        mSampleNode = mNodes[0];
        mPopulation = mSampleNode->CreatePopulationNode(SString("Lymph"), nullptr, 0);
        mSampleNode->AddPopulationNode(mPopulation, nullptr);
        mBox = std::make_unique<SDropBox>(nullptr, SPaneInfo{'Box1', 24, 24, true, true, {}, 0, 0, 0, nullptr},
                                          SInt16(900));
        mBox->AddListener(&mLog);
        mBox->SetAcceptableWS(&mWorkspace);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so without this reset the box would outlive
        // mLog, its listener, as well as the nodes deleted next.
        mBox.reset();
        for (FSampleNode* n : mNodes) n->Delete();
    }

    // A drag of one node as the outline panes make it.
    DragRef DragOf(TwistListNode* node, FWorkspace* ws, FlavorType flavor = 'Flv3', Size size = 40)
    {
        DragInfoRec record;
        InitDragInfoRec(record);
        record.fKind = flavor;
        SetDragWorkspace(record, ws);
        SetDragNode(record, node);
        DragRef drag = nullptr;
        NewDrag(&drag);
        // The record is a local, so the drag must hold its own copy of the bytes. A size below 40
        // cuts the record short, and a size beyond the record would read past its end.
        AddDragItemFlavor(drag, 1, flavor, &record, size, 0);
        return drag;
    }
    // Uses up the drag: it is disposed of here, so any ItemIsAcceptable check has to come first.
    // Nothing asks the box for acceptance on the way, so DoDragReceive must do its own refusing.
    void Drop(DragRef drag)
    {
        mBox->DoDragReceive(drag);
        DisposeDrag(drag);
    }

    // Declared first, so it is built before the workspaces and destroyed after them.
    TaskManager mManager;
    DropCountingWorkspace mWorkspace, mOther;
    std::vector<FSampleNode*> mNodes;
    FSampleNode* mSampleNode = nullptr;
    FPopulationNode* mPopulation = nullptr;
    std::unique_ptr<SDropBox> mBox;
    DropLog mLog;
};

TEST_F(DropBoxTest, APopulationOfTheWorkspaceIsTakenOnceWithItsPathAndSample)
{
    DragRef drag = DragOf(mPopulation, &mWorkspace);
    EXPECT_TRUE(mBox->ItemIsAcceptable(drag, 1));
    Drop(drag);
    Drop(DragOf(mPopulation, &mWorkspace));  // the same again: no second message
    ASSERT_EQ(mLog.told.size(), 1u);
    EXPECT_EQ(mLog.told[0].first, MessageT('Drop'));
    EXPECT_EQ(mLog.told[0].second, intptr_t('Box1'));
    EXPECT_TRUE(mBox->HasContents());
    SDropSampleID id;
    SString name;
    mBox->GetContentInfo(id, name);
    EXPECT_EQ(Str(name), "Lymph");
    EXPECT_EQ(id.sampleID, mSampleNode->GetSample()->GetSampleID().sampleID);
    // Both drops count: the source workspace is told the drag is over even when the box already
    // holds the same node.
    EXPECT_EQ(mWorkspace.released, 2);
    DragInfoRec got = mBox->GetContents();
    EXPECT_EQ(GetDragNode(got), static_cast<TwistListNode*>(mPopulation));
    EXPECT_EQ(GetDragWorkspace(got), &mWorkspace);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(DropBoxTest, ASampleKeepsItsOwnPathAndIsFoundAgain)
{
    Drop(DragOf(mSampleNode, &mWorkspace, 'Flv2'));
    ASSERT_EQ(mLog.told.size(), 1u);
    SDropSampleID id;
    // Filled beforehand so that the check below can tell a name written by GetContentInfo from one
    // left untouched.
    SString name("stale");
    mBox->GetContentInfo(id, name);
    EXPECT_EQ(Str(name), "");
    EXPECT_EQ(id.sampleID, mSampleNode->GetSample()->GetSampleID().sampleID);
    DragInfoRec got = mBox->GetContents();
    EXPECT_EQ(GetDragNode(got), static_cast<TwistListNode*>(mSampleNode));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// Drops the box ignores: from another workspace, with no workspace set, of
// a node gone since the drag began, of a record of the wrong size, of
// another flavour, and from another process.
TEST_F(DropBoxTest, DropsItCannotTrustOrDoesNotWantAreIgnored)
{
    Drop(DragOf(mNodes[1], &mOther, 'Flv2'));
    // A refused drop still releases the node lists of the workspace it came from.
    EXPECT_EQ(mOther.released, 1);

    mBox->SetAcceptableWS(nullptr);
    DragRef visual = DragOf(mPopulation, &mWorkspace);
    // Acceptance of an item does not depend on the workspace, so this is true with none set; the
    // refusal comes only when the drop is received.
    EXPECT_TRUE(mBox->ItemIsAcceptable(visual, 1));
    Drop(visual);
    EXPECT_EQ(mWorkspace.released, 1);
    // Set back so that the remaining drops are refused for their own reasons and not for a missing
    // workspace.
    mBox->SetAcceptableWS(&mWorkspace);

    FPopulationNode* gone = mSampleNode->CreatePopulationNode(SString("Gone"), nullptr, 0);
    mSampleNode->AddPopulationNode(gone, nullptr);
    DragRef stale = DragOf(gone, &mWorkspace);
    // Deleted after the drag was built, so the record still refers to a node that no longer exists
    // when the box receives it.
    gone->Delete();
    Drop(stale);

    Drop(DragOf(mPopulation, &mWorkspace, 'Flv3', 36));
    DragRef other = DragOf(mPopulation, &mWorkspace, 'Flv4');
    EXPECT_FALSE(mBox->ItemIsAcceptable(other, 1));
    Drop(other);

    // Another process's drag arrives as plain text only.
    SCarriedDrag carried;
    carried.originMark = "elsewhere";
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragNode(record, mPopulation);
    // The bytes are a full 40-byte record under a flavour the box takes from local drags, so the
    // refusal below shows that the flavour does not survive the arrival from another origin.
    carried.flavors.push_back(SCarriedFlavor{1, 'Flv3', 0, std::string(reinterpret_cast<char*>(&record), 40)});
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    EXPECT_FALSE(mBox->ItemIsAcceptable(foreign, 1));
    Drop(foreign);

    // The log is never cleared in this test, so these two checks cover every drop above.
    EXPECT_TRUE(mLog.told.empty());
    EXPECT_FALSE(mBox->HasContents());
}

TEST_F(DropBoxTest, APopulationDeletedSinceIsReportedAndTheWorkspaceForgotten)
{
    Drop(DragOf(mPopulation, &mWorkspace));
    mPopulation->Delete();
    // The box finds out about the deletion only when asked for its contents; it then posts one
    // notice and returns a record with node and workspace zeroed.
    DragInfoRec got = mBox->GetContents();
    EXPECT_EQ(got.fNode, 0u);
    EXPECT_EQ(got.fWorkspace, 0u);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("gone"), std::string::npos);
    // Asked again: no workspace, nothing looked up, nothing reported.
    got = mBox->GetContents();
    EXPECT_EQ(got.fNode, 0u);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(DropBoxTest, SelectionIconAndClicks)
{
    mBox->SetSelect(true);
    EXPECT_TRUE(mBox->GetSelect());
    mBox->SetSelect(false);
    // The selection was just turned off, so it can only stay off if this SetSelect(true) is
    // ignored.
    mBox->DontAllowSelection()->SetSelect(true);
    EXPECT_FALSE(mBox->GetSelect());

    // The icon is a 16-pixel square centred in the frame. For the frame 30 high and 60 wide, the
    // margins are (30 - 16) / 2 = 7 and (60 - 16) / 2 = 22, which gives 7, 22, 23, 38.
    struct Case {
        Rect frame, icon;
    } cases[] = {
        {{0, 0, 24, 24}, {4, 4, 20, 20}},
        {{10, 20, 26, 36}, {10, 20, 26, 36}},
        {{0, 0, 30, 60}, {7, 22, 23, 38}},
    };
    for (const Case& c : cases) {
        Rect r = SDropBox::IconRect(c.frame);
        EXPECT_EQ(Str(Point{r.top, r.left}), Str(Point{c.icon.top, c.icon.left}));
        EXPECT_EQ(Str(Point{r.bottom, r.right}), Str(Point{c.icon.bottom, c.icon.right}));
    }
    EXPECT_EQ(mBox->SetIcon(5)->GetIcon(), 5);

    SDropSampleID id{0, 1, 7};
    // Contents set from code fill the box without a message; only a received drop is announced.
    mBox->SetContents(id, SString("A/B"));
    EXPECT_TRUE(mBox->HasContents());
    EXPECT_TRUE(mLog.told.empty());
}

}  // namespace
