// The sample's parameter pop-up menus: the menus it fills with its
// parameters' names, optionally followed by the graph types.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/Utilities/UFailedCheck.h"

namespace {

const char* const kText_HistogramLabel = "Histogram";
const char* const kText_CDFLabel = "CDF";

}  // namespace

// Rows go on the end of the list, so this has to run after GetParameterList, which clears the list
// it is given.
void FSample::AddGraphTypes(SStringArray& list)
{
    list.InsertItemAt(list.GetCount(), SString("-"));
    list.InsertItemAt(list.GetCount(), SString(kText_HistogramLabel));
    list.InsertItemAt(list.GetCount(), SString(kText_CDFLabel));
}

// Only records how the menu is to be filled; LoadMenuItems does the filling from that record. A
// menu already recorded keeps its first settings, and a second call with other flags changes
// nothing.
void FSample::AttachToPopup(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem)
{
    if (menu == nullptr)
        return;
    for (SInt32 i = 0; i < fAttachedMenus.GetCount(); ++i)
        if (fAttachedMenus[i].menu == menu)
            return;
    AttachedMenu item{menu, firstItem, static_cast<UInt8>(withGraphTypes ? 1 : 0)};
    // The record goes in before the provider is attached, because LoadMenuItems asserts on a menu
    // it has no record for.
    fAttachedMenus.InsertItem(fAttachedMenus.GetCount(), item);
    AttachProvider(menu);
}

void FSample::AttachToPopup(SPopupMenu* popup, bool withGraphTypes, SInt16 firstItem)
{
    if (popup != nullptr) AttachToPopup(popup->GetMenuUtility(), withGraphTypes, firstItem);
}

void FSample::AttachToPopup(SPopupMenuDot* button, bool withGraphTypes, SInt16 firstItem)
{
    if (button != nullptr) AttachToPopup(button->GetMenuUtility(), withGraphTypes, firstItem);
}

void FSample::DetachMenu(SMenuUtility* menu)
{
    MenuValueProvider::DetachMenu(menu);
    for (SInt32 i = 0; i < fAttachedMenus.GetCount(); ++i) {
        if (fAttachedMenus[i].menu == menu) {
            fAttachedMenus.DeleteItem(i);
            return;
        }
    }
    // Reached only when no record matched; the base class has detached the menu by then.
    AssertionFailed("false", __FILE__, __LINE__);
}

void FSample::LoadMenuItems(SMenuUtility* menu)
{
    SInt32 index = -1;
    for (SInt32 i = 0; i < fAttachedMenus.GetCount() && index < 0; ++i)
        if (fAttachedMenus[i].menu == menu)
            index = i;
    if (index < 0)
        AssertionFailed("false", __FILE__, __LINE__);
    const AttachedMenu item = fAttachedMenus[index];
    SString current;
    // The current choice is read before the items are removed, so that it can be put back and
    // checked after the refill. An empty choice leaves the menu unchecked.
    menu->GetStringValue(current);
    menu->RemoveAllItemsAfter(0);
    FillDimensionPopUp(menu, item.withGraphTypes != 0, item.firstItem, false, false);
    menu->UncheckAll();
    if (!current.IsEmpty()) {
        menu->AppendUnique(current);
        menu->SetStringValue(current);
        menu->CheckMenuString(current);
    }
}

bool FSample::FillDimensionPopUp(SMenuUtility* menu, bool withGraphTypes, SInt16 firstItem, bool flag32,
                                 bool flag512)
{
    if (menu == nullptr)
        return false;
    const bool optionDown = (UEventPump::Modifiers() & optionKey) != 0;
    // In GetParameterList bit 1 replaces all the others, so holding Option cancels both flags: 1 +
    // 32 becomes 1. Otherwise 32 leaves out compensated parameters and 512 derived ones, except
    // those whose TYPE keyword starts with K.
    const UInt32 options = (optionDown ? 1u : 0u) | (flag32 ? 32u : 0u) | (flag512 ? 512u : 0u);
    SStringArray list;
    GetParameterList(list, true, SamplePreferences(), options);
    if (withGraphTypes)
        AddGraphTypes(list);
    // The earlier broadcasting state is kept and restored at the end, so a caller that had it off
    // still has it off.
    const bool wasBroadcasting = menu->SetBroadcasting(false);
    menu->RemoveAllItemsAfter(firstItem);
    for (SInt32 i = 0; i < list.GetCount(); ++i)
        menu->AppendMenu(*list[i], true);
    menu->SetMenuMinMax();
    // With firstItem 2, five parameters and the three graph rows, total is 10. An empty list still
    // returns true when firstItem is above 0.
    const SInt32 total = firstItem + list.GetCount();
    menu->SetMaxValue(total);
    menu->SetBroadcasting(wasBroadcasting);
    return total > 0;
}
