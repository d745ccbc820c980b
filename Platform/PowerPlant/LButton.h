#pragma once
// A button drawn as a picture: one small icon (Resources/icns/<id>.txt) at
// rest and another while it is pressed. A click broadcasts its message with
// the value, which stays as it is. Layout keys: icon (the resting icon) and
// pushed (the pressed one; default the resting one).
#include "Platform/PowerPlant/LControl.h"

class LButton : public LControl {
public:
    enum { class_ID = 'butn' };
    LButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ResIDT inNormalID, ResIDT inPushedID);
    explicit LButton(LStream* inStream);

    ResIDT GetNormalGraphicID() const { return mNormalID; }
    ResIDT GetPushedGraphicID() const { return mPushedID; }
    void SetGraphics(ResIDT inNormalID, ResIDT inPushedID);
    Boolean IsPushed() const { return mPushed; }

    Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers) override;
    void DoneTracking(ControlPartCode inHotSpot, Boolean inGoodTrack) override;

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void DrawSelf() override;
    // Plots the icon's art at the frame's top-left; nothing without art.
    virtual void DrawGraphic(ResIDT inGraphicID);

    ResIDT mNormalID = 0;
    ResIDT mPushedID = 0;
    Boolean mPushed = false;
};
