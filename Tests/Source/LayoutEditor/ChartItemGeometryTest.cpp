// Where a chart item puts its annotation, legend and statistic table, how
// they follow the item, and the resize of the item by a handle driven by a
// scripted hand on the headless pump.
#include "Source/Documents/LayoutEditor/FLayout/FChartItemGeometry.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/LayoutEditor/ChartItemDouble.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/HandServices.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

Rect GeoRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// Comparing text makes a failed check print the four coordinates, in the order top, left, bottom,
// right.
std::string GeoStr(const Rect& r)
{
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}

class ChartItemGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        mItem = std::make_unique<ChartItemDouble>(&mView);
        // The qualified call skips virtual dispatch, so placing the item does not shift its
        // dependents the way SetBounds on the item does.
        mItem->ObDraw::SetBounds(GeoRect(100, 50, 300, 250));
        TextTraitsRecord traits{};
        // The text size sets the legend's height: two lines of 10 plus 6 give the 26 expected
        // below.
        traits.size = 10;
        mItem->SetLegendTextTraits(traits);
    }
    // Declared before the item, so it is destroyed after it. The item belongs to the unique_ptr
    // and is not added to the view, whose destructor deletes the objects it holds.
    DependentsTestView mView;
    std::unique_ptr<ChartItemDouble> mItem;
};

}  // namespace

TEST_F(ChartItemGeometry, AnnotationAndTableStartBelowTheItem)
{
    mItem->InitializeAnnotationPosition();
    mItem->InitializeStatTablePosition();
    // The annotation starts 2 below the item's bottom of 300 and is 50 high. The table starts at
    // 352, where the annotation ends, and is 102 high. Both take the item's left and right edges.
    EXPECT_EQ(GeoStr(mItem->GetAnnotationPosition()), GeoStr(GeoRect(302, 50, 352, 250)));
    EXPECT_EQ(GeoStr(mItem->GetStatTablePosition()), GeoStr(GeoRect(352, 50, 454, 250)));
}

// The legend is 2 x 10 + 6 high and 200 wide wherever the preference puts it.
TEST_F(ChartItemGeometry, LegendStartsWhereThePreferenceSays)
{
    struct Case {
        // The gap to the item is 6. Position 0 puts the left edge at 250 + 6 = 256, position 1
        // without an annotation the top at 300 + 6 = 306, and position 4 the top at 100 - 26 - 6 =
        // 68. Negative values mark places worked out from the annotation as drawn.
        SInt32 where;
        bool annotation;
        SInt16 top, left;
        // How far the annotation is pushed down. Only position 2 moves it: the legend takes 306 to
        // 332, and the annotation's top goes from 310 to 354.
        SInt16 annotationShift;
    } cases[] = {
        {0, false, 100, 256, 0},  {7, true, 100, 256, 0},  {1, false, 306, 50, 0}, {1, true, -1, 50, 0},
        {2, false, 306, 50, 0},   {2, true, 306, 50, 44},  {3, false, 306, 50, 0}, {3, true, -2, -2, 0},
        {4, false, 68, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.where) + (c.annotation ? " with annotation" : ""));
        GenericPreferences prefs;
        prefs.AllPreferencesDefined();
        prefs.SetPreferenceSource(LE_LegendPosition)->LE_LegendPosition = c.where;
        mItem->SetPrefsSource(&prefs);
        FAnnotationItem note(&mView);
        note.ObDraw::SetBounds(GeoRect(310, 60, 340, 180));
        // Read before the legend is placed, because placing it can move the annotation, and the
        // expected values count from where it was drawn before.
        const Rect drawn = note.GetDrawBounds();
        mItem->Hold(c.annotation ? &note : nullptr, nullptr, nullptr);
        mItem->InitializeLegendPosition();
        const Rect r = mItem->GetLegendPosition();
        // -1: just below the annotation; -2: right of it, top-aligned.
        const SInt16 top = c.top == -1 ? SInt16(drawn.bottom + 6) : c.top == -2 ? drawn.top : c.top;
        const SInt16 left = c.left == -2 ? SInt16(drawn.right + 6) : c.left;
        EXPECT_EQ(GeoStr(r), GeoStr(GeoRect(top, left, SInt16(top + 26), SInt16(left + 200))));
        EXPECT_EQ(note.GetBounds().top, 310 + c.annotationShift);
        // The note and the preferences are locals of this pass, so the item has to let go of both
        // before they are destroyed.
        mItem->Hold(nullptr, nullptr, nullptr);
        mItem->SetPrefsSource(nullptr);
    }
}

