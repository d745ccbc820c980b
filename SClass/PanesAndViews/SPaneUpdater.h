#pragma once
// Live value displays: a provider hands out a text or a fraction for a pane,
// an updater polls it from the event loop, and a caption and a bar gauge
// show what it hands out, redrawing only when it changed.
#include "Platform/Framework/LPeriodical.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SString.h"

class SPaneValueProvider {
public:
    virtual ~SPaneValueProvider() = default;
    // where: the mouse in global coordinates at the poll.
    virtual void GetCaptionValue(long inPaneID, SString& outText, Point inWhere);
    virtual void GetThermValue(long inPaneID, float& outValue, RGBColor& ioColor, Point inWhere);
};

class SPaneUpdater : public LPeriodical {
public:
    SPaneUpdater() = default;

    virtual void ActivateUpdater() { Start(); }
    virtual void DeactivateUpdater();
    virtual void SetProvider(SPaneValueProvider* inProvider) { mProvider = inProvider; }
    virtual void SetAlwaysOn(bool inAlwaysOn) { mAlwaysOn = inAlwaysOn; }
    // Restarts the updater as a repeater (every pass of the event loop) or
    // an idler (idle time only).
    virtual void SetRepeater(bool inRepeater);
    virtual void SetIdler(bool inIdler) { SetRepeater(!inIdler); }
    virtual void SetBackgroundColor(RGBColor& inColor);
    virtual void SetForegroundColor(RGBColor& inColor);
    virtual void Start();
    virtual void Stop();
    // Asks the provider; answers whether the display changed.
    virtual Boolean UpdateValue(Point inWhere, bool inDrawNow) = 0;
    void SpendTime(const EventRecord& inMacEvent) override;

    SPaneValueProvider* GetProvider() const { return mProvider; }
    bool IsAlwaysOn() const { return mAlwaysOn; }
    bool IsRepeater() const { return mRepeater; }

protected:
    bool mAlwaysOn = false;
    bool mRepeater = false;
    SPaneValueProvider* mProvider = nullptr;
    RGBColor mBackColor = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor mForeColor = {0, 0, 0};
    bool mUseOwnColors = false;
};

// A caption whose text comes from the provider.
class SCaptionValueDisplayer : public SCaption, public SPaneUpdater {
public:
    enum { class_ID = 'SCVD' };
    explicit SCaptionValueDisplayer(LStream* inStream);
    SCaptionValueDisplayer(const SPaneInfo& inPaneInfo, ResIDT inTextTraitsID);

    virtual void ForceUpdate();
    virtual void EraseAndDrawSelf();
    Boolean UpdateValue(Point inWhere, bool inDrawNow) override;

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    SStringSt mLastText;
};

// A horizontal bar gauge filled to the provider's fraction.
class SThermometerDisplayer : public LPane, public SPaneUpdater {
public:
    enum { class_ID = 'STmD' };
    explicit SThermometerDisplayer(LStream* inStream);
    explicit SThermometerDisplayer(const SPaneInfo& inPaneInfo);

    virtual void ForceUpdate();
    virtual void EraseAndDrawSelf();
    Boolean UpdateValue(Point inWhere, bool inDrawNow) override;
    float GetThermValue() const { return mValue; }
    RGBColor GetBarColor() const { return mBarColor; }

protected:
    void DrawSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    float mValue = 0;
    RGBColor mBarColor = {0, 0, 0};
};
