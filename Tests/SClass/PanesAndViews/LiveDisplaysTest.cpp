/*
 * Runs live panes and mouse helpers against scripted input. In the window tests a scripted
 * provider or help table supplies the values, an idle pass or a direct call makes the panes ask
 * for them, and refresh counts, text or grabbed pixels show the result. The mouse tests install a
 * headless event pump whose clock is fixed and whose callback plays the hand, so waiting loops
 * finish at known ticks. The remaining tests check pane and window helpers, and guard objects that
 * put focus, port colours, pen and drawing world back when their scope ends.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/PanesAndViews/SMouseHelpers.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Hands out whatever the test sets, counting the polls.
class LiveScriptedProvider : public SPaneValueProvider {
public:
    void GetCaptionValue(long inPaneID, SString& outText, Point) override
    {
        ++polls;
        lastPaneID = inPaneID;
        outText.Assign(text.c_str());
    }
    void GetThermValue(long, float& outValue, RGBColor& ioColor, Point) override
    {
        ++polls;
        outValue = value;
        ioColor = color;
    }
    std::string text;
    float value = 0;
    RGBColor color = {0xFFFF, 0, 0};
    int polls = 0;
    long lastPaneID = 0;
};

class LiveDisplayWindowTest : public AppWindowsTest {
protected:
    // Wraps the pane descriptions in a layout with one window and shows it, so the panes are built
    // from their four-letter class tags and start out in an active window.
    LWindow* Build(const std::string& inBody)
    {
        return BuildShownWindow("PPob 1\n'wind' title=\"Live\" bounds=100,100,300,160 { " + inBody + " }");
    }
    static void Idle() { IdleOnce(); }
    static std::string Text(SCaption* c)
    {
        SStringSt s;
        c->GetDescriptor(s);
        return Str(s);
    }
};

TEST_F(LiveDisplayWindowTest, CaptionDisplayRedrawsOnlyOnNewText)
{
    LWindow* w = Build("'SCVD' id='Disp' frame=10,10,200,20");
    ASSERT_NE(w, nullptr);
    auto* display = dynamic_cast<SCaptionValueDisplayer*>(w->FindPaneByID('Disp'));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(Text(display), "");
    // Active in an active window: polled at idle time.
    EXPECT_TRUE(display->IsIdling());
    Idle();  // no provider: nothing asked, nothing changes
    LiveScriptedProvider provider;
    provider.text = "12 events";
    display->SetProvider(&provider);

    SInt32 refreshes = display->GetRefreshCount();
    Idle();
    EXPECT_EQ(provider.lastPaneID, static_cast<long>('Disp'));
    EXPECT_EQ(Text(display), "12 events");
    EXPECT_EQ(display->GetRefreshCount(), refreshes + 1);
    for (int i = 0; i < 5; ++i) Idle();
    // One poll plus five in the loop: polling goes on at each idle pass, while redrawing depends
    // on a changed text.
    EXPECT_EQ(provider.polls, 6);
    EXPECT_EQ(display->GetRefreshCount(), refreshes + 1);  // the same text never redraws
    provider.text = "13 events";
    Idle();
    Idle();
    EXPECT_EQ(display->GetRefreshCount(), refreshes + 2);
    EXPECT_EQ(Text(display), "13 events");

    // Deactivated: blank and no longer polled.
    display->Deactivate();
    EXPECT_EQ(Text(display), "");
    EXPECT_FALSE(display->IsIdling());
    // The count is taken after deactivation, so an equal number after an idle pass proves that the
    // provider was not asked.
    int polls = provider.polls;
    Idle();
    EXPECT_EQ(provider.polls, polls);
    // Active again: the text comes back at the next poll.
    display->Activate();
    Idle();
    EXPECT_EQ(Text(display), "13 events");

    // Always on: keeps its text and keeps polling while inactive.
    display->SetAlwaysOn(true);
    display->Deactivate();
    EXPECT_EQ(Text(display), "13 events");
    EXPECT_TRUE(display->IsIdling());
    provider.text = "14 events";
    Idle();
    EXPECT_EQ(Text(display), "14 events");

    // Forced: asked at once.
    provider.text = "15 events";
    display->ForceUpdate();
    EXPECT_EQ(Text(display), "15 events");
}

// Idling and repeating exclude each other: turning one on turns the other off, and
// SetRepeater(false) on a stopped updater means idling, not staying stopped. A fresh gauge does
// neither until told to.
TEST_F(LiveDisplayWindowTest, UpdaterStartsAsIdlerOrRepeater)
{
    SPaneInfo info;
    SThermometerDisplayer gauge(info);
    EXPECT_FALSE(gauge.IsIdling());
    EXPECT_FALSE(gauge.IsRepeating());
    gauge.SetRepeater(false);  // a stopped updater starts idling
    EXPECT_TRUE(gauge.IsIdling());
    gauge.SetRepeater(true);
    EXPECT_FALSE(gauge.IsIdling());
    EXPECT_TRUE(gauge.IsRepeating());
    gauge.SetIdler(true);
    EXPECT_TRUE(gauge.IsIdling());
    EXPECT_FALSE(gauge.IsRepeating());
    gauge.DeactivateUpdater();
    EXPECT_FALSE(gauge.IsIdling());
    gauge.SetAlwaysOn(true);
    gauge.ActivateUpdater();
    // DeactivateUpdater stops a normal updater, as seen above, but an always-on one runs on. That
    // is why the test ends with Stop: the gauge lives on the stack and is about to go away.
    gauge.DeactivateUpdater();
    EXPECT_TRUE(gauge.IsIdling());
    gauge.Stop();
}

TEST_F(LiveDisplayWindowTest, ThermometerFillsItsClampedShare)
{
    LWindow* w = Build("'STmD' id='Gaug' frame=10,10,102,12");
    ASSERT_NE(w, nullptr);
    auto* gauge = dynamic_cast<SThermometerDisplayer*>(w->FindPaneByID('Gaug'));
    ASSERT_NE(gauge, nullptr);
    LiveScriptedProvider provider;
    gauge->SetProvider(&provider);
    // The bar runs over the 100 pixels inside the black frame (x 11 to 110).
    const struct {
        float value;
        int redPixels;
    } cases[] = {{1.7f, 100}, {-0.2f, 0}, {0.5f, 50}, {0.255f, 25}, {1.0f, 100}};
    // Filled pixels are the value clamped to 0 to 1, times 100, cut off to whole pixels: 1.7 gives
    // 100, -0.2 gives 0 and 0.255 gives 25, not 26. The last case leaves 1.0 as the current value,
    // which the checks after the loop build on.
    for (const auto& c : cases) {
        provider.value = c.value;
        EXPECT_TRUE(gauge->UpdateValue(P(0, 0), true)) << c.value;
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        ASSERT_TRUE(w->GrabPixels(px, width, height));
        int red = 0, grey = 0;
        for (int x = 11; x < 111; ++x) {
            // Row 16 lies inside the 12 rows of the gauge, which start at 10. The mask drops the
            // top byte so that just the colour is compared.
            UInt32 p = px[static_cast<size_t>(16) * width + x] & 0xFFFFFF;
            if (p == 0xFF0000) ++red;
            if (p == 0xAAAAAA) ++grey;
        }
        EXPECT_EQ(red, c.redPixels) << c.value;
        EXPECT_EQ(grey, 100 - c.redPixels) << c.value;
        EXPECT_EQ(px[static_cast<size_t>(16) * width + 10] & 0xFFFFFF, 0u);  // the frame
    }
    // A new colour alone draws nothing; nor does a value that is no number.
    SInt32 refreshes = gauge->GetRefreshCount();
    provider.color = {0, 0, 0xFFFF};
    // The value is still 1.0, so the call reports no change and the gauge does not take the new
    // colour either. The bar stays red until a new value arrives; 0.75 then brings the blue along.
    EXPECT_FALSE(gauge->UpdateValue(P(0, 0), false));
    // A NaN compares unequal to everything, itself included, so a plain test for a changed value
    // would redraw at each poll.
    provider.value = std::nanf("");
    EXPECT_FALSE(gauge->UpdateValue(P(0, 0), false));
    EXPECT_EQ(gauge->GetRefreshCount(), refreshes);
    EXPECT_FLOAT_EQ(gauge->GetThermValue(), 1.0f);
    EXPECT_EQ(gauge->GetBarColor().red, 0xFFFF);
    provider.value = 0.75f;
    EXPECT_TRUE(gauge->UpdateValue(P(0, 0), false));
    EXPECT_EQ(gauge->GetRefreshCount(), refreshes + 1);
    EXPECT_EQ(gauge->GetBarColor().blue, 0xFFFF);
}

// Help texts for two of three panes.
class LiveHelpCaption : public SMousingHelper {
public:
    using SMousingHelper::SMousingHelper;
    bool GetPaneText(long, long inPaneID, SString& outText) override
    {
        auto it = texts.find(inPaneID);
        if (it == texts.end()) return false;
        outText.Assign(it->second.c_str());
        return true;
    }
    // Records the text and still hands it on, so that the caption itself can be read at the end.
    void SetText(SString& inText) override
    {
        shown.push_back(Str(inText));
        SMousingHelper::SetText(inText);
    }
    std::map<long, std::string> texts;
    std::vector<std::string> shown;
};

TEST_F(LiveDisplayWindowTest, HelpFollowsThePaneUnderTheMouse)
{
    LWindow* w = Build("'pane' id='None' frame=10,40,50,20 'pane' id='Help' frame=70,40,50,20 "
                       "'pane' id='More' frame=130,40,50,20");
    ASSERT_NE(w, nullptr);
    auto* helper = new LiveHelpCaption(PaneInfoAt('Hlpr', 10, 5, 180, 16, w), 0);
    helper->texts = {{'Help', "Click to help"}, {'More', "More help"}};
    helper->shown.clear();
    helper->Deactivate();  // built inside an active window: switch it on as a window would
    helper->Activate();
    // Switching off and on may itself set a text, so the list is emptied again and holds just what
    // the idle calls cause.
    helper->shown.clear();
    EXPECT_TRUE(helper->IsIdling());
    // Builds an idle event 5 + dx pixels into the named pane. The frame comes in port coordinates
    // and the event wants global ones, hence the conversion. An ID that finds no pane, such as
    // 'Out ', puts the mouse outside the window.
    auto idleAt = [&](PaneIDT inID, SInt16 dx) {
        Point where = P(0, 0);
        if (LPane* p = w->FindPaneByID(inID)) {
            Rect r;
            p->CalcPortFrameRect(r);
            where = P(static_cast<SInt16>(r.left + 5 + dx), static_cast<SInt16>(r.top + 5));
            w->PortToGlobalPoint(where);
        } else {
            where = P(5, 5);  // far outside the window
        }
        EventRecord e{};
        e.what = nullEvent;
        e.where = where;
        helper->SpendTime(e);
    };
    idleAt('None', 0);
    idleAt('Help', 0);
    idleAt('Help', 10);  // within the same pane: no new text
    idleAt('More', 0);
    idleAt('Out ', 0);  // left the window: cleared
    idleAt('Out ', 0);
    // Six idle calls give three texts. 'None' has no help and the caption is already empty, the
    // second call on 'Help' stays in the same pane, and the last call finds the caption cleared
    // already.
    const std::vector<std::string> expected = {"Click to help", "More help", ""};
    EXPECT_EQ(helper->shown, expected);
    EXPECT_EQ(Text(helper), "");
    // A high-level event changes nothing.
    EventRecord high{};
    high.what = kHighLevelEvent;
    helper->SpendTime(high);
    EXPECT_EQ(helper->shown.size(), 3u);
    helper->Deactivate();
    EXPECT_FALSE(helper->IsIdling());
    EXPECT_EQ(helper->GetLastPane(), nullptr);
}

TEST(PaneSwitchesTest, NullSafeSwitchesAndParentWindow)
{
    EnDisable(nullptr, true);
    ShowHide(nullptr, false);
    EnDisableShowHide(nullptr, true);
    EXPECT_EQ(GetParentLWindow(nullptr), nullptr);

    // Two small trees: window, view and pane in one, and a pane in a view without a window in the
    // other. GetParentLWindow answers the window at the top, null when there is none, and a window
    // itself when given one.
    auto* window = new LWindow();
    SPaneInfo info;
    info.superView = window;
    auto* inWindow = new LView(info, SViewInfo{});
    info.superView = inWindow;
    auto* deep = new LPane(info);
    LView loose;
    SPaneInfo looseInfo;
    looseInfo.superView = &loose;
    auto* inLoose = new LPane(looseInfo);
    const struct {
        LPane* pane;
        LWindow* expected;
    } cases[] = {{window, window}, {inWindow, window}, {deep, window}, {inLoose, nullptr}, {&loose, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(GetParentLWindow(c.pane), c.expected);

    EnDisableShowHide(deep, false);
    EXPECT_FALSE(deep->GetEnabledState() == triState_On);
    EXPECT_EQ(deep->GetVisibleState(), triState_Off);
    delete window;
}

TEST(PaneSwitchesTest, FocusComesBackOnlyToALivingWindow)
{
    auto* first = new LWindow();
    auto* second = new LWindow();
    SPaneInfo info;
    info.superView = second;
    auto* view = new LView(info, SViewInfo{});

    SFocus::FocusView(view);
    {
        StFocusState saved;
        SFocus::FocusView(first);
    }
    EXPECT_EQ(SFocus::GetFocus(), view);

    {
        StFocusState saved;
        // The saved view is gone when the guard ends, so it must not be focused again; the focus
        // becomes null instead of a dead pointer.
        delete second;  // the window and its view go
    }
    EXPECT_EQ(SFocus::GetFocus(), nullptr);

    // The window remains but the view left it.
    SFocus::FocusView(first);
    info.superView = first;
    auto* inner = new LView(info, SViewInfo{});
    SFocus::FocusView(inner);
    {
        StFocusState saved;
        // Here the window still lives, so checking the window alone would not do: the guard must
        // also notice that the view is gone.
        delete inner;
    }
    EXPECT_EQ(SFocus::GetFocus(), nullptr);

    // The iterator walks the list front to back and stops at its end.
    SWindowIterator it;
    LWindow* w = nullptr;
    int seen = 0;
    while (it.Next(w)) ++seen;
    EXPECT_EQ(seen, static_cast<int>(LWindow::WindowList().size()));
    LWindow* keep = first;
    EXPECT_FALSE(it.Next(keep));
    EXPECT_EQ(keep, first);
    delete first;
}

// Press monitoring runs on a headless pump whose script is the hand.
class MouseMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pump installed before is kept and put back in TearDown, so the service does not
        // point at mPump after the fixture dies.
        mOld = EventPumpService::Install(&mPump);
        mPump.Reset();
        mPump.FixTicks(500);
    }
    void TearDown() override { EventPumpService::Install(mOld); }
    // Each pump: one tick passes, then the next step of the hand.
    void Hand(std::vector<HeadlessEventPump::HandStep> inSteps)
    {
        // The script and its position live in shared pointers because the callback outlives this
        // call and must remember how far it got. After the last step the hand stays as it is.
        auto steps = std::make_shared<std::vector<HeadlessEventPump::HandStep>>(std::move(inSteps));
        auto next = std::make_shared<size_t>(0);
        mPump.onPump = [steps, next](HeadlessEventPump& p) {
            if (*next >= steps->size()) return;
            const auto& s = (*steps)[(*next)++];
            // Worked out before the button is overwritten, so that a mouse-up is posted just on
            // the change from down to up.
            bool released = p.button && !s.button;
            p.mouse = s.mouse;
            p.button = s.button;
            if (released) p.PostMouse(mouseUp, s.mouse);
        };
    }
    HeadlessEventPump mPump;
    IEventPump* mOld = nullptr;
};

// A press counts as held after 30 ticks with the button down and the mouse in place; a release or
// a 10-pixel move ends the wait early with false. Control answers true almost at once, but not
// when the shortcut is off or shift is added. The scripts of 40 steps outlast the delay.
TEST_F(MouseMonitorTest, DelayClickTellsHoldFromClick)
{
    const Point at = P(50, 50);
    const struct {
        const char* name;
        EventModifiers mods;
        bool shortcut;
        std::vector<HeadlessEventPump::HandStep> hand;
        bool held;
        UInt32 maxTicks;
    } cases[] = {
        {"held still", 0, false, std::vector<HeadlessEventPump::HandStep>(40, {at, true}), true, 40},
        {"released early", 0, false, {{at, true}, {at, true}, {at, false}}, false, 5},
        {"moved", 0, false, {{at, true}, {P(60, 50), true}}, false, 5},
        {"control shortcut", controlKey, true, std::vector<HeadlessEventPump::HandStep>(40, {at, true}), true, 2},
        {"control with shift", controlKey | shiftKey, true, std::vector<HeadlessEventPump::HandStep>(40, {at, true}),
         true, 40},
        {"control without shortcut", controlKey, false,
         std::vector<HeadlessEventPump::HandStep>(40, {at, true}), true, 40},
    };
    for (const auto& c : cases) {
        mPump.Reset();
        mPump.FixTicks(500);
        mPump.mouse = at;
        mPump.button = true;
        Hand(c.hand);
        EventRecord down{};
        down.what = mouseDown;
        down.where = at;
        down.modifiers = c.mods;
        UInt32 t0 = mPump.Ticks();
        EXPECT_EQ(SMouseMonitor::DelayClick(down, 30, c.shortcut), c.held) << c.name;
        EXPECT_LE(mPump.Ticks() - t0, c.maxTicks) << c.name;
        if (c.held) {
            // A maxTicks of 2 marks the shortcut case, which needs at least 1 tick; the other held
            // cases must have waited the full 30.
            EXPECT_GE(mPump.Ticks() - t0, c.maxTicks == 2 ? 1u : 30u) << c.name;
        }
    }
    // Not down any more: not held.
    mPump.Reset();
    EventRecord down{};
    EXPECT_FALSE(SMouseMonitor::DelayClick(down, 30, false));
}

// One call tells three outcomes apart: button released, mouse moved, or a tick passed with nothing
// new. The answer is false just for the release, so a loop can run on it while the button is down.
TEST_F(MouseMonitorTest, TrackMouseDownSamplesOneTick)
{
    const Point at = P(10, 10);
    const struct {
        std::vector<HeadlessEventPump::HandStep> hand;
        unsigned short result;
        bool answer;
    } cases[] = {
        {{{at, false}}, kMouseTrackingMouseUp, false},
        {{{P(12, 10), true}}, kMouseTrackingMouseDragged, true},
        {{{at, true}, {at, true}}, kMouseTrackingTimedOut, true},
    };
    for (const auto& c : cases) {
        mPump.Reset();
        mPump.FixTicks(100);
        mPump.mouse = at;
        mPump.button = true;
        // The monitor is built while the mouse is still at the press point, so the step to (12,
        // 10) counts as a drag.
        SMouseMonitor monitor(false, false);
        Hand(c.hand);
        unsigned short result = 0;
        EXPECT_EQ(monitor.TrackMouseDown(&result), c.answer);
        EXPECT_EQ(result, c.result);
        // A release takes its mouse-up from the queue.
        EventRecord e;
        EXPECT_FALSE(mPump.FindEvent(mUpMask, e, false));
    }
}

TEST_F(MouseMonitorTest, MonitorSeesMovesChangesAndKeys)
{
    mPump.mouse = P(5, 5);
    mPump.button = true;
    mPump.PostKey('a');
    {
        SMouseMonitor monitor(true, true);
        long ticks = -1;
        EXPECT_FALSE(monitor.EverMoved(&ticks));
        EXPECT_EQ(ticks, 0);
        mPump.mouse = P(6, 5);  // within the first tick: not counted yet
        EXPECT_FALSE(monitor.EverMoved());
        mPump.mouse = P(5, 5);
        mPump.AdvanceTicks(3);
        EXPECT_FALSE(monitor.EverMoved());  // the early move was recorded as tick 0
        EXPECT_TRUE(monitor.KeyEvent());
        EXPECT_TRUE(monitor.IsDown());
        EXPECT_FALSE(monitor.ButtonChanged());
        mPump.button = false;
        mPump.PostMouse(mouseUp, P(5, 5));
        long since = 0;
        EXPECT_TRUE(monitor.ButtonChanged(&since));
        EXPECT_EQ(since, 3);
        // A change is told once; asking again without a new one gives false.
        EXPECT_FALSE(monitor.ButtonChanged());
        EXPECT_EQ(monitor.ElapsedTicks(), 3u);
        // A second press waiting in the queue: not up.
        mPump.PostMouse(mouseDown, P(5, 5));
        // The button itself is up, but the queued press counts, so a quick second click is not
        // taken for a finished one.
        EXPECT_FALSE(monitor.IsUp());
    }
    // The monitor discarded one pending mouse-down or key: the oldest, the key.
    EventRecord e;
    EXPECT_TRUE(mPump.FindEvent(mDownMask, e, false));
    EXPECT_FALSE(mPump.FindEvent(keyDownMask, e, false));
    {
        mPump.Reset();
        mPump.FixTicks(10);
        mPump.mouse = P(1, 1);
        // This monitor starts at tick 10 and sees its first move at tick 12, so it reports the
        // difference, 2.
        SMouseMonitor monitor(false, false);
        mPump.AdvanceTicks(2);
        mPump.mouse = P(2, 1);
        long ticks = 0;
        EXPECT_TRUE(monitor.EverMoved(&ticks));
        EXPECT_EQ(ticks, 2);
    }
}

class LittleArrowsListener : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
    std::vector<MessageT> heard;
};

TEST_F(MouseMonitorTest, LittleArrowsStepWhileHeld)
{
    SPaneInfo info;
    info.width = 13;
    info.height = 22;
    SLittleArrows arrows(info);
    arrows.Enable();
    LittleArrowsListener listener;
    arrows.AddListener(&listener);
    const struct {
        SInt16 v;
        MessageT message;
    } cases[] = {{3, 'Prev'}, {18, 'Next'}};
    // The arrows are 22 high, so v = 3 falls in the upper half and sends 'Prev', and v = 18 in the
    // lower half sends 'Next'.
    for (const auto& c : cases) {
        listener.heard.clear();
        mPump.Reset();
        mPump.FixTicks(0);
        mPump.button = true;
        // Held for 13 ticks: a step at once and one every 6 ticks.
        mPump.mouse = P(5, c.v);
        // Releases at tick 13, between two steps: messages come at ticks 0, 6 and 12, and the next
        // would be due at 18, which gives exactly three.
        mPump.onPump = [](HeadlessEventPump& p) {
            if (p.button && p.Ticks() >= 13) {
                p.button = false;
                p.PostMouse(mouseUp, p.mouse);
            }
        };
        SMouseDownEvent down{};
        down.whereLocal = P(5, c.v);
        down.wherePort = down.whereLocal;
        arrows.Click(down);
        EXPECT_EQ(listener.heard, std::vector<MessageT>(3, c.message));
    }
}

}  // namespace

namespace {

TEST(ColorPortStateTest, GuardsPutColoursPenDeviceAndWorldBack)
{
    Rect bounds = {0, 0, 8, 8};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    // The outer port is saved so that world is no longer the current one when it is disposed at
    // the end.
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    const RGBColor fore = {0x1111, 0x2222, 0x3333}, back = {0xEEEE, 0xDDDD, 0xCCCC};
    RGBForeColor(&fore);
    RGBBackColor(&back);
    PenSize(1, 1);
    auto check = [&](const char* what) {
        RGBColor f, b;
        GetForeColor(&f);
        GetBackColor(&b);
        PenState pen;
        GetPenState(&pen);
        // One channel of each colour is enough: the spoiling red has green 0 and blue 0, where
        // 0x2222 and 0xCCCC are expected. The test never sets the pen mode before this, so patCopy
        // is what the new world came with.
        EXPECT_EQ(f.green, 0x2222) << what;
        EXPECT_EQ(b.blue, 0xCCCC) << what;
        EXPECT_EQ(pen.pnSize.h, 1) << what;
        EXPECT_EQ(pen.pnMode, patCopy) << what;
    };
    // Changes each item that check looks at, so a guard that forgets one of them is caught.
    auto spoil = [] {
        const RGBColor red = {0xFFFF, 0, 0};
        RGBForeColor(&red);
        RGBBackColor(&red);
        PenSize(5, 5);
        PenMode(patXor);
    };
    {
        // The closing brace ends the guard, so check has to stand after the scope; inside it the
        // red would still be in place.
        StDeviceColorPortState guard(world);
        spoil();
    }
    check("device guard");
    Rect other = {0, 0, 2, 2};
    GWorldPtr second = nullptr;
    ASSERT_EQ(NewGWorld(&second, 32, &other, nullptr, nullptr, 0), noErr);
    {
        StGWorldColorPortState guard(world);
        spoil();
        SetGWorld(second, nullptr);  // left there: the guard brings the world back
    }
    CGrafPtr now;
    GDHandle device;
    GetGWorld(&now, &device);
    EXPECT_EQ(now, world);
    check("world guard");
    // The guard has made world current again, so second can be disposed without pulling away the
    // port in use.
    DisposeGWorld(second);
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
}

}  // namespace
