#pragma once
// Controls: panes with a value in a range that broadcast their message when
// the user changes them. Each is a real widget.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LPane.h"

class LControl : public LPane, public LBroadcaster {
public:
    enum { class_ID = 'cntl' };

    LControl();
    LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMin,
             SInt32 inMax);
    explicit LControl(LStream* inStream);
    ~LControl() override;

    SInt32 GetValue() const override { return mValue; }
    // Pins to min..max; a change broadcasts the value message with the
    // value as parameter.
    void SetValue(SInt32 inValue) override;
    SInt32 GetMinValue() const { return mMinValue; }
    SInt32 GetMaxValue() const { return mMaxValue; }
    virtual void SetMinValue(SInt32 inMin);
    virtual void SetMaxValue(SInt32 inMax);
    MessageT GetValueMessage() const { return mValueMessage; }
    void SetValueMessage(MessageT inMessage) { mValueMessage = inMessage; }

    // What a click on a part does (without the mouse tracking).
    virtual void SimulateHotSpotClick(ControlPartCode inHotSpot);
    virtual void BroadcastValueMessage();

    // A click as the user makes it: find the part, track it, and when the
    // mouse went up inside, the part's result.
    virtual ControlPartCode FindHotSpot(Point inPoint) const;
    virtual Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers);
    virtual void DoneTracking(ControlPartCode /*inHotSpot*/, Boolean /*inGoodTrack*/) {}

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    virtual void HotSpotResult(ControlPartCode inHotSpot);
    virtual void ValueChanged() {}  // keeps the widget in step
    // A value that chooses one of inCount items (from 1; 0 with none): the
    // range, and the value pinned into it quietly.
    void SetItemRange(SInt32 inCount);
    void EnableSelf() override;
    void DisableSelf() override;

    SInt32 mValue = 0;
    SInt32 mMinValue = 0;
    SInt32 mMaxValue = 0;
    MessageT mValueMessage = msg_Nothing;
};
