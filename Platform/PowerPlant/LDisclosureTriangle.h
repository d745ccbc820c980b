#pragma once
// A disclosure triangle: value 0 (pointing right, closed) or 1 (pointing
// down, open); a click flips it and broadcasts the value.
#include "Platform/PowerPlant/LControl.h"

class LDisclosureTriangle : public LControl {
public:
    enum { class_ID = 'dtri' };
    LDisclosureTriangle(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue);
    explicit LDisclosureTriangle(LStream* inStream);

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void ValueChanged() override;
    void CreateWidgetSelf() override;
};
