#include "Platform/PowerPlant/UMouseTracking.h"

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

Boolean StillDown()
{
    Poll();
    return Button() && !MouseUpWaiting();
}

Boolean WaitMouseUp()
{
    Poll();
    if (TakeMouseUp()) return false;
    return Button();
}

void GetMouse(Point* outMouseLoc)
{
    if (outMouseLoc == nullptr) return;
    Poll();
    *outMouseLoc = LocalMouse(nullptr);
}

SInt16 ClickCountOf(const EventRecord& inMouseDown)
{
    static EventRecord sLast{};
    static SInt16 sCount = 0;
    if (sCount > 0 && inMouseDown.when == sLast.when && inMouseDown.where.h == sLast.where.h &&
        inMouseDown.where.v == sLast.where.v)
        return sCount;
    const bool follows = sCount > 0 && inMouseDown.when - sLast.when <= kDoubleClickTicks &&
                         std::abs(inMouseDown.where.h - sLast.where.h) <= kDragSlop &&
                         std::abs(inMouseDown.where.v - sLast.where.v) <= kDragSlop;
    sCount = follows ? static_cast<SInt16>(sCount + 1) : SInt16{1};
    sLast = inMouseDown;
    return sCount;
}

Boolean WaitMouseMoved(Point inInitialGlobal)
{
    for (;;) {
        Poll();
        // A release seen in the same look wins: a click is never taken for a drag.
        if (!Button() || MouseUpWaiting()) return false;
        Point now;
        GetGlobalMouse(&now);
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
        if (TakeMouseUp() || !Button()) {
            outResult = kMouseTrackingMouseUp;
            break;
        }
        if (now.h != start.h || now.v != start.v) {
            outResult = kMouseTrackingMouseDragged;
            break;
        }
        if (inTimeoutTicks != 0 && pump.Ticks() - began >= inTimeoutTicks) {
            outResult = kMouseTrackingTimedOut;
            break;
        }
        pump.Wait(UEventPump::CurrentLevel(), 1);
    }
    outPoint = LocalMouse(inPort);
}
