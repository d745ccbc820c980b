/*
 * Checks which queued events a loop may take, depending on the pass it runs in, using a headless
 * pump whose queue, clock and input state the tests set directly. A pass is a scope object: it
 * limits the kinds handed out while it lives, cannot widen the pass around it, and gives the
 * former level back when it ends. Events it does not admit stay queued for later. Cancel
 * keystrokes get special treatment, because a running computation looks for them separately from
 * the event loop. The pump is shared by the tests and is reset after each one.
 */
#include "Platform/Framework/UEventPump.h"

#include "Tests/Support/DataServiceDoubles.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

class EventPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed clock makes the time stamped on events predictable.
        Pump().FixTicks(500);
    }
    void TearDown() override { Pump().Reset(); }
    static HeadlessEventPump& Pump() { return TheEventPumpDouble(); }
    // Reads the pump's queue directly, so looking at it neither takes an event nor runs the pump.
    static std::vector<EventKind> Kinds()
    {
        std::vector<EventKind> kinds;
        for (const EventRecord& e : Pump().queue)
            kinds.push_back(e.what);
        return kinds;
    }
    // mouse-down, key-down, update, activate, high-level, system
    static void PostMix()
    {
        Pump().PostMouse(mouseDown, {1, 2});
        Pump().PostKey('a');
        PostEvent(updateEvt, 0);
        PostEvent(activateEvt, 0);
        PostEvent(kHighLevelEvent, 0);
        PostEvent(osEvt, 0);
    }
};

TEST_F(EventPumpTest, EachPassLevelTakesOnlyItsKinds)
{
    const struct {
        EventPassLevel level;
        std::vector<EventKind> taken;
    } cases[] = {
        {kEventPassNoInput, {}},
        {kEventPassRestricted, {mouseDown, updateEvt, kHighLevelEvent, osEvt}},
        {kEventPassFull, {mouseDown, keyDown, updateEvt, activateEvt, kHighLevelEvent, osEvt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.level));
        // A level that admits few kinds leaves the others queued, and they would otherwise be
        // counted in the next case.
        Pump().queue.clear();
        PostMix();
        StEventPass pass(c.level);
        std::vector<EventKind> taken;
        EventRecord e;
        while (GetNextEvent(everyEvent, &e))
            taken.push_back(e.what);
        EXPECT_EQ(taken, c.taken);
        // The call that ends the loop still fills in the record: a null event with the current
        // time.
        EXPECT_EQ(e.what, nullEvent);
        EXPECT_EQ(e.when, 500u);
    }
    EXPECT_EQ(kRestrictedEventMask, 0x8446);
}

TEST_F(EventPumpTest, NestedPassNeverGetsMoreThanItsEnclosingPass)
{
    EXPECT_EQ(UEventPump::CurrentLevel(), kEventPassFull);
    EXPECT_EQ(UEventPump::PassDepth(), 0);
    {
        StEventPass outer(kEventPassRestricted);
        {
            StEventPass inner(kEventPassFull);
            // The inner pass asks for everything but is held to the level of the pass around it.
            EXPECT_EQ(inner.Level(), kEventPassRestricted);
            EXPECT_EQ(UEventPump::PassDepth(), 2);
            Pump().PostKey('x');
            EventRecord e;
            // The keystroke is in the queue, yet neither taking nor peeking may reveal it, even
            // with a mask that names key events.
            EXPECT_FALSE(GetNextEvent(everyEvent, &e));
            EXPECT_FALSE(EventAvail(keyDownMask, &e));
            {
                StEventPass none(kEventPassNoInput);
                EXPECT_EQ(UEventPump::CurrentLevel(), kEventPassNoInput);
            }
            EXPECT_EQ(UEventPump::CurrentLevel(), kEventPassRestricted);
        }
    }
    EXPECT_EQ(UEventPump::CurrentLevel(), kEventPassFull);
    EXPECT_EQ(UEventPump::PassDepth(), 0);
    // The platform was never asked for more than the outer pass allowed.
    EXPECT_EQ(Pump().pumpCount[kEventPassFull], 0);
    EXPECT_GE(Pump().pumpCount[kEventPassRestricted], 2);
    // No event is asked for inside the innermost pass, so this one call comes from the pass
    // itself.
    EXPECT_EQ(Pump().pumpCount[kEventPassNoInput], 1);
    EventRecord e;
    // The x held back earlier was not lost: it can be taken as soon as the passes are over.
    EXPECT_TRUE(GetNextEvent(keyDownMask, &e));
}

