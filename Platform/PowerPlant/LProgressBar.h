#pragma once
// A progress bar: determinate (value in min..max) or indeterminate (the
// barber pole). It shows progress and takes no clicks.
#include "Platform/PowerPlant/LControl.h"

class LProgressBar : public LControl {
public:
    enum { class_ID = 'pbar' };
    LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMin, SInt32 inMax,
                 Boolean inIndeterminate);
    explicit LProgressBar(LStream* inStream);

    // inStartNow: the pole moves at once (it always does here).
    void SetIndeterminateFlag(Boolean inIndeterminate, Boolean inStartNow = true);
    Boolean IsIndeterminate() const { return mIndeterminate; }
    void SetMinValue(SInt32 inMin) override;
    void SetMaxValue(SInt32 inMax) override;
    // Set: a new value reaches the screen only through DrawValueNow (a bar
    // moved per task whose owner draws at the screen's pace); GetValue is
    // always the value set.
    void SetDrawValueLater(bool inLater);
    // Hands the value set to the next drawing of the window.
    void DrawValueNow();

protected:
    void ClickSelf(const SMouseDownEvent&) override {}
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void SyncWidget();
    Boolean mIndeterminate = false;
    bool mDrawValueLater = false;
    bool mValueNotDrawn = false;
};
