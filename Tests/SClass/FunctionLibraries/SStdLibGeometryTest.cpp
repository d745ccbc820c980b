// Rectangle, point and key-state helpers of the toolkit.
#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

// Arguments run vertical first, in the order top, left, bottom, right, so right minus left is the
// width: (10, 20, 4, 2) gives 2 - 20 = -18.
Rect StdRect(short top, short left, short bottom, short right) { return Rect{top, left, bottom, right}; }

TEST(StdLibGeometry, SizesAndCentres)
{
    struct Case {
        Rect r;
        short width, height;
        // Point initializers are also v first: the unsorted row has v (10 + 4) / 2 = 7 and h (20 +
        // 2) / 2 = 11.
        Point center;
    };
    const Case cases[] = {
        {StdRect(0, 0, 3, 3), 3, 3, Point{1, 1}},
        {StdRect(-3, -3, 0, 0), 3, 3, Point{-1, -1}},  // halves truncate toward zero
        {StdRect(10, 20, 4, 2), -18, -6, Point{7, 11}},  // unsorted: negative sizes
        {StdRect(-32000, -32000, 32000, 32000), 64000 - 65536, 64000 - 65536, Point{0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r.top << "," << c.r.left << "," << c.r.bottom << "," << c.r.right);
        // Sizes are 16-bit. For the widest row 32000 + 32000 = 64000 does not fit and wraps to
        // 64000 - 65536 = -1536, which the table expects.
        EXPECT_EQ(Width(c.r), c.width);
        EXPECT_EQ(Height(c.r), c.height);
        EXPECT_EQ(Width(c.r), RectWidth(c.r));
        // The centre must not be built from the wrapped size: -32000 + (-1536) / 2 would give
        // -32768, while the table expects 0.
        Point p = Center(c.r);
        EXPECT_EQ(p.h, c.center.h);
        EXPECT_EQ(p.v, c.center.v);
    }
    const Rect r = StdRect(1, 2, 3, 4);
    EXPECT_TRUE(PtCompare(TopLeft(r), Point{1, 2}));
    EXPECT_TRUE(PtCompare(TopRight(r), Point{1, 4}));
    EXPECT_TRUE(PtCompare(BottomLeft(r), Point{3, 2}));
    EXPECT_FALSE(PtCompare(Point{1, 2}, Point{2, 1}));
    // 46340 is the largest magnitude whose square fits in 32 signed bits; 46341 squared is
    // 2147488281, above 2147483647.
    EXPECT_EQ(Square(-46340), 2147395600);
}

TEST(StdLibGeometry, DiagonalGivesOneSortedRectangleEitherWay)
{
    const Point a{5, 40};   // v, h
    const Point b{-7, 12};
    Rect one, two;
    // Each axis is sorted by itself: v 5 and -7 become top -7 and bottom 5, h 40 and 12 become
    // left 12 and right 40. The order of the two corners must therefore not matter.
    SetRectFromDiag(one, a, b);
    SetRectFromDiag(two, b, a);
    EXPECT_TRUE(EqualRect(&one, &two));
    EXPECT_EQ(one.top, -7);
    EXPECT_EQ(one.left, 12);
    EXPECT_EQ(one.bottom, 5);
    EXPECT_EQ(one.right, 40);
    Rect r = StdRect(9, 8, 1, 2);
    // The address check shows that SortRect works in place and returns its own argument, not a
    // sorted copy.
    EXPECT_EQ(&SortRect(r), &r);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 9);
    EXPECT_EQ(r.right, 8);
}

TEST(StdLibGeometry, PinKeepsBothEdgesInside)
{
    const Rect r = StdRect(10, 20, 30, 40);
    struct Case {
        Point in, out;
    };
    // Each axis is pinned independently, as the last row shows: v -500 rises to the top edge 10
    // while h 100 drops to the right edge 40.
    const Case cases[] = {
        {{30, 40}, {30, 40}},   // the bottom-right corner stays (inclusive)
        {{31, 41}, {30, 40}},
        {{0, 0}, {10, 20}},
        {{15, 25}, {15, 25}},
        {{-500, 100}, {10, 40}},
    };
    for (const Case& c : cases) {
        Point p = c.in;
        PinPtToRect(&r, &p);
        EXPECT_TRUE(PtCompare(p, c.out)) << c.in.v << "," << c.in.h << " -> " << p.v << "," << p.h;
    }
}

