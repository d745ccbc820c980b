/*
 * Checks the list that holds drawing objects in front-to-back order: adding, hit testing, bounds,
 * lookup, drawing and dragging. The list stores plain pointers to shapes that the tests keep on
 * the stack, so it neither copies nor deletes them. Index 1 is the front; hit tests start there,
 * while drawing runs from the back so that front objects land on top. Drawing is checked in two
 * ways, through recorded drawing operations and through pixels read back from a small off-screen
 * world.
 */
#include "SClass/ObjectDrawing/ObDrawList.h"

#include "Platform/Geometry/QDRegion.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using obtest::Only;
using obtest::R;
using obtest::Record;
using obtest::Shape;

namespace {

// Three overlapping shapes A (index 1), B, C, all hit at (15, 15).
struct Three {
    // Declared before the shapes because they take its address when they are built, and so that it
    // is destroyed after them.
    ObDrawView view;   // regions are made from the framed bounds
    Shape a{&view, 'Trct'}, b{&view, 'Trct'}, c{&view, 'Trct'};
    ObDrawList list;
    Three()
    {
        a.SetBounds(R(0, 0, 20, 20));
        b.SetBounds(R(10, 10, 30, 30));
        c.SetBounds(R(5, 5, 25, 25));
        list.Append(&a);
        list.Append(&b);
        list.Append(&c);
    }
};

TEST(ObDrawListTest, AddPutsAtTheFrontAppendAtTheBackEachOnce)
{
    Shape a, b, c;
    ObDrawList list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    // Add puts each new object in front, so a then b gives b, a. Append puts c at the end, and the
    // second Add of c changes neither the order nor the count.
    list.Add(&a);
    list.Add(&b);
    list.Append(&c);
    list.Add(&c);   // already listed: stays last
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Last(), &c);
    EXPECT_TRUE(list.ExistsInList(&a));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.ExistsInList(&a));
}

TEST(ObDrawListTest, AListAdoptsAHandleOfPointers)
{
    Shape a, b;
    // The handle holds the raw addresses one after another, and the element size given to the
    // constructor lets the list work out the count of 2. The test does not dispose the handle,
    // since the list has taken it over.
    ObDraw* items[2] = {&a, &b};
    Handle h = NewHandle(sizeof items);
    std::memcpy(*h, items, sizeof items);
    ObDrawList list(sizeof(ObDraw*), h);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Last(), &b);
}

TEST(ObDrawListTest, HitCyclesRunThroughTheObjectsUnderAPoint)
{
    Three t;
    const Point p = P(15, 15);
    // All three shapes contain (15, 15), so both directions wrap around: the hit after C is A, and
    // the one before A is C.
    struct Case {
        ObDraw* from;
        ObDraw* next;
        ObDraw* previous;
    } cases[] = {
        {&t.a, &t.b, &t.c},
        {&t.b, &t.c, &t.a},
        {&t.c, &t.a, &t.b},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.list.NextHit(p, c.from), c.next);
        EXPECT_EQ(t.list.PreviousHit(p, c.from), c.previous);
    }
    EXPECT_EQ(t.list.FirstHit(p), &t.a);
    EXPECT_EQ(t.list.LastHit(p), &t.c);
    // (2, 2) hits A only; from B (not hit there) there is no cycle.
    EXPECT_EQ(t.list.NextHit(P(2, 2), &t.b), nullptr);
    // A is the only object hit here, and it is not returned as its own successor.
    EXPECT_EQ(t.list.NextHit(P(2, 2), &t.a), nullptr);
    EXPECT_EQ(t.list.FirstHit(P(100, 100)), nullptr);
}

TEST(ObDrawListTest, CursorTrackClassifiesHandlesAndBodies)
{
    Shape s;
    s.SetBounds(R(10, 10, 50, 50));
    ObDrawList list;
    list.Add(&s);
    EXPECT_EQ(list.CursorTrack(P(30, 30)), 4);   // every point of a rectangle is in its handle zone
    EXPECT_EQ(list.CursorTrack(P(5, 30)), 0);    // more than 4 pixels outside
    // The same point now gives 1 instead of 4: the result depends on the selection as well as on
    // the position.
    s.Select(true);
    EXPECT_EQ(list.CursorTrack(P(30, 30)), 1);
    EXPECT_EQ(list.FirstSelected(), &s);
}

