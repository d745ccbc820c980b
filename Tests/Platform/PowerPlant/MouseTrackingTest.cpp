/*
 * Checks the mouse, modifier-key and click-count calls against an event pump whose button,
 * position and modifiers are set by hand. The fixture installs that pump before a test and puts
 * the former one back afterwards. A test either sets the pump's fields directly or plays a list of
 * hand steps, which the tracking calls use up as they pump. The click-counter tests stand outside
 * the fixture, since they pass in times, places and targets themselves. Points are written v
 * first, then h.
 */
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/QDOffscreen.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The headless pump with a script: at each pump the next step of the
// person's hand (where the mouse is, whether the button is down).
class MouseTrackingTest : public ::testing::Test {
protected:
    using Step = HeadlessEventPump::HandStep;
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        // Install returns the pump it replaces. It is kept so that TearDown can put it back;
        // otherwise later tests in the same program would go on using this one.
        mOld = EventPumpService::Install(mPump);
        mPump->FixTicks(1000);
    }
    void TearDown() override
    {
        EventPumpService::Install(mOld);
    }
    void Script(std::vector<Step> inSteps) { mPump->PlayHand(std::move(inSteps)); }
    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
};

}  // namespace

TEST_F(MouseTrackingTest, StillDownAndWaitMouseUpFollowTheButton)
{
    mPump->button = true;
    EXPECT_TRUE(StillDown());
    EXPECT_TRUE(WaitMouseUp());
    // Released: the mouse-up waits in the queue; WaitMouseUp takes it.
    mPump->button = false;
    mPump->PostMouse(mouseUp, {0, 0});
    // StillDown is asked first, while the mouse-up is still queued; the WaitMouseUp after it takes
    // the event, so the reverse order would test a different state.
    EXPECT_FALSE(StillDown());
    EXPECT_FALSE(WaitMouseUp());
    EXPECT_TRUE(mPump->queue.empty());
    // A mouse-up still queued means the click is over, even while the
    // button is down again.
    mPump->button = true;
    mPump->PostMouse(mouseUp, {0, 0});
    EXPECT_FALSE(StillDown());
}

TEST_F(MouseTrackingTest, WaitMouseMovedTellsADragFromAClick)
{
    // Points are v, h. The second row shows that 2 each way is still within the slop, so in the
    // first row it is not the step to (51, 52) but the one to (50, 60), 10 across, that makes the
    // drag. The last row travels far, but with the button already up.
    struct Row {
        const char* why;
        std::vector<Step> steps;
        bool moved;
    } rows[] = {
        {"moves away with the button down", {{{50, 50}, true}, {{51, 52}, true}, {{50, 60}, true}}, true},
        {"stays within the slop and lets go", {{{50, 50}, true}, {{52, 48}, true}, {{53, 53}, false}}, false},
        {"moves after letting go", {{{50, 50}, true}, {{50, 50}, false}, {{90, 90}, false}}, false},
    };
    for (Row& r : rows) {
        // Reset comes before the other settings, so that steps or events left from the previous
        // row cannot answer for this one.
        mPump->Reset();
        mPump->FixTicks(1000);
        mPump->button = true;
        mPump->mouse = {50, 50};
        Script(r.steps);
        EXPECT_EQ(WaitMouseMoved(Point{50, 50}), r.moved) << r.why;
    }
}

TEST_F(MouseTrackingTest, TrackMouseDownReportsMovesThenTheRelease)
{
    mPump->button = true;
    mPump->mouse = {100, 100};
    // Five steps give two results. The first call passes over the two steps at (100, 100) and
    // reports the drag to (110, 120); the second passes over the repeated point and reports the
    // release at (112, 125).
    Script({{{100, 100}, true}, {{100, 100}, true}, {{110, 120}, true}, {{110, 120}, true}, {{112, 125}, false}});
    std::vector<MouseTrackingResult> results;
    std::vector<Point> points;
    MouseTrackingResult result = 0;
    do {
        Point p;
        UMouseTracking::TrackMouseDown(nullptr, p, result);
        results.push_back(result);
        points.push_back(p);
    } while (result != kMouseTrackingMouseUp && results.size() < 10);
    // An assertion that stops the test: the lines below index two points, and the loop may have
    // ended at its limit of 10 results instead of at a mouse-up.
    ASSERT_EQ(results, (std::vector<MouseTrackingResult>{kMouseTrackingMouseDragged, kMouseTrackingMouseUp}));
    EXPECT_EQ(points[0].v, 110);
    EXPECT_EQ(points[0].h, 120);
    EXPECT_EQ(points[1].h, 125);
    EXPECT_TRUE(mPump->queue.empty());  // the mouse-up was taken

    // Held still: the timeout answers.
    mPump->onPump = nullptr;
    mPump->button = true;
    Point p;
    UMouseTracking::TrackMouseDownWithTimeout(nullptr, 5, p, result);
    EXPECT_EQ(result, kMouseTrackingTimedOut);
}

