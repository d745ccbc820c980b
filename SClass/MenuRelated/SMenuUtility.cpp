#include "SClass/MenuRelated/SMenuUtility.h"

#include "Platform/Framework/UPopupMenuService.h"
#include "SClass/MenuRelated/MenuValueProvider.h"

#include <string>

SMenuUtility::SMenuUtility(SPopupMenu* control) : fControl(control) {}

SMenuUtility::~SMenuUtility()
{
    if (fProvider != nullptr)
        fProvider->DetachMenu(this);
}

void SMenuUtility::GetItemText(SInt32 item, SString& out) const
{
    out.Clear();
    if (item >= 1 && item <= CountItems())
        out.Assign(*fItems[item - 1]);
}

bool SMenuUtility::IsItemChecked(SInt32 item) const
{
    return item >= 1 && item <= CountItems() && fChecked[item - 1] != 0;
}

bool SMenuUtility::IsItemEnabled(SInt32 item) const
{
    return item >= 1 && item <= CountItems() && fEnabled[item - 1] != 0;
}

SInt32 SMenuUtility::FindItem(const SString& text) const
{
    for (SInt32 i = 0; i < CountItems(); ++i)
        if (fItems[i]->IsEqual(text))
            return i + 1;
    return 0;
}

void SMenuUtility::GetStringValue(SString& out) const { GetItemText(fValue, out); }

bool SMenuUtility::SetStringValue(const SString& text)
{
    const SInt32 item = FindItem(text);
    if (item == 0)
        return false;
    fValue = item;
    return true;
}

void SMenuUtility::RemoveAllItemsAfter(SInt32 item)
{
    if (item < 0)
        item = 0;
    fItems.RemoveItemsAfter(item - 1);
    fChecked.resize(static_cast<size_t>(CountItems()));
    fEnabled.resize(static_cast<size_t>(CountItems()));
    if (fValue > CountItems())
        fValue = 0;
    Publish();
}

void SMenuUtility::AppendMenu(const SString& text, bool enabled)
{
    fItems.InsertItemAt(fItems.GetCount(), text);
    fChecked.push_back(0);
    fEnabled.push_back(enabled ? 1 : 0);
    if (fBroadcasting && fControl != nullptr)
        PopupMenuService::Get().AppendItem(fControl, std::string(text.Data(), static_cast<size_t>(text.Length())));
}

void SMenuUtility::AppendUnique(const SString& text)
{
    if (FindItem(text) == 0)
        AppendMenu(text, true);
}

void SMenuUtility::UncheckAll()
{
    for (auto& c : fChecked)
        c = 0;
}

bool SMenuUtility::CheckMenuString(const SString& text)
{
    const SInt32 item = FindItem(text);
    if (item == 0)
        return false;
    fChecked[static_cast<size_t>(item - 1)] = 1;
    return true;
}

void SMenuUtility::SetMenuMinMax() { SetMaxValue(CountItems()); }

void SMenuUtility::SetMaxValue(SInt32 value)
{
    fMaxValue = value;
    if (fBroadcasting && fControl != nullptr)
        PopupMenuService::Get().SetMaxValue(fControl, value);
}

bool SMenuUtility::SetBroadcasting(bool on)
{
    const bool was = fBroadcasting;
    fBroadcasting = on;
    if (on && !was)
        Publish();
    return was;
}

void SMenuUtility::PrepareToShow()
{
    if (fProvider != nullptr)
        fProvider->LoadMenuItems(this);
}

// The service replaces a control's items only as a whole.
void SMenuUtility::Publish()
{
    if (!fBroadcasting || fControl == nullptr)
        return;
    IPopupMenuService& service = PopupMenuService::Get();
    service.RemoveAllItems(fControl);
    for (SInt32 i = 0; i < CountItems(); ++i)
        service.AppendItem(fControl, std::string(fItems[i]->Data(), static_cast<size_t>(fItems[i]->Length())));
    service.SetMaxValue(fControl, fMaxValue);
}