TEST(ObDrawListTest, BoundingRectSkipsEmptyStartsAndCanReachTheOrigin)
{
    Shape empty, a, b;
    // Without the origin the union is 100, 100, 200, 260 (top, left, bottom, right): the bottom
    // comes from a and the right from b. The empty object in front must not become the start of
    // the union, or top and left would fall to 0.
    a.SetBounds(R(100, 100, 200, 200));
    b.SetBounds(R(150, 120, 180, 260));
    ObDrawList list;
    EXPECT_EQ(list.BoundingRect(true).bottom, 0);
    list.Append(&empty);
    list.Append(&a);
    list.Append(&b);
    const Rect withOrigin = list.BoundingRect(true);
    const Rect plain = list.BoundingRect(false);
    EXPECT_EQ(withOrigin.top, 0);
    EXPECT_EQ(withOrigin.left, 0);
    EXPECT_EQ(withOrigin.right, 260);
    EXPECT_EQ(plain.top, 100);
    EXPECT_EQ(plain.left, 100);
    EXPECT_EQ(plain.bottom, 200);
    // The enclosing rectangle is stretched to the empty object's corner.
    const Rect enclosing = list.EnclosingRect();
    EXPECT_EQ(enclosing.top, 0);
    EXPECT_EQ(enclosing.left, 0);
    EXPECT_EQ(enclosing.right, 260);
}

TEST(ObDrawListTest, CloneCopiesPointersAndAnUnusedListClonesEmpty)
{
    ObDrawList never;
    // Cloning a list that was never filled gives a real, empty list and not null. The caller owns
    // the clone.
    std::unique_ptr<ObDrawList> empty(never.Clone());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0u);

    Three t;
    std::unique_ptr<ObDrawList> copy(t.list.Clone());
    ASSERT_EQ(copy->GetCount(), 3u);
    EXPECT_EQ(copy->First(), &t.a);
    EXPECT_EQ(copy->Last(), &t.c);
    // The clone has its own array, so emptying the original leaves it alone, yet both point to the
    // same shapes.
    t.list.RemoveAll();
    EXPECT_EQ(copy->GetCount(), 3u);
}

TEST(ObDrawListTest, FindersByNameIDAndType)
{
    Three t;
    t.b.SetName(SStringSt("CD3"));
    t.c.SetType('Tlin');
    // IDs are handed out in list order from the given start: a 10, b 11, c 12, so 13 finds
    // nothing.
    t.list.SetObjectIDs(10);
    EXPECT_EQ(t.a.GetObjectID(), 10u);
    EXPECT_EQ(t.c.GetObjectID(), 12u);
    EXPECT_EQ(t.list.FindByObjectIDs(11), &t.b);
    EXPECT_EQ(t.list.FindByObjectIDs(13), nullptr);
    EXPECT_EQ(t.list.FindByName(SStringSt("CD3")), &t.b);
    // Names are compared with case.
    EXPECT_EQ(t.list.FindByName(SStringSt("cd3")), nullptr);
    EXPECT_EQ(t.list.GetCountOf('Trct'), 2);
    EXPECT_TRUE(t.list.ContainsObjectOfType('Tlin'));
    EXPECT_FALSE(t.list.ContainsObjectOfType('Tpol'));
}

TEST(ObDrawListTest, SelectionAndMovesReachEveryObject)
{
    Three t;
    t.list.SelectAll();
    EXPECT_TRUE(t.a.GetSelect() && t.b.GetSelect() && t.c.GetSelect());
    t.list.UnselectAll();
    EXPECT_FALSE(t.a.GetSelect() || t.b.GetSelect() || t.c.GetSelect());
    // The first argument moves horizontally and the second vertically: b's left goes from 10 to
    // 13, c's top from 5 to 9.
    t.list.MoveAll(3, 4);
    EXPECT_EQ(t.b.GetBounds().left, 13);
    EXPECT_EQ(t.c.GetBounds().top, 9);
}

TEST(ObDrawListTest, DrawingGoesFromTheBackAndKeepsSelection)
{
    Three t;
    t.b.Select(true);
    // Only keeps the "RF" records. Their first value tells the shapes apart, as the bounds of A, B
    // and C start at 0, 10 and 5.
    const auto all = Only(Record([&] { t.list.DrawWithoutHandles(false); }), {"RF"});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].v[0], 5);    // C, the last, first
    EXPECT_EQ(all[2].v[0], 0);    // A, the front, last
    // Selection is switched off while b draws and put back afterwards. This must be read before
    // the Draw call below, which draws b with its selection on and sets the flag again.
    EXPECT_FALSE(t.b.selectedWhileDrawn);
    EXPECT_TRUE(t.b.GetSelect());

    const auto selected = Only(Record([&] { t.list.DrawWithoutHandles(true); }), {"RF"});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].v[0], 10);

    // Passing true limits Draw to selected objects as well, so one record is expected.
    const auto occluded = Only(Record([&] { t.list.Draw(true); }), {"RF"});
    EXPECT_EQ(occluded.size(), 1u);
    EXPECT_TRUE(t.b.selectedWhileDrawn);
}

