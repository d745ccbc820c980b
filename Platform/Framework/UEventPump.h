#pragma once
// The event pump: the one primitive through which the main thread takes
// events. Passes nest (an event handled inside a long computation may start
// another pass) and each has a level: no input (the platform may repaint and
// run timers, but no mouse or key event is taken), restricted (mouse, update,
// high-level and system events only) or full. A nested pass never gets more
// than the pass around it. The GUI layer installs a pump over Qt; the
// headless pump below is the default and what tests drive.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

typedef UInt16 EventMask;

enum : EventKind {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    osEvt = 15,
    kHighLevelEvent = 23,
};

enum : EventMask {
    mDownMask = 0x0002,
    mUpMask = 0x0004,
    keyDownMask = 0x0008,
    keyUpMask = 0x0010,
    autoKeyMask = 0x0020,
    updateMask = 0x0040,
    diskMask = 0x0080,
    activMask = 0x0100,
    highLevelEventMask = 0x0400,
    osMask = 0x8000,
    everyEvent = 0xFFFF,
};

enum : EventModifiers {
    activeFlag = 0x0001,
    btnState = 0x0080,
    cmdKey = 0x0100,   // Ctrl on this platform
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,  // Alt
    controlKey = 0x1000,
};

// The message of a mouse-down from the secondary (right) button, the
// context click; other mouse-downs carry 0.
constexpr UInt32 kSecondaryClickMessage = 2;
inline bool IsSecondaryClick(const EventRecord& e) { return e.what == mouseDown && e.message == kSecondaryClickMessage; }

constexpr UInt32 charCodeMask = 0x000000FF;
constexpr UInt32 keyCodeMask = 0x0000FF00;
constexpr UInt8 kEscapeCharCode = 0x1B;
constexpr UInt8 kHelpCharCode = 0x05;  // F1

enum EventPassLevel : UInt8 {
    kEventPassNoInput = 0,
    kEventPassRestricted = 1,
    kEventPassFull = 2,
};

// The kinds a restricted pass takes: mouse-down, mouse-up, update,
// high-level and system events.
constexpr EventMask kRestrictedEventMask = 0x8446;

class IEventPump {
public:
    virtual ~IEventPump() = default;

    // Lets the platform deliver what it holds without waiting (window system,
    // timers); input that arrives becomes queued events unless level is no
    // input.
    virtual void Pump(EventPassLevel level) = 0;
    // Waits at most ticks (1/60 s) for something to arrive, then pumps.
    virtual void Wait(EventPassLevel level, UInt32 ticks) = 0;
    // The oldest queued event whose kind is in mask; removed when remove.
    virtual bool FindEvent(EventMask mask, EventRecord& outEvent, bool remove) = 0;
    virtual void Post(const EventRecord& event) = 0;
    // Removes queued events of mask up to the first one of stopMask.
    virtual void Flush(EventMask mask, EventMask stopMask) = 0;

    virtual bool Button() = 0;
    virtual Point GlobalMouse() = 0;
    virtual EventModifiers Modifiers() = 0;
    // Ticks (1/60 s) of the clock that paces the event loop.
    virtual UInt32 Ticks() = 0;
};
using EventPumpService = ServiceSlot<IEventPump>;

// The pump without a window system: an event queue that tests fill, an
// input state they set, and the steady TickCount unless a test fixes the
// ticks.
class HeadlessEventPump : public IEventPump {
public:
    void Pump(EventPassLevel level) override;
    void Wait(EventPassLevel level, UInt32 ticks) override;
    bool FindEvent(EventMask mask, EventRecord& outEvent, bool remove) override;
    void Post(const EventRecord& event) override;
    void Flush(EventMask mask, EventMask stopMask) override;
    bool Button() override { return button; }
    Point GlobalMouse() override { return mouse; }
    EventModifiers Modifiers() override { return modifiers; }
    UInt32 Ticks() override;