// A dependent keeps its distance from the nearest edges of the item; one
// exactly on a centre follows the left or top edge.
TEST_F(ChartItemGeometry, DependentsFollowAResizeFromTheirNearestEdges)
{
    // Item (100, 50, 300, 250): centres h 150, v 200.
    struct Case {
        // The dependent's left and top edges are compared with the item's centres, not its own
        // centre. In the second case the dependent's centre is at 160, right of 150, but its left
        // edge is at 60, so it follows the item's left edge and stays put.
        const char* what;
        // In the first case the left edge 256 lies right of 150, so the dependent moves with the
        // right edge, 300 - 250 = 50. In the last, the top 68 lies above 200, so it moves with the
        // top edge, 90 - 100 = -10.
        Rect newBounds;
        Rect position;
        SInt16 dh, dv;
    } cases[] = {
        {"right of centre, widened right", GeoRect(100, 50, 300, 300), GeoRect(100, 256, 126, 456), 50, 0},
        {"left of centre, widened right", GeoRect(100, 50, 300, 300), GeoRect(100, 60, 126, 260), 0, 0},
        {"on the centre, widened right", GeoRect(100, 50, 300, 300), GeoRect(100, 150, 126, 350), 0, 0},
        {"below, taller", GeoRect(100, 50, 330, 250), GeoRect(302, 50, 352, 250), 0, 30},
        {"on the middle, taller", GeoRect(100, 50, 330, 250), GeoRect(200, 50, 226, 250), 0, 0},
        {"left, narrowed from the left", GeoRect(100, 80, 300, 250), GeoRect(302, 50, 352, 250), 30, 0},
        {"above, moved up", GeoRect(90, 50, 290, 250), GeoRect(68, 50, 94, 250), 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without an object the stored position moves...
        mItem->ObDraw::SetBounds(GeoRect(100, 50, 300, 250));
        Rect position = c.position;
        mItem->SetLegendPosition(position);
        // The virtual SetBounds is the call under test; it compares the old bounds with the new
        // ones, which is why the old ones are restored through ObDraw before each half.
        mItem->SetBounds(c.newBounds);
        Rect expected = c.position;
        OffsetRect(&expected, c.dh, c.dv);
        EXPECT_EQ(GeoStr(mItem->GetLegendPosition()), GeoStr(expected));
        EXPECT_EQ(GeoStr(mItem->GetBounds()), GeoStr(c.newBounds));

        // ...and with one, the object moves by the same amount.
        mItem->ObDraw::SetBounds(GeoRect(100, 50, 300, 250));
        FLEItemStatTable table(nullptr, &mView, P(0, 0));
        // Placed through ObDraw, so the table does not report a move before the resize starts.
        table.ObDraw::SetBounds(c.position);
        mItem->SetStatTablePosition(position);
        mItem->Hold(nullptr, nullptr, &table);
        mItem->SetBounds(c.newBounds);
        EXPECT_EQ(GeoStr(table.GetBounds()), GeoStr(expected));
        // The table is a local of the loop body and must not stay referenced by the item.
        mItem->Hold(nullptr, nullptr, nullptr);
    }
}

TEST_F(ChartItemGeometry, MovingTheItemMovesUnselectedDependentsOnce)
{
    FAnnotationItem note(&mView);
    note.ObDraw::SetBounds(GeoRect(302, 50, 352, 250));
    FLegendItem legend(&mView);
    legend.ObDraw::SetBounds(GeoRect(100, 256, 126, 456));
    mItem->Hold(&note, &legend, nullptr);
    Rect tablePosition = GeoRect(352, 50, 454, 250);
    // Only a position is stored and no table object is held, so this covers a dependent that has
    // not been made yet.
    mItem->SetStatTablePosition(tablePosition);
    legend.Select(true);   // moved by the selection itself

    // The arguments are horizontal, then vertical: the item's left goes from 50 to 60 and its top
    // from 100 to 105, and the note and the stored table position shift by the same amounts.
    mItem->Move(10, 5);
    EXPECT_EQ(GeoStr(mItem->GetBounds()), GeoStr(GeoRect(105, 60, 305, 260)));
    EXPECT_EQ(GeoStr(note.GetBounds()), GeoStr(GeoRect(307, 60, 357, 260)));
    EXPECT_EQ(GeoStr(legend.GetBounds()), GeoStr(GeoRect(100, 256, 126, 456))) << "selected: not moved twice";
    EXPECT_EQ(GeoStr(mItem->GetStatTablePosition()), GeoStr(GeoRect(357, 60, 459, 260)));

    // An item in a group keeps its dependents where they are.
    mItem->DisassociateDependencies();
    // The note stays at left 60, while the stored table position goes back from 60 to 50 with the
    // item.
    mItem->Move(-10, 0);
    EXPECT_EQ(GeoStr(note.GetBounds()), GeoStr(GeoRect(307, 60, 357, 260)));
    EXPECT_EQ(GeoStr(mItem->GetStatTablePosition()), GeoStr(GeoRect(357, 50, 459, 250)))
        << "a kind without an object still follows";
    // The note and the legend are locals and die before the fixture's item does.
    mItem->Hold(nullptr, nullptr, nullptr);
}

TEST(ChartResizeFeedback, PercentOfTheNaturalSizeAtTheMagnification)
{
    struct Case {
        // The percentage is the scale divided by the magnification: 1.5 / 0.5 gives 300%.
        // Fractions show two decimals, as in 83.33%, and whole values show none.
        float scale, magnification;
        const char* text;
    } cases[] = {{1.0f, 1.0f, "100%"}, {2.0f, 2.0f, "100%"}, {0.5f, 1.0f, "50%"}, {0.83333f, 1.0f, "83.33%"},
                 {1.5f, 0.5f, "300%"}};
    for (const Case& c : cases)
        EXPECT_EQ(Str(ChartResizePercentText(c.scale, c.magnification)), c.text) << c.scale << " at " << c.magnification;
    // Snapping goes down to whole tens of percent at the magnification.
    EXPECT_FLOAT_EQ(ChartSnapScale(0.87f, 1.0f), 0.8f);
    // The scale is divided by the magnification, cut down to a tenth and multiplied back. At 2,
    // 0.87 becomes 0.435, then 0.4, then 0.8; at 0.5 it becomes 1.74, then 1.7, then 0.85.
    EXPECT_FLOAT_EQ(ChartSnapScale(1.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(ChartSnapScale(0.87f, 2.0f), 0.8f);
    EXPECT_FLOAT_EQ(ChartSnapScale(0.87f, 0.5f), 0.85f);
}

// ---- resizing by a handle ----

namespace {

// The view's frame sits at (20, 30) of the port; magnification as told.
constexpr SInt16 kGeoDH = 20, kGeoDV = 30;

// Takes horizontal first, while Point stores vertical first. GeoPort(250, 170) is h 270, v 200 in
// the port.
Point GeoPort(SInt16 h, SInt16 v) { return Point{SInt16(v + kGeoDV), SInt16(h + kGeoDH)}; }

class ChartItemResize : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView.ResizeFrameTo(400, 400, false);
        mView.PlaceInSuperFrameAt(kGeoDH, kGeoDV, false);
        mView.Show();
        mItem = std::make_unique<ChartItemDouble>(&mView);
        // A size of 200 by 100 makes the resize scales easy to read: a width of 160 is 80 percent.
        // The right edge above 0 also makes the double report a graph node.
        mItem->natural = GeoRect(0, 0, 100, 200);
        mItem->ObDraw::SetBounds(GeoRect(100, 100, 150, 200));   // half the natural size
    }
    void TearDown() override
    {
        // The item goes while the view and the hand services still exist.
        mItem.reset();
    }
    // The hand holds the button from the port point and moves through the
    // others, then lets go where it ended.
    void Hand(Point from, std::vector<Point> through, EventModifiers mods = 0)
    {
        std::vector<HeadlessEventPump::HandStep> steps{{from, true}};
        for (const Point& p : through)
            steps.push_back({p, true});
        // Releases at the last point, so letting go adds no movement of its own. At least one
        // point must be given, since back() of an empty vector is undefined.
        steps.push_back({through.back(), false});
        // The pump's present state matches the first step, so code that looks at the button before
        // the script advances already finds it down.
        mPump->mouse = from;
        mPump->button = true;
        mPump->modifiers = mods;
        mPump->PlayHand(steps);
    }
    ScopedHandServices mHand;
    // This pointer and the reference below it are taken from mHand, which therefore has to be
    // declared, and so built, before them.
    HeadlessEventPump* mPump = mHand.pump;
    SwitchPreferencesDouble& mPrefs = mHand.prefs;
    DependentsTestView mView;
    std::unique_ptr<ChartItemDouble> mItem;
};

}  // namespace

TEST_F(ChartItemResize, HandleDragsGiveTheirSizes)
{
    struct Case {
        const char* what;
        bool live;
        float magnification;
        // Model coordinates do not depend on the magnification, whereas the points the hand passes
        // through are in the port and do.
        Point grab;                  // model point of the handle
        std::vector<Point> through;  // port points
        EventModifiers mods;
        // The dragged corner ends at the last point. For the snapped case, h 35 and v 60 leave a
        // width of 165 and a height of 90, scales 0.825 and 0.9; these snap to 0.8 and 0.9, so the
        // corner lands at left 40, top 60. With shift, a width of 160 and a height of 150 give 0.8
        // and 1.5, and the larger is used for both: 300 by 150.
        Rect bounds;
    } cases[] = {
        {"bottom-right to the natural size", true, 1.0f, P(200, 150), {GeoPort(250, 170), GeoPort(300, 200)}, 0,
         GeoRect(100, 100, 200, 300)},
        {"the same as an outline", false, 1.0f, P(200, 150), {GeoPort(250, 170), GeoPort(300, 200)}, 0,
         GeoRect(100, 100, 200, 300)},
        {"top-left snapped to tens of percent", true, 1.0f, P(100, 100), {GeoPort(35, 60)}, optionKey,
         GeoRect(60, 40, 150, 200)},
        {"shift keeps the graph's proportions", true, 1.0f, P(200, 150), {GeoPort(260, 250)}, shiftKey,
         GeoRect(100, 100, 250, 400)},
        {"outline with shift", false, 1.0f, P(200, 150), {GeoPort(260, 250)}, shiftKey,
         GeoRect(100, 100, 250, 400)},
        {"at magnification 2", true, 2.0f, P(200, 150), {GeoPort(600, 400)}, 0, GeoRect(100, 100, 200, 300)},
        {"the middle handle does not resize", true, 1.0f, P(150, 125), {GeoPort(300, 300)}, 0,
         GeoRect(100, 100, 150, 200)},
        {"a rectangle 2 wide is refused", true, 1.0f, P(200, 150), {GeoPort(102, 200)}, 0,
         GeoRect(100, 100, 150, 200)},
        {"refused as an outline too", false, 1.0f, P(200, 150), {GeoPort(102, 200)}, 0,
         GeoRect(100, 100, 150, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh canvas for each case, so the marks counted at the end come from this drag alone.
        pictest::World canvas(480, 480);
        mPrefs.on.clear();
        // The preference is a negative one: its presence switches from live resizing to dragging
        // an outline.
        if (!c.live) mPrefs.on.insert("QY_NoLiveWindowResizing");
        mView.PokeMagnification(c.magnification);
        mItem->ObDraw::SetBounds(GeoRect(100, 100, 150, 200));
        Point grab = c.grab;
        // Scales the model point to the view before the frame's offset is added. At magnification
        // 2, the handle at h 200, v 150 becomes h 400, v 300.
        Point start{SInt16(grab.v * c.magnification), SInt16(grab.h * c.magnification)};
        mView.LocalToPortPoint(start);
        Hand(start, c.through, c.mods);
        // Track gets the handle in model coordinates, while the scripted hand starts at the same
        // spot in the port.
        mItem->Track(grab, &mView, nullptr, nullptr);
        EXPECT_EQ(GeoStr(mItem->GetBounds()), GeoStr(c.bounds));
        EXPECT_EQ(canvas.CountMarked(), 0) << "feedback left behind";
    }
    mView.PokeMagnification(1.0f);
}

// Without a graph node there is no natural size to resize against.
TEST_F(ChartItemResize, NoNodeNoResize)
{
    // An empty rectangle has right edge 0, which makes the double's OriginalGraphNode return null.
    mItem->natural = Rect{};
    Point start = P(200, 150);
    mView.LocalToPortPoint(start);
    Hand(start, {GeoPort(300, 300)});
    mItem->Track(P(200, 150), &mView, nullptr, nullptr);
    EXPECT_EQ(GeoStr(mItem->GetBounds()), GeoStr(GeoRect(100, 100, 150, 200)));
}

// A click let go before the menu delay is left to the page; Option and
// Command together open the graph.
TEST_F(ChartItemResize, ShortClicksAreNotTaken)
{
    SMouseDownEvent e{};
    e.macEvent.what = mouseDown;
    e.macEvent.when = 1000;
    e.whereLocal = P(150, 120);
    e.macEvent.where = GeoPort(150, 120);
    // The hand stays on the spot and lets go at once, so the click ends neither as a drag nor as a
    // held press.
    Hand(e.macEvent.where, {e.macEvent.where});
    EXPECT_FALSE(mItem->ClickSelf(e, true));
    EXPECT_EQ(mItem->opened, 0);
    // The same event is used again, so the modifiers are the only difference between the refused
    // click and the one that is taken.
    e.macEvent.modifiers = optionKey | cmdKey;
    EXPECT_TRUE(mItem->ClickSelf(e, true));
    EXPECT_EQ(mItem->opened, 1);
}
