#pragma once
// The items of one pop-up menu as the model sees them: their texts, the
// checked items, the current value and the control's bounds. Every change
// is passed on to the control through the pop-up menu service; without a
// control (or a screen) the utility simply keeps the items.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <vector>

class MenuValueProvider;
class SPopupMenu;

class SMenuUtility {
public:
    explicit SMenuUtility(SPopupMenu* control = nullptr);
    // Detaches from its provider.
    ~SMenuUtility();
    SMenuUtility(const SMenuUtility&) = delete;
    SMenuUtility& operator=(const SMenuUtility&) = delete;

    SPopupMenu* GetControl() const { return fControl; }

    // Items are numbered from 1.
    SInt32 CountItems() const { return fItems.GetCount(); }
    void GetItemText(SInt32 item, SString& out) const;
    bool IsItemChecked(SInt32 item) const;
    bool IsItemEnabled(SInt32 item) const;

    // The text of the current value's item (empty when none).
    void GetStringValue(SString& out) const;
    // Makes the first item with that text the value; false when none has it.
    bool SetStringValue(const SString& text);
    SInt32 GetValue() const { return fValue; }

    // Keeps items 1..item and removes the rest (0: all).
    void RemoveAllItemsAfter(SInt32 item);
    void AppendMenu(const SString& text, bool enabled);
    // Appends the text unless an item has it already.
    void AppendUnique(const SString& text);
    void UncheckAll();
    // Checks the first item with that text; false when none has it.
    bool CheckMenuString(const SString& text);
    // The control's bounds: minimum 1 (0 without items), maximum the count.
    void SetMenuMinMax();
    void SetMaxValue(SInt32 value);
    SInt32 GetMaxValue() const { return fMaxValue; }

    // While false, item changes are kept but not passed to the control.
    bool SetBroadcasting(bool on);

    // Asks the provider (when one is attached) to fill the menu; called
    // when the menu is about to be shown.
    void PrepareToShow();
    MenuValueProvider* GetProvider() const { return fProvider; }

private:
    friend class MenuValueProvider;
    void Publish();
    SInt32 FindItem(const SString& text) const;

    SPopupMenu* fControl;
    SStringArray fItems;
    std::vector<UInt8> fChecked;
    std::vector<UInt8> fEnabled;
    SInt32 fValue = 0;
    SInt32 fMaxValue = 0;
    bool fBroadcasting = true;
    MenuValueProvider* fProvider = nullptr;
};
