/*
 * Exercises message broadcasting, the memory-shortage hook built on it, and the queues that hand
 * out idle time. Small listeners and periodicals record what reaches them, and their callbacks
 * change the set of participants while a message or a pass is going round, since that is where a
 * plain loop over the members would break. The shortage test runs as one sequence: the allocation
 * limit is pinned to current use, and each later request depends on the room that the earlier ones
 * left.
 */
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LGrowZone.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class Recorder : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back(inMessage);
        params.push_back(ioParam);
        // The message is stored before the callback runs, so a callback can look at
        // messages.back() and params.back() for the delivery in progress.
        if (onMessage)
            onMessage(inMessage);
    }
    std::vector<MessageT> messages;
    std::vector<void*> params;
    std::function<void(MessageT)> onMessage;
};

}  // namespace

TEST(LBroadcaster, DeliversToListeningListenersOnly)
{
    LBroadcaster b;
    Recorder r1, r2;
    b.AddListener(&r1);
    b.AddListener(&r2);
    b.AddListener(&r1);  // once only
    r2.StopListening();
    int data = 0;
    b.BroadcastMessage(7, &data);
    // Had the second AddListener counted, r1 would hold 7 twice here.
    EXPECT_EQ(r1.messages, std::vector<MessageT>{7});
    EXPECT_EQ(r1.params[0], &data);
    EXPECT_TRUE(r2.messages.empty());
    // While broadcasting is stopped, message 8 is dropped and not kept for later: after
    // StartBroadcasting r1 still has one message.
    b.StopBroadcasting();
    b.BroadcastMessage(8);
    EXPECT_EQ(r1.messages.size(), 1u);
    b.StartBroadcasting();
    b.RemoveListener(&r1);
    EXPECT_FALSE(r1.HasBroadcaster(&b));
    b.BroadcastMessage(9);
    EXPECT_EQ(r1.messages.size(), 1u);
}

TEST(LBroadcaster, DyingBroadcasterSendsItsDeathAndListenersDropIt)
{
    Recorder r;
    {
        LBroadcaster b;
        b.AddListener(&r);
        b.StopBroadcasting();  // the death notice goes out all the same
        EXPECT_TRUE(r.HasBroadcaster(&b));
        LBroadcaster* address = &b;
        r.onMessage = [&](MessageT m) {
            if (m == msg_BroadcasterDied) {
                EXPECT_EQ(r.params.back(), address);
            }
        };
    }
    ASSERT_EQ(r.messages, std::vector<MessageT>{msg_BroadcasterDied});
    r.onMessage = nullptr;
}

TEST(LBroadcaster, DyingListenerDetachesAndListenersMayLeaveDuringABroadcast)
{
    LBroadcaster b;
    // On the heap, because the callback of another listener has to destroy it in the middle of the
    // broadcast.
    auto* doomed = new Recorder;
    Recorder first, last;
    b.AddListener(&first);
    b.AddListener(doomed);
    // The order of adding matters: first gets the message before doomed has had its turn, and last
    // comes behind the gap that the deletion leaves.
    b.AddListener(&last);
    // The first listener destroys the second while the message goes round.
    first.onMessage = [&](MessageT) { delete doomed; doomed = nullptr; };
    b.BroadcastMessage(1);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(last.messages, std::vector<MessageT>{1});
    // Three were added and the destructor of doomed took it off the list, which leaves two.
    EXPECT_EQ(b.CountListeners(), 2);
}

namespace {

// Answers a shortage by freeing one block. The parameter goes both ways: it brings the number of
// bytes wanted and takes back the number freed, 0 once the ballast is gone.
class Freer : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        ASSERT_EQ(inMessage, msg_GrowZone);
        SInt32* bytes = static_cast<SInt32*>(ioParam);
        asked.push_back(*bytes);
        SInt32 freed = 0;
        if (ballast) {
            freed = GetPtrSize(ballast);
            DisposePtr(ballast);
            ballast = nullptr;
        }
        *bytes = freed;
    }
    Ptr ballast = nullptr;
    std::vector<SInt32> asked;
};

}  // namespace

