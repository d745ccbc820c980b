/*
 * Edits a Menu Manager menu by item number or text and keeps a selected value in step with it.
 * Calls that add, remove or retitle items end in SetMenuMinMax, which passes the new range to the
 * control or, without one, adjusts fValue and fMaxValue here. Searches read the items back through
 * GetMenuItem and answer 0 for no match, as items start at 1. A provider fills the menu when
 * LoadMenuItems asks it to; fProvider and the provider's own list must change together.
 */
#include "SClass/MenuRelated/SMenuUtility.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>

namespace {

// A Pascal string, its length byte first: one character that only holds the item's place until the
// real text is set.
const unsigned char kMenuUtilPlaceholder[] = {1, 'X'};

void MenuUtilToPascal(const SString& inText, Str255 outText)
{
    // The length byte can hold no more than 255, so a text of 300 characters is cut to its first
    // 255.
    const SInt32 n = std::min<SInt32>(inText.Length(), 255);
    outText[0] = static_cast<unsigned char>(n);
    std::memcpy(outText + 1, inText.Data(), static_cast<size_t>(n));
}

// Stops a control's broadcasting for a scope, also on exceptions.
class StMenuUtilQuiet {
public:
    explicit StMenuUtilQuiet(LControl* inControl) : fControl(inControl)
    {
        if (fControl != nullptr) {
            // Remembered so that a scope inside another, or a control already silent, does not
            // switch broadcasting on at its end.
            fWas = fControl->IsBroadcasting();
            fControl->StopBroadcasting();
        }
    }
    ~StMenuUtilQuiet()
    {
        if (fControl != nullptr && fWas) fControl->StartBroadcasting();
    }
    StMenuUtilQuiet(const StMenuUtilQuiet&) = delete;
    StMenuUtilQuiet& operator=(const StMenuUtilQuiet&) = delete;

private:
    LControl* fControl;
    bool fWas = false;
};

}  // namespace

SMenuUtility::SMenuUtility(MenuRef inMenu, LControl* inControl, UInt32 inPaneID)
    : fMenu(inMenu), fPaneID(inPaneID), fControl(inControl)
{
    if (!(inMenu != nullptr)) AssertionFailed("inMenu", __FILE__, __LINE__);
}

SMenuUtility::SMenuUtility() : fPaneID(0), fControl(nullptr), fOwnsMenu(true)
{
    Str255 none = {0};
    fMenu = NewMenu(0, none);
}

SMenuUtility::~SMenuUtility()
{
    // The provider holds a plain pointer to this object, so it must drop it before the object is
    // gone.
    if (fProvider != nullptr) fProvider->DetachMenu(this);
    if (fOwnsMenu) DisposeMenu(fMenu);
}

void SMenuUtility::SetMenu(MenuRef inMenu)
{
    // Without this return, setting an owned menu again would dispose of it and then keep using it.
    if (inMenu == fMenu) return;
    if (fOwnsMenu) DisposeMenu(fMenu);
    // Ownership ends with the old menu; the new one is not disposed of here.
    fOwnsMenu = false;
    fMenu = inMenu;
}

// ---- items ---------------------------------------------------------------------------------

SInt32 SMenuUtility::GetCount() const { return fMenu != nullptr ? CountMenuItems(fMenu) : 0; }

