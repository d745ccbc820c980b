#pragma once
// The application's pop-up menu: the framework's pop-up button with a menu
// utility, string-valued selection, a title override and a frame that can
// fit its widest item. Its menu may be filled on demand by a values
// provider just before it pops up. Appends are literal.
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <memory>

class MenuValueProvider;

class SPopupMenu : public LPopupButton {
public:
    enum { class_ID = 'gpop', class_ID_Alt = 'PMnu' };
    // Layout keys as the framework's pop-up, and menu (a MENU resource ID).
    explicit SPopupMenu(LStream* inStream);
    SPopupMenu(const SPaneInfo& inPaneInfo, long inValueMessage, short inMenuID, short inTextTraitsID,
               short inTitleWidth, short inInitialItem);
    ~SPopupMenu() override;

    using LStdPopupMenu::GetMenuItemText;
    using LStdPopupMenu::SetMenuItemText;
    using LPane::SetDescriptor;

    virtual void SetValuesProvider(MenuValueProvider* inProvider);
    // Stores the value without redrawing or broadcasting.
    virtual void PokeValue(long inValue);
    virtual void SetBroadcasting(bool inBroadcastOnClick);
    bool GetBroadcasting() const { return fBroadcastOnClick; }
    virtual void SetDescriptor(const SString& inTitle);
    // Selects the item with the text (ignoring case): its number, or -1 and
    // no change when there is none.
    virtual long SetStringValue(const SString& inText);
    // inDefault < 0 appends a text that is missing first; otherwise a
    // missing text selects inDefault (at least 1).
    virtual long SetStringValue(const SString& inText, long inDefault);
    virtual void GetStringValue(SString& outText);
    virtual void GetStringValue(long inItem, SString& outText);
    virtual long Find(const SString& inText);
    virtual long FindItemStartingWith(const SString& inText);
    virtual void RemoveAll();
    virtual void RemoveAllItemsAfter(long inItem);
    virtual void SetTitleOverride(short inListID, short inIndex);
    virtual void GetCurrentItemTitle(SString& outTitle);
    virtual void Append(SString inText);
    virtual void Set(SStringArray& inTexts);
    virtual void Append(SStringArray& inTexts);
    virtual void Append(SStringArray* inTexts);
    virtual SPopupMenu& operator+=(const SString& inText);
    virtual SPopupMenu& operator+=(SStringArray& inTexts);
    virtual SPopupMenu& operator+=(SStringArray* inTexts);
    virtual void SetMenuItemText(short inItem, const SString& inText);
    virtual void GetMenuItemText(short inItem, SString& outText);
    virtual void AppendMenu(const SString& inText, bool inLiteral);
    virtual void AppendMenu(SStringArray& inTexts, bool inLiteral);
    // Keeps the chosen entry chosen when items go in above it.
    virtual void InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral);
    virtual void SetItemMark(short inItem, short inMark);
    virtual long GetCount();
    // As wide as the widest item, 10 pixels high (pop-ups made at a click).
    virtual void AdjustFrameSize(long inUnused);
    virtual void DisableItem(short inItem);
    virtual void EnableItem(short inItem);
    virtual SMenuUtility* GetMenuUtility() { return fMenuUtility.get(); }
    virtual SInt32 LoadValues();
    virtual void Sort(bool inAscending);
    virtual void RemoveItem(long inItem);

    void SetMacMenuH(MenuRef inMenu, Boolean inOwnsMenu) override;
    Boolean TrackHotSpot(ControlPartCode inHotSpot, Point inPoint, SInt16 inModifiers) override;

    SInt16 GetTextTraitsID() const { return fTextTraitsID; }

protected:
    void HotSpotResult(ControlPartCode inHotSpot) override;

private:
    void InitSPopupMenu();

    std::unique_ptr<SMenuUtility> fMenuUtility;
    SString fTitleOverride;
    SString fTitle;
    bool fBroadcastOnClick = true;
    SInt16 fTextTraitsID = 0;
};

// Model code fills pop-ups through the pop-up menu service; this installs
// the implementation that reaches SPopupMenu controls.
void InstallPopupMenuControlService();
