/*
 * Holds a separator bar to its rules: it sizes the pane on one side, gives what is left to the
 * other, follows the edge between them and keeps a minimum for both. SeparatorLayout places the
 * panes and the bar in a plain view, where sizes are set directly. SeparatorDragTest puts the same
 * three in a window, where Click runs a whole drag fed by a scripted mouse on a headless event
 * pump. A bar without fFirstPane and fSecondPane moves nothing, so the tests assign them once the
 * panes exist.
 */
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Two panes side by side (or one above the other) with a 6-pixel bar
// between them, in a view of their own.
struct SeparatorLayout {
    LView view;
    LPane* first;
    LPane* second;
    SPaneSeparatorBar* bar;

    // Lays the three out end to end: with 300 and 200 the first pane covers 0 to 300, the bar 300
    // to 306 and the second 306 to 506. The bar is not told about its panes here, so a test can
    // also look at one that has none.
    SeparatorLayout(bool inVertical, SInt16 inFirst, SInt16 inSecond)
    {
        auto info = [&](SInt32 at, SInt16 size) {
            SPaneInfo p;
            p.superView = &view;
            p.left = inVertical ? at : 0;
            p.top = inVertical ? 0 : at;
            p.width = inVertical ? size : 300;
            p.height = inVertical ? 300 : size;
            return p;
        };
        first = new LPane(info(0, inFirst));
        bar = new SPaneSeparatorBar(info(inFirst, 6));
        second = new LPane(info(inFirst + 6, inSecond));
    }
    SInt32 Size(LPane* p) const
    {
        // The bar's own direction picks width or height, so a wrong IsVertical would make each
        // size read from the wrong axis. The minimums test checks that direction before it reads
        // sizes.
        SDimension16 s;
        p->GetFrameSize(s);
        return bar->IsVertical() ? s.width : s.height;
    }
    SInt32 Pos(LPane* p) const
    {
        SPoint32 at;
        SDimension16 s;
        p->GetFrameInSuperImage(at, s);
        return bar->IsVertical() ? at.h : at.v;
    }
};

TEST(SeparatorBarTest, SetPaneSizeKeepsBothMinimums)
{
    // The panes share 500 pixels, since the bar's 6 are not counted. A request of 400 with a
    // second minimum of 150 is cut to 500 - 150 = 350. In the last row 100 is first raised to 450,
    // but the second pane still needs 150, so the first ends at 350, below its own minimum.
    const struct {
        SInt32 firstMin, secondMin, request;
        SInt32 first, second;
        const char* why;
    } cases[] = {
        {150, 150, 400, 350, 150, "the second minimum stops it"},
        {150, 150, 100, 150, 350, "the first minimum stops it"},
        {150, 150, 260, 260, 240, "within both"},
        {150, 40, 480, 460, 40, "the second minimum defaults to 40"},
        {450, 150, 100, 350, 150, "both cannot be met: the second wins"},
    };
    for (bool vertical : {true, false}) {
        for (const auto& c : cases) {
            // Each case gets a new layout, so every request starts from 300 and 200 and not from
            // the sizes the case before left.
            SeparatorLayout l(vertical, 300, 200);
            l.bar->fFirstPane = l.first;
            l.bar->fSecondPane = l.second;
            l.bar->fFirstMin = c.firstMin;
            l.bar->fSecondMin = c.secondMin;
            EXPECT_EQ(l.bar->IsVertical(), vertical);
            l.bar->SetPaneSize(c.request);
            EXPECT_EQ(l.Size(l.first), c.first) << c.why << (vertical ? " (vertical)" : " (horizontal)");
            EXPECT_EQ(l.Size(l.second), c.second) << c.why;
            EXPECT_EQ(l.bar->GetPaneSize(), c.first) << c.why;
            // The bar and the second pane follow the first pane's edge.
            EXPECT_EQ(l.Pos(l.bar), c.first) << c.why;
            EXPECT_EQ(l.Pos(l.second), c.first + 6) << c.why;
        }
    }
}

TEST(SeparatorBarTest, DefaultsAndCursors)
{
    SeparatorLayout l(true, 300, 200);
    EXPECT_EQ(l.bar->fFirstMin, 40);
    EXPECT_EQ(l.bar->fSecondMin, 40);
    EventRecord e{};
    // The cursor is shared by the whole program, so it is set to a known value before looking at
    // what the bar does to it.
    UCursor::SetCursorID(0);
    l.bar->AdjustMouseSelf(P(0, 0), e, nullptr);  // panes not set: the cursor stays
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 0);
    l.bar->SetPaneSize(100);              // and nothing moves
    EXPECT_EQ(l.Size(l.first), 300);
    l.bar->fFirstPane = l.first;
    l.bar->fSecondPane = l.second;
    l.bar->AdjustMouseSelf(P(0, 0), e, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 6);
    SeparatorLayout h(false, 300, 200);
    h.bar->fFirstPane = h.first;
    h.bar->fSecondPane = h.second;
    h.bar->AdjustMouseSelf(P(0, 0), e, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 7);
    // This kind of bar sets its cursor with no panes assigned, unlike the plain bar above.
    SRecListSeparatorBar rec{SPaneInfo{}};
    rec.AdjustMouseSelf(P(0, 0), e, nullptr);
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 6);
    // Puts the shared cursor back so that later tests do not start with a resize cursor.
    UCursor::SetCursorID(0);
}

