#pragma once
// A check box whose clicks cycle through the mixed state (2) once the box
// has shown it: 0, 1, 0 for an ordinary box; 0, 1, 2, 0 after a mix.
#include "Platform/PowerPlant/LStdControl.h"

class SCheckBox : public LStdCheckBox {
public:
    enum { class_ID = 'Schk' };
    explicit SCheckBox(LStream* inStream);
    SCheckBox(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue, ConstStr255Param inTitle);
    bool HasBeenMixed() const { return fHasBeenMixed; }

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;

private:
    bool fHasBeenMixed = false;
};