    // Test controls.
    void PostKey(UInt8 charCode, EventModifiers mods = 0);
    void PostMouse(EventKind what, Point where);
    // Back to an empty queue and a hand at rest; a pump over a window system
    // also drops what that system still held from before.
    virtual void Reset();
    // Ticks() answers this value while it is set, else TickCount().
    void FixTicks(UInt32 ticks) { fixedTicks = ticks; ticksFixed = true; }
    void AdvanceTicks(UInt32 delta) { fixedTicks += delta; }
    void ReleaseTicks() { ticksFixed = false; }

    std::deque<EventRecord> queue;
    bool button = false;
    Point mouse = {0, 0};
    EventModifiers modifiers = 0;
    UInt32 fixedTicks = 0;
    bool ticksFixed = false;
    SInt32 pumpCount[3] = {0, 0, 0};  // Pump calls per level
    // Called at every pump: a test's script moves the mouse, lets the
    // button go, posts events...
    std::function<void(HeadlessEventPump&)> onPump;

    // A person's hand for tracking loops: each pump takes the next step (the
    // mouse, the button); letting the button go posts the mouse-up.
    struct HandStep {
        Point mouse;
        bool button;
    };
    void PlayHand(std::vector<HandStep> steps);
};

// Passes, in the toolbox's terms. The level of the innermost open pass
// limits every call below; outside any pass the level is full.
class UEventPump {
public:
    static EventPassLevel CurrentLevel();
    static SInt32 PassDepth();
    // The kinds a pass of that level may take.
    static EventMask AllowedMask(EventPassLevel level);
    static UInt32 Ticks() { return EventPumpService::Get().Ticks(); }
    static EventModifiers Modifiers() { return EventPumpService::Get().Modifiers(); }
};

// A nested pass, open for its scope; it pumps once when it opens. Passes
// keep the interface alive while a long computation runs, which looks for
// the user's cancel between its steps: the pass's own loop never takes a
// cancel keystroke (CheckEventQueueForUserCancel) as an ordinary key, it
// stays queued for the computation's next look, whenever it came. Loops run
// by what the pass delivers (a handler's dialog) take it as a key.
class StEventPass {
public:
    explicit StEventPass(EventPassLevel level);
    ~StEventPass();
    StEventPass(const StEventPass&) = delete;
    StEventPass& operator=(const StEventPass&) = delete;
    EventPassLevel Level() const { return mLevel; }

private:
    EventPassLevel mLevel;
    EventPassLevel mSavedLevel;
    SInt32 mSavedOwnLoop;
};

// An event taken from the queue is being handled for the scope (the
// dispatcher opens one per event, and around its idle and repeater time):
// loops run meanwhile are not the loop of the pass around them.
class StHandlingEvent {
public:
    StHandlingEvent();
    ~StHandlingEvent();
    StHandlingEvent(const StHandlingEvent&) = delete;
    StHandlingEvent& operator=(const StHandlingEvent&) = delete;
};

// Takes (removes) the oldest event of mask allowed at the current level;
// false and a null event when there is none.
Boolean GetNextEvent(EventMask mask, EventRecord* outEvent);
// As GetNextEvent, waiting at most sleepTicks for one to arrive.
Boolean WaitNextEvent(EventMask mask, EventRecord* outEvent, UInt32 sleepTicks);
// Whether an event of mask is waiting (it stays queued).
Boolean EventAvail(EventMask mask, EventRecord* outEvent);
void FlushEvents(EventMask whichMask, EventMask stopMask);
OSErr PostEvent(EventKind eventNum, UInt32 eventMsg);
Boolean Button();
void GetGlobalMouse(Point* outWhere);

// Whether the queue holds the user's cancel (Ctrl+. or Esc, as a key-down or
// auto-key); the keystroke found is removed. One that came while a pass ran
// is still there (StEventPass).
Boolean CheckEventQueueForUserCancel();
// Whether a pass's own loop has seen the user's cancel and left it queued
// since the last CheckEventQueueForUserCancel: cheap, so a computation that
// looks for the cancel only now and then can look at once.
Boolean UserCancelLeftQueued();
