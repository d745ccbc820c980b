/*
 * Keeps a value inside its range and tells listeners when it changes. A click passes from
 * ClickSelf through finding and tracking a part to HotSpotResult, which subclasses override to set
 * a new value; SetValue then updates the widget and broadcasts.
 */
#include "Platform/PowerPlant/LControl.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/PPQt.h"

LControl::LControl() { mClassID = class_ID; }

LControl::LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMin,
                   SInt32 inMax)
    : LPane(inPaneInfo), mValue(inValue), mMinValue(inMin), mMaxValue(inMax), mValueMessage(inValueMessage)
{
    mClassID = class_ID;
}

LControl::LControl(LStream* inStream) : LPane(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mMinValue = obj.GetNumber("min", 0);
    mMaxValue = obj.GetNumber("max", mMinValue);
    mValue = obj.GetNumber("value", mMinValue);
    // The message is the pane ID unless the layout names one.
    mValueMessage = obj.GetNumber("message", mPaneID);
}

LControl::~LControl() = default;

void LControl::SetValue(SInt32 inValue)
{
    if (inValue < mMinValue) inValue = mMinValue;
    if (inValue > mMaxValue) inValue = mMaxValue;
    // Compared after pinning: in a range of 0 to 10 with the value at 10, asking for 15 changes
    // and broadcasts nothing.
    if (inValue == mValue) return;
    mValue = inValue;
    ValueChanged();
    Refresh();
    BroadcastValueMessage();
}

void LControl::SetMinValue(SInt32 inMin)
{
    mMinValue = inMin;
    // The other end moves first because SetValue pins to both. With 0 to 5 and a value of 3, a
    // minimum of 8 gives 8 to 8 and a value of 8.
    if (mMaxValue < inMin) mMaxValue = inMin;
    if (mValue < inMin) SetValue(inMin);
}

void LControl::SetMaxValue(SInt32 inMax)
{
    mMaxValue = inMax;
    if (mMinValue > inMax) mMinValue = inMax;
    if (mValue > inMax) SetValue(inMax);
}

void LControl::SetItemRange(SInt32 inCount)
{
    // Three items give 1 to 3, none gives 0 to 0. The value is set directly, so nothing is
    // broadcast.
    mMinValue = inCount > 0 ? 1 : 0;
    mMaxValue = inCount;
    if (mValue < mMinValue) mValue = mMinValue;
    if (mValue > mMaxValue) mValue = mMaxValue;
}

void LControl::BroadcastValueMessage()
{
    if (mValueMessage == msg_Nothing) return;
    SInt32 value = mValue;
    BroadcastMessage(mValueMessage, &value);
}

void LControl::SimulateHotSpotClick(ControlPartCode inHotSpot)
{
    if (inHotSpot == kControlNoPart || !IsEnabled()) return;
    HotSpotResult(inHotSpot);
}

void LControl::HotSpotResult(ControlPartCode) {}

ControlPartCode LControl::FindHotSpot(Point) const { return kControlButtonPart; }

// The widget tracks the mouse itself; a control with more to track (a menu)
// overrides this.
Boolean LControl::TrackHotSpot(ControlPartCode, Point, SInt16) { return true; }

void LControl::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (!IsEnabled()) return;
    ControlPartCode part = FindHotSpot(inMouseDown.whereLocal);
    if (part == kControlNoPart) return;
    Boolean inside = TrackHotSpot(part, inMouseDown.whereLocal, static_cast<SInt16>(inMouseDown.macEvent.modifiers));
    // Called for a release outside the part too, so an override can end what tracking began.
    DoneTracking(part, inside);
    if (inside) HotSpotResult(part);
}

void LControl::EnableSelf() { ApplyStatesToWidget(); }

void LControl::DisableSelf() { ApplyStatesToWidget(); }
