/*
 * Supports mouse interaction in three ways that share little beyond the event pump. While active,
 * the help caption idles, looks up the pane under the mouse and changes its text only when that
 * pane changes. The press monitor samples button, position and queued events when called, so it
 * knows only what its callers poll for. Its peeks leave events queued, while TrackMouseDown and
 * the destructor take them out. The arrows run their own loop until release, and the wait of one
 * tick per pass lets the pump deliver that release.
 */
#include "SClass/PanesAndViews/SMouseHelpers.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

namespace {

constexpr EventMask kMouseMonitorKeyMask = keyDownMask | keyUpMask | autoKeyMask;

// Only peeks: the false leaves the event queued, so whoever handles it later still finds it.
bool SMouseEventPending(EventMask inMask)
{
    EventRecord e;
    return EventPumpService::Get().FindEvent(inMask, e, false);
}

// One tick of the event loop's clock, letting the pump deliver input.
void SMouseWaitTick() { EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1); }

}  // namespace

// --- the help caption -------------------------------------------------------------------

SMousingHelper::SMousingHelper(LStream* inStream) : SCaption(inStream) { InitHelper(); }

SMousingHelper::SMousingHelper(const SPaneInfo& inPaneInfo, ResIDT inTextTraitsID)
    : SCaption(inPaneInfo, SStringSt("").PStr(), inTextTraitsID)
{
    InitHelper();
}

// Forgetting the last pane along with the text matters: otherwise the next SpendTime over the same
// pane would see no change and leave the caption empty.
void SMousingHelper::InitHelper()
{
    mLastPane = nullptr;
    SStringSt empty;
    SetText(empty);
}

void SMousingHelper::SetText(SString& inText) { SetDescriptor(inText); }

void SMousingHelper::ActivateSelf()
{
    StartIdling();
    SCaption::ActivateSelf();
}

// InitHelper runs here so that reactivation with the mouse still over the same pane shows its help
// again.
void SMousingHelper::DeactivateSelf()
{
    InitHelper();
    StopIdling();
    SCaption::DeactivateSelf();
}

void SMousingHelper::SpendTime(const EventRecord& inMacEvent)
{
    // A high-level event keeps its event ID in the where field, not a mouse position, so it must
    // not reach the window lookup.
    if (inMacEvent.what == kHighLevelEvent) return;
    SStringSt text;
    LPane* pane = nullptr;
    LWindow* window = LWindow::FindWindowAtGlobal(inMacEvent.where);
    if (IsActive() && window != nullptr) {
        Point port = inMacEvent.where;
        window->GlobalToPortPoint(port);
        if (window->PointIsInFrame(port.h, port.v)) {
            pane = window->FindDeepSubPaneContaining(port.h, port.v);
            // An inactive pane is asked about as ID 0, just like no pane. When GetPaneText
            // declines, the pane counts as none, so moving on between panes without help sets no
            // text again.
            long paneID = pane != nullptr && pane->IsActive() ? pane->GetPaneID() : 0;
            if (!GetPaneText(GetPaneID(), paneID, text)) pane = nullptr;
        }
    }
    if (pane != mLastPane) SetText(text);
    mLastPane = pane;
}

void SMousingHelper::DrawSelf()
{
    StPicTextState savedText;
    sPicGraph.PenNormal();
    Rect box;
    CalcLocalFrameRect(box);
    box.left = static_cast<SInt16>(box.left + 2);
    // The text box starts 2 pixels in and reaches 49 below the frame: a pane 100 wide and 16 high
    // lays its text out in 98 by 65.
    box.bottom = static_cast<SInt16>(box.bottom + 49);
    DrawCaptionText(box);
    sPicGraph.RGBForeColor(&kBlack);
}

// --- the press monitor ------------------------------------------------------------------

SMouseMonitor::SMouseMonitor(bool inDiscardMouseDown, bool inDiscardKeys)
    : mDiscardMouseDown(inDiscardMouseDown), mDiscardKeys(inDiscardKeys)
{
    GetGlobalMouse(&mStartPoint);
    mLastPoint = mStartPoint;
    mDownAtStart = Button();
    mLastDown = mDownAtStart;
    mStartTick = UEventPump::Ticks();
    mStartTick2 = mStartTick;
    mLastChangeTick = mStartTick;
}

