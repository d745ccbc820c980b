/*
 * Polls the mouse and the modifier keys for loops that track a press. Poll runs one pass of the
 * event pump; after it the code asks whether the button is down, where the mouse is and whether a
 * mouse-up waits in the queue. The tracking loops look for a release before they look at movement.
 * StillDown and WaitMouseMoved leave a queued mouse-up in place, while WaitMouseUp and
 * TrackMouseDownWithTimeout take it out.
 */
#include "Platform/PowerPlant/UMouseTracking.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cstdlib>

namespace {

// Moves this far (either way) from the click count as a drag.
constexpr SInt16 kDragSlop = 3;

// One look at the input: a pass of the pump at the current level.
void Poll() { EventPumpService::Get().Pump(UEventPump::CurrentLevel()); }

Boolean TakeMouseUp()
{
    EventRecord e;
    return EventPumpService::Get().FindEvent(mUpMask, e, true);
}

Boolean MouseUpWaiting()
{
    EventRecord e;
    return EventPumpService::Get().FindEvent(mUpMask, e, false);
}

Point LocalMouse(GrafPtr inPort)
{
    // GlobalToLocal works in the current port, so inPort is made current for the conversion and
    // the old port is put back. With no port at all the point stays global.
    Point where;
    GetGlobalMouse(&where);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (inPort != nullptr) SetPort(inPort);
    if (saved != nullptr || inPort != nullptr) GlobalToLocal(&where);
    if (inPort != nullptr) SetPort(saved);
    return where;
}

}  // namespace

UInt32 GetDblTime()
{
    // The desktop's interval where there is a screen; half a second without.
    if (QGuiApplication::instance() == nullptr) return 30;
    const int ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Milliseconds become sixtieths of a second, rounded up: 410 ms gives 25599 / 1000 = 25.
    return ms > 0 ? static_cast<UInt32>((ms * 60 + 999) / 1000) : 30;
}

Boolean StillDown()
{
    Poll();
    return Button() && !MouseUpWaiting();
}

Boolean WaitMouseUp()
{
    Poll();
    // A queued mouse-up means the press is over, even if the button is down again by now.
    if (TakeMouseUp()) return false;
    return Button();
}

void GetMouse(Point* outMouseLoc)
{
    if (outMouseLoc == nullptr) return;
    Poll();
    *outMouseLoc = LocalMouse(nullptr);
}

SInt16 UClickCounter::Count(UInt32 inWhen, Point inWhere, const void* inTarget)
{
    const bool sameTarget = mCount > 0 && inTarget == mTarget;
    if (sameTarget && inWhen == mWhen && inWhere.h == mWhere.h && inWhere.v == mWhere.v) return mCount;
    // Measured from the last click, not the first: with a limit of 30, clicks at ticks 100, 125
    // and 150 on one spot count 1, 2 and 3. The unsigned difference also holds when the tick count
    // wraps.
    const bool follows = sameTarget && inWhen - mWhen <= GetDblTime() &&
                         std::abs(inWhere.h - mWhere.h) <= kDoubleClickSlop &&
                         std::abs(inWhere.v - mWhere.v) <= kDoubleClickSlop;
    mCount = follows ? static_cast<SInt16>(mCount + 1) : SInt16{1};
    mWhen = inWhen;
    mWhere = inWhere;
    mTarget = inTarget;
    return mCount;
}

SInt16 ClickCountOf(const EventRecord& inMouseDown, const void* inTarget)
{
    static UClickCounter sClicks;
    return sClicks.Count(inMouseDown, inTarget);
}

Boolean WaitMouseMoved(Point inInitialGlobal)
{
    for (;;) {
        Poll();
        // A release seen in the same look wins: a click is never taken for a drag.
        if (!Button() || MouseUpWaiting()) return false;
        Point now;
        GetGlobalMouse(&now);
        // Three pixels still make a click; four on either axis make a drag.
        if (std::abs(now.h - inInitialGlobal.h) > kDragSlop || std::abs(now.v - inInitialGlobal.v) > kDragSlop)
            return true;
        EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1);
    }
}

EventModifiers GetCurrentKeyModifiers()
{
    EventModifiers mods = UEventPump::Modifiers();
    if (Button()) mods |= btnState;
    return mods;
}

void GetKeys(KeyMap outKeys)
{
    outKeys[0] = outKeys[1] = outKeys[2] = outKeys[3] = 0;
    EventModifiers mods = UEventPump::Modifiers();
    auto set = [&](UInt16 code) {
        // Byte code/8, bit code%8 of the map as it lies in memory.
        auto* bytes = reinterpret_cast<UInt8*>(outKeys);
        // kVK_Option is 58 and so lands in byte 7, bit 2. IsKeyDownInMap reads the same layout.
        bytes[code / 8] |= static_cast<UInt8>(1u << (code % 8));
    };
    if (mods & cmdKey) set(kVK_Command);
    if (mods & shiftKey) set(kVK_Shift);
    if (mods & alphaLock) set(kVK_CapsLock);
    if (mods & optionKey) set(kVK_Option);
    if (mods & controlKey) set(kVK_Control);
}

Boolean IsKeyDownInMap(const KeyMap inKeys, UInt16 inKeyCode)
{
    // The four 32-bit words hold 128 keys; a larger code would read past them.
    if (inKeyCode >= 128) return false;
    const auto* bytes = reinterpret_cast<const UInt8*>(inKeys);
    return (bytes[inKeyCode / 8] >> (inKeyCode % 8)) & 1;
}

Boolean OptionKeyIsDown() { return (UEventPump::Modifiers() & optionKey) != 0; }
Boolean CommandKeyIsDown() { return (UEventPump::Modifiers() & cmdKey) != 0; }
Boolean ShiftKeyIsDown() { return (UEventPump::Modifiers() & shiftKey) != 0; }
Boolean ControlKeyIsDown() { return (UEventPump::Modifiers() & controlKey) != 0; }

void UMouseTracking::TrackMouseDown(GrafPtr inPort, Point& outPoint, MouseTrackingResult& outResult)
{
    TrackMouseDownWithTimeout(inPort, 0, outPoint, outResult);
}

void UMouseTracking::TrackMouseDownWithTimeout(GrafPtr inPort, UInt32 inTimeoutTicks, Point& outPoint,
                                               MouseTrackingResult& outResult)
{
    IEventPump& pump = EventPumpService::Get();
    Point start;
    GetGlobalMouse(&start);
    UInt32 began = pump.Ticks();
    for (;;) {
        Poll();
        Point now;
        GetGlobalMouse(&now);
        // The Button test covers a release whose mouse-up is no longer in the queue.
        if (TakeMouseUp() || !Button()) {
            outResult = kMouseTrackingMouseUp;
            break;
        }
        // Unlike in WaitMouseMoved, a single pixel counts here.
        if (now.h != start.h || now.v != start.v) {
            outResult = kMouseTrackingMouseDragged;
            break;
        }
        // Zero means no limit, which is how TrackMouseDown calls this.
        if (inTimeoutTicks != 0 && pump.Ticks() - began >= inTimeoutTicks) {
            outResult = kMouseTrackingTimedOut;
            break;
        }
        pump.Wait(UEventPump::CurrentLevel(), 1);
    }
    outPoint = LocalMouse(inPort);
}