TEST(StdLibGeometry, ModifierKeysFollowTheEventPump)
{
    // A cast to a reference throws std::bad_cast when another pump is installed, so the test fails
    // here instead of writing to the wrong type.
    auto& pump = dynamic_cast<HeadlessEventPump&>(EventPumpService::Get());
    // The pump is shared with other tests, so its modifiers are put back at the end. The checks in
    // between are EXPECTs, which do not return early and so cannot skip that step.
    const EventModifiers saved = pump.modifiers;
    struct Case {
        EventModifiers mods;
        bool cmd, shift, option, control;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {cmdKey, true, false, false, false},
        {shiftKey, false, true, false, false},
        {optionKey, false, false, true, false},
        {controlKey, false, false, false, true},
        {static_cast<EventModifiers>(cmdKey | optionKey | shiftKey), true, true, true, false},
    };
    for (const Case& c : cases) {
        pump.modifiers = c.mods;
        EXPECT_EQ(CmdKeyDown(), c.cmd) << c.mods;
        EXPECT_EQ(ShiftKeyDown(), c.shift) << c.mods;
        EXPECT_EQ(OptionKeyDown(), c.option) << c.mods;
        EXPECT_EQ(ControlKeyDown(), c.control) << c.mods;
        // The key codes must report the same state as the named queries above, also when several
        // modifiers are held together.
        EXPECT_EQ(IsKeyDown(55), c.cmd);
        EXPECT_EQ(IsKeyDown(56), c.shift);
        EXPECT_EQ(IsKeyDown(58), c.option);
        EXPECT_EQ(IsKeyDown(59), c.control);
    }
    EXPECT_FALSE(IsKeyDown(200));   // outside the key map
    pump.modifiers = saved;
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the window
// fixture gets a suite name of its own.
class StdLibWindows : public QtWindowsTest {};

TEST_F(StdLibWindows, CenterWindowLeavesTheTopStripOutOfTheSums)
{
    // The last two bounds are width and height, checked as 200 and 100 below. The cast gives null
    // if the text does not yield a window, and the ASSERT stops before it is used.
    LWindow* window = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 0\n'wind' bounds=10,10,200,100 {\n}\n"));
    ASSERT_NE(window, nullptr);
    window->Show();
    Rect screen = (*GetMainDevice())->gdRect;
    CenterWindow(reinterpret_cast<OpaqueWindowPtr*>(window));
    const Point topLeft = GetTopLeft(reinterpret_cast<OpaqueWindowPtr*>(window));
    EXPECT_EQ(topLeft.h, (Width(screen) - 200) / 2);
    // The strip of 50 is taken off the height before halving and is not added back to the
    // position. On a screen 768 high the top would be (768 - 50 - 100) / 2 = 309.
    EXPECT_EQ(topLeft.v, (Height(screen) - 50 - 100) / 2);
    // Centring may only move the window; its size has to stay as it was read.
    EXPECT_EQ(Width(reinterpret_cast<OpaqueWindowPtr*>(window)), 200);
    EXPECT_EQ(Height(reinterpret_cast<OpaqueWindowPtr*>(window)), 100);
    const Rect device = GetMainDeviceRect();
    // Only the top edge gives way to the menu bar; the bottom stays that of the whole screen.
    EXPECT_EQ(device.top, screen.top + GetMBarHeight());
    EXPECT_EQ(device.bottom, screen.bottom);
}

TEST(StdLibGeometry, PlaySoundOnlyWhenAsked)
{
    // The count runs on for the whole process, so the checks compare with its value on entry and
    // not with fixed numbers.
    const SInt32 before = GetAlertSoundCount();
    EXPECT_EQ(PlaySound(false, 128), noErr);
    EXPECT_EQ(GetAlertSoundCount(), before);
    EXPECT_EQ(PlaySound(true, 128), noErr);   // the preference is off headless
    EXPECT_EQ(GetAlertSoundCount(), before + 1);
}

}  // namespace
