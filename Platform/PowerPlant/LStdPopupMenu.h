#pragma once
// Pop-up menus: the value is the chosen item (from 1); a choice broadcasts
// the value message with it. The items live in a Menu Manager menu (Mac
// Roman texts), which the control owns unless it was handed one to share.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LMenu.h"

#include <string>
#include <vector>

class LStdPopupMenu : public LControl {
public:
    enum { class_ID = 'popm' };
    LStdPopupMenu(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inItems,
                  SInt32 inValue);
    // Layout keys: items="One\rTwo", value (default 1, 0 with no items), text (a title shown beside).
    explicit LStdPopupMenu(LStream* inStream);
    ~LStdPopupMenu() override;

    SInt16 CountMenuItems() const;
    std::string GetMenuItemText(SInt16 inItem) const;  // Mac Roman; empty outside 1..count
    void SetMenuItemText(SInt16 inItem, const std::string& inText);
    void AppendMenuItem(const std::string& inText);  // literal text
    void DeleteAllMenuItems();
    StringPtr GetDescriptor(Str255 outDescriptor) const override;  // the chosen item's text

    // The menu itself. Code that changes it through the Menu Manager calls
    // SetPopupMinMaxValues afterwards, which also brings the widget up to date.
    MenuRef GetMacMenuH() const { return mMacMenuH; }
    virtual void SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu);
    void SetPopupMinMaxValues();
    // The chosen item; 0 when none.
    SInt16 GetCurrentMenuItem() const { return static_cast<SInt16>(mValue); }

    // The menu pops up under the mouse (the menu tracker); a choice becomes
    // the value. Answers whether an item was chosen.
    Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers) override;

protected:
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void RebuildItems();
    void AppendItemsOwned(const std::vector<std::string>& inItems);

    MenuRef mMacMenuH = nullptr;
    Boolean mOwnsMenu = true;
};

// The same under the button-like class ID.
class LPopupButton : public LStdPopupMenu {
public:
    enum { class_ID = 'popb' };
    using LStdPopupMenu::LStdPopupMenu;
};
