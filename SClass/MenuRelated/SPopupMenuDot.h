#pragma once
// A small bevel button that pops up a menu, driven like SPopupMenu: a menu
// utility on the button's menu, filled on demand by a values provider.
#include "Platform/PowerPlant/LBevelButton.h"
#include "SClass/MenuRelated/SMenuUtility.h"

#include <memory>

class MenuValueProvider;

class SPopupMenuDot : public LBevelButton {
public:
    enum { class_ID = 'BPMn' };
    explicit SPopupMenuDot(LStream* inStream);
    SPopupMenuDot(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle);
    ~SPopupMenuDot() override;

    virtual void SetValuesProvider(MenuValueProvider* inProvider);
    virtual long GetCount();
    virtual SMenuUtility* GetMenuUtility() { return fMenuUtility.get(); }
    // Points the menu utility at the menu; the button keeps the menu it has.
    void SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu) override;
    virtual SInt32 LoadValues();

    Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers) override;
    void DoneTracking(ControlPartCode inHotSpot, Boolean inGoodTrack) override;

private:
    std::unique_ptr<SMenuUtility> fMenuUtility;
};