TEST(LGrowZone, ShortageIsBroadcastAndAnsweredThenTheReserveGoes)
{
    LGrowZone zone(50000);
    EXPECT_EQ(LGrowZone::GetGrowZone(), &zone);
    EXPECT_FALSE(zone.MemoryIsLow());
    // Declared after the zone and so destroyed before it: this listener asserts that each message
    // is msg_GrowZone, and a death notice from the zone would fail that.
    Freer freer;
    freer.ballast = NewPtr(100000);
    zone.AddListener(&freer);

    // Room for nothing more: the allocation succeeds after the listener frees.
    SetAllocationLimitForTesting(PlatformAllocatedBytes());
    // Nothing is spare under the limit, so the zone has to ask. Freeing the 100000 byte ballast
    // and taking 80000 leaves about 20000 spare, bookkeeping aside.
    Ptr p = NewPtr(80000);
    EXPECT_NE(p, nullptr);
    ASSERT_EQ(freer.asked.size(), 1u);
    EXPECT_GE(freer.asked[0], 80000);  // the block's bookkeeping may come on top
    EXPECT_FALSE(zone.MemoryIsLow());

    // Nothing left to free: the reserve is given up and the request fits it.
    Ptr q = NewPtr(40000);
    // 40000 does not fit the 20000 or so left over. The listener is asked again and frees 0, then
    // the 50000 byte reserve makes about 70000, of which roughly 30000 remain. That is too little
    // for the next 40000.
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(freer.asked.size(), 2u);
    EXPECT_TRUE(zone.MemoryIsLow());

    // Reserve gone and nobody frees: the request fails.
    EXPECT_EQ(NewPtr(40000), nullptr);

    // The limit has to be lifted before SpendTime, which needs room to allocate the reserve again.
    SetAllocationLimitForTesting(-1);
    DisposePtr(p);
    DisposePtr(q);
    EventRecord e{};
    zone.SpendTime(e);  // takes the reserve back once memory allows
    EXPECT_FALSE(zone.MemoryIsLow());
}

TEST(LGrowZone, GoneGrowZoneUninstallsItself)
{
    {
        LGrowZone zone(10);
    }
    EXPECT_EQ(LGrowZone::GetGrowZone(), nullptr);
    // Both the class's own pointer and the installed procedure must be cleared, or a later
    // shortage would call into a destroyed zone.
    EXPECT_EQ(GetGrowZoneProc(), nullptr);
}

namespace {

class Counter : public LPeriodical {
public:
    void SpendTime(const EventRecord&) override
    {
        // Counted before the action runs, so the count holds whatever the action does to the
        // queues.
        ++calls;
        if (action)
            action();
    }
    int calls = 0;
    std::function<void()> action;
};

}  // namespace

TEST(LPeriodical, IdlersAndRepeatersMayStopDuringTheirTurn)
{
    EventRecord e{};
    Counter a, b;
    auto* c = new Counter;
    a.StartIdling();
    b.StartIdling();
    c->StartIdling();
    a.StartRepeating();
    // b stops itself and destroys c during the same pass.
    b.action = [&] {
        b.StopIdling();
        delete c;
        c = nullptr;
    };
    // The pass loses two members while it runs: the one whose turn it is, and another that is
    // destroyed outright.
    LPeriodical::DevoteTimeToIdlers(e);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_FALSE(b.IsIdling());
    LPeriodical::DevoteTimeToIdlers(e);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
    LPeriodical::DevoteTimeToRepeaters(e);
    // Two idle passes and one repeater pass. Being in both queues did not give a an extra call
    // during the idle passes, as the counts of 1 and 2 above show.
    EXPECT_EQ(a.calls, 3);
    a.StopRepeating();
    a.StopIdling();
    EXPECT_FALSE(a.IsRepeating());
}
