#pragma once
// Pop-up menus: the value is the chosen item (from 1); a choice broadcasts
// the value message with it.
#include "Platform/PowerPlant/LControl.h"

#include <string>
#include <vector>

class LStdPopupMenu : public LControl {
public:
    enum { class_ID = 'popm' };
    LStdPopupMenu(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inItems,
                  SInt32 inValue);
    // Layout keys: items="One\rTwo", value (default 1, 0 with no items), text (a title shown beside).
    explicit LStdPopupMenu(LStream* inStream);

    SInt16 CountMenuItems() const { return static_cast<SInt16>(mItems.size()); }
    std::string GetMenuItemText(SInt16 inItem) const;  // Mac Roman; empty outside 1..count
    void SetMenuItemText(SInt16 inItem, const std::string& inText);
    void AppendMenuItem(const std::string& inText);
    void DeleteAllMenuItems();
    StringPtr GetDescriptor(Str255 outDescriptor) const override;  // the chosen item's text

protected:
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void RebuildItems();
    std::vector<std::string> mItems;  // Mac Roman
};

// The same under the button-like class ID.
class LPopupButton : public LStdPopupMenu {
public:
    enum { class_ID = 'popb' };
    using LStdPopupMenu::LStdPopupMenu;
};
