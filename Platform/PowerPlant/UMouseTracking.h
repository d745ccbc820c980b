#pragma once
// Mouse and key polling for tracking loops, on the event pump: the button,
// the mouse in the current port's local coordinates, moves away from a
// click, the key map and the modifier keys. Each poll runs a pass of the
// pump, so that tests drive it through the headless pump's input state.
#include "Platform/Framework/UEventPump.h"
#include "Platform/QuickDraw/Quickdraw.h"

typedef UInt32 KeyMap[4];
typedef UInt16 MouseTrackingResult;
enum : MouseTrackingResult {
    kMouseTrackingMouseDown = 1,
    kMouseTrackingMouseUp = 2,
    kMouseTrackingMouseExited = 3,
    kMouseTrackingMouseEntered = 4,
    kMouseTrackingMouseDragged = 5,
    kMouseTrackingKeyModifiersChanged = 6,
    kMouseTrackingUserCancelled = 7,
    kMouseTrackingTimedOut = 8,
    kMouseTrackingMouseMoved = 9,
};

// Virtual key codes of the modifier keys in the key map.
enum : UInt16 {
    kVK_Command = 0x37,
    kVK_Shift = 0x38,
    kVK_CapsLock = 0x39,
    kVK_Option = 0x3A,
    kVK_Control = 0x3B,
};

// The longest time in ticks between two clicks of a double click.
UInt32 GetDblTime();

// Whether the button is still down since the last mouse-down (no mouse-up
// waiting in the queue).
Boolean StillDown();
// Waits for the button to go up; false when it already was (a queued
// mouse-up is taken).
Boolean WaitMouseUp();
// The mouse in the current port's local coordinates.
void GetMouse(Point* outMouseLoc);
// Waits while the button is down for the mouse to move more than a few
// pixels from inInitialGlobal: true when it moved, false when the button
// went up first.
Boolean WaitMouseMoved(Point inInitialGlobal);
// Clicks in a series: a mouse-down within GetDblTime() ticks of the last one,
// on the same target and within kDoubleClickSlop pixels of it, counts one
// more; any other starts a new series at 1. Asked again about the same event
// (same time and place), a counter answers the same count. Reset ends the
// series, so that the next click counts 1.
constexpr SInt16 kDoubleClickSlop = 4;
class UClickCounter {
public:
    SInt16 Count(UInt32 inWhen, Point inWhere, const void* inTarget = nullptr);
    SInt16 Count(const EventRecord& inMouseDown, const void* inTarget = nullptr)
    {
        return Count(inMouseDown.when, inMouseDown.where, inTarget);
    }
    void Reset() { mCount = 0; }

private:
    SInt16 mCount = 0;
    UInt32 mWhen = 0;
    Point mWhere = {0, 0};
    const void* mTarget = nullptr;
};
// The application's one counter, for panes that keep no series of their own.
SInt16 ClickCountOf(const EventRecord& inMouseDown, const void* inTarget = nullptr);
// The key map: the modifier keys held (bits by virtual key code).
void GetKeys(KeyMap outKeys);
Boolean IsKeyDownInMap(const KeyMap inKeys, UInt16 inKeyCode);
EventModifiers GetCurrentKeyModifiers();
Boolean OptionKeyIsDown();
Boolean CommandKeyIsDown();
Boolean ShiftKeyIsDown();
Boolean ControlKeyIsDown();

class UMouseTracking {
public:
    // Waits until the mouse moves or the button goes up, then answers the
    // mouse in inPort's local coordinates (the current port when null) and
    // what happened: kMouseTrackingMouseDragged or kMouseTrackingMouseUp.
    // The pending mouse-up is taken from the queue.
    static void TrackMouseDown(GrafPtr inPort, Point& outPoint, MouseTrackingResult& outResult);
    // As above, giving up after inTimeoutTicks with kMouseTrackingTimedOut.
    static void TrackMouseDownWithTimeout(GrafPtr inPort, UInt32 inTimeoutTicks, Point& outPoint,
                                          MouseTrackingResult& outResult);
};
