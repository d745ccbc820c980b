/*
 * Gives the check box a third value, 2, and works out which value a click moves to.
 */
#include "SClass/MenuRelated/SCheckBox.h"

SCheckBox::SCheckBox(LStream* inStream) : LStdCheckBox(inStream)
{
    mClassID = class_ID;
    mMaxValue = 2;
}

SCheckBox::SCheckBox(const SPaneInfo& inPaneInfo, MessageT inMessage, SInt32 inValue, ConstStr255Param inTitle)
    : LStdCheckBox(inPaneInfo, inMessage, 0, inTitle)
{
    mClassID = class_ID;
    mMaxValue = 2;
    mValue = inValue < 0 ? 0 : (inValue > 2 ? 2 : inValue);
    ValueChanged();
}

void SCheckBox::HotSpotResult(ControlPartCode)
{
    // Noted before stepping on: 2 wraps to 0 now, and a later click at 1 reaches 2.
    if (mValue == 2) fHasBeenMixed = true;
    SInt32 next = mValue + 1;
    if (next > (fHasBeenMixed ? 2 : 1)) next = 0;
    SetValue(next);
}
