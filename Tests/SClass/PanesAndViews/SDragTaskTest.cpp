/*
 * Checks the record that travels with a drag and the region a drag task shows. The record names
 * objects by ids from SLiveObjects, and the tests follow those ids as objects are registered,
 * forgotten and destroyed. The task tests run a drag with an item that logs its calls, then
 * compare the resulting region with one built by hand. The drag's outcome is queued in the tracker
 * double before the drag starts.
 */
#include "SClass/PanesAndViews/SDragTask.h"

#include "Platform/Geometry/QDRegion.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A drag item that outlines one global rectangle and logs its calls.
class LoggingDragItem : public SAbstractDragItem {
public:
    // In top, left, bottom, right order: 20 pixels high and 100 wide.
    Rect band = {10, 20, 30, 120};
    bool withIcon = false;
    std::vector<std::string> calls;

    void SetLocalFrame() override { calls.push_back("frame"); }
    void DoQDInstructions() override
    {
        calls.push_back("outline");
        sPicGraph.FrameRect(&band);
    }
    // Returning false leaves the region untouched, and the task then shows the outline alone.
    bool AddIconRgn(RgnHandle rgn) override
    {
        calls.push_back("icon");
        if (!withIcon) return false;
        Rect icon = {40, 20, 56, 36};
        RectRgn(rgn, &icon);
        return true;
    }
    // Neither this nor the flavor getter is logged, so calls to them would not show up in the
    // expected sequence.
    void FillListItemData(ListItemData&) override {}
    FlavorType GetCustomFlavor() override { return 'Test'; }
    void AddSelectionToDrag(DragReference drag) override
    {
        calls.push_back("add");
        SInt32 row = 3;
        AddDragItemFlavor(drag, 1, 'Test', &row, sizeof row, 0);
    }
    void BuildSelectionList() override { calls.push_back("build"); }
    void DisposeSelectionList() override { calls.push_back("dispose"); }
};

// Has no tie to SLiveObjects, so a test that registers one must call Forget itself.
struct Thing {
    int x = 0;
};

TEST(DragInfoRecTest, ClearedRecordNamesNothing)
{
    DragInfoRec record;
    // Fills the record with junk first, so a field that the initializer missed would show up
    // below.
    std::memset(&record, 0xAB, sizeof record);
    InitDragInfoRec(record);
    record.fKind = 'Flv3';
    EXPECT_EQ(GetDragWorkspace(record), nullptr);
    EXPECT_EQ(GetDragSender(record), nullptr);
    EXPECT_EQ(GetDragNode(record), nullptr);
    EXPECT_EQ(record.fModifiers, 0);
    EXPECT_EQ(record.fIndex, 0);
    // The words sit where the record's readers expect them.
    EXPECT_EQ(offsetof(DragInfoRec, fWorkspace), 4u);
    // The steps of 4 bytes leave no room for a 64-bit pointer; these fields hold ids, not
    // addresses.
    EXPECT_EQ(offsetof(DragInfoRec, fSender), 8u);
    EXPECT_EQ(offsetof(DragInfoRec, fNode), 12u);
    EXPECT_EQ(offsetof(DragInfoRec, fModifiers), 32u);
    EXPECT_EQ(offsetof(DragInfoRec, fIndex), 36u);
}

// Ids resolve only while their object lives and only for the kind they were
// given under; an id is never handed out twice.
TEST(DragInfoRecTest, IdsOfLiveObjectsGoStaleWhenTheObjectGoes)
{
    auto a = std::make_unique<Thing>();
    Thing b;
    DragInfoRec record;
    InitDragInfoRec(record);
    SetDragSender(record, a.get());
    // Kept aside because the record's sender is overwritten later.
    const UInt32 idA = record.fSender;
    EXPECT_NE(idA, 0u);
    EXPECT_EQ(GetDragSender(record), a.get());
    EXPECT_EQ(SLiveObjects::IdOf(a.get(), SLiveObjects::kSender), idA);
    // The id is live, but it was given to a sender, so asking for another kind finds nothing.
    EXPECT_EQ(SLiveObjects::Find(idA, SLiveObjects::kNode), nullptr);
    EXPECT_EQ(SLiveObjects::Find(idA, SLiveObjects::kWorkspace), nullptr);

    // Comes before the object is freed, while its address still belongs to it.
    SLiveObjects::Forget(a.get());
    a.reset();
    // The record still holds the old id, which no longer leads to anything.
    EXPECT_EQ(GetDragSender(record), nullptr);
    SetDragSender(record, &b);
    EXPECT_NE(record.fSender, idA);
    EXPECT_EQ(GetDragSender(record), &b);
    // This object lives on the stack, so its id must be dropped before the test returns.
    SLiveObjects::Forget(&b);
    EXPECT_EQ(SLiveObjects::Find(0, SLiveObjects::kSender), nullptr);
    EXPECT_EQ(SLiveObjects::Find(0x7FFFFFFF, SLiveObjects::kSender), nullptr);
    SetDragNode(record, nullptr);
    EXPECT_EQ(record.fNode, 0u);
}