// Dragging runs on a headless pump whose script is the hand; the bar's
// view sits in a window at the screen's origin, so local is global less
// the window's content origin.
class SeparatorDragTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // Install hands back the pump that was in use, which TearDown needs to put it back.
        mOld = EventPumpService::Install(&mHand);
        mHand.Reset();
        mHand.FixTicks(100);
    }
    void TearDown() override
    {
        // The scripted pump is a member of the fixture, so it has to be uninstalled before the
        // fixture is destroyed, or the service would point at a dead object.
        EventPumpService::Install(mOld);
        QtWindowsTest::TearDown();
    }
    // Presses at local p0 and drags along the positions, then lets go.
    void Drag(SPaneSeparatorBar* inBar, LWindow* inWindow, bool inVertical, SInt32 inP0, std::vector<SInt32> inPath)
    {
        Rect bounds;
        inWindow->GetGlobalBounds(bounds);
        // Turns a position along the drag axis into a screen point. The other axis stays 50 pixels
        // into the window, well within the bar's length.
        auto global = [&](SInt32 p) {
            return inVertical ? P(static_cast<SInt16>(bounds.left + p), static_cast<SInt16>(bounds.top + 50))
                              : P(static_cast<SInt16>(bounds.left + 50), static_cast<SInt16>(bounds.top + p));
        };
        std::vector<HeadlessEventPump::HandStep> steps;
        // A path of 320, 330 becomes three steps: held at 320, held at 330, released at 330. An
        // empty path releases where the press was.
        for (SInt32 p : inPath) steps.push_back({global(p), true});
        steps.push_back({global(inPath.empty() ? inP0 : inPath.back()), false});
        mHand.mouse = global(inP0);
        mHand.button = true;
        mHand.PlayHand(steps);
        // Counts the window's panes while the hand moves (a guide line is one).
        mMostPanes = 0;
        // The script's own callback is kept and called first, so the mouse has taken its step
        // before the panes are counted. The highest count is kept because a guide line may exist
        // during just part of the drag.
        auto hand = mHand.onPump;
        mHand.onPump = [this, hand, inWindow](HeadlessEventPump& p) {
            hand(p);
            mMostPanes = std::max(mMostPanes, inWindow->GetSubPanes().size());
        };
        SMouseDownEvent e{};
        e.wherePort = global(inP0);
        inWindow->GlobalToPortPoint(e.wherePort);
        e.whereLocal = e.wherePort;
        e.macEvent.what = mouseDown;
        e.macEvent.where = global(inP0);
        inBar->Click(e);
        // The callback holds a pointer to the window, which the test deletes after the drag.
        mHand.onPump = nullptr;
        // The drag took its mouse-up.
        EventRecord up;
        EXPECT_FALSE(mHand.FindEvent(mUpMask, up, false));
    }
    HeadlessEventPump mHand;
    IEventPump* mOld = nullptr;
    size_t mMostPanes = 0;
};

TEST_F(SeparatorDragTest, DragStopsAtTheMinimums)
{
    // The drag distance is added to the first size of 300. Going from 303 to 553 asks for 300 +
    // 250 = 550, and the second pane's default minimum of 40 caps that at 460. Going to 103 asks
    // for 100, which the first minimum of 150 raises.
    const struct {
        bool live;
        bool vertical;
        std::vector<SInt32> path;  // positions of the mouse, p0 = 303 (the bar's middle)
        SInt32 first, second;
        const char* why;
    } cases[] = {
        {true, true, {350, 450, 553}, 460, 40, "250 right stops after 160"},
        {true, true, {250, 150, 103}, 150, 350, "200 left stops after 150"},
        {true, true, {320, 330}, 327, 173, "within the limits"},
        {true, false, {350, 553}, 460, 40, "a horizontal bar resizes heights"},
        {false, true, {400, 553}, 460, 40, "without live drags the bar moves on release"},
        {false, false, {250, 103}, 150, 350, "without live drags, upwards"},
    };
    for (const auto& c : cases) {
        auto* w = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText("PPob 1\n'wind' bounds=10,60,600,600 { }"));
        ASSERT_NE(w, nullptr);
        w->Show();
        auto info = [&](SInt32 at, SInt16 size) {
            SPaneInfo p;
            p.superView = w;
            p.left = c.vertical ? at : 0;
            p.top = c.vertical ? 0 : at;
            p.width = c.vertical ? size : 590;
            p.height = c.vertical ? 590 : size;
            return p;
        };
        auto* first = new LPane(info(0, 300));
        auto* bar = new SPaneSeparatorBar(info(300, 6));
        auto* second = new LPane(info(306, 200));
        bar->fFirstPane = first;
        bar->fSecondPane = second;
        bar->fFirstMin = 150;
        // The bar asks the application, which knows more than the switch.
        struct LiveDragsDouble : SwitchPreferencesDouble {
            bool UseLiveWindowDrags() override { return live; }
            bool live = true;
        } prefs;
        prefs.live = c.live;
        // Declared after prefs and so destroyed before it, which means the swap ends while the
        // double still exists.
        ScopedService<PreferencesService> preferencesSwap(&prefs);
        size_t panes = w->GetSubPanes().size();
        Drag(bar, w, c.vertical, 303, c.path);
        EXPECT_EQ(mMostPanes, c.live ? panes : panes + 1) << c.why;  // a guide line only without live drags
        EXPECT_EQ(w->GetSubPanes().size(), panes) << c.why;       // and gone afterwards
        EXPECT_EQ(bar->GetPaneSize(), c.first) << c.why;
        SDimension16 s;
        second->GetFrameSize(s);
        EXPECT_EQ(c.vertical ? s.width : s.height, c.second) << c.why;
        delete w;
    }
}

}  // namespace