TEST_F(EventPumpTest, EventAvailLeavesTheEventAndFlushStopsAtStopMask)
{
    PostMix();
    EventRecord e;
    EXPECT_TRUE(EventAvail(keyDownMask, &e));
    EXPECT_EQ(e.what, keyDown);
    // All six events are still there, the key-down included.
    EXPECT_EQ(Pump().queue.size(), 6u);
    EXPECT_FALSE(EventAvail(keyUpMask, &e));
    // Mouse and key events up to the first activate go; the rest stays.
    PostEvent(keyDown, 'z');
    // The first mouse-down and the a go, the update is not in the mask and stays, and the scan
    // stops at the activate event. The z behind it therefore survives although its kind is in the
    // mask.
    FlushEvents(mDownMask | keyDownMask, activMask);
    EXPECT_EQ(Kinds(), (std::vector<EventKind>{updateEvt, activateEvt, kHighLevelEvent, osEvt,
                                               keyDown}));
    // With a stop mask of 0 no event ends the scan, so the whole queue goes.
    FlushEvents(everyEvent, 0);
    EXPECT_TRUE(Pump().queue.empty());
}

TEST_F(EventPumpTest, UserCancelTakesOnlyTheCancelKeystrokeAndKeepsOrder)
{
    const struct {
        const char* name;
        UInt8 key;
        EventModifiers mods;
        EventKind kind;
        bool cancel;
    } cases[] = {
        {"ctrl-period", '.', cmdKey, keyDown, true},
        {"ctrl-period repeating", '.', cmdKey, autoKey, true},
        {"escape", kEscapeCharCode, 0, keyDown, true},
        {"period", '.', 0, keyDown, false},
        {"ctrl-comma", ',', cmdKey, keyDown, false},
        {"key-up of ctrl-period", '.', cmdKey, keyUp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pump().queue.clear();
        // Two other events go in front of the key, so the check has to search past them and put
        // nothing out of order.
        Pump().PostMouse(mouseDown, {0, 0});
        Pump().PostKey('a');
        EventRecord key{};
        key.what = c.kind;
        key.message = c.key;
        key.modifiers = c.mods;
        Pump().Post(key);
        PostEvent(updateEvt, 0);
        EXPECT_EQ(CheckEventQueueForUserCancel(), c.cancel);
        std::vector<EventKind> expected{mouseDown, keyDown};
        // A key that is no cancel must stay in its place between the a and the update event.
        if (!c.cancel)
            expected.push_back(c.kind);
        expected.push_back(updateEvt);
        EXPECT_EQ(Kinds(), expected);
    }
}

// A cancel keystroke that comes while a long computation's pass runs waits
// in the queue for the computation's next look for a cancel: the pass's own
// loop takes the events around it, and never the keystroke. A loop run by
// what the pass handles (a dialog), or while the platform delivers, takes it
// as a key, as every loop outside a pass does.
TEST_F(EventPumpTest, APassLeavesTheUserCancelToTheCancelCheck)
{
    // Who runs the event loop: code outside a pass, the pass itself, a handler called from the
    // pass, or the pump while it delivers events.
    enum Taker { kOutsideAPass, kPassOwnLoop, kHandlerInPass, kDeliveryInPass };
    const struct {
        const char* name;
        Taker taker;
        UInt8 key;
        EventModifiers mods;
        bool leftForCheck;
    } cases[] = {
        {"escape outside a pass", kOutsideAPass, kEscapeCharCode, 0, false},
        {"escape in the pass's own loop", kPassOwnLoop, kEscapeCharCode, 0, true},
        {"ctrl-period in the pass's own loop", kPassOwnLoop, '.', cmdKey, true},
        {"period in the pass's own loop", kPassOwnLoop, '.', 0, false},
        {"escape in a handler inside the pass", kHandlerInPass, kEscapeCharCode, 0, false},
        {"escape while the platform delivers in the pass", kDeliveryInPass, kEscapeCharCode, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pump().Reset();
        // The keystroke first: it must not hide the events behind it.
        Pump().PostKey(c.key, c.mods);
        Pump().PostKey('a');
        Pump().PostMouse(mouseDown, {3, 4});
        std::vector<std::pair<EventKind, UInt8>> taken;
        // Starts as true so that the check below fails if takeAll never ran.
        bool leftAvailable = true;
        auto takeAll = [&]() {
            EventRecord e;
            while (GetNextEvent(everyEvent, &e)) taken.emplace_back(e.what, UInt8(e.message & charCodeMask));
            // Peeking must agree with taking: if it showed the cancel keystroke that GetNextEvent
            // refuses, a loop waiting for an event would spin on it.
            leftAvailable = EventAvail(everyEvent, &e);
        };
        if (c.taker == kOutsideAPass) {
            takeAll();
        } else {
            bool delivered = false;
            if (c.taker == kDeliveryInPass)
                Pump().onPump = [&](HeadlessEventPump&) {
                    // takeAll asks for events and can make the pump run again. The flag is set
                    // before the call, so the nested run does nothing and the loop is entered
                    // once.
                    if (!std::exchange(delivered, true)) takeAll();
                };
            StEventPass pass(kEventPassFull);
            if (c.taker == kPassOwnLoop) takeAll();
            if (c.taker == kHandlerInPass) {
                // While this object lives, an event loop counts as belonging to the handler and
                // not to the pass, and so receives the cancel as an ordinary key.
                const StHandlingEvent handling;
                takeAll();
            }
            EXPECT_EQ(delivered, c.taker == kDeliveryInPass);
        }
        std::vector<std::pair<EventKind, UInt8>> expected;
        // The keystroke was posted first, so where it may be taken it must also come first.
        if (!c.leftForCheck) expected.emplace_back(keyDown, c.key);
        expected.emplace_back(keyDown, UInt8('a'));
        expected.emplace_back(mouseDown, UInt8(0));
        EXPECT_EQ(taken, expected);
        EXPECT_FALSE(leftAvailable) << "the loop would wait on a keystroke it never takes";
        EXPECT_EQ(UserCancelLeftQueued(), c.leftForCheck) << "the cancel left queued is not told at once";
        // The check removes the keystroke it finds, so the two lines after it expect no cancel
        // pending and an empty queue.
        EXPECT_EQ(CheckEventQueueForUserCancel(), c.leftForCheck);
        EXPECT_FALSE(UserCancelLeftQueued());
        EXPECT_TRUE(Pump().queue.empty());
    }
}

TEST_F(EventPumpTest, InputStateAndTicksComeFromThePump)
{
    Pump().button = true;
    // A Point holds v before h, so this is 30 down and 40 across.
    Pump().mouse = {30, 40};
    EXPECT_TRUE(Button());
    Point p;
    GetGlobalMouse(&p);
    EXPECT_EQ(p.v, 30);
    EXPECT_EQ(p.h, 40);
    EXPECT_EQ(UEventPump::Ticks(), 500u);
    // Waiting with nothing queued lets the fixed clock move on.
    EventRecord e;
    EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 10));
    // The wait of 10 ticks is added to the fixed 500 at once, so code that waits for time to pass
    // gets on without real delay.
    EXPECT_EQ(UEventPump::Ticks(), 510u);
    Pump().ReleaseTicks();
    UInt32 a = UEventPump::Ticks();
    // With the clock released the values are no longer known; all that can be checked is that time
    // does not run backwards.
    EXPECT_GE(UEventPump::Ticks(), a);
}

}  // namespace
