// A layout item is a drop area of its own on a layout page: it refuses drags
// that started in its window, hit-tests at the view's magnification, drags
// itself as 'LOut' by token, and reads back as a layout item whatever type
// its stored rectangle had.
#include "Source/Documents/LayoutEditor/SLayoutItem.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct SliView : FLayoutView {
    using FLayoutView::FLayoutView;
    ~SliView() override { DeleteAllDrawObjects(); }
};

// A tracker that asks the item, while the drag is tracked, whether it takes it.
struct SliAskingTracker : IDragTracker {
    OSErr Track(DragRef drag, const EventRecord&) override
    {
        accepted = item->ItemIsAcceptable(drag, 1);
        return noErr;
    }
    SLayoutItem* item = nullptr;
    bool accepted = false;
};

class SLayoutItemTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        InstallServiceDoubles();
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,500,400 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new SliView(PaneInfoAt('LyVw', 10, 10, 380, 320, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        SString name("item");
        mItem = new SLayoutItem(mView, name, Rect{45, 95, 55, 105});
        mView->AddDrawObject(mItem);
    }
    Point GlobalOfLocal(Point local)
    {
        mView->LocalToPortPoint(local);
        mView->PortToGlobalPoint(local);
        return local;
    }

    LWindow* mWindow = nullptr;
    SliView* mView = nullptr;
    SLayoutItem* mItem = nullptr;
};

TEST_F(SLayoutItemTest, DropPointsAreUnmagnifiedBeforeTheHitTest)
{
    struct Case {
        float magnification;
        Point local;  // v, h
        bool hit;
    } cases[] = {
        {2.0f, {101, 201}, true},   // (50, 100) on the page
        {2.0f, {50, 100}, false},   // the page point itself, not divided
        {2.0f, {121, 201}, false},  // (60, 100): below the item
        {1.0f, {50, 100}, true},
        {0.5f, {25, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magnification << " " << c.local.h << "," << c.local.v);
        mView->PokeMagnification(c.magnification);
        EXPECT_EQ(mItem->PointInDropArea(GlobalOfLocal(c.local)), c.hit);
        EXPECT_EQ(mItem->GetDropArea()->PointInDropArea(GlobalOfLocal(c.local)), c.hit);
    }
}

TEST_F(SLayoutItemTest, DragsFromItsOwnWindowAreRefused)
{
    SliAskingTracker tracker;
    tracker.item = mItem;
    ScopedService<DragTrackerService> dragTrackerSwap(&tracker);
    struct Case {
        const char* what;
        Point start;
        bool accepted;
    } cases[] = {
        {"pressed in the item's window", GlobalOfLocal(Point{50, 100}), false},
        {"pressed outside every window", Point{-500, -500}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        const char text[] = "x";
        AddDragItemFlavor(drag, 1, 'TEXT', text, 1, 0);
        EventRecord event{};
        event.what = mouseDown;
        event.where = c.start;
        TrackDrag(drag, &event, nullptr);
        EXPECT_EQ(tracker.accepted, c.accepted);
        DisposeDrag(drag);
    }
}

TEST_F(SLayoutItemTest, ItDragsItselfByToken)
{
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    mItem->AddSelectionToDrag(drag);
    UInt16 count = 0;
    CountDragItems(drag, &count);
    ASSERT_EQ(count, 1);
    ItemReference ref = 0;
    GetDragItemReferenceNumber(drag, 1, &ref);
    DragInfoRec record{};
    Size size = sizeof record;
    ASSERT_EQ(GetFlavorData(drag, ref, 'LOut', &record, &size, 0), noErr);
    EXPECT_EQ(size, Size(40));
    FlavorFlags flags = 1;
    GetFlavorFlags(drag, ref, 'LOut', &flags);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(ObDraw::FindByDragToken(record.fNode), mItem);
    EXPECT_EQ(record.fKind, 0u);
    EXPECT_EQ(record.fWorkspace, 0u);
    EXPECT_EQ(GetDragSender(record), static_cast<void*>(static_cast<ObDrawView*>(mView)));
    DisposeDrag(drag);
}

TEST_F(SLayoutItemTest, AStoredRectangleReadsBackAsALayoutItem)
{
    ObRectangle rect(mView);
    rect.SetBounds(Rect{1, 2, 30, 40});
    rect.SetName(SString("plain"));
    SHandleStream out;
    rect.PutSelf(&out, nullptr);
    Handle h = out.DetachDataHandle();
    SHandleStream in(h);
    SLayoutItem read(in, mView);
    EXPECT_EQ(read.GetType(), UInt32('T2dg'));
    EXPECT_EQ(read.GetBounds(), (Rect{1, 2, 30, 40}));
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    EXPECT_EQ(read.GetParentView(), mView);

    ObDrawView plain;
    SLayoutItem elsewhere(static_cast<SLayoutView*>(nullptr));
    elsewhere.SetDrawView(&plain);
    EXPECT_EQ(elsewhere.GetParentView(), nullptr) << "not a layout view";
}

}  // namespace