// Makes a single FindEvent call with the combined mask, so at most one event is taken, not every
// key or click that piled up.
SMouseMonitor::~SMouseMonitor()
{
    EventMask mask = 0;
    if (mDiscardMouseDown) mask |= mDownMask;
    if (mDiscardKeys) mask |= kMouseMonitorKeyMask;
    if (mask == 0) return;
    EventRecord e;
    EventPumpService::Get().FindEvent(mask, e, true);
}

// Zero in mTicksToMove stands for not moved yet, so a move seen within the starting tick does not
// count and the next call looks again. Started at tick 100 and first seen elsewhere at 103, it
// stores 3 and keeps it, even if the mouse returns.
Boolean SMouseMonitor::EverMoved(long* outTicks)
{
    if (mTicksToMove == 0) {
        Point now;
        GetGlobalMouse(&now);
        if (now.h != mStartPoint.h || now.v != mStartPoint.v)
            mTicksToMove = static_cast<SInt32>(UEventPump::Ticks() - mStartTick);
        mLastPoint = now;
    }
    if (outTicks != nullptr) *outTicks = mTicksToMove;
    return mTicksToMove > 0;
}

// A queued mouse-up ends the press even if the button is down again by now. IsUp mirrors this, so
// both can be false at once, when a quick click is still waiting in the queue. The EverMoved call
// takes a position sample on each poll.
Boolean SMouseMonitor::IsDown()
{
    EverMoved();
    return Button() && !SMouseEventPending(mUpMask);
}

Boolean SMouseMonitor::IsUp()
{
    EverMoved();
    return !Button() && !SMouseEventPending(mDownMask);
}

Boolean SMouseMonitor::KeyEvent()
{
    EverMoved();
    return SMouseEventPending(kMouseMonitorKeyMask);
}

// Tests only for the opposite of the last known state. The elapsed time is read before the change
// tick is reset, so on a change it tells how long the old state lasted: down since 200 and found
// up at 212 gives 12, and a call at 215 then gives 3.
Boolean SMouseMonitor::ButtonChanged(long* outTicksSinceLastChange)
{
    bool changed = mLastDown ? IsUp() : IsDown();
    UInt32 now = UEventPump::Ticks();
    if (outTicksSinceLastChange != nullptr) *outTicksSinceLastChange = static_cast<long>(now - mLastChangeTick);
    if (changed) {
        mLastDown = !mLastDown;
        mLastChangeTick = now;
    }
    return changed;
}

UInt32 SMouseMonitor::ElapsedTicks() const { return UEventPump::Ticks() - mStartTick2; }

Boolean SMouseMonitor::DelayClick(const EventRecord& inMouseDown, long inTicks, bool inControlShortcut)
{
    if (!StillDown()) return false;
    long timeout = inTicks;
    const EventModifiers mods = inMouseDown.modifiers;
    if (inControlShortcut && (mods & controlKey) != 0 && (mods & (cmdKey | shiftKey | optionKey)) == 0)
        timeout = 1;
    // Held means: still down, not moved, until the time runs out. The
    // mouse-up stays queued for the caller.
    Point start;
    GetGlobalMouse(&start);
    UInt32 t0 = UEventPump::Ticks();
    for (;;) {
        // Release and movement are tested before the time, so a release noticed in the very pass
        // where the time runs out still counts as not held.
        if (!Button() || SMouseEventPending(mUpMask)) return false;
        Point now;
        GetGlobalMouse(&now);
        if (now.h != start.h || now.v != start.v) return false;
        // The unsigned difference stays right when the tick counter wraps past its 32 bits.
        if (static_cast<long>(UEventPump::Ticks() - t0) >= timeout) return true;
        SMouseWaitTick();
    }
}