// Draw keeps each object from painting over those after it in the list;
// DrawUnobscuredPortion keeps one object from painting under those before it.
TEST(ObDrawListTest, DrawingIsClippedByTheOtherObjectsRegions)
{
    ObDrawView view;
    Shape front(&view, 'Trct'), back(&view, 'Trct');
    front.SetBounds(R(10, 10, 30, 30));
    back.SetBounds(R(0, 0, 20, 20));   // its right edge runs through front
    ObDrawList list;
    list.Append(&front);
    list.Append(&back);
    // Reads one channel, which is enough here: 0 is a drawn black edge and 0xFFFF is untouched
    // white.
    auto pixel = [](SInt16 h, SInt16 v) {
        RGBColor c;
        GetCPixel(h, v, &c);
        return c.red;
    };
    {
        // Each block makes a new world so that pixels from the previous drawing cannot satisfy its
        // checks. A frame lies inside its bounds, so the right edge of back, with right at 20, is
        // column 19.
        pictest::World world(40, 40);
        list.Draw(false);
        EXPECT_EQ(pixel(19, 15), 0);       // back's edge, drawn first
        EXPECT_EQ(pixel(10, 15), 0xFFFF);  // front's edge over back's area
        EXPECT_EQ(pixel(25, 10), 0);       // front's edge in the open
    }
    {
        pictest::World world(40, 40);
        list.DrawWithoutHandles(false);    // no clipping
        EXPECT_EQ(pixel(19, 15), 0);
        EXPECT_EQ(pixel(10, 15), 0);
    }
    {
        pictest::World world(40, 40);
        list.DrawUnobscuredPortion(&back, RGBColor{0, 0, 0});
        // Row 5 is above front and shows the edge of back; row 15 lies inside front, so the same
        // edge is cut away there.
        EXPECT_EQ(pixel(19, 5), 0);
        EXPECT_EQ(pixel(19, 15), 0xFFFF);
        EXPECT_EQ(pixel(25, 10), 0xFFFF);  // front itself is not drawn
    }
}

TEST(ObDrawListTest, UnionRegionCoversEveryObject)
{
    Three t;
    // The caller owns the returned region and must dispose it, even when the list is empty and the
    // region covers nothing.
    RgnHandle rgn = t.list.UnionRegion();
    ASSERT_NE(rgn, nullptr);
    Rect box;
    GetRegionBounds(rgn, &box);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 30);
    DisposeRgn(rgn);

    ObDrawList none;
    RgnHandle empty = none.UnionRegion();
    EXPECT_TRUE(EmptyRgn(empty));
    DisposeRgn(empty);
}

TEST(ObDrawListTest, DragItemsNameObjectsByTokenNotByAddress)
{
    Three t;
    DragRef drag = nullptr;
    ASSERT_EQ(NewDrag(&drag), noErr);
    DragInfoRec record;
    InitDragInfoRec(record);
    record.fSender = 7;
    t.list.AddToDrag(drag, 'Tyle', record);
    UInt16 count = 0;
    CountDragItems(drag, &count);
    ASSERT_EQ(count, 3);
    ObDraw* expected[] = {&t.a, &t.b, &t.c};
    for (UInt16 i = 1; i <= 3; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        DragInfoRec got;
        // Goes in as the room available and comes back as the number of bytes delivered, so it is
        // set anew for each item. The record is expected to be 40 bytes.
        Size size = sizeof got;
        ASSERT_EQ(GetFlavorData(drag, item, 'Tyle', &got, &size, 0), noErr);
        ASSERT_EQ(size, 40);
        EXPECT_EQ(got.fSender, 7u);
        // The token serves both as the drag item's reference number and as the node in the record,
        // so either one leads back to the object. Items count from 1, the array from 0.
        EXPECT_EQ(got.fNode, item);
        EXPECT_EQ(ObDraw::FindByDragToken(got.fNode), expected[i - 1]);
    }
    DisposeDrag(drag);

    // The token outlives its object on purpose: once the shape is destroyed, looking it up must
    // give null and not a stale pointer.
    UInt32 token = 0;
    {
        Shape gone;
        token = gone.GetDragToken();
        EXPECT_NE(token, 0u);
        EXPECT_EQ(ObDraw::FindByDragToken(token), &gone);
    }
    EXPECT_EQ(ObDraw::FindByDragToken(token), nullptr);
}

}  // namespace