void SMenuUtility::GetMenuItem(short inItem, SString& outText) const
{
    outText.Clear();
    if (fMenu == nullptr || inItem < 1 || inItem > GetCount()) return;
    Str255 text;
    ::GetMenuItemText(fMenu, static_cast<MenuItemIndex>(inItem), text);
    outText.Assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SMenuUtility::GetStringValue(long inItem, SString& outText) const
{
    GetMenuItem(static_cast<short>(inItem), outText);
}

void SMenuUtility::SetMenuItemText(short inItem, const SString& inText)
{
    if (fMenu == nullptr || inItem < 1 || inItem > GetCount()) return;
    Str255 text;
    MenuUtilToPascal(inText, text);
    ::SetMenuItemText(fMenu, static_cast<MenuItemIndex>(inItem), text);
    SetMenuMinMax();
}

void SMenuUtility::SetItemMark(short inItem, short inMark)
{
    if (fMenu != nullptr && inItem >= 1 && inItem <= GetCount()) ::SetItemMark(fMenu, inItem, inMark);
}

void SMenuUtility::DisableItem(short inItem)
{
    if (fMenu != nullptr && inItem >= 1 && inItem <= GetCount()) DisableMenuItem(fMenu, static_cast<MenuItemIndex>(inItem));
}

void SMenuUtility::EnableItem(short inItem)
{
    if (fMenu != nullptr && inItem >= 1 && inItem <= GetCount()) EnableMenuItem(fMenu, static_cast<MenuItemIndex>(inItem));
}

bool SMenuUtility::IsItemChecked(SInt32 inItem) const
{
    if (fMenu == nullptr || inItem < 1 || inItem > GetCount()) return false;
    CharParameter mark = 0;
    GetItemMark(fMenu, static_cast<SInt16>(inItem), &mark);
    // Any mark counts as checked, not just the check mark; 0 means the item has none.
    return mark != 0;
}

bool SMenuUtility::IsItemEnabled(SInt32 inItem) const
{
    return fMenu != nullptr && inItem >= 1 && inItem <= GetCount() &&
           IsMenuItemEnabled(fMenu, static_cast<MenuItemIndex>(inItem));
}

void SMenuUtility::RemoveItem(long inItem)
{
    if (fMenu == nullptr || inItem < 1 || inItem > GetCount()) return;
    DeleteMenuItem(fMenu, static_cast<MenuItemIndex>(inItem));
    SetMenuMinMax();
}

void SMenuUtility::UncheckAll(MenuRef inMenu)
{
    if (inMenu == nullptr) return;
    for (SInt16 i = 1, n = static_cast<SInt16>(CountMenuItems(inMenu)); i <= n; ++i) ::SetItemMark(inMenu, i, 0);
}

void SMenuUtility::AppendMenu(const SString& inText, bool inLiteral)
{
    if (fMenu == nullptr) return;
    if (inLiteral) {
        // A placeholder, then the text, so that no character is taken as a
        // metacharacter.
        ::AppendMenu(fMenu, kMenuUtilPlaceholder);
        Str255 text;
        MenuUtilToPascal(inText, text);
        ::SetMenuItemText(fMenu, static_cast<MenuItemIndex>(GetCount()), text);
    } else {
        Str255 text;
        MenuUtilToPascal(inText, text);
        ::AppendMenu(fMenu, text);
    }
    SetMenuMinMax();
}

void SMenuUtility::InsertMenuItem(const SString& inText, short inAfterItem, bool inLiteral)
{
    if (fMenu == nullptr) return;
    // With three items, -1 becomes 0 and puts the new item first, while 9 becomes 3 and puts it
    // last.
    SInt32 after = std::clamp<SInt32>(inAfterItem, 0, GetCount());
    Str255 text;
    MenuUtilToPascal(inText, text);
    // The placeholder goes in right below item after, so the text is set on after + 1: when after
    // is 2, that is item 3.
    if (inLiteral) {
        ::InsertMenuItem(fMenu, kMenuUtilPlaceholder, static_cast<MenuItemIndex>(after));
        ::SetMenuItemText(fMenu, static_cast<MenuItemIndex>(after + 1), text);
    } else {
        ::InsertMenuItem(fMenu, text, static_cast<MenuItemIndex>(after));
    }
    SetMenuMinMax();
}

void SMenuUtility::Append(SStringArray& inTexts)
{
    for (SInt32 i = 0; i < inTexts.GetCount(); ++i) AppendMenu(*inTexts[i], true);
}

void SMenuUtility::Append(SStringArray* inTexts)
{
    if (inTexts != nullptr) Append(*inTexts);
}

void SMenuUtility::Set(SStringArray& inTexts)
{
    RemoveAllItemsAfter(0);
    Append(inTexts);
}

void SMenuUtility::RemoveAllItemsAfter(long inItem)
{
    if (fMenu == nullptr) return;
    if (inItem < 0) inItem = 0;
    // Goes from the last item up, as a deletion renumbers the items below it. Keeping 2 of 5
    // deletes 5, 4 and 3.
    for (SInt32 i = GetCount(); i > inItem; --i) DeleteMenuItem(fMenu, static_cast<MenuItemIndex>(i));
    SetMenuMinMax();
}

SInt32 SMenuUtility::AppendUnique(const SString& inText)
{
    if (SInt32 item = Find(inText)) return item;
    AppendMenu(inText, true);
    return GetCount();
}

SInt32 SMenuUtility::Find(const SString& inText) const
{
    SString text;
    for (SInt32 i = 1, n = GetCount(); i <= n; ++i) {
        GetMenuItem(static_cast<short>(i), text);
        if (text.IsEqualCaseless(inText)) return i;
    }
    return 0;
}

SInt32 SMenuUtility::FindItemStartingWith(const SString& inText) const
{
    SString text;
    for (SInt32 i = 1, n = GetCount(); i <= n; ++i) {
        GetMenuItem(static_cast<short>(i), text);
        // The length is compared first so that memcmp does not read past the end of a shorter
        // item.
        if (text.Length() >= inText.Length() && std::memcmp(text.Data(), inText.Data(), static_cast<size_t>(inText.Length())) == 0)
            return i;
    }
    return 0;
}

void SMenuUtility::CheckMenuString(const SString& inText, bool inCheck)
{
    if (SInt32 item = Find(inText)) CheckMenuItem(fMenu, static_cast<SInt16>(item), inCheck);
}

// ---- the control's value ---------------------------------------------------------------------

SInt32 SMenuUtility::GetValue() const { return fControl != nullptr ? fControl->GetValue() : fValue; }

void SMenuUtility::SetValue(SInt32 inValue)
{
    // Without a control the value is held to the items here: with three, 7 becomes 3 and 0 becomes
    // 1; an empty menu gives 0.
    if (fControl != nullptr) fControl->SetValue(inValue);
    else fValue = std::clamp<SInt32>(inValue, GetCount() > 0 ? 1 : 0, GetCount());
}

SInt32 SMenuUtility::GetMaxValue() const { return fControl != nullptr ? fControl->GetMaxValue() : fMaxValue; }

void SMenuUtility::SetMaxValue(SInt32 inValue)
{
    if (fControl != nullptr) fControl->SetMaxValue(inValue);
    else fMaxValue = inValue;
}

void SMenuUtility::GetStringValue(SString& outText) const { GetMenuItem(static_cast<short>(GetValue()), outText); }

void SMenuUtility::SetStringValue(const SString& inText)
{
    SInt32 item = Find(inText);
    SetValue(item > 0 ? item : 1);
}

void SMenuUtility::Sort(bool inAscending)
{
    // The menu is emptied and rebuilt from the texts alone, so marks and disabled states do not
    // carry over.
    SStringArray texts;
    texts.SetCaseSensitive(false);
    bool allNumbers = GetCount() > 0;
    SString text;
    for (SInt32 i = 1, n = GetCount(); i <= n; ++i) {
        GetMenuItem(static_cast<short>(i), text);
        // A single item that is not numeric turns the whole menu to text order. By number, 9 comes
        // before 10; as text, 10 comes first.
        allNumbers = allNumbers && text.IsNumericString(false);
        texts.InsertItemAt(texts.GetCount(), text);
    }
    if (allNumbers) texts.SortAsNumbers(inAscending);
    else texts.Sort(inAscending);
    SString current;
    // Taken before the items go, because the number may name another item after sorting. With B
    // and A in the menu and B chosen, an ascending sort takes the value from 1 to 2.
    GetStringValue(current);
    RemoveAllItemsAfter(0);
    Append(texts);
    SetStringValue(current);
}

void SMenuUtility::SetMenuMinMax()
{
    if (fControl == nullptr) {
        fMaxValue = GetCount();
        fValue = std::clamp<SInt32>(fValue, GetCount() > 0 ? 1 : 0, GetCount());
        return;
    }
    // Changing the range may move the control's value; listeners are not told of it as if the user
    // had chosen.
    StMenuUtilQuiet quiet(fControl);
    if (auto* popup = dynamic_cast<LStdPopupMenu*>(fControl)) {
        popup->SetPopupMinMaxValues();
    } else if (auto* bevel = dynamic_cast<LBevelButton*>(fControl)) {
        bevel->SetMenuMinMax();
        const SInt32 count = GetCount();
        // 1 while there are items, 0 for an empty menu, whose range is then 0 to 0.
        bevel->SetMinValue(std::min<SInt32>(count, 1));
        bevel->SetMaxValue(count);
    }
}

bool SMenuUtility::SetBroadcasting(bool inOn)
{
    if (fControl == nullptr) {
        const bool was = fBroadcasting;
        fBroadcasting = inOn;
        return was;
    }
    const bool was = fControl->IsBroadcasting();
    if (inOn) fControl->StartBroadcasting();
    else fControl->StopBroadcasting();
    return was;
}

// ---- filling on demand ------------------------------------------------------------------------

void SMenuUtility::SetValuesProvider(MenuValueProvider* inProvider)
{
    // Also ends the case where both are null, so former below is not null.
    if (inProvider == fProvider) return;
    if (inProvider != nullptr) {
        inProvider->AttachProvider(this);
        return;
    }
    MenuValueProvider* former = fProvider;
    former->DetachMenu(this);
    // DetachMenu is virtual; cleared here too, the pointer goes even if an override leaves it.
    fProvider = nullptr;
}

SInt32 SMenuUtility::LoadMenuItems()
{
    if (fProvider == nullptr) return 0;
    fProvider->LoadMenuItems(this);
    return GetCount();
}

void SMenuUtility::ResetMenu()
{
    if (fProvider != nullptr) fProvider->ResetMenu(this);
}
