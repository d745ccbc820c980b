#pragma once
// String-level access to a pop-up control's menu: 1-based items, literal
// appends that never interpret the Menu Manager's metacharacters, caseless
// find, sorting and marks. After each change the owning control's minimum
// and maximum follow the number of items. A utility made without a menu
// keeps one of its own and a value of its own (model code that only wants
// the items).
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

class LControl;
class MenuValueProvider;

class SMenuUtility {
public:
    // inMenu is required (a failed check otherwise); inControl may be null.
    SMenuUtility(MenuRef inMenu, LControl* inControl, UInt32 inPaneID);
    SMenuUtility();
    // Detaches from its provider.
    virtual ~SMenuUtility();
    SMenuUtility(const SMenuUtility&) = delete;
    SMenuUtility& operator=(const SMenuUtility&) = delete;

    MenuRef GetMenu() const { return fMenu; }
    // The control's menu was replaced: follow it.
    void SetMenu(MenuRef inMenu);
    LControl* GetControl() const { return fControl; }
    UInt32 GetPaneID() const { return fPaneID; }

    // ---- items (numbered from 1) ------------------------------------------------
    SInt32 GetCount() const;
    SInt32 CountItems() const { return GetCount(); }
    void GetStringValue(long inItem, SString& outText) const;
    void GetMenuItem(short inItem, SString& outText) const;
    void GetItemText(SInt32 inItem, SString& outText) const { GetMenuItem(static_cast<short>(inItem), outText); }
    void SetMenuItemText(short inItem, const SString& inText);
    void SetItemMark(short inItem, short inMark);
    void DisableItem(short inItem);
    void EnableItem(short inItem);
    bool IsItemChecked(SInt32 inItem) const;
    bool IsItemEnabled(SInt32 inItem) const;
    void RemoveItem(long inItem);
    static void UncheckAll(MenuRef inMenu);
    void UncheckAll() { UncheckAll(fMenu); }

    void AppendMenu(const SString& inText, bool inLiteral);
    void InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral);
    void Append(SStringArray& inTexts);
    void Append(SStringArray* inTexts);
    void Set(SStringArray& inTexts);
    void RemoveAllItemsAfter(long inItem);
    // The number of the item that already has the text (ignoring case);
    // otherwise appends it literally and answers its number.
    SInt32 AppendUnique(const SString& inText);

    // The first item equal to the text ignoring case; 0 when none.
    SInt32 Find(const SString& inText) const;
    // The first item beginning with the text, case-sensitively; 0 when none.
    SInt32 FindItemStartingWith(const SString& inText) const;
    void CheckMenuString(const SString& inText, bool inCheck = true);

    // ---- the control's value --------------------------------------------------------
    void GetStringValue(SString& outText) const;
    // The item found by Find becomes the value, item 1 when none has the text.
    void SetStringValue(const SString& inText);
    SInt32 GetValue() const;
    void SetValue(SInt32 inValue);
    SInt32 GetMaxValue() const;
    void SetMaxValue(SInt32 inValue);

    void Sort(bool inAscending);
    void SetMenuMinMax();
    // While off, the control broadcasts nothing; answers the former state.
    bool SetBroadcasting(bool inOn);

    // ---- filling on demand -----------------------------------------------------------
    void SetValuesProvider(MenuValueProvider* inProvider);
    MenuValueProvider* GetProvider() const { return fProvider; }
    // Asks the provider, if any, to fill the menu; 0 without one.
    SInt32 LoadMenuItems();
    void PrepareToShow() { LoadMenuItems(); }
    void ResetMenu();

private:
    friend class MenuValueProvider;

    MenuRef fMenu;
    UInt32 fPaneID;
    LControl* fControl;
    MenuValueProvider* fProvider = nullptr;
    bool fOwnsMenu = false;
    // Without a control.
    SInt32 fValue = 0;
    SInt32 fMaxValue = 0;
    bool fBroadcasting = true;
};
