/*
 * Toolbox event calls go through the installed pump: each GetNextEvent or EventAvail narrows its
 * mask to the level of the innermost pass, pumps once, then searches the queue. File-level
 * variables hold the state of the open passes, and scope objects change and restore it, so passes
 * must close in the reverse order of opening. The nesting counter, compared with the value stored
 * when a pass opened, tells whether the caller is that pass's own loop; only that loop skips
 * cancel keystrokes. The variables have no lock, so these calls belong on one thread.
 */
#include "Platform/Framework/UEventPump.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

template <>
IEventPump& ServiceSlot<IEventPump>::Default()
{
    static HeadlessEventPump sPump;
    return sPump;
}

namespace {

EventPassLevel sEventPassLevel = kEventPassFull;
SInt32 sEventPassDepth = 0;
// Pumps that toolbox calls run and events being handled: whatever runs
// inside one of them is not the loop that made the call.
SInt32 sNesting = 0;
// sNesting when the innermost pass opened; -1 outside any pass.
SInt32 sPassOwnLoop = -1;
// A pass's own loop passed the user's cancel over since the last look for it.
bool sCancelLeftQueued = false;

struct StNesting {
    StNesting() { ++sNesting; }
    ~StNesting() { --sNesting; }
    // Not copyable: a copy would lower the counter on destruction without having raised it,
    // upsetting the comparison with sPassOwnLoop.
    StNesting(const StNesting&) = delete;
    StNesting& operator=(const StNesting&) = delete;
};

// Code the pump runs, such as onPump, sees the counter one higher, so an event call made from
// there does not count as the pass's own loop.
void PumpNested(EventPassLevel level)
{
    const StNesting nested;
    EventPumpService::Get().Pump(level);
}

// Kinds of 16 and above have no bit in the mask and never fit. For mouseUp (2), mask 0x0004
// shifted right by 2 leaves bit 0 set.
bool EventKindInMask(EventKind what, EventMask mask) { return what < 16 ? (mask >> what) & 1 : false; }

// High-level events (kind 23) answer to the high-level mask.
bool EventMatches(const EventRecord& e, EventMask mask)
{
    if (e.what == kHighLevelEvent)
        return (mask & highLevelEventMask) != 0;
    return EventKindInMask(e.what, mask);
}

bool IsUserCancelKey(const EventRecord& e)
{
    if (e.what != keyDown && e.what != autoKey)
        return false;
    UInt8 c = static_cast<UInt8>(e.message & charCodeMask);
    return c == kEscapeCharCode || (c == '.' && (e.modifiers & cmdKey));
}

// The innermost pass's own loop asks for events: not a handler or dialog
// running inside it.
bool InPassOwnLoop() { return sPassOwnLoop >= 0 && sNesting == sPassOwnLoop; }

// Takes the whole queue out, removes the first event that fits (given to
// the caller in outEvent), and puts the rest back in its order.
template <class Fits>
bool TakeFirstFitting(Fits fits, EventRecord& outEvent, bool remove)
{
    IEventPump& pump = EventPumpService::Get();
    std::deque<EventRecord> all;
    EventRecord e;
    while (pump.FindEvent(everyEvent, e, true)) all.push_back(e);
    const auto it = std::find_if(all.begin(), all.end(), fits);
    const bool found = it != all.end();
    if (found) {
        // Copied before the erase, which invalidates the iterator. Without remove the event stays
        // in the list and goes back with the rest.
        outEvent = *it;
        if (remove) all.erase(it);
    }
    for (const EventRecord& o : all) pump.Post(o);
    return found;
}

// The oldest event of mask, removed when remove; the pass's own loop passes
// the user's cancel keystrokes over and leaves them queued.
bool FindEventForCaller(EventMask mask, EventRecord& outEvent, bool remove)
{
    IEventPump& pump = EventPumpService::Get();
    // Looks without removing first, because the oldest match may be a cancel keystroke that has to
    // stay queued.
    if (!pump.FindEvent(mask, outEvent, false)) return false;
    if (!IsUserCancelKey(outEvent) || !InPassOwnLoop()) {
        if (remove) pump.FindEvent(mask, outEvent, true);
        return true;
    }
    sCancelLeftQueued = true;
    // With Esc then 'a' queued and keyDownMask, the own loop gets 'a'; with Esc alone it gets
    // nothing.
    return TakeFirstFitting([mask](const EventRecord& o) { return EventMatches(o, mask) && !IsUserCancelKey(o); },
                           outEvent, remove);
}

EventRecord MakeNullEvent()
{
    EventRecord e{};
    e.what = nullEvent;
    e.when = EventPumpService::Get().Ticks();
    e.where = EventPumpService::Get().GlobalMouse();
    e.modifiers = EventPumpService::Get().Modifiers();
    return e;
}

}  // namespace

