/*
 * Tests the rules that decide which screen a window belongs to and how it is moved or shrunk to
 * fit there. Most tests pass made-up screen lists to functions that work on plain rectangles, so
 * the results do not depend on the machine's displays. The last one applies the same rules to a
 * real window on the live screens, including the size limits used in live resizing. In each
 * made-up list the main screen comes first, at 0,0, and it is the one a menu bar height applies
 * to.
 */
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"
#include "SClass/PanesAndViews/SWindowBounds.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rectangles written left, top, right, bottom as people read them.
Rect BoundsLTRB(SInt16 l, SInt16 t, SInt16 r, SInt16 b) { return Rect{t, l, b, r}; }

// Gives the sides in the same order as BoundsLTRB, so a failed comparison prints two rectangles
// that can be checked against the table.
std::string BoundsRectText(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

const std::vector<Rect> kBoundsOneScreen = {BoundsLTRB(0, 0, 1280, 800)};
const std::vector<Rect> kBoundsSideBySide = {BoundsLTRB(0, 0, 1280, 800), BoundsLTRB(1280, 0, 3200, 1080)};
const std::vector<Rect> kBoundsStacked = {BoundsLTRB(0, 0, 1280, 800), BoundsLTRB(0, -1080, 1920, 0)};
const std::vector<Rect> kBoundsLeftOfMain = {BoundsLTRB(0, 0, 1280, 800), BoundsLTRB(-1024, 100, 0, 868)};

TEST(WindowBoundsTest, OwningScreenOfAWindow)
{
    // The greatest screen is the one that holds most of the window, or -1 if none holds any; the
    // closest goes by the distance between centres. The two can differ: a window from 1180 to 1580
    // has 300 of its 400 columns on the second screen, but its centre at 1380 is 740 across from
    // the first screen's centre and 860 from the second's.
    const struct {
        Rect window;
        const std::vector<Rect>* screens;
        SInt32 greatest, closest;
        const char* why;
    } cases[] = {
        {BoundsLTRB(100, 100, 500, 400), &kBoundsSideBySide, 0, 0, "inside the main screen"},
        {BoundsLTRB(1180, 100, 1580, 400), &kBoundsSideBySide, 1, 0, "more of it on the second screen"},
        {BoundsLTRB(1080, 100, 1480, 400), &kBoundsSideBySide, 0, 0, "exactly halfway: the first screen wins"},
        {BoundsLTRB(100, -300, 500, 100), &kBoundsStacked, 1, 0, "mostly on the screen above"},
        {BoundsLTRB(4000, 100, 4400, 400), &kBoundsSideBySide, -1, 1, "on no screen: the nearest centre"},
        {BoundsLTRB(-3000, 300, -2600, 500), &kBoundsLeftOfMain, -1, 1, "far left: the left screen is nearer"},
        {BoundsLTRB(100, 100, 500, 400), nullptr, -1, -1, "no screens"},
    };
    // A null entry in the table stands for an empty list of screens, for which both searches give
    // -1.
    const std::vector<Rect> none;
    for (const auto& c : cases) {
        const auto& screens = c.screens != nullptr ? *c.screens : none;
        EXPECT_EQ(SGreatestScreenIndex(c.window, screens), c.greatest) << c.why;
        EXPECT_EQ(SClosestScreenIndex(c.window, screens), c.closest) << c.why;
    }
}

TEST(WindowBoundsTest, WindowsAreBroughtBackOnTheirScreen)
{
    // Content rectangles with a title bar of 22 above them.
    const SInt16 title = 22;
    // A moved window keeps 4 pixels to the edge. The top is 22 + 4 = 26, or 46 with a menu bar of
    // 20. At the right, 1280 - 4 - 400 = 876; at the bottom, 800 - 4 - 22 - 300 = 474. A resizable
    // window that is too wide gets 1280 - 8 = 1272, so it runs from 4 to 1276. One that is too
    // tall gets 800 - 8 - 20 - 22 = 750, from 46 to 796.
    const struct {
        Rect content;
        bool resizable;
        const std::vector<Rect>* screens;
        SInt16 menuBar;
        Rect expected;
        const char* why;
    } cases[] = {
        {BoundsLTRB(100, 100, 500, 400), true, &kBoundsOneScreen, 0, BoundsLTRB(100, 100, 500, 400), "on screen: left alone"},
        {BoundsLTRB(100, 10, 500, 310), true, &kBoundsOneScreen, 0, BoundsLTRB(100, 26, 500, 326), "title bar above the top: 4 below it"},
        {BoundsLTRB(100, 10, 500, 310), true, &kBoundsOneScreen, 20, BoundsLTRB(100, 46, 500, 346), "under the menu bar of the main screen"},
        {BoundsLTRB(1500, 5, 1900, 305), true, &kBoundsSideBySide, 20, BoundsLTRB(1500, 26, 1900, 326),
         "another screen has no menu bar"},
        {BoundsLTRB(-50, 100, 350, 400), true, &kBoundsOneScreen, 0, BoundsLTRB(4, 100, 404, 400), "off the left edge"},
        {BoundsLTRB(1000, 100, 1400, 400), true, &kBoundsOneScreen, 0, BoundsLTRB(876, 100, 1276, 400), "off the right edge"},
        // The content's top goes where the whole window's would: its bottom stays
        // a title bar and 4 pixels above the screen's.
        {BoundsLTRB(100, 600, 500, 900), true, &kBoundsOneScreen, 0, BoundsLTRB(100, 474, 500, 774), "off the bottom"},
        {BoundsLTRB(-100, 100, 1400, 400), true, &kBoundsOneScreen, 0, BoundsLTRB(4, 100, 1276, 400),
         "wider than the screen, off the left: moved, then 8 narrower than the screen"},
        {BoundsLTRB(-100, 100, 1400, 400), false, &kBoundsOneScreen, 0, BoundsLTRB(4, 100, 1504, 400),
         "the same, not resizable: moved only"},
        {BoundsLTRB(100, -50, 500, 1000), true, &kBoundsOneScreen, 20, BoundsLTRB(100, 46, 500, 796),
         "taller than the screen: at the top, height less 8, menu bar and title"},
        {BoundsLTRB(4000, 100, 4400, 400), true, &kBoundsSideBySide, 0, BoundsLTRB(2796, 100, 3196, 400),
         "on no screen: onto the nearest one"},
        {BoundsLTRB(1180, -100, 1580, 200), true, &kBoundsSideBySide, 20, BoundsLTRB(1280 + 4, 26, 1680 + 4, 326),
         "mostly on the second screen, off its top and left"},
        {BoundsLTRB(100, -700, 500, -400), true, &kBoundsStacked, 20, BoundsLTRB(100, -700, 500, -400), "fully on the upper screen"},
    };
    for (const auto& c : cases) {
        Rect got = SPlaceOnScreens(c.content, title, c.resizable, *c.screens, c.menuBar);
        EXPECT_EQ(BoundsRectText(got), BoundsRectText(c.expected)) << c.why;
    }
}

TEST(WindowBoundsTest, RememberedRectangleUsableWhenItsTitleBarIsOnAScreen)
{
    // What counts is a strip 16 pixels high along the rectangle's top, not the whole rectangle.
    // With the top at -15 its last row is on the screen, and at -16 it ends just above. At 790 the
    // strip still begins on the screen although most of the window is below it. A rectangle
    // without width is refused wherever it lies.
    const struct {
        Rect r;
        const std::vector<Rect>* screens;
        bool usable;
        const char* why;
    } cases[] = {
        {BoundsLTRB(100, 100, 500, 400), &kBoundsOneScreen, true, "on the screen"},
        {BoundsLTRB(100, -15, 500, 400), &kBoundsOneScreen, true, "one pixel of the title strip on it"},
        {BoundsLTRB(100, -16, 500, 400), &kBoundsOneScreen, false, "the title strip just above the screen"},
        {BoundsLTRB(1270, 300, 1700, 600), &kBoundsOneScreen, true, "mostly off to the right"},
        {BoundsLTRB(1500, 300, 1700, 600), &kBoundsOneScreen, false, "off to the right"},
        {BoundsLTRB(1500, 300, 1700, 600), &kBoundsSideBySide, true, "on the second screen"},
        {BoundsLTRB(100, 790, 500, 1200), &kBoundsOneScreen, true, "title at the bottom edge"},
        {BoundsLTRB(100, -500, 500, -200), &kBoundsStacked, true, "on the screen above"},
        {BoundsLTRB(300, 100, 300, 400), &kBoundsOneScreen, false, "no width"},
        {BoundsLTRB(2000, -200, 2300, 100), &kBoundsStacked, false, "in the corner no screen covers"},
    };
    for (const auto& c : cases) EXPECT_EQ(SRectTitleOnScreens(c.r, *c.screens), c.usable) << c.why;
}

TEST(WindowBoundsTest, OutOfBoundsAndSizesFollowTheRules)
{
    const Rect screen = BoundsLTRB(0, 0, 1000, 700);
    // The menu bar lowers the top limit to 20. Touching an edge is still within bounds, and one
    // pixel past it is not.
    EXPECT_FALSE(SRectOutOfBounds(BoundsLTRB(0, 20, 1000, 700), screen, 20));
    EXPECT_TRUE(SRectOutOfBounds(BoundsLTRB(0, 19, 1000, 700), screen, 20));
    EXPECT_TRUE(SRectOutOfBounds(BoundsLTRB(0, 20, 1001, 700), screen, 20));
    EXPECT_TRUE(SRectOutOfBounds(BoundsLTRB(-1, 20, 100, 700), screen, 0));
    // The width becomes 1000 - 8 = 992 and the height 700 - 8 - 20 - 22 = 650, leaving 4 pixels on
    // each side. A size that already fits comes back unchanged, as the second call shows.
    SDimension16 size = SInboundsSize(SDimension16{1200, 900}, screen, 20, 22);
    EXPECT_EQ(size.width, 992);
    EXPECT_EQ(size.height, 700 - 8 - 20 - 22);
    size = SInboundsSize(SDimension16{500, 300}, screen, 20, 22);
    EXPECT_EQ(size.width, 500);
    EXPECT_EQ(size.height, 300);
}

class WindowPlacementTest : public QtWindowsTest {};

TEST_F(WindowPlacementTest, RealWindowsKeptOnTheScreenAndWithinLimits)
{
    QyRefreshScreenDevices();
    // Without a window there is no title bar to measure, and nothing counts as out of bounds.
    EXPECT_EQ(GetWTitleHeight(nullptr), 0);
    EXPECT_FALSE(OutOfBoundsRect(GetMainDevice(), nullptr, BoundsLTRB(0, 0, 100, 100)));
    auto* w = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Placed\" bounds=100,100,300,200 resizable=1 { }"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWTitleHeight(w), 19);  // not shown yet
    w->Show();
    GDHandle main = GetMainDevice();
    EXPECT_EQ(GetOwningDevice(w), main);
    EXPECT_EQ(GetGreatestDevice(w), main);
    // The device is reached through a handle, so its rectangle is copied and stays good for the
    // rest of the test.
    Rect screen = (**main).gdRect;

    // Pushed off the screen's right edge, it comes back 4 pixels inside.
    Rect b;
    w->GetGlobalBounds(b);
    w->DoSetPosition(P(static_cast<SInt16>(screen.right - 100), 100));
    EXPECT_EQ(GetGreatestDevice(w), main);
    KeepWindowOnScreen(w);
    Rect now;
    w->GetGlobalBounds(now);
    EXPECT_EQ(now.right, screen.right - 4);
    // The window was moved and not shrunk, since 300 pixels fit on the screen.
    EXPECT_EQ(now.right - now.left, 300);

    // The remembered-rectangle check sees the live screens.
    EXPECT_TRUE(IsRectOnScreen(screen));
    // The rectangle begins exactly at the main screen's right edge and shares no pixel with it, so
    // just another screen could hold it.
    EXPECT_EQ(CheckIfRectOnscreen(BoundsLTRB(screen.right, 0, static_cast<SInt16>(screen.right + 100), 100), true),
              QyCountScreens() > 1);

    // Off every screen: the nearest screen takes it.
    w->DoSetPosition(P(static_cast<SInt16>(screen.right + 2000), 100));
    // With no overlap there is no greatest device, while the owning device falls back to the
    // nearest one. KeepWindowOnScreen needs that fallback to have somewhere to put the window.
    EXPECT_EQ(GetGreatestDevice(w), nullptr);
    EXPECT_EQ(GetOwningDevice(w), main);
    KeepWindowOnScreen(w);
    w->GetGlobalBounds(now);
    EXPECT_FALSE(OutOfBoundsRect(main, w, screen));

    // Live resizing stays within the limits the grow box hands over.
    Rect limits = {80, 120, 301, 401};  // min height 80, min width 120, max 300 x 400
    EXPECT_EQ(GrowLiveWindow(w, nullptr, P(0, 0), &limits), 0);
    Rect minMax;
    w->GetMinMaxSize(minMax);
    EXPECT_EQ(minMax.top, 80);
    EXPECT_EQ(minMax.left, 120);
    EXPECT_EQ(minMax.bottom, 300);
    EXPECT_EQ(minMax.right, 400);
    // One size is above both maximums, one below both minimums and one between them, which must
    // pass unchanged.
    const struct {
        SInt16 width, height, expectWidth, expectHeight;
    } sizes[] = {{600, 500, 400, 300}, {50, 20, 120, 80}, {200, 150, 200, 150}};
    for (const auto& s : sizes) {
        // The present corner is read again on each pass, so only the size changes in the request.
        w->GetGlobalBounds(now);
        w->DoSetBounds(Rect{now.top, now.left, static_cast<SInt16>(now.top + s.height),
                            static_cast<SInt16>(now.left + s.width)});
        // Read back from the window, because the limits may have changed the size that was asked
        // for.
        w->GetGlobalBounds(now);
        EXPECT_EQ(now.right - now.left, s.expectWidth) << s.width;
        EXPECT_EQ(now.bottom - now.top, s.expectHeight) << s.height;
    }
}

}  // namespace
