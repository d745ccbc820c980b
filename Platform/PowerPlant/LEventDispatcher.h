#pragma once
// Takes events from the pump and sends them where they go: mouse-downs to
// the window under them, keys to the target commander, idle time to the
// periodicals.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/PP_Types.h"

class LEventDispatcher {
public:
    // One pass: waits at most inSleepTicks for an event allowed at the
    // current level, dispatches it (or gives idle time); answers whether an
    // event was handled.
    static Boolean ProcessNextEvent(UInt32 inSleepTicks = 0);
    static void DispatchEvent(const EventRecord& inMacEvent);
    static void EventMouseDown(const EventRecord& inMacEvent);
    static void EventKeyDown(const EventRecord& inMacEvent);
    // The pointer moved over inWindow (the event at its global point, the
    // button up): the window's pane under it sets the cursor; a window
    // behind a modal dialog gets the arrow. The pump calls it only while
    // ProcessNextEvent waits in a full pass, so that tracking loops and
    // long work keep the cursor they set.
    static void AdjustCursor(class LWindow* inWindow, const EventRecord& inMacEvent);
    // Whether a pointer move now goes to AdjustCursor.
    static Boolean TakesPointerMoves();
    static void UseIdleTime(const EventRecord& inMacEvent);
    // Whether the person is in the middle of something that a window opening
    // by itself would interrupt: a button held, a pass nested in some work,
    // a dialog, alert or menu open, or a text field taking keys.
    static Boolean PersonIsBusy();
};

// Installs the pump over Qt (making the application object when there is
// none yet); tests then drive it with real widget events or queued records.
void InstallQtEventPump();
// Makes the application object when there is none (offscreen in tests).
void EnsureQtApplication();

// Held while a widget's handler runs a command (a menu item chosen): a pass
// nested in it leaves the widgets of windows closed meanwhile alone, as the
// handler's widget may be among them; the outermost pass deletes them.
class StWidgetHandlerRunning {
public:
    StWidgetHandlerRunning();
    ~StWidgetHandlerRunning();
    StWidgetHandlerRunning(const StWidgetHandlerRunning&) = delete;
    StWidgetHandlerRunning& operator=(const StWidgetHandlerRunning&) = delete;
};

// Test input: a real press and release posted to the pane's widget (the
// next pass that admits mouse events delivers them), or a click event
// record queued at the centre of the pane.
Boolean InjectWidgetClick(class LPane* inPane);
// A real right-button press and release at a point of the pane's widget.
Boolean InjectRightClick(class LPane* inPane, SInt16 inH, SInt16 inV);
// A real press and release of the left button (or, inSecondary, the right
// one) at a point of the pane's widget, with the keys of inModifiers held
// (cmdKey is the keyboard's Control key, controlKey its Meta key).
Boolean InjectPaneClick(class LPane* inPane, SInt16 inH, SInt16 inV, Boolean inSecondary, EventModifiers inModifiers);
void PostClickAt(class LPane* inPane);
// A real pointer move, the button up, to port point (inH, inV) of the
// window (or, inEntering, the pointer coming into the window there): sent to
// the widget under it (as the window system would), it is delivered by a
// pass that takes input.
Boolean InjectMouseMove(class LWindow* inWindow, SInt16 inH, SInt16 inV, Boolean inEntering = false);
// A real key press for the window's widget (the Mac Roman character, with
// cmdKey, shiftKey, optionKey modifiers); delivered by a pass that takes
// input, it becomes a key event of the queue.
Boolean InjectKeyPress(class LWindow* inWindow, UInt8 inCharCode, EventModifiers inModifiers);
// A real wheel turn over the window: notches on axis 0 (horizontal) or 1
// (vertical), positive away from the person; delivered by a pass that takes
// input.
Boolean InjectWheel(class LWindow* inWindow, SInt16 inAxis, SInt32 inNotches);