// ---- headless pump ----

void HeadlessEventPump::Pump(EventPassLevel level)
{
    ++pumpCount[level];
    if (onPump)
        onPump(*this);
}

// A sleep is about 17 ms per tick, so 3 ticks give 51 ms, and more than 6 ticks are cut to 100 ms.
// With fixed ticks nothing sleeps; on an empty queue the clock jumps ahead instead, so loops that
// time out on Ticks() still end.
void HeadlessEventPump::Wait(EventPassLevel level, UInt32 ticks)
{
    // Nothing can arrive from outside; sleep only when the queue is empty so
    // a loop that waits does not spin.
    if (queue.empty() && ticks > 0 && !ticksFixed)
        std::this_thread::sleep_for(std::chrono::milliseconds(ticks > 6 ? 100 : ticks * 17));
    else if (ticksFixed && queue.empty())
        fixedTicks += ticks;
    Pump(level);
}

bool HeadlessEventPump::FindEvent(EventMask mask, EventRecord& outEvent, bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (EventMatches(*it, mask)) {
            outEvent = *it;
            if (remove)
                queue.erase(it);
            return true;
        }
    }
    return false;
}

void HeadlessEventPump::Post(const EventRecord& event) { queue.push_back(event); }

void HeadlessEventPump::Flush(EventMask mask, EventMask stopMask)
{
    for (auto it = queue.begin(); it != queue.end();) {
        // The stop test comes first: an event in both masks ends the flush and stays. A stopMask
        // of 0 matches nothing, so the whole queue is searched.
        if (EventMatches(*it, stopMask))
            break;
        if (EventMatches(*it, mask))
            it = queue.erase(it);
        else
            ++it;
    }
}

UInt32 HeadlessEventPump::Ticks() { return ticksFixed ? fixedTicks : TickCount(); }

void HeadlessEventPump::PostKey(UInt8 charCode, EventModifiers mods)
{
    EventRecord e{};
    e.what = keyDown;
    e.message = charCode;
    e.when = Ticks();
    e.where = mouse;
    e.modifiers = mods;
    queue.push_back(e);
}

void HeadlessEventPump::PostMouse(EventKind what, Point where)
{
    EventRecord e{};
    e.what = what;
    e.when = Ticks();
    e.where = where;
    e.modifiers = modifiers;
    queue.push_back(e);
}

void HeadlessEventPump::PlayHand(std::vector<HandStep> steps)
{
    // Shared pointers keep the steps and the position alive after this call, and copies of the
    // std::function continue from one position.
    auto script = std::make_shared<std::vector<HandStep>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    onPump = [script, next](HeadlessEventPump& p) {
        if (*next >= script->size())
            return;
        const HandStep& s = (*script)[(*next)++];
        // Compared before p.button is overwritten. Only a release posts an event; a press changes
        // just the state.
        const bool released = p.button && !s.button;
        p.mouse = s.mouse;
        p.button = s.button;
        if (released)
            p.PostMouse(mouseUp, s.mouse);
    };
}

void HeadlessEventPump::Reset()
{
    queue.clear();
    button = false;
    mouse = {0, 0};
    modifiers = 0;
    fixedTicks = 0;
    ticksFixed = false;
    pumpCount[0] = pumpCount[1] = pumpCount[2] = 0;
    onPump = nullptr;
}