Boolean SMouseMonitor::TrackMouseDown(unsigned short* outResult)
{
    Point start;
    GetGlobalMouse(&start);
    UInt32 t0 = UEventPump::Ticks();
    unsigned short result = kMouseTrackingTimedOut;
    for (;;) {
        EventRecord up;
        // FindEvent comes first so that a queued mouse-up is taken even when Button() already
        // reads up. A release without a queued event counts too.
        if (EventPumpService::Get().FindEvent(mUpMask, up, true) || !Button()) {
            result = kMouseTrackingMouseUp;
            break;
        }
        Point now;
        GetGlobalMouse(&now);
        if (now.h != start.h || now.v != start.v) {
            result = kMouseTrackingMouseDragged;
            break;
        }
        if (UEventPump::Ticks() - t0 >= 1) break;
        SMouseWaitTick();
    }
    if (outResult != nullptr) *outResult = result;
    return result != kMouseTrackingMouseUp;
}

// Without a view the result stays in global coordinates, and GetImagePosition then passes those
// on, merely widened to 32 bits.
Point SMouseMonitor::GetLocalPosition(LView* inView)
{
    StFocusState savedFocus;
    SFocus::FocusView(inView);
    Point where;
    GetGlobalMouse(&where);
    if (inView == nullptr) return where;
    inView->GlobalToPortPoint(where);
    inView->PortToLocalPoint(where);
    return where;
}

SPoint32 SMouseMonitor::GetImagePosition(LView* inView)
{
    Point local = GetLocalPosition(inView);
    SPoint32 image = {local.h, local.v};
    if (inView != nullptr) inView->LocalToImagePoint(local, image);
    return image;
}

// --- little arrows ----------------------------------------------------------------------

SLittleArrows::SLittleArrows(LStream* inStream) : LControl(inStream) { mClassID = class_ID; }

SLittleArrows::SLittleArrows(const SPaneInfo& inPaneInfo) : LControl(inPaneInfo, msg_Nothing, 0, 0, 0)
{
    mClassID = class_ID;
}

// Both messages carry a null parameter, and any other part broadcasts nothing.
void SLittleArrows::DoTrackAction(ControlPartCode inPart)
{
    if (inPart == kUpArrowPart)
        BroadcastMessage('Prev', nullptr);
    else if (inPart == kDownArrowPart)
        BroadcastMessage('Next', nullptr);
}

void SLittleArrows::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    Rect frame;
    CalcLocalFrameRect(frame);
    SInt16 middle = static_cast<SInt16>((frame.top + frame.bottom) / 2);
    // The half is chosen once, at the press; sliding to the other arrow does not switch direction.
    // With a frame from 0 to 22 the middle is 11, so 10 steps up and 11 steps down.
    ControlPartCode part = inMouseDown.whereLocal.v < middle ? kUpArrowPart : kDownArrowPart;
    // A step now, then one every few ticks while the arrow is held.
    DoTrackAction(part);
    UInt32 last = UEventPump::Ticks();
    while (StillDown()) {
        if (UEventPump::Ticks() - last >= 6) {
            DoTrackAction(part);
            // Timed from the end of the step, so a slow listener delays the next step instead of
            // causing a burst of overdue ones.
            last = UEventPump::Ticks();
        }
        SMouseWaitTick();
    }
}

void SLittleArrows::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(IsEnabled() ? &kBlack : &kGray7);
    sPicGraph.FrameRect(&frame);
    SInt16 middle = static_cast<SInt16>((frame.top + frame.bottom) / 2);
    sPicGraph.MoveTo(frame.left, middle);
    // LineTo also paints its end point, hence the 1 less to stay inside the frame.
    sPicGraph.LineTo(static_cast<SInt16>(frame.right - 1), middle);
    SInt16 cx = static_cast<SInt16>((frame.left + frame.right) / 2);
    // Each arrow is three lines, 1, 3 and 5 pixels wide, growing away from its tip. For a frame
    // from 0 to 22 the up arrow takes rows 4, 5, 6 and the down arrow 17, 16, 15.
    for (SInt16 i = 0; i < 3; ++i) {
        SInt16 up = static_cast<SInt16>((frame.top + middle) / 2 - 1 + i);
        SInt16 down = static_cast<SInt16>((middle + frame.bottom) / 2 + 1 - i);
        sPicGraph.MoveTo(static_cast<SInt16>(cx - i), up);
        sPicGraph.LineTo(static_cast<SInt16>(cx + i), up);
        sPicGraph.MoveTo(static_cast<SInt16>(cx - i), down);
        sPicGraph.LineTo(static_cast<SInt16>(cx + i), down);
    }
}