TEST_F(MouseTrackingTest, MouseIsLocalToThePort)
{
    GWorldPtr world = nullptr;
    Rect bounds = {0, 0, 50, 50};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    // The world's top left is global (0, 0), so the new origin is simply added: h is 40 - 10 = 30
    // and v is 30 + 20 = 50.
    SetOrigin(-10, 20);
    mPump->mouse = {30, 40};  // v, h
    Point local;
    GetMouse(&local);
    Point expected = {30, 40};
    GlobalToLocal(&expected);
    EXPECT_EQ(local.h, expected.h);
    EXPECT_EQ(local.v, expected.v);
    EXPECT_EQ(local.h, 40 - 10);
    EXPECT_EQ(local.v, 30 + 20);
    // The old port comes back before the tracking call, so a correct result must come from the
    // port passed in, not from the current one. It also means the world is no longer current when
    // it is disposed of.
    SetGWorld(savedPort, savedDevice);
    // Tracking converts through the port it is given.
    mPump->button = false;
    MouseTrackingResult result;
    UMouseTracking::TrackMouseDown(world, local, result);
    EXPECT_EQ(result, kMouseTrackingMouseUp);
    EXPECT_EQ(local.h, 30);
    DisposeGWorld(world);
}

TEST_F(MouseTrackingTest, KeyMapAndModifiersComeFromThePump)
{
    struct Row {
        EventModifiers mods;
        bool command, shift, option, control;
    } rows[] = {
        {0, false, false, false, false},
        {optionKey, false, false, true, false},
        {cmdKey | shiftKey, true, true, false, false},
        {controlKey | optionKey | cmdKey, true, false, true, true},
    };
    for (const Row& r : rows) {
        mPump->modifiers = r.mods;
        KeyMap keys;
        GetKeys(keys);
        EXPECT_EQ(IsKeyDownInMap(keys, kVK_Command), r.command) << r.mods;
        EXPECT_EQ(IsKeyDownInMap(keys, kVK_Shift), r.shift) << r.mods;
        EXPECT_EQ(IsKeyDownInMap(keys, kVK_Option), r.option) << r.mods;
        EXPECT_EQ(IsKeyDownInMap(keys, kVK_Control), r.control) << r.mods;
        EXPECT_FALSE(IsKeyDownInMap(keys, 0x00));
        // A KeyMap holds 128 bits, so code 200 lies past its end and has to read as up without
        // touching memory beyond the map.
        EXPECT_FALSE(IsKeyDownInMap(keys, 200));
        EXPECT_EQ(OptionKeyIsDown(), r.option);
        EXPECT_EQ(CommandKeyIsDown(), r.command);
        EXPECT_EQ(ShiftKeyIsDown(), r.shift);
        EXPECT_EQ(ControlKeyIsDown(), r.control);
    }
    // Bit (code mod 8) of byte (code div 8): the option key, 0x3A, is bit 2 of byte 7.
    mPump->modifiers = optionKey;
    KeyMap keys;
    GetKeys(keys);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(keys)[7], 0x04);
}

TEST(ClickCounterTest, CountsASeriesCloseInTimeAndPlaceOnOneTarget)
{
    const UInt32 dbl = GetDblTime();
    int a = 0, b = 0;
    struct Click {
        UInt32 when;
        SInt16 h, v;
        const void* target;
        SInt16 count;
    } cases[] = {
        {1000, 50, 50, &a, 1},
        {1005, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &a, 2},  // at the slop's edge
        {1010, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &a, 3},
        {1010, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &a, 3},  // the same event asked again
        {1012, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &b, 1},  // another target starts anew
        {1012 + dbl, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &b, 2},  // at the time's edge
        {1013 + 2 * dbl, 50 + kDoubleClickSlop, 50 - kDoubleClickSlop, &b, 1},  // too late
        {1014 + 2 * dbl, 50 + 2 * kDoubleClickSlop + 1, 50 - kDoubleClickSlop, &b, 1},  // too far
    };
    // One counter serves all rows, so their order matters: a row is judged against the click
    // before it. Row six comes exactly dbl after row five and still counts; row seven comes dbl +
    // 1 after row six and starts anew; row eight is in time but kDoubleClickSlop + 1 to the right.
    UClickCounter counter;
    for (const Click& c : cases)
        EXPECT_EQ(counter.Count(c.when, Point{c.v, c.h}, c.target), c.count) << "at " << c.when;
    counter.Reset();
    EXPECT_EQ(counter.Count(1014 + 2 * dbl, Point{50, 50 + 2 * kDoubleClickSlop + 1}, &b), 1);
}

TEST(ClickCounterTest, ClickCountOfKeepsOneSeriesForTheApplication)
{
    EventRecord e{};
    e.what = mouseDown;
    e.when = 77000;
    e.where = Point{10, 10};
    EXPECT_EQ(ClickCountOf(e), 1);
    // The record carries no count, so the 2 must come from a series kept between calls; asking
    // again with the same time does not raise it.
    e.when += 2;
    EXPECT_EQ(ClickCountOf(e), 2);
    EXPECT_EQ(ClickCountOf(e), 2);  // asked again
    int other = 0;
    EXPECT_EQ(ClickCountOf(e, &other), 1);
}
