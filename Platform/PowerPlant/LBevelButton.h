#pragma once
// A bevel button: a push button, or a toggle (value 0 or 1), optionally
// with a menu of items; choosing an item makes it the current one and
// broadcasts the message with the item number (from 1).
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LMenu.h"

#include <string>
#include <vector>

class LBevelButton : public LControl {
public:
    enum { class_ID = 'bbut' };
    LBevelButton(const SPaneInfo& inPaneInfo, MessageT inMessage, ConstStr255Param inTitle,
                 Boolean inToggles = false);
    // Layout keys: text, toggle=1, items="One\rTwo", item (current, from 1).
    explicit LBevelButton(LStream* inStream);

    StringPtr GetDescriptor(Str255 outDescriptor) const override;
    void SetDescriptor(ConstStr255Param inDescriptor) override;
    Boolean IsToggle() const { return mToggles; }

    ~LBevelButton() override;

    // The menu (Mac Roman items), in a Menu Manager menu that the button owns
    // unless it was handed one to share.
    SInt16 CountMenuItems() const;
    void AppendMenuItem(const std::string& inText);  // literal text
    std::string GetMenuItemText(SInt16 inItem) const;
    SInt16 GetCurrentMenuItem() const { return mCurrentItem; }
    // 0 < inItem <= count; a change of item broadcasts it.
    void SetCurrentMenuItem(SInt16 inItem);
    MenuRef GetMacMenuH() const { return mMacMenuH; }
    virtual void SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu);
    // After changes through the Menu Manager: the current item pinned into
    // the items (0 with none) and the widget's menu brought up to date.
    void SetMenuMinMax();

    // With a menu, the menu pops up (the menu tracker) and a choice becomes
    // the current item, broadcast as such; the click has no other result.
    Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers) override;

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void RebuildMenu();

    std::string mTitle;  // Mac Roman
    Boolean mToggles = false;
    // A small icon beside the title (Resources/icns/<id>.txt); 0: none.
    SInt32 mIconID = 0;
    void NewOwnedMenu(const std::vector<std::string>& inItems);
    MenuRef mMacMenuH = nullptr;
    Boolean mOwnsMenu = true;
    SInt16 mCurrentItem = 0;
};