TEST(DragInfoRecTest, DragItemForgetsItsIdWhenItDies)
{
    DragInfoRec record;
    InitDragInfoRec(record);
    {
        LoggingDragItem item;
        // The cast registers the address of the base part of the item.
        SetDragSender(record, static_cast<SAbstractDragItem*>(&item));
        EXPECT_EQ(GetDragSender(record), &item);
    }
    // Nobody called Forget here; the item's destruction alone made the id stale.
    EXPECT_EQ(GetDragSender(record), nullptr);
}

TEST(DragInfoRecTest, OnlyDragsMadeHereCountAsOurs)
{
    DragRef ours = nullptr;
    ASSERT_EQ(NewDrag(&ours), noErr);
    EXPECT_TRUE(DragIsFromThisApplication(ours));
    SCarriedDrag carried;
    // The origin mark is what makes this drag count as coming from elsewhere.
    carried.originMark = "another process";
    carried.plainTextUTF8 = "x";
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    ASSERT_TRUE(isNew);
    EXPECT_FALSE(DragIsFromThisApplication(foreign));
    EXPECT_FALSE(DragIsFromThisApplication(nullptr));
    DisposeDrag(foreign);
    DisposeDrag(ours);
}

// The task asks the item for its flavours and its outline; the drag shows
// the outline's 1-pixel edge, and the first item's bounds are the outline's.
TEST(SDragTaskTest, DragRegionIsTheEdgeOfWhatTheItemOutlines)
{
    for (bool withIcon : {false, true}) {
        LoggingDragItem item;
        item.withIcon = withIcon;
        EventRecord down{};
        down.what = mouseDown;
        // In v, h order, this point lies inside the item's band.
        down.where = {15, 30};
        SDragTask task(down, &item);
        // An empty drop stands for a drag released nowhere. It must be queued before DoDrag, which
        // then reports a cancelled drag.
        TheDragTrackerDouble().drops.Push(std::nullopt);
        EXPECT_EQ(task.DoDrag(), userCanceledErr);
        // The selection list is built before the flavors are added and disposed of last, even
        // though the drag was cancelled.
        std::vector<std::string> expected = {"build", "add", "frame", "outline", "icon", "dispose"};
        EXPECT_EQ(item.calls, expected);

        RgnHandle want = NewRgn();
        RgnHandle inner = NewRgn();
        RectRgn(want, &item.band);
        Rect in = item.band;
        // Taking 11, 21, 29, 119 out of 10, 20, 30, 120 leaves a ring one pixel wide.
        InsetRect(&in, 1, 1);
        RectRgn(inner, &in);
        DiffRgn(want, inner, want);
        if (withIcon) {
            RgnHandle icon = NewRgn();
            Rect r = {40, 20, 56, 36};
            RectRgn(icon, &r);
            InsetRect(&r, 1, 1);
            RectRgn(inner, &r);
            DiffRgn(icon, inner, icon);
            UnionRgn(want, icon, want);
            DisposeRgn(icon);
        }
        EXPECT_TRUE(EqualRgn(task.GetDragRegion(), want)) << withIcon;
        Rect bounds = {0, 0, 0, 0};
        GetDragItemBounds(task.GetDragReference(), 1, &bounds);
        EXPECT_EQ(bounds.top, 10);
        EXPECT_EQ(bounds.left, 20);
        EXPECT_EQ(bounds.right, 120);
        // The icon spans 20 to 36 across, within the band's width, so it only pushes the bottom
        // from 30 to 56.
        EXPECT_EQ(bounds.bottom, withIcon ? 56 : 30);
        DisposeRgn(want);
        DisposeRgn(inner);
    }
}

}  // namespace