// ---- passes ----

EventPassLevel UEventPump::CurrentLevel() { return sEventPassLevel; }

SInt32 UEventPump::PassDepth() { return sEventPassDepth; }

EventMask UEventPump::AllowedMask(EventPassLevel level)
{
    switch (level) {
        case kEventPassNoInput: return 0;
        case kEventPassRestricted: return kRestrictedEventMask;
        default: return everyEvent;
    }
}

StEventPass::StEventPass(EventPassLevel level) : mSavedLevel(sEventPassLevel), mSavedOwnLoop(sPassOwnLoop)
{
    // The lower level wins: full asked for inside restricted gives restricted.
    mLevel = level < sEventPassLevel ? level : sEventPassLevel;
    sEventPassLevel = mLevel;
    ++sEventPassDepth;
    // Set before the pump runs, so that whatever it runs already meets the new pass and counts as
    // nested in it.
    sPassOwnLoop = sNesting;
    PumpNested(mLevel);
}

StEventPass::~StEventPass()
{
    sEventPassLevel = mSavedLevel;
    sPassOwnLoop = mSavedOwnLoop;
    --sEventPassDepth;
}

StHandlingEvent::StHandlingEvent() { ++sNesting; }
StHandlingEvent::~StHandlingEvent() { --sNesting; }

// ---- toolbox calls ----

Boolean GetNextEvent(EventMask mask, EventRecord* outEvent)
{
    // A restricted pass turns everyEvent into 0x8446, which lacks the key bits; at no input the
    // result is 0 and the search is skipped.
    EventMask allowed = mask & UEventPump::AllowedMask(sEventPassLevel);
    PumpNested(sEventPassLevel);
    EventRecord e;
    if (allowed && FindEventForCaller(allowed, e, true)) {
        if (outEvent)
            *outEvent = e;
        return true;
    }
    if (outEvent)
        *outEvent = MakeNullEvent();
    return false;
}

Boolean WaitNextEvent(EventMask mask, EventRecord* outEvent, UInt32 sleepTicks)
{
    if (GetNextEvent(mask, outEvent))
        return true;
    {
        // This scope ends before the second GetNextEvent; otherwise a pass's own loop would look
        // nested there and take the cancel keystroke.
        const StNesting nested;
        EventPumpService::Get().Wait(sEventPassLevel, sleepTicks);
    }
    return GetNextEvent(mask, outEvent);
}

Boolean EventAvail(EventMask mask, EventRecord* outEvent)
{
    EventMask allowed = mask & UEventPump::AllowedMask(sEventPassLevel);
    PumpNested(sEventPassLevel);
    EventRecord e;
    if (allowed && FindEventForCaller(allowed, e, false)) {
        if (outEvent)
            *outEvent = e;
        return true;
    }
    if (outEvent)
        *outEvent = MakeNullEvent();
    return false;
}

void FlushEvents(EventMask whichMask, EventMask stopMask)
{
    EventPumpService::Get().Flush(whichMask, stopMask);
}

OSErr PostEvent(EventKind eventNum, UInt32 eventMsg)
{
    IEventPump& pump = EventPumpService::Get();
    EventRecord e{};
    e.what = eventNum;
    e.message = eventMsg;
    e.when = pump.Ticks();
    e.where = pump.GlobalMouse();
    e.modifiers = pump.Modifiers();
    pump.Post(e);
    return noErr;
}

Boolean Button() { return EventPumpService::Get().Button(); }

void GetGlobalMouse(Point* outWhere)
{
    if (outWhere)
        *outWhere = EventPumpService::Get().GlobalMouse();
}

Boolean UserCancelLeftQueued() { return sCancelLeftQueued; }

Boolean CheckEventQueueForUserCancel()
{
    sCancelLeftQueued = false;
    PumpNested(kEventPassNoInput);
    EventRecord cancel;
    // Finds a cancel behind ordinary keys too; those stay queued in order. At most one keystroke
    // goes per call.
    return TakeFirstFitting(IsUserCancelKey, cancel, true);
}
