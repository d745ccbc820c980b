#pragma once
// A pop-up button that broadcasts its value message even when the user
// chooses the item that was already chosen.
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "SClass/Strings/SString.h"

class SPopupButton : public LPopupButton {
public:
    enum { class_ID = 'SPub' };
    explicit SPopupButton(LStream* inStream);
    SPopupButton(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inItems,
                 SInt32 inValue);

    using LStdPopupMenu::GetMenuItemText;
    using LStdPopupMenu::SetMenuItemText;

    virtual SInt16 GetCount();
    // The item's text, at most 255 characters.
    virtual void GetMenuItemText(short inItem, SString& outText);
    // Answers 1 when the menu has an item, else 0; the text is not compared
    // (what a search should answer is open, and no caller depends on it).
    virtual SInt16 FindMenuItemText(SString inText);
    virtual void SetMenuItemText(short inItem, SString& inText);
    virtual void AppendMenu(SString& inText, bool inLiteral);
    virtual void InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
};
