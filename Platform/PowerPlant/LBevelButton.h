#pragma once
// A bevel button: a push button, or a toggle (value 0 or 1), optionally
// with a menu of items; choosing an item makes it the current one and
// broadcasts the message with the item number (from 1).
#include "Platform/PowerPlant/LControl.h"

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

    // The menu (Mac Roman items).
    SInt16 CountMenuItems() const { return static_cast<SInt16>(mItems.size()); }
    void AppendMenuItem(const std::string& inText);
    std::string GetMenuItemText(SInt16 inItem) const;
    SInt16 GetCurrentMenuItem() const { return mCurrentItem; }
    // 0 < inItem <= count; a change of item broadcasts it.
    void SetCurrentMenuItem(SInt16 inItem);

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void RebuildMenu();

    std::string mTitle;  // Mac Roman
    Boolean mToggles = false;
    std::vector<std::string> mItems;
    SInt16 mCurrentItem = 0;
};
